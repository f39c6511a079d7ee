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

#include <string>
#include <string_view>

#include "kestrin/result.h"
#include "settings/settings.h"

namespace settings {

kestrin::Result<Settings> from_json(std::string_view text);
kestrin::Result<std::string> to_json(const Settings& settings);

}  // namespace settings
