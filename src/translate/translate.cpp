#include "translate/translate.h"

#include <QString>
#include <array>

#include "dev/url_encode.h"

namespace translate {
namespace {

using namespace std::string_view_literals;

constexpr std::array kOpenings = {"translate "sv, "how do you say "sv, "how do i say "sv, "how to say "sv};
constexpr std::array kTargetWords = {"to"sv, "into"sv, "in"sv};
constexpr std::array kSourceWords = {"from"sv};
// Stripped around the text: ' " ‘ ’ “ ”
constexpr std::array kQuotes = {"'"sv, "\""sv, "\u2018"sv, "\u2019"sv, "\u201c"sv, "\u201d"sv};
constexpr std::string_view kWebPage = "https://translate.google.com";
constexpr std::size_t kCompleteLimit = 60;

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

bool starts_with_ascii_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(s[i]) != prefix[i])
            return false;
    return true;
}

std::string_view trim(std::string_view s) {
    const QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    qsizetype a = 0, b = q.size();
    while (a < b && q.at(a).isSpace())
        ++a;
    while (b > a && q.at(b - 1).isSpace())
        --b;
    const std::size_t head = static_cast<std::size_t>(q.first(a).toUtf8().size());
    const std::size_t tail = static_cast<std::size_t>(q.sliced(b).toUtf8().size());
    return s.substr(head, s.size() - head - tail);
}

std::string unicode_lower(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}

const Language* by_spelling(std::string_view spelling) {
    for (const Language& language : languages())
        for (std::string_view s : language.spellings)
            if (s == spelling)
                return &language;
    return nullptr;
}

const Language* by_exact_code(std::string_view code) {
    for (const Language& language : languages())
        if (language.code == code)
            return &language;
    return nullptr;
}

std::string_view web_code(const Language* language, std::string_view fallback) {
    if (!language)
        return fallback;
    if (language->code == "zh-Hans")
        return "zh-CN";
    if (language->code == "zh-Hant")
        return "zh-TW";
    return language->code;
}

}  // namespace

std::optional<std::pair<std::string_view, const Language*>> ending_in(std::string_view text,
                                                                       std::span<const std::string_view> words) {
    // Separator words are ASCII, so ASCII lower-casing keeps every byte position.
    const std::string lowered = " " + ascii_lowered(text);
    for (std::string_view word : words) {
        const std::string needle = " " + std::string(word) + " ";
        const auto at = lowered.rfind(needle);
        if (at == std::string::npos)
            continue;
        const std::string_view after = std::string_view(text).substr(at + needle.size() - 1);
        const Language* language = by_spelling(unicode_lower(trim(after)));
        if (!language)
            continue;
        // `at` in the lowered text is the space before the word; in `text` the
        // word itself starts at `at`, so the part before ends at `at - 1`.
        const std::string_view before = at == 0 ? std::string_view{} : text.substr(0, at - 1);
        return std::pair(before, language);
    }
    return std::nullopt;
}

std::optional<Request> request(std::string_view typed) {
    std::string_view text = trim(typed);
    bool opened = false;
    for (std::string_view opening : kOpenings)
        if (starts_with_ascii_nocase(text, opening)) {
            text.remove_prefix(opening.size());
            opened = true;
            break;
        }
    Request out;
    if (auto target = ending_in(text, kTargetWords)) {
        out.to = target->second->code;
        text = target->first;
    }
    if (auto source = ending_in(text, kSourceWords)) {
        out.from = source->second->code;
        text = source->first;
    }
    if (!opened && !out.to)
        return std::nullopt;
    auto strip_front = [&] {
        for (bool again = true; again;) {
            again = false;
            for (std::string_view q : kQuotes)
                if (text.starts_with(q)) {
                    text.remove_prefix(q.size());
                    again = true;
                }
        }
    };
    auto strip_back = [&] {
        for (bool again = true; again;) {
            again = false;
            for (std::string_view q : kQuotes)
                if (text.ends_with(q)) {
                    text.remove_suffix(q.size());
                    again = true;
                }
        }
    };
    strip_front();
    strip_back();
    text = trim(text);
    if (text.empty())
        return std::nullopt;
    out.text = std::string(text);
    return out;
}

const Language* by_code(std::string_view code) {
    const std::string c = ascii_lowered(code);
    if (c.starts_with("zh")) {
        const bool traditional = c.find("hant") != std::string::npos || c.ends_with("-tw") || c.ends_with("-hk") ||
                                 c.ends_with("-mo");
        return by_exact_code(traditional ? "zh-Hant" : "zh-Hans");
    }
    std::string base = c.substr(0, c.find_first_of("_-"));
    if (base == "fil")
        base = "tl";
    else if (base == "no" || base == "nn")
        base = "nb";
    else if (base == "iw")
        base = "he";
    return by_exact_code(base);
}

std::string google(std::string_view text, const Language* from, const Language* to) {
    std::string out(kWebPage);
    out += "/?sl=";
    out += web_code(from, "auto");
    out += "&tl=";
    out += web_code(to, "en");
    out += "&text=";
    out += dev::url_encode(text);
    out += "&op=translate";
    return out;
}

std::optional<std::string> complete_target(std::string_view line) {
    if (QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).size() > qsizetype(kCompleteLimit))
        return std::nullopt;
    const std::string_view trimmed = trim(line);
    bool opened = false;
    for (std::string_view opening : kOpenings)
        opened = opened || starts_with_ascii_nocase(trimmed, opening);
    if (!opened)
        return std::nullopt;
    const std::string lowered = ascii_lowered(line);
    std::size_t best = std::string::npos, length = 0;
    for (std::string_view word : {" to "sv, " into "sv, " in "sv}) {
        const auto at = lowered.rfind(word);
        if (at != std::string::npos && (best == std::string::npos || at > best)) {
            best = at;
            length = word.size();
        }
    }
    if (best == std::string::npos)
        return std::nullopt;
    const std::string typed = unicode_lower(std::string_view(line).substr(best + length));
    if (typed.empty())
        return std::nullopt;
    for (const Language& language : languages()) {
        const std::string_view primary = language.spellings.front();
        if (primary.size() > typed.size() && primary.starts_with(typed))
            return std::string(primary.substr(typed.size()));
    }
    return std::nullopt;
}

}  // namespace translate
