#pragma once
// Menu rows' mnemonics: the letter that picks a row while its menu is open,
// marked the Qt way ("&Open").
//
// Pure; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// One lower-case letter per title, '\0' for an empty title (a separator) and
// for a row left without one; no two rows share a letter. Each row takes the
// first free letter that starts one of its words, else its first free
// letter; a row that finds none free takes one from a row that can move on
// to another of its letters. Only ASCII letters count.
std::vector<char> mnemonic_letters(const std::vector<std::string>& titles);

// The title with `letter` marked: before the letter's first occurrence at the
// start of a word, else its first occurrence at all (case ignored); unmarked
// when the title lacks it. A literal "&" is doubled.
std::string with_mnemonic(std::string_view title, char letter);

}  // namespace ui
