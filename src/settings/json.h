#pragma once
// The JSON form of settings::Settings (settings.json).
//
// Reading is strict and all-or-nothing: the document is an object (keys in any
// order, unknown keys skipped, a repeated key an error, missing keys at their
// defaults) or an array of the values in field order (short arrays take the
// remaining defaults). Nested records follow the same rules; in the maps
// folder_views and window_shortcuts a repeated key keeps the later value (in
// folder_views also a key naming the same folder, see same_path).
// Values must have exactly their JSON type; null only where a field is
// optional; enumerations by exact variant name; clipboard_keep only as a
// non-negative integer.
//
// Writing gives the one pretty layout: every key in field order, two-space
// indentation, numbers as the shortest text of their 32-bit float,
// window_shortcuts sorted by key bytes, no newline at the end. A string that
// is not valid UTF-8 anywhere in the record (in practice a path) fails the
// whole write.
//
// Both run in time linear in the document; no I/O; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/result.h"
#include "settings/settings.h"

namespace settings {

kestrin::Result<Settings> from_json(std::string_view text);

// What a lenient read keeps of a document from_json rejects.
struct Salvaged {
    Settings settings;  // every key that could be read; the others at their defaults
    // What couldn't be read, in document order: keys ("show_path_bar"), and
    // the entries left out of a list, map or record that kept the others
    // ("snippets[1]", "folder_views[\"/srv\"]", "sidebar.trash").
    std::vector<std::string> reset;
    // When the text stops being JSON partway: the last key read before that
    // ("" when none was), the keys after it being at their defaults.
    std::optional<std::string> broke_after;
};

// Reads each key of the document on its own, by the rules of from_json, so a
// value that can't be read resets only its key; of a list, a map or a record
// in object form it leaves out only the entries that can't be read;
// of a document that isn't JSON throughout it keeps the keys that were whole
// before the fault (json::parse_whole_part). A repeated key keeps its first
// value. Nothing when the text holds no object or array at all.
std::optional<Salvaged> salvage_json(std::string_view text);

kestrin::Result<std::string> to_json(const Settings& settings);

}  // namespace settings
