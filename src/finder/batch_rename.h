#pragma once
// The Rename Items sheet's state and its plan: from five typed texts and three
// options, the list of renames to make, or the one reason they can't be made.
//
// update_plan recomputes the plan from scratch on every keystroke (main
// thread): linear in the items, with two lstat calls per changed item and one
// pathconf per folder; it never renames anything. Names are handled as bytes,
// so a name that isn't valid UTF-8 keeps its bytes wherever the typed texts
// don't touch them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "listing/entry.h"

namespace finder::rename_items {

enum class TextPlace : std::uint8_t { After = 0, Before = 1 };
enum class Numbering : std::uint8_t { Index = 0, Counter = 1 };
enum class RenameMode : std::uint8_t { Replace = 0, Add = 1, Format = 2 };

struct Plan {
    std::vector<std::pair<std::string, std::string>> moves;  // (from, to), in item order
    std::optional<std::string> problem;                      // while set, the plan is never applied
    bool chained = false;  // some new name is now another item's name: go through temporary names

    bool operator==(const Plan&) const = default;
};

struct Item {
    std::string path;
    bool plain_folder = false;  // a folder that is not a package
};

// The texts of the sheet's five inputs, as typed.
struct Texts {
    std::string find;
    std::string replace;
    std::string add;
    std::string format;
    std::string start;
};

struct RenameItems {
    std::vector<Item> items;  // in the tab's display order; two or more
    Plan plan;
    Texts texts;  // kept in step with the inputs by the sheet
    TextPlace place = TextPlace::After;
    Numbering numbering = Numbering::Index;
    RenameMode mode = RenameMode::Replace;

    // Replaces `plan` with one computed from the texts, options and the disk.
    void update_plan();
};

// The entries of `shown` whose paths are among `paths` (compared by
// components), in shown order: the sheet's items. Linear in both.
std::vector<Item> items_of(const std::vector<listing::Entry>& shown, const std::vector<std::string>& paths);

// The plan for these items, texts and options (what update_plan stores).
Plan compute_plan(const std::vector<Item>& items, const Texts& texts, TextPlace place, Numbering numbering,
                  RenameMode mode);

// (stem, extension part) of a name: the extension part runs from the last "."
// to the end, unless that dot is the first character or the item is a plain
// folder ('notes.' gives 'notes' and '.').
std::pair<std::string, std::string> name_parts(const std::string& name, bool plain_folder);

// The text without Unicode White_Space at either end (UTF-8 in and out).
std::string trim_white_space(const std::string& text);

// A start text as a number: an optional "+" and decimal digits after
// trimming, at most 2^64 - 1.
std::optional<std::uint64_t> parse_start(const std::string& text);

// Full Unicode lower-casing of UTF-8 text (invalid bytes read as U+FFFD).
std::string lower_case(const std::string& text);

}  // namespace finder::rename_items
