#pragma once
// Translation requests typed into the launcher ("translate good morning to
// japanese", "how do you say thank you in french", "hola to english"), the
// built-in language table and the web translation page's address. Pure
// functions over static tables; any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace translate {

struct Language {
    std::string_view code;  // "ar", "zh-Hans", "haw"
    std::string_view name;  // English display name
    // Lower-case words and phrases naming the language; the first is its primary spelling.
    std::span<const std::string_view> spellings;
    bool on_device = false;  // served by the local translator's language set
};

// The 88 languages, in table order (the order decides ties).
std::span<const Language> languages();

struct Request {
    std::string text;
    std::optional<std::string_view> from;  // a table code
    std::optional<std::string_view> to;    // a table code
    bool operator==(const Request&) const = default;
};

// The translation question in a typed line, or none.
std::optional<Request> request(std::string_view text);

// A trailing "<word> <language>" for the first of `words` whose last
// occurrence is followed by a known language: the text before that word and
// the language row.
std::optional<std::pair<std::string_view, const Language*>> ending_in(std::string_view text,
                                                                       std::span<const std::string_view> words);

// The table row of a language code ("en-US", "zh_TW", "nn-NO"), or none.
const Language* by_code(std::string_view code);

// The web translation page for the text; an absent source is "auto", an absent target "en".
std::string google(std::string_view text, const Language* from, const Language* to);

// The half-typed target language after an opening phrase ("translate hi to fr"
// → "ench"): the missing characters of the first language, in table order,
// whose primary spelling begins with the typed part; none otherwise.
std::optional<std::string> complete_target(std::string_view line);

}  // namespace translate
