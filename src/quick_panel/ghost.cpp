#include "quick_panel/ghost.h"

#include <array>
#include <utility>

#include "apps/names.h"
#include "calc/calc.h"
#include "currency/currency.h"

namespace quick_panel {
namespace {

// Example queries and the words that must be typed before each is offered.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kExamples = {{
    {"time in tokyo", "time"},
    {"what time is it in london", "what time"},
    {"define serendipity", "define"},
    {"meaning of ephemeral", "meaning"},
    {"translate good morning to japanese", "translate"},
    {"how do you say thank you in french", "how do you"},
    {"remind me to call mom tomorrow at 5pm", "remind"},
    {"reminder pay rent on friday", "reminder"},
    {"kill port 3000", "kill"},
    {"timer 10 min", "timer"},
    {"keep awake for 1 hour", "keep awake"},
    {"volume 50", "volume"},
    {"brightness 70", "brightness"},
    {"weather in tokyo", "weather"},
    {"days until christmas", "days until"},
    {"event lunch with team friday at 1pm", "event"},
    {"call mom", "call"},
    {"facetime mom", "facetime"},
    {"message mom", "message"},
    {"note buy milk", "note"},
    {"connect airpods", "connect"},
    {"latest download", "latest"},
    {"generate password", "generate"},
    {"photos from last week", "photos from"},
    {"videos from this month", "videos from"},
    {"pdfs from this year", "pdfs from"},
    {"screenshots from today", "screenshots from"},
}};

std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

}  // namespace

std::optional<std::string> ghost(std::string_view query) {
    const std::string p = apps::plain_width(query);
    if (p.find_first_not_of(' ') == std::string::npos || p.front() == ' ' || characters(p) > 60)
        return std::nullopt;
    const std::string l = lowered(p);
    if (auto money = currency::hint(p))
        return money;
    if (auto units = calc::hint(p))
        return units;
    for (const auto& [example, keyword] : kExamples) {
        if (l.size() >= keyword.size() && l.size() <= example.size() && example.starts_with(l)) {
            if (l.size() == example.size())
                return std::nullopt;
            return std::string(example.substr(l.size()));
        }
    }
    return std::nullopt;
}

}  // namespace quick_panel
