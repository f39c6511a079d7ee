#include "words/words.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace words {
namespace {

using Text = std::u32string;

icu::UnicodeString to_icu(const Text& t) {
    icu::UnicodeString u;
    for (char32_t c : t)
        u.append(static_cast<UChar32>(c));
    return u;
}

Text from_icu(const icu::UnicodeString& u) {
    Text out;
    out.reserve(static_cast<std::size_t>(u.length()));
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        out.push_back(static_cast<char32_t>(u.char32At(i)));
    return out;
}

Text decode(std::string_view s) {
    return from_icu(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size()))));
}

std::string encode(const Text& t) {
    std::string out;
    to_icu(t).toUTF8String(out);
    return out;
}

// Full case mappings (ß -> SS) with the root locale.
Text upper(const Text& t) {
    icu::UnicodeString u = to_icu(t);
    return from_icu(u.toUpper(icu::Locale::getRoot()));
}
Text lower(const Text& t) {
    icu::UnicodeString u = to_icu(t);
    return from_icu(u.toLower(icu::Locale::getRoot()));
}

bool space(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}
bool alphabetic(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}
bool alphanumeric(char32_t c) {
    if (alphabetic(c))
        return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

Text trim(const Text& t) {
    auto b = std::find_if_not(t.begin(), t.end(), space);
    auto e = std::find_if_not(t.rbegin(), t.rend(), space).base();
    return b < e ? Text(b, e) : Text();
}

// The text's lines: split at "\n", a "\r" before it dropped, no extra line after a final "\n".
std::vector<Text> lines_of(const Text& t) {
    std::vector<Text> out;
    std::size_t start = 0;
    while (start < t.size()) {
        std::size_t end = t.find(U'\n', start);
        if (end == Text::npos) {
            out.push_back(t.substr(start));
            break;
        }
        std::size_t cut = end > start && t[end - 1] == U'\r' ? end - 1 : end;
        out.push_back(t.substr(start, cut - start));
        start = end + 1;
    }
    if (out.empty())
        out.emplace_back();
    return out;
}

Text join(const std::vector<Text>& parts, const Text& glue) {
    Text out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0)
            out += glue;
        out += parts[i];
    }
    return out;
}

// Runs of white space become one space; the ends are trimmed.
Text collapse(const Text& t) {
    Text out;
    bool gap = false;
    for (char32_t c : t) {
        if (space(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty())
            out.push_back(U' ');
        gap = false;
        out.push_back(c);
    }
    return out;
}

bool small_word(const Text& word) {
    auto b = std::find_if(word.begin(), word.end(), alphanumeric);
    auto e = std::find_if(word.rbegin(), word.rend(), alphanumeric).base();
    if (b >= e)
        return false;
    const std::string core = encode(Text(b, e));
    return std::find(TITLE_SMALL_WORDS.begin(), TITLE_SMALL_WORDS.end(), core) != TITLE_SMALL_WORDS.end();
}

Text title_line(const Text& line) {
    std::vector<Text> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = line.find(U' ', start);
        parts.push_back(lower(line.substr(start, end == Text::npos ? Text::npos : end - start)));
        if (end == Text::npos)
            break;
        start = end + 1;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Text& w = parts[i];
        const bool inside = i != 0 && i + 1 != parts.size();
        if (w.empty() || (inside && small_word(w)))
            continue;
        w = upper(Text(1, w[0])) + w.substr(1);
    }
    return join(parts, U" ");
}

Text sentence(const Text& t) {
    const Text low = lower(t);
    Text out;
    out.reserve(low.size());
    bool start = true;
    for (char32_t c : low) {
        if (start && alphabetic(c)) {
            out += upper(Text(1, c));
            start = false;
            continue;
        }
        if (!start && (c == U'.' || c == U'!' || c == U'?' || c == U'\n'))
            start = true;
        out.push_back(c);
    }
    return out;
}

Text clean_spaces(const Text& t) {
    std::vector<Text> lines = lines_of(t);
    for (Text& line : lines)
        line = collapse(line);
    return trim(join(lines, U"\n"));
}

Text join_lines(const Text& t) {
    std::vector<Text> paragraphs;
    std::size_t start = 0;
    while (true) {
        std::size_t end = t.find(U"\n\n", start);
        Text p = collapse(t.substr(start, end == Text::npos ? Text::npos : end - start));
        if (!p.empty())
            paragraphs.push_back(std::move(p));
        if (end == Text::npos)
            break;
        start = end + 2;
    }
    return join(paragraphs, U"\n\n");
}

bool cjk(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

std::uint64_t words_in(const Text& part) {
    std::uint64_t ideographs = 0;
    bool other = false;
    for (char32_t c : part) {
        if (cjk(c))
            ++ideographs;
        else if (alphanumeric(c))
            other = true;
    }
    return ideographs == 0 ? 1 : ideographs + (other ? 1 : 0);
}

Text drop_trailing_dots(Text t) {
    while (!t.empty() && t.back() == U'.')
        t.pop_back();
    return t;
}

std::vector<Text> split(const Text& t, char32_t at) {
    std::vector<Text> out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = t.find(at, start);
        out.push_back(t.substr(start, end == Text::npos ? Text::npos : end - start));
        if (end == Text::npos)
            return out;
        start = end + 1;
    }
}

}  // namespace

std::string Tool::apply(std::string_view text) const {
    const Text t = decode(text);
    switch (kind_) {
        case Upper:
            return encode(upper(t));
        case Lower:
            return encode(lower(t));
        case Title: {
            std::vector<Text> lines = lines_of(t);
            for (Text& line : lines)
                line = title_line(line);
            return encode(join(lines, U"\n"));
        }
        case Sentence:
            return encode(sentence(t));
        case CleanSpaces:
            return encode(clean_spaces(t));
        case JoinLines:
            return encode(join_lines(t));
    }
    return std::string(text);
}

std::string_view Tool::name() const {
    static constexpr std::array<std::string_view, 6> kNames = {
        "UPPERCASE", "lowercase", "Title Case", "Sentence case", "Clean Up Spaces", "Remove Line Breaks"};
    return kNames[kind_];
}

std::string_view Tool::symbol() const {
    static constexpr std::array<std::string_view, 6> kSymbols = {"textformat", "textformat",   "textformat",
                                                                 "textformat", "text.justify", "text.append"};
    return kSymbols[kind_];
}

Counts count(std::string_view text) {
    const Text t = decode(text);
    Counts c;
    c.characters = t.size();
    Text part;
    for (char32_t ch : t) {
        if (space(ch)) {
            if (!part.empty())
                c.words += words_in(part);
            part.clear();
        } else {
            ++c.non_space_characters;
            part.push_back(ch);
        }
    }
    if (!part.empty())
        c.words += words_in(part);
    for (const Text& line : lines_of(t))
        if (std::any_of(line.begin(), line.end(), [](char32_t ch) { return !space(ch); }))
            ++c.lines;
    return c;
}

std::vector<std::string> plain(std::string_view fragment) {
    std::vector<std::string> out;
    for (const Text& group : split(drop_trailing_dots(trim(decode(fragment))), U';')) {
        const Text g = trim(group);
        const Text first(g.begin(), std::find_if(g.begin(), g.end(), space));
        const std::string label = encode(first);
        if (std::find(REGISTER_LABELS.begin(), REGISTER_LABELS.end(), label) != REGISTER_LABELS.end() ||
            (!first.empty() && u_isupper(static_cast<UChar32>(first[0]))))
            return out;
        for (const Text& piece : split(group, U',')) {
            const std::string w = encode(drop_trailing_dots(trim(piece)));
            if (!w.empty() && std::find(out.begin(), out.end(), w) == out.end())
                out.push_back(w);
        }
    }
    return out;
}

std::optional<Sense> read_line(std::string_view line) {
    constexpr std::string_view kOpposites = "ANTONYMS";
    const std::size_t cut = line.find(kOpposites);
    std::string_view synonyms = line.substr(0, cut);
    const std::string_view opposites =
        cut == std::string_view::npos ? std::string_view() : line.substr(cut + kOpposites.size());
    if (const std::size_t stop = synonyms.find(". "); stop != std::string_view::npos)
        synonyms = synonyms.substr(stop + 2);
    Sense sense{plain(synonyms), plain(opposites)};
    if (sense.first.empty())
        return std::nullopt;
    return sense;
}

Entry read_entry(std::string word, std::string_view text) {
    Entry entry{std::move(word), {}};
    for (const Text& line : lines_of(decode(text)))
        if (auto sense = read_line(encode(line)))
            entry.senses.push_back(std::move(*sense));
    return entry;
}

}  // namespace words
