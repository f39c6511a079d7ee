#pragma once
// The text folding every name comparison of the launcher goes through, and
// the one rule that scores a typed query against a name.
//
// Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace apps {

// Full-width forms U+FF01..U+FF5E become ASCII; U+00A0 and U+3000 become a
// plain space. Everything else is left alone.
std::string plain_width(std::string_view text);

// The comparable form of a name or query: plain_width, katakana made
// hiragana, then each character replaced by its own full lowercase mapping
// (no context rules). Accents, punctuation and spaces stay; nothing is trimmed.
std::string fold(std::string_view text);

// The first character of each maximal run of alphanumerics (Unicode
// Alphabetic, or number categories Nd, Nl, No).
std::string initials(std::string_view text);

// Whether a code point counts as part of a word for initials and scoring.
bool is_word_char(char32_t c);

// How well a query matches a name, all three already folded (initials being
// those of the name): 100 equal, 80 prefix, 60 a word's prefix, 55 initials'
// prefix (query of 2 bytes or more), 40 substring, 20 - gaps for the query's
// characters in order; none when nothing matches. Lengths are UTF-8 bytes.
std::optional<float> scored(std::string_view name, std::string_view initials, std::string_view query);

// scored() on the folded name, its initials and the folded query (not trimmed).
std::optional<float> name_score(std::string_view name, std::string_view query);

// Equal but for the case of ASCII letters; never for empty texts.
bool same_ascii_case(std::string_view a, std::string_view b);

}  // namespace apps
