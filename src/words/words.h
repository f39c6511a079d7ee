#pragma once
// Text tools for selected or copied text: six case and spacing tools, the
// counts behind the Word Count answer, and the reader that turns thesaurus
// text into synonyms and opposites.
//
// Unicode-aware (ICU case mapping with the root locale; invalid UTF-8 reads as
// U+FFFD). All functions are pure, take the text by view and return new
// strings: any thread, cost linear in the text.
//
// "Lines" below: the text split at each line feed, a carriage return right
// before it removed with it; a final line feed starts no extra line.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace words {

class Tool {
public:
    enum Kind : std::uint8_t { Upper, Lower, Title, Sentence, CleanSpaces, JoinLines };
    static constexpr std::array<Kind, 6> all = {Upper, Lower, Title, Sentence, CleanSpaces, JoinLines};

    constexpr Tool(Kind kind) : kind_(kind) {}
    constexpr Kind kind() const { return kind_; }

    std::string apply(std::string_view text) const;
    // The row's name ("UPPERCASE", "Title Case", "Clean Up Spaces") and symbol.
    std::string_view name() const;
    std::string_view symbol() const;

private:
    Kind kind_;
};

// Kept lower case by Title Case inside a line.
inline constexpr std::array<std::string_view, 20> TITLE_SMALL_WORDS = {"a",   "an", "and", "as",  "at", "but", "by",
                                                                       "for", "in", "nor", "of",  "on", "or",  "so",
                                                                       "the", "to", "up",  "via", "vs", "yet"};

// Thesaurus register labels at which plain() stops (compared exactly).
inline constexpr std::array<std::string_view, 12> REGISTER_LABELS = {
    "rare",     "dated",    "formal",   "vulgar",    "archaic",   "informal",
    "literary", "humorous", "Medicine", "technical", "offensive", "derogatory"};

struct Counts {
    std::uint64_t words = 0;
    std::uint64_t characters = 0;            // Unicode scalar values
    std::uint64_t non_space_characters = 0;  // the same without white space
    std::uint64_t lines = 0;                 // lines with something other than white space
    bool operator==(const Counts&) const = default;
};

Counts count(std::string_view text);

// One thesaurus fragment ("big, large; huge; informal whopping") as its words in
// order, without repeats, up to a group that starts with a register label or a capital.
std::vector<std::string> plain(std::string_view fragment);

using Sense = std::pair<std::vector<std::string>, std::vector<std::string>>;  // (synonyms, opposites)

struct Entry {
    std::string word;
    std::vector<Sense> senses;  // one per thesaurus line that has synonyms
    bool operator==(const Entry&) const = default;
};

// Reads one thesaurus line; a line without synonyms gives none.
std::optional<Sense> read_line(std::string_view line);
// Reads every line of a thesaurus entry's text.
Entry read_entry(std::string word, std::string_view text);

}  // namespace words
