#pragma once
// The rows that replace a waiting row once its data is fetched: the coming
// public holidays and the public address. Blocks on the network (time
// limits of 3 to 5 s): worker threads only.

#include <chrono>
#include <functional>
#include <optional>

#include "location/location.h"
#include "quick_panel/item.h"

namespace quick_panel {

// The rows of a fetch request; empty when this build has none for it (the
// waiting row then stays). `here` gives the location fix of the user's own
// place (asked only for the air of the own place); unset: the zone's city.
Items fetch_rows(const Fetch& fetch, const std::function<std::optional<location::Fix>()>& here = {});

// The next six public holidays of a country from `today` on (this year's,
// then next year's when fewer than six are left), or the row saying none
// were found.
Items holiday_rows(const std::string& country, std::chrono::year_month_day today);

// The price rows of a price question: the price and a link to its page, or
// the row saying there is none.
Items price_rows(const Fetch::Price& price);

// The public address row, or the row saying it is unknown. A lookup's
// outcome is reused for 60 seconds.
Items public_ip_rows();

}  // namespace quick_panel

#include <optional>

#include "weather/place.h"

namespace quick_panel {

// The air-quality and UV rows of a place (none: no place found), graded by
// particles when `region` is "KR", else by the US air quality index. A
// reading is reused for 10 minutes within the same hundredth of a degree.
Items air_rows(const Fetch::Air& asked, const std::optional<weather::Place>& place, const std::string& region);

}  // namespace quick_panel
