#include "quick_panel/ghost.h"

#include <array>
#include <utility>

#include "apps/names.h"
#include "calc/calc.h"
#include "currency/currency.h"
#include "text/ascii.h"
#include "translate/translate.h"
#include "world_time/world_time.h"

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

// Phrases after which a place is typed.
constexpr std::array<std::string_view, 10> kPlacePhrases = {
    "what time is it in ", "current time in ", "local time in ", "what time in ", "the time in ",
    "time now in ",        "time in ",         "weather in ",    "clock in ",     "date in ",
};

// The rest of a place name typed after a place phrase or a clock time ("3pm in lon").
std::optional<std::string> place_rest(std::string_view typed, std::string_view lowered) {
    std::size_t at = std::string_view::npos;
    for (std::string_view phrase : kPlacePhrases)
        if (lowered.starts_with(phrase)) {
            at = phrase.size();
            break;
        }
    if (at == std::string_view::npos)
        if (auto time = world_time::clock(lowered)) {
            const std::string_view rest = time->rest;
            if (rest.starts_with("in ") || rest.starts_with("to "))
                at = lowered.size() - rest.size() + 3;
        }
    if (at == std::string_view::npos || at >= typed.size())
        return std::nullopt;
    const std::string_view place = typed.substr(at);
    const auto name = world_time::complete(place);
    return name ? world_time::rest_of(*name, place) : std::nullopt;
}

std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::optional<std::string> ghost(std::string_view query) {
    const std::string p = apps::plain_width(query);
    if (p.find_first_not_of(' ') == std::string::npos || p.front() == ' ' || characters(p) > 60)
        return std::nullopt;
    const std::string l = ascii::lower(p);
    if (auto money = currency::hint(p))
        return money;
    if (auto units = calc::hint(p))
        return units;
    if (auto language = translate::complete_target(p))
        return language;
    for (const auto& [example, keyword] : kExamples) {
        if (l.size() >= keyword.size() && l.size() <= example.size() && example.starts_with(l)) {
            if (l.size() == example.size())
                return std::nullopt;
            return std::string(example.substr(l.size()));
        }
    }
    return place_rest(p, l);
}

}  // namespace quick_panel
