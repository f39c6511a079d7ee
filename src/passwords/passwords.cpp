#include "passwords/passwords.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <charconv>

#include "dev/random.h"
#include "dev/text.h"

namespace passwords {
namespace {

char pick(std::string_view set) {
    return set[dev::uniform(static_cast<std::uint32_t>(set.size()))];
}

bool holds_any(std::string_view text, std::string_view set) {
    return text.find_first_of(set) != std::string_view::npos;
}

}  // namespace

std::string phone_friendly() {
    std::string s(18, ' ');
    for (char& c : s)
        c = pick(kLower);
    const std::uint32_t m = dev::uniform(18);
    const std::uint32_t g = dev::uniform(17);
    s[m] = pick(kUpper);
    s[(m + g + 1) % 18] = pick(kDigits);
    return s.substr(0, 6) + "-" + s.substr(6, 6) + "-" + s.substr(12, 6);
}

std::string strong(unsigned length) {
    static const std::string kAll = std::string(kLower) + std::string(kUpper) + std::string(kDigits) +
                                    std::string(kSymbols);
    if (length < 4)
        length = 4;  // fewer could never hold all four kinds
    for (;;) {
        std::string s(length, ' ');
        for (char& c : s)
            c = pick(kAll);
        if (holds_any(s, kLower) && holds_any(s, kUpper) && holds_any(s, kDigits) && holds_any(s, kSymbols))
            return s;
    }
}

std::string pin(unsigned length) {
    std::string s(length, ' ');
    for (char& c : s)
        c = pick(kPinDigits);
    return s;
}

std::string generate(const Request& request) {
    switch (request.kind) {
    case Kind::Phone:
        return phone_friendly();
    case Kind::Strong:
        return strong(request.length);
    case Kind::Pin:
        return pin(request.length);
    }
    return {};
}

std::string subtitle(const Request& request) {
    switch (request.kind) {
    case Kind::Phone:
        return "Strong, and easy to type on a phone";
    case Kind::Strong:
        return std::to_string(request.length) + " letters, digits and symbols";
    case Kind::Pin:
        return "A " + std::to_string(request.length) + "-digit PIN";
    }
    return {};
}

namespace {

// The value of a number word ("+" allowed once in front); none for other
// words and for values past 64 bits.
std::optional<std::uint64_t> number(std::string_view word) {
    if (word.starts_with('+'))
        word.remove_prefix(1);
    if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc{} || end != word.data() + word.size())
        return std::nullopt;
    return v;
}

bool one_of(std::string_view w, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), w) != set.end();
}

}  // namespace

std::optional<std::vector<Request>> asked(std::string_view query) {
    const std::string_view trimmed = dev::trim(query);
    const QString lowered = QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size())).toLower();
    const std::string low = lowered.toStdString();
    std::vector<std::string> words;
    for (const QString& w : lowered.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        words.push_back(w.toStdString());

    std::optional<std::uint64_t> n;
    bool trigger = low == "password generator";
    std::vector<std::string_view> kept;
    for (const auto& w : words) {
        const auto value = number(w);
        if (value && !n)
            n = value;
        if (one_of(w, {"new", "make", "create", "random", "strong", "secure", "generate"}))
            trigger = true;
        const bool filler = one_of(w, {"a", "me", "of", "new", "make", "long", "code", "chars", "digit", "digits",
                                       "create", "random", "strong", "secure", "generate", "character", "characters"});
        if (!filler && !value)
            kept.push_back(w);
    }
    if (!n && !trigger)
        return std::nullopt;
    auto clamp = [](std::uint64_t v, unsigned lo, unsigned hi) {
        return static_cast<unsigned>(std::clamp<std::uint64_t>(v, lo, hi));
    };
    const bool password = (kept.size() == 1 && one_of(kept[0], {"password", "passwords", "passcode"})) ||
                          (kept.size() == 2 && kept[0] == "password" && kept[1] == "generator");
    if (password) {
        if (n)
            return std::vector<Request>{{Kind::Strong, clamp(*n, 8, 128)}};
        return std::vector<Request>{{Kind::Phone, 0}, {Kind::Strong, 20}};
    }
    if (kept.size() == 1 && kept[0] == "pin")
        return std::vector<Request>{{Kind::Pin, n ? clamp(*n, 4, 12) : 6u}};
    return std::nullopt;
}

}  // namespace passwords
