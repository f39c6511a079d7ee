#pragma once
// The launcher's weather answer: reading a weather question, the forecast
// card (from the cache when fresh, else a waiting card) and completing a
// waiting card with a downloaded forecast.

#include <optional>
#include <string>
#include <string_view>

#include "quick_panel/card.h"
#include "quick_panel/item.h"
#include "weather/place.h"
#include "weather/weather.h"

namespace quick_panel {

// The page the card opens: a web search for the weather at the place (Linux
// has no common weather application to hand a place to).
std::string weather_link(std::string_view place);
inline constexpr std::string_view kWeatherLinkLabel = "Open Weather";

// What a query asks of the weather: none when it is no weather question;
// else the place text, or none for the user's own place.
std::optional<std::optional<std::string>> weather_asked(std::string_view query);

// The finished card of a forecast. Pure.
Card weather_card(const weather::Forecast& forecast);

// The waiting card of a place whose forecast is still to come.
Card waiting_weather_card(const weather::Place& place);

// The weather card for a found place: the cached forecast when it is younger
// than 10 minutes and in the current unit, else the waiting card.
Item weather(const weather::Place& place, bool fahrenheit, std::uint64_t now);

// Downloads the forecast of a waiting card (worker thread, at most 6 s) and
// gives the finished card, or the waiting card turned into the failure.
Card finish_weather(const Pending::Weather& waiting, bool fahrenheit);

}  // namespace quick_panel
