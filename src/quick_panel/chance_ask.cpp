// Reading a launcher query as a request for chance: a coin, dice (also in
// dice notation), a number range, or a pick of typed choices.

#include <charconv>
#include <cstdint>

#include "quick_panel/producer.h"

namespace quick_panel {
namespace {

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view without_marks(std::string_view s) {
    while (!s.empty() && (s.back() == '!' || s.back() == '.' || s.back() == '?'))
        s.remove_suffix(1);
    return s;
}

bool digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

template <typename T>
std::optional<T> number(std::string_view s) {
    if (s.starts_with('+'))
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+' || (s.front() == '-' && std::is_unsigned_v<T>))
        return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::string replaced(std::string text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    while (true) {
        while (!s.empty() && space(s.front()))
            s.remove_prefix(1);
        if (s.empty())
            return out;
        std::size_t n = 0;
        while (n < s.size() && !space(s[n]))
            ++n;
        out.push_back(s.substr(0, n));
        s.remove_prefix(n);
    }
}

std::vector<std::string> split_at(const std::vector<std::string>& pieces, std::string_view sep) {
    std::vector<std::string> out;
    for (const auto& piece : pieces) {
        std::string_view rest = piece;
        for (std::size_t at = rest.find(sep); at != std::string_view::npos; at = rest.find(sep)) {
            out.emplace_back(rest.substr(0, at));
            rest.remove_prefix(at + sep.size());
        }
        out.emplace_back(rest);
    }
    return out;
}

}  // namespace

std::optional<chance::Chance> chance_of(std::string_view query) {
    const std::string s = [&] {
        std::string lowered(trimmed(without_marks(trimmed(query))));
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return std::string(trimmed(lowered));
    }();
    for (std::string_view coin :
         {"flip coin", "coin flip", "coin toss", "flip a coin", "toss a coin", "flip the coin", "heads or tails"})
        if (s == coin)
            return chance::Coin{};
    for (std::string_view die :
         {"dice", "roll die", "die roll", "roll dice", "dice roll", "roll a die", "roll a dice", "roll the dice"})
        if (s == die)
            return chance::Dice{1, 6};

    // Dice notation: [count]d<sides>, optionally after "roll ".
    {
        std::string_view t = s;
        if (t.starts_with("roll "))
            t.remove_prefix(5);
        const auto d = t.find('d');
        if (d != std::string_view::npos && digits(t.substr(0, d)) && d + 1 < t.size() && digits(t.substr(d + 1))) {
            const auto count = d == 0 ? std::optional<std::uint32_t>(1) : number<std::uint32_t>(t.substr(0, d));
            const auto sides = number<std::uint32_t>(t.substr(d + 1));
            if (count && sides && *count >= 1 && *count <= 20 && *sides >= 2 && *sides <= 1000)
                return chance::Dice{*count, *sides};
            return std::nullopt;
        }
    }
    // "roll N dice".
    if (s.starts_with("roll ") && s.ends_with(" dice") && s.size() >= 10) {
        const auto n = number<std::uint32_t>(trimmed(std::string_view(s).substr(5, s.size() - 10)));
        if (n && *n >= 1 && *n <= 20)
            return chance::Dice{*n, 6};
    }
    if (s == "random number" || s == "pick a number")
        return chance::Number{1, 100};
    for (std::string_view prefix :
         {"random number between ", "pick a number between ", "random number from ", "pick a number from ",
          "random number ", "pick a number ", "random between ", "random "}) {
        if (!s.starts_with(prefix))
            continue;
        std::string rest = replaced(replaced(replaced(s.substr(prefix.size()), " and ", " "), " to ", " "), "-", " ");
        const auto ws = words(rest);
        std::vector<std::int64_t> numbers;
        for (auto w : ws)
            if (auto n = number<std::int64_t>(w))
                numbers.push_back(*n);
        if (ws.size() == 1 && numbers.size() == 1 && numbers[0] >= 2)
            return chance::Number{1, numbers[0]};
        if (ws.size() == 2 && numbers.size() == 2 && numbers[0] < numbers[1])
            return chance::Number{numbers[0], numbers[1]};
        return std::nullopt;
    }
    for (std::string_view prefix : {"pick one of ", "pick one: ", "pick one ", "pick between ", "pick from ", "pick ",
                                    "choose between ", "choose one of ", "choose one: ", "choose from ", "choose ",
                                    "decide between ", "decide ", "help me choose "}) {
        if (!s.starts_with(prefix))
            continue;
        const std::string_view list = without_marks(trimmed(query));
        if (list.size() < prefix.size())
            return std::nullopt;
        std::vector<std::string> pieces;
        std::string_view rest = list.substr(prefix.size());
        for (std::size_t at = rest.find(','); at != std::string_view::npos; at = rest.find(',')) {
            pieces.emplace_back(trimmed(rest.substr(0, at)));
            rest.remove_prefix(at + 1);
        }
        pieces.emplace_back(trimmed(rest));
        std::vector<std::string_view> seps = {" or ", " Or ", " OR "};
        if (prefix.find("between") != std::string_view::npos) {
            seps.push_back(" and ");
            seps.push_back(" And ");
        }
        for (auto sep : seps)
            pieces = split_at(pieces, sep);
        std::vector<std::string> choices;
        for (const auto& piece : pieces) {
            std::string_view p = trimmed(piece);
            while (p.starts_with("or "))
                p = p.substr(3);
            if (!p.empty())
                choices.emplace_back(p);
        }
        if (choices.size() >= 2 && choices.size() <= 20)
            return chance::Pick{std::move(choices)};
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace quick_panel
