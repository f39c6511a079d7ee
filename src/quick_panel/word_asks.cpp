// The phrases of the dictionary, spelling and thesaurus questions, and the
// Spelling rows.

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <array>

#include "calc/calc.h"
#include "dev/url_encode.h"
#include "quick_panel/text.h"
#include "quick_panel/word_cards.h"
#include "style/texts.h"
#include "text/unicode.h"

namespace quick_panel {
namespace {

using namespace std::string_view_literals;

constexpr std::array kDefinePrefixes = {
    "define "sv,     "define: "sv,   "definition of "sv, "meaning of "sv, "what is the meaning of "sv,
    "what's the meaning of "sv, "dictionary "sv, "look up "sv, "what does "sv,
};
constexpr std::array kWhatDoesEndings = {" meaning"sv, " definition"sv, " mean"sv, " means"sv};
constexpr std::array kDefineSuffixes = {" meaning"sv, " definition"sv, " define"sv};
constexpr std::array kSpellingPrefixes = {
    "how do you spell "sv, "how to spell "sv, "how do i spell "sv, "spelling of "sv, "spelling for "sv,
    "spellcheck "sv,       "spell check "sv,  "spelling "sv,       "spell "sv,
};
constexpr std::array kThesaurusPrefixes = {
    "synonyms for "sv, "synonym for "sv, "synonyms of "sv, "synonym of "sv, "other words for "sv, "another word for "sv,
    "a word for "sv,   "words for "sv,   "thesaurus "sv,   "synonyms "sv,   "synonym "sv,
};

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string trimmed(std::string_view s) {
    return q(s).trimmed().toStdString();
}

std::size_t word_count(std::string_view s) {
    return static_cast<std::size_t>(q(s).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
}

bool word_characters(std::string_view s) {
    const QString text = q(s);
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t c = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.cend()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        if (c == ' ' || c == '-' || c == '\'' || c == 0x2019)
            continue;
        if (!QChar::isLetter(c))
            return false;
    }
    return true;
}

bool acceptable(std::string_view word, std::size_t most) {
    const std::size_t n = word_count(word);
    return n >= 1 && n <= most && word_characters(word);
}

std::string strip_questions(std::string s) {
    while (!s.empty() && s.back() == '?')
        s.pop_back();
    return s;
}

// The query trimmed of white space, trailing "?" marks removed.
std::string asked(std::string_view query) {
    return strip_questions(trimmed(query));
}

constexpr std::array kCountPhrases = {
    "how many words"sv, "letter count"sv,    "count characters"sv, "word count"sv,  "char count"sv,
    "count letters"sv,  "character count"sv, "count words"sv,      "words count"sv,
};

struct ToolPhrases {
    std::initializer_list<std::string_view> phrases;
    std::initializer_list<words::Tool::Kind> tools;
};
const ToolPhrases kToolPhrases[] = {
    {{"caps", "all caps", "capitals", "uppercase", "upper case"}, {words::Tool::Upper}},
    {{"lowercase", "lower case"}, {words::Tool::Lower}},
    {{"titlecase", "title case", "capitalize", "capitalise"}, {words::Tool::Title}},
    {{"sentence case"}, {words::Tool::Sentence}},
    {{"trim", "fix spaces", "trim spaces", "clean up spaces", "remove extra spaces"}, {words::Tool::CleanSpaces}},
    {{"one line", "join lines", "remove newlines", "remove line breaks"}, {words::Tool::JoinLines}},
    {{"case", "text tools", "clean text", "change case", "clean up text", "transform text"},
     {words::Tool::Upper, words::Tool::Lower, words::Tool::Title, words::Tool::Sentence, words::Tool::CleanSpaces,
      words::Tool::JoinLines}},
};

constexpr std::uint32_t kTextTint = 0xA2382F;

std::string plural(std::uint64_t n, std::string_view word) {
    return calc::grouped(std::to_string(n)) + " " + std::string(word) + (n == 1 ? "" : "s");
}

}  // namespace

bool counting_question(std::string_view query) {
    const std::string lowered = unicode::lower(asked(query));
    return std::find(kCountPhrases.begin(), kCountPhrases.end(), lowered) != kCountPhrases.end();
}

Items word_count_rows(const std::optional<std::string>& copied) {
    Items rows;
    if (!copied || q(*copied).trimmed().isEmpty()) {
        rows.push_back(Item::Command{commands::Command{
            "Nothing Copied to Count", "Copy some text, then ask again",
            commands::Icon{commands::Icon::Symbol{kTextTint, "number"}}, commands::Run::Ask{"word count"},
            std::nullopt, std::nullopt, "Word Count"}});
        return rows;
    }
    const words::Counts counts = words::count(*copied);
    rows.push_back(Item::Answer{plural(counts.words, "word"), std::to_string(counts.words),
                                calc::grouped(std::to_string(counts.characters)) + " characters (" +
                                    calc::grouped(std::to_string(counts.non_space_characters)) +
                                    " without spaces) \u00b7 " + plural(counts.lines, "line") +
                                    " \u00b7 in what you copied",
                                "Word Count", "number", kTextTint});
    return rows;
}

std::optional<std::vector<words::Tool>> text_tools_asked(std::string_view query) {
    std::string rest = unicode::lower(trimmed(query));
    if (std::string_view(rest).starts_with("make "))
        rest.erase(0, 5);
    else if (std::string_view(rest).starts_with("convert to "))
        rest.erase(0, 11);
    rest = trimmed(rest);
    for (const auto& row : kToolPhrases)
        for (std::string_view phrase : row.phrases)
            if (rest == phrase)
                return std::vector<words::Tool>(row.tools.begin(), row.tools.end());
    return std::nullopt;
}

Items text_tool_rows(const std::vector<words::Tool>& tools, const std::string& copied) {
    Items rows;
    for (words::Tool tool : tools) {
        std::string changed = tool.apply(copied);
        std::string shown = changed;
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        rows.push_back(Item::Answer{cut(shown, 1, 60), std::move(changed),
                                    std::string(tool.name()) + " \u00b7 of what you copied", "Text", tool.symbol(),
                                    kTextTint});
    }
    return rows;
}

std::optional<std::string> dictionary_word(std::string_view query) {
    const std::string s = unicode::lower(trimmed(query));
    for (std::string_view prefix : kDefinePrefixes) {
        if (!std::string_view(s).starts_with(prefix))
            continue;
        std::string rest = trimmed(strip_questions(trimmed(std::string_view(s).substr(prefix.size()))));
        bool ok = true;
        if (prefix == "what does ") {
            ok = false;
            for (std::string_view ending : kWhatDoesEndings)
                if (std::string_view(rest).ends_with(ending)) {
                    rest = trimmed(std::string_view(rest).substr(0, rest.size() - ending.size()));
                    ok = true;
                    break;
                }
        }
        if (ok && acceptable(rest, 3))
            return rest;
        break;
    }
    for (std::string_view ending : kDefineSuffixes)
        if (std::string_view(s).ends_with(ending)) {
            std::string word = trimmed(std::string_view(s).substr(0, s.size() - ending.size()));
            if (acceptable(word, 2))
                return word;
            return std::nullopt;
        }
    return std::nullopt;
}

std::optional<std::string> spelling_word(std::string_view query) {
    const std::string text = asked(query);
    const std::string lowered = unicode::lower(text);
    for (std::string_view prefix : kSpellingPrefixes) {
        if (!std::string_view(lowered).starts_with(prefix))
            continue;
        // The prefixes are ASCII: skip as many characters of the asked text.
        const QString kept = q(text).mid(static_cast<qsizetype>(prefix.size()));
        std::string word = kept.trimmed().toStdString();
        if (word.empty() || word_count(word) > 3)
            return std::nullopt;
        return word;
    }
    return std::nullopt;
}

std::optional<std::string> thesaurus_word(std::string_view query) {
    const std::string lowered = unicode::lower(asked(query));
    std::optional<std::string_view> rest;
    for (std::string_view prefix : kThesaurusPrefixes)
        if (std::string_view(lowered).starts_with(prefix)) {
            rest = std::string_view(lowered).substr(prefix.size());
            break;
        }
    if (!rest)
        for (std::string_view suffix : {" synonyms"sv, " synonym"sv})
            if (std::string_view(lowered).ends_with(suffix)) {
                rest = std::string_view(lowered).substr(0, lowered.size() - suffix.size());
                break;
            }
    if (!rest)
        return std::nullopt;
    std::string word = trimmed(*rest);
    if (word.empty() || word_count(word) > 3)
        return std::nullopt;
    return word;
}

Items spelling_rows(const std::string& word, const WordReads& reads) {
    constexpr std::uint32_t kWrongTint = 0xA2382F;
    const auto checked = reads.spell ? reads.spell(word) : std::nullopt;
    Items rows;
    // A checker that cannot answer counts as spelled right.
    if (!checked || checked->first) {
        rows.push_back(Item::Answer{word, word, "Spelled right", "Spelling", "checkmark.circle.fill", 0x34C759});
        return rows;
    }
    const auto& suggestions = checked->second;
    for (std::size_t i = 0; i < suggestions.size() && i < 5; ++i)
        rows.push_back(Item::Answer{suggestions[i], suggestions[i], "Not \u201c" + word + "\u201d", "Spelling",
                                    "a.magnify", kWrongTint});
    if (rows.empty())
        rows.push_back(Item::Command{commands::Command{
            "No Suggestions for \u201c" + word + "\u201d", style::local_text("Not a word the Mac knows"),
            commands::Icon{commands::Icon::Symbol{kWrongTint, "a.magnify"}},
            commands::Run::OpenUrl{dictionary_link(word)}, std::nullopt, std::nullopt, "Spelling"}});
    return rows;
}

}  // namespace quick_panel
