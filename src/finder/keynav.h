#pragma once
// Keyboard navigation beyond a one-item move: the tag shortcuts' table,
// type-to-select (a prefix typed within 900 ms of the previous key picks the
// first name that starts with it, else the smallest name after it in byte
// order), the key texts that may start it, and the tree listing behind
// expand-all (at most 400 folders per request).
//
// The tab's own steps (select_end, expand_all, tag_shortcut, key_down) are
// methods of finder::Finder in keynav.cpp. The functions here are pure or,
// for list_trees, touch only the disk; any thread. Type-to-select lower-cases
// every shown name at each key (no index).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/entry.h"

namespace finder::keys {

struct TagShortcut {
    std::string_view name;
    std::uint8_t color;  // the system's tag colour number
};
// Tag1..Tag7 (ctrl-1..ctrl-7 on other systems; see bindings.h for Linux keys).
inline constexpr std::array<TagShortcut, 7> kTagShortcuts = {{
    {"Red", 6},
    {"Orange", 7},
    {"Yellow", 5},
    {"Green", 2},
    {"Blue", 4},
    {"Purple", 3},
    {"Gray", 1},
}};

// Keys typed further apart than this start a new prefix; exactly 900 ms keeps it.
inline constexpr std::chrono::milliseconds kTypeWindow{900};
// Folders listed by one expand-all at most.
inline constexpr std::size_t kExpandCap = 400;

// A key press as the tab's key-down listener sees it.
struct KeyPress {
    std::string text;    // the UTF-8 text the key produces, as typed
    bool space = false;  // the key is the space bar
    bool command = false, control = false, option = false, function = false;
};

// Unicode lower-casing of UTF-8 text (no accent folding).
std::string lower(std::string_view text);

// Whether a key's text may select by name: not empty or only white space,
// and free of control characters (below U+0020, U+007F to U+009F).
bool selectable_text(std::string_view text);

// The item to select for `typed` among lower-cased names in display order:
// the first that starts with it, else the smallest name that sorts after it
// byte by byte (the first of equal names); none when no name sorts after it.
std::optional<std::size_t> type_match(const std::vector<std::string>& lowered_names, std::string_view typed);

// The prefix after one more key typed at `now`: a key more than kTypeWindow
// after `last` starts over. Returns the new prefix.
std::string extend_prefix(std::string typed, std::optional<std::chrono::steady_clock::time_point> last,
                          std::chrono::steady_clock::time_point now, std::string_view key_text);

// Lists the trees below `targets` (in display order): depth first from the
// last target, each folder's non-hidden, non-package subfolders pushed in
// listing order; stops once `cap` folders are listed. An unreadable folder
// counts as empty. Returns each listed folder's entries.
std::map<std::string, std::vector<listing::Entry>> list_trees(const std::vector<std::string>& targets,
                                                              std::size_t cap = kExpandCap);

// What a tag shortcut does to the selected entries: the name of tag `index`
// and whether to add it (false: every entry carries it already, remove it).
// None when nothing is selected or `index` is out of range.
struct TagChange {
    std::vector<std::string> paths;
    std::string name;
    bool add = true;
};
std::optional<TagChange> tag_change(const std::vector<listing::Entry>& selected, std::size_t index);

}  // namespace finder::keys
