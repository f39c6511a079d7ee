#include "dictionary/dictionary.h"

#include <QString>
#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <vector>

namespace dictionary {
namespace {

using namespace std::string_view_literals;

constexpr std::array kHeads = {"ORIGIN"sv, "DERIVATIVES"sv, "PHRASES"sv, "PHRASAL VERBS"sv, "USAGE"sv};
constexpr std::array kParts = {"noun"sv,      "verb"sv,        "adverb"sv,      "prefix"sv,     "suffix"sv,
                               "symbol"sv,    "pronoun"sv,     "adjective"sv,   "determiner"sv, "preposition"sv,
                               "conjunction"sv, "exclamation"sv, "abbreviation"sv};
// WordNet's part-of-speech marks.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kWordNetParts = {{
    {"n", "noun"}, {"v", "verb"}, {"adj", "adjective"}, {"adv", "adverb"}, {"s", "adjective"}}};
constexpr std::size_t kPronunciationLimit = 60;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::vector<std::string> words_of(std::string_view s) {
    std::vector<std::string> out;
    std::istringstream in{std::string(s)};
    for (std::string w; in >> w;)
        out.push_back(std::move(w));
    return out;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

std::size_t characters(std::string_view s) {
    return static_cast<std::size_t>(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).size());
}

// An unsigned decimal number with an optional leading "+".
std::optional<unsigned long> number(std::string_view token) {
    if (token.starts_with('+'))
        token.remove_prefix(1);
    if (token.empty() || token.size() > 9)
        return std::nullopt;
    unsigned long value = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value;
}

bool is_part(std::string_view token) {
    return std::find(kParts.begin(), kParts.end(), token) != kParts.end();
}

bool starts_lower_or_bracket(std::string_view token) {
    if (token.empty())
        return false;
    if (token.front() == '[')
        return true;
    const QString q = QString::fromUtf8(token.data(), static_cast<qsizetype>(token.size()));
    return !q.isEmpty() && (q.at(0).isHighSurrogate() ? QChar::isLower(QChar::surrogateToUcs4(q.at(0), q.at(1)))
                                                      : q.at(0).isLower());
}

// The position of the first section head (its leading space), or npos.
std::size_t first_head(std::string_view body) {
    std::size_t cut = std::string_view::npos;
    for (std::string_view head : kHeads) {
        std::size_t at = body.find(" " + std::string(head) + " ");
        if (at == std::string_view::npos)
            at = body.find(" " + std::string(head) + ":");
        cut = std::min(cut, at);
    }
    return cut;
}

// Drops parenthesised groups that hold a "|" (pronunciations).
std::string without_pronunciations(std::string_view text) {
    std::string out, group;
    int depth = 0;
    for (char c : text) {  // "(", ")" and "|" are ASCII: bytes suffice
        if (c == '(') {
            ++depth;
            group += c;
        } else if (c == ')') {
            if (depth == 0) {
                out += c;
            } else if (depth == 1) {
                group += c;
                if (group.find('|') == std::string::npos)
                    out += group;
                group.clear();
                depth = 0;
            } else {
                group += c;
                --depth;
            }
        } else if (depth == 0) {
            out += c;
        } else {
            group += c;
        }
    }
    return out + group;
}

std::string lay_out(const std::vector<std::string>& tokens) {
    std::vector<std::string> lines;
    std::string line;
    unsigned long expected = 1;
    auto finish = [&] {
        lines.emplace_back(trim(line));
        line.clear();
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        const auto n = number(token);
        const bool sense = n && *n == expected && i + 1 < tokens.size() && starts_lower_or_bracket(tokens[i + 1]);
        const bool part_break = !sense && is_part(token) && i > 0 &&
                                (tokens[i - 1].ends_with('.') || tokens[i - 1].ends_with(')') ||
                                 tokens[i - 1].ends_with(']'));
        const std::string_view current = trim(line);
        if (sense) {
            ++expected;
            if (!current.empty() && !is_part(current))
                finish();
        } else if (part_break) {
            expected = 1;
            if (!current.empty())
                finish();
        }
        line += token + " ";
    }
    if (const std::string_view last = trim(line); !last.empty())
        lines.emplace_back(last);
    std::string out;
    for (const auto& l : lines)
        out += (out.empty() ? "" : "\n") + l;
    return out;
}

Entry set_out_bars(std::string_view text) {
    Entry entry;
    std::string_view head, rest = text;
    if (const auto bar = text.find(" | "); bar != std::string_view::npos) {
        head = text.substr(0, bar);
        rest = text.substr(bar + 3);
    }
    std::string_view body = rest;
    if (const auto bar = rest.find(" | ");
        bar != std::string_view::npos && characters(rest.substr(0, bar)) < kPronunciationLimit) {
        entry.pronunciation = std::string(trim(rest.substr(0, bar)));
        body = rest.substr(bar + 3);
    }
    std::vector<std::string> title;
    for (auto& w : words_of(head))
        if (w.find("\u00b7") == std::string::npos)
            title.push_back(std::move(w));
    entry.title = joined(title);
    body = trim(body.substr(0, first_head(body)));
    entry.definition = lay_out(words_of(without_pronunciations(body)));
    return entry;
}

// "n 1: text" → ("noun", 1, "text"); "2: text" → ("", 2, "text").
struct Sense {
    std::string_view part;
    std::string_view number;
    std::string_view text;
};

std::optional<Sense> sense_line(std::string_view line) {
    line = trim(line);
    Sense sense;
    for (const auto& [mark, part] : kWordNetParts)
        if (line.starts_with(mark) && line.size() > mark.size() && line[mark.size()] == ' ') {
            sense.part = part;
            line = trim(line.substr(mark.size()));
            break;
        }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || !number(line.substr(0, colon)))
        return std::nullopt;
    sense.number = line.substr(0, colon);
    sense.text = trim(line.substr(colon + 1));
    return sense;
}

bool wordnet_layout(std::string_view text) {
    const auto newline = text.find('\n');
    if (newline == std::string_view::npos || text.substr(0, newline).find(" | ") != std::string_view::npos)
        return false;
    std::string_view second = text.substr(newline + 1);
    second = second.substr(0, second.find('\n'));
    if (second.empty() || !is_space(second.front()))
        return false;
    const auto sense = sense_line(second);
    return sense && !sense->part.empty();
}

// Drops WordNet's cross references ("[syn: {a}, {b}]", "[ant: {c}]") and
// the braces of links.
std::string without_references(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i).starts_with("[syn:") || text.substr(i).starts_with("[ant:") ||
            text.substr(i).starts_with("[also:")) {
            const auto end = text.find(']', i);
            if (end == std::string_view::npos)
                break;
            i = end + 1;
            continue;
        }
        if (text[i] != '{' && text[i] != '}')
            out += text[i];
        ++i;
    }
    return out;
}

Entry set_out_wordnet(std::string_view text) {
    Entry entry;
    std::vector<std::string> lines;
    std::size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            entry.title = joined(words_of(raw));
            first = false;
            continue;
        }
        if (trim(raw).empty())
            break;  // the next entry
        if (auto sense = sense_line(raw)) {
            std::string line;
            if (!sense->part.empty())
                line = std::string(sense->part) + " ";
            line += std::string(sense->number) + " " + std::string(sense->text);
            lines.push_back(std::move(line));
        } else if (!lines.empty()) {
            lines.back() += " " + std::string(trim(raw));
        }
    }
    std::string out;
    for (const auto& line : lines) {
        const std::string clean = joined(words_of(without_references(line)));
        if (!clean.empty())
            out += (out.empty() ? "" : "\n") + clean;
    }
    entry.definition = std::move(out);
    return entry;
}

}  // namespace

bool has_section(std::string_view text, std::string_view head) {
    const std::string h(head);
    return text.find(" " + h + " ") != std::string_view::npos || text.find(" " + h + ":") != std::string_view::npos;
}

Entry set_out(std::string_view text) {
    return wordnet_layout(text) ? set_out_wordnet(text) : set_out_bars(text);
}

}  // namespace dictionary
