#pragma once
// The built-in emoji and symbol table and the score that finds entries by
// name and keywords.
//
// The table is parsed once, on first use, and shared read-only for the life
// of the process; entries point into the built-in text. Searching walks the
// whole table without allocating: names, phrases and words are folded and
// their initials taken once, up front. Any thread.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "emoji/emoji.h"

namespace emoji {

// Parses table text: lines of glyph, name, group and keywords separated by
// tabs ("\r\n" ends a line too); lines starting with "#" before the first
// entry are comments; a line with fewer than two tabs is skipped.
std::vector<Emoji> parse(std::string_view text);

// The built-in table.
const std::vector<Emoji>& table();

struct Match {
    std::size_t index = 0;
    float score = 0;
    const Emoji* entry = nullptr;
};

// Entries are scored with the launcher's name score: the name's score + 20,
// or the best keyword phrase or word score - 2 when that is higher; entries
// under 40 are left out. `query` is already trimmed and lower-cased; results
// come in table order. `out` is cleared and refilled (keep it between calls
// to search without allocating).
class Index {
public:
    explicit Index(const std::vector<Emoji>& entries);
    void search(std::string_view query, std::vector<Match>& out) const;
    std::vector<Match> search(std::string_view query) const;

private:
    struct Text {
        std::string_view folded;
        std::string_view initials;
    };
    struct Row {
        Text name;
        std::size_t first = 0, last = 0;  // keyword texts [first, last) in texts_
    };
    const std::vector<Emoji>& entries_;
    std::vector<std::string> store_;  // folded texts and initials
    std::vector<Text> texts_;
    std::vector<Row> rows_;
};

// The index of the built-in table.
const Index& index();

}  // namespace emoji
