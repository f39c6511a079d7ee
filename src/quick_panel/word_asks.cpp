// The phrases of the dictionary, spelling and thesaurus questions, and the
// Spelling rows.

#include <QRegularExpression>
#include <QString>
#include <array>

#include "dev/url_encode.h"
#include "quick_panel/word_cards.h"
#include "style/texts.h"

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

std::string lower(std::string_view s) {
    return q(s).toLower().toStdString();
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

}  // namespace

std::optional<std::string> dictionary_word(std::string_view query) {
    const std::string s = lower(trimmed(query));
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
    const std::string lowered = lower(text);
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
    const std::string lowered = lower(asked(query));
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
            commands::Run::OpenUrl{"dict://" + dev::url_encode(word)}, std::nullopt, std::nullopt, "Spelling"}});
    return rows;
}

}  // namespace quick_panel
