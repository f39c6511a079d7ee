#pragma once
// The launcher's dictionary, thesaurus and translation answers: the
// definition card (dictd with WordNet), the synonyms card (MyThes) and the
// translation card (apertium), each with its fallback command row. The
// platform calls may block (a dictionary server, a translator process): these
// builders run as fetched rows on the controller's fetch pool, never on a
// keystroke's producer pass. A translation is a card that waits for its
// translation (quick_panel::Pending) instead.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quick_panel/item.h"
#include "translate/translate.h"
#include "words/words.h"

namespace quick_panel {

// The platform reads behind these rows; tests replace them.
struct WordReads {
    std::function<std::optional<std::string>(const std::string& word)> define;    // dictionary text
    std::function<std::optional<std::string>(const std::string& word)> synonyms;  // thesaurus lines
    // Spelling: none when the checker cannot answer; else (right, suggestions).
    std::function<std::optional<std::pair<bool, std::vector<std::string>>>(const std::string& word)> spell;
    std::function<std::optional<std::string>(const std::string& text)> language_of;  // "en", "zh-Hans"
    std::function<std::vector<std::string>()> preferred_languages;                   // "en-GB", ...
    // Translates between two table codes: the translation, or the reason there is none.
    struct Translated {
        std::optional<std::string> text;  // the translation
        bool not_installed = false;       // the language pair is not installed
        std::string error;                // set when it failed otherwise
    };
    std::function<Translated(const std::string& text, std::string_view from, std::string_view to)> translate;
    // Whether the local translator serves the pair (a few file checks);
    // unset: it does whenever `translate` is set.
    std::function<bool(std::string_view from, std::string_view to)> has_pair;

    static WordReads system();
};

inline constexpr std::string_view kBookSymbol = "character.book.closed.fill";
inline constexpr std::uint32_t kBookTint = 0xA2382F;
inline constexpr std::uint32_t kTranslateTint = 0x007AFF;

// The web dictionary page of the word, percent-encoded.
std::string dictionary_link(std::string_view word);

// The Dictionary answer for a word or short phrase.
Item definition(std::string_view word, const WordReads& reads);
// The Thesaurus answer for a lower-cased word.
Item synonyms(std::string_view word, const WordReads& reads);

// Source and target of a translation request, resolved against the user's
// languages and the detected language of the text.
struct Pair {
    const translate::Language* from = nullptr;
    const translate::Language* to = nullptr;
};
Pair languages_for(const translate::Request& request, const WordReads& reads);

// The Translation answer: a card waiting for its translation when the local
// translator serves the pair (the launcher finishes it like the other
// waiting cards), else the command that opens the web translation page.
// Never runs the translator.
Item translation(const translate::Request& request, const WordReads& reads);
// The card a waiting translation card becomes: the translation, the pair
// missing, or why it failed. Blocks on the translator (worker threads).
Card finish_translation(const Pending::Translate& waiting, const WordReads& reads);

// The waiting row the producer lists for a definition; the fetch pool
// resolves it into the answer above.
Item waiting_definition(std::string word);
// The spell checker's suggestions can take tens of milliseconds: a waiting row too.
Item waiting_spelling(std::string word);

// The word of a request to define it ("define serendipity", "what does
// ubiquitous mean?", "ice cream definition"), lower-cased; none otherwise.
std::optional<std::string> dictionary_word(std::string_view query);
// The word of a spelling question, its case kept ("how do you spell Cafe").
std::optional<std::string> spelling_word(std::string_view query);
// The lower-cased word of a synonyms question ("synonyms for happy", "big synonyms").
std::optional<std::string> thesaurus_word(std::string_view query);

// Whether the query asks to count words ("word count?").
bool counting_question(std::string_view query);
// The Word Count row over the copied text; without any, the row that asks to copy some.
Items word_count_rows(const std::optional<std::string>& copied);
// Whether the query asks for text tools ("make uppercase", "text tools"), and which.
std::optional<std::vector<words::Tool>> text_tools_asked(std::string_view query);
// The Text Tools rows over the copied text.
Items text_tool_rows(const std::vector<words::Tool>& tools, const std::string& copied);

// The Spelling section's rows for a word.
Items spelling_rows(const std::string& word, const WordReads& reads);

// The "Selected Text" rows for text selected in another application:
// translate, define, open as a link, calculate, search, count, make a QR
// code, copy as plain text and the text tools that change it.
Items selection_rows(std::string_view text, const WordReads& reads);

// Resolves the fetches of the rows above; none for other fetches.
std::optional<Items> word_rows(const Fetch& fetch, const WordReads& reads);

}  // namespace quick_panel
