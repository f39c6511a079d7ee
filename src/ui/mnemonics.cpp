#include "ui/mnemonics.h"

#include <cctype>
#include <functional>
#include <map>
#include <optional>

namespace ui {

namespace {

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The letters of a title in the order they are tried: word starts, then the rest.
std::vector<std::size_t> letter_order(std::string_view title) {
    std::vector<std::size_t> starts, rest;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (!ascii_letter(title[i]))
            continue;
        const bool start = i == 0 || title[i - 1] == ' ';
        (start ? starts : rest).push_back(i);
    }
    starts.insert(starts.end(), rest.begin(), rest.end());
    return starts;
}

}  // namespace

std::vector<char> mnemonic_letters(const std::vector<std::string>& titles) {
    const std::size_t n = titles.size();
    // Each row's letters, most wanted first.
    std::vector<std::string> wants(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t at : letter_order(titles[i]))
            if (wants[i].find(lower(titles[i][at])) == std::string::npos)
                wants[i] += lower(titles[i][at]);
    std::vector<char> out(n, '\0');
    std::map<char, std::size_t> holder;
    for (std::size_t i = 0; i < n; ++i)
        for (char c : wants[i])
            if (!holder.count(c)) {
                out[i] = c;
                holder[c] = i;
                break;
            }
    // A row left without a letter takes one whose row can move on to
    // another of its own letters.
    std::function<bool(std::size_t, std::string&)> place = [&](std::size_t i, std::string& seen) {
        for (char c : wants[i]) {
            if (seen.find(c) != std::string::npos)
                continue;
            seen += c;
            auto held = holder.find(c);
            if (held == holder.end() || place(held->second, seen)) {
                out[i] = c;
                holder[c] = i;
                return true;
            }
        }
        return false;
    };
    for (std::size_t i = 0; i < n; ++i)
        if (out[i] == '\0' && !wants[i].empty()) {
            std::string seen;
            place(i, seen);
        }
    return out;
}

std::string with_mnemonic(std::string_view title, char letter) {
    std::optional<std::size_t> mark;
    for (std::size_t at : letter_order(title))
        if (!mark && letter != '\0' && lower(title[at]) == lower(letter))
            mark = at;
    std::string out;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (mark && i == *mark)
            out += '&';
        if (title[i] == '&')
            out += '&';
        out += title[i];
    }
    return out;
}

}  // namespace ui
