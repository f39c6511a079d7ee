#pragma once
// Setting out a dictionary's text for the launcher's dictionary card. Two
// layouts are read: entries written "headword | pronunciation | body" with
// section heads (ORIGIN, USAGE, ...) and senses numbered inline, and the
// WordNet layout that dictd serves (the headword on its own line, then
// indented senses "n 1: ...", "2: ...", "v 1: ..."). Pure; any thread.

#include <string>
#include <string_view>

namespace dictionary {

struct Entry {
    std::string title;          // the headword's words without syllable dots; may be empty
    std::string pronunciation;  // empty when none
    std::string definition;     // one line per sense, joined with "\n"
    bool operator==(const Entry&) const = default;
};

// Whether the text holds the section head (" HEAD " or " HEAD:"); exact and case-sensitive.
bool has_section(std::string_view text, std::string_view head);

Entry set_out(std::string_view text);

}  // namespace dictionary
