#include "quick_panel/fetch_rows.h"

#include <arpa/inet.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

#include "calc/calc.h"
#include "dates/zone.h"
#include "macos/bridge.h"
#include "native/tl_language.h"
#include "web_get/strict_json.h"
#include "weather/weather.h"
#include "dev/url_encode.h"
#include "holidays/holidays.h"
#include "prices/prices.h"
#include "quick_panel/place_lookup.h"
#include "quick_panel/busy_rows.h"
#include "quick_panel/online_rows.h"
#include "web_get/web_get.h"

namespace quick_panel {
namespace {

using namespace std::chrono;

constexpr std::uint32_t kHolidayTint = 0xFF3B30;

Item ask_row(std::string title, std::string subtitle, std::string_view symbol, std::uint32_t tint, std::string ask,
             std::string_view kind) {
    return Item::Command{commands::Command{std::move(title),
                                           std::move(subtitle),
                                           commands::Icon{commands::Icon::Symbol{tint, symbol}},
                                           commands::Run::Ask{std::move(ask)},
                                           std::nullopt,
                                           std::nullopt,
                                           kind}};
}

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

std::string short_day(year_month_day d) {  // "Thu 25 Dec"
    return std::string(kWeekdays[weekday(sys_days(d)).c_encoding()]) + " " +
           std::to_string(static_cast<unsigned>(d.day())) + " " +
           std::string(kMonths[static_cast<unsigned>(d.month()) - 1]).substr(0, 3);
}

std::string long_day(year_month_day d) {  // "25 December 2025"
    return std::to_string(static_cast<unsigned>(d.day())) + " " + kMonths[static_cast<unsigned>(d.month()) - 1] + " " +
           std::to_string(static_cast<int>(d.year()));
}

year_month_day local_today() {
    const std::time_t t = system_clock::to_time_t(system_clock::now());
    std::tm local{};
    ::localtime_r(&t, &local);
    return year_month_day{year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
                          day(static_cast<unsigned>(local.tm_mday))};
}

}  // namespace

Items holiday_rows(const std::string& country, year_month_day today) {
    const int y = static_cast<int>(today.year());
    auto first = holidays::year(country, y);
    if (auto* error = std::get_if<std::string>(&first))
        return {ask_row("No Holidays Found", *error, "gift.fill", kHolidayTint, "holidays", "Holidays")};
    auto list = std::get<std::vector<holidays::Holiday>>(std::move(first));
    const auto coming = [&] {
        std::size_t n = 0;
        for (const auto& h : list)
            n += sys_days(h.date) >= sys_days(today);
        return n;
    };
    if (list.empty() || coming() < 6)
        if (auto* next = std::get_if<std::vector<holidays::Holiday>>(&(first = holidays::year(country, y + 1))))
            list.insert(list.end(), next->begin(), next->end());
    Items rows;
    for (const auto& h : list) {
        if (rows.size() >= 6)
            break;
        const auto away = (sys_days(h.date) - sys_days(today)).count();
        if (away < 0)
            continue;
        std::string detail = away == 0 ? "Today" : away == 1 ? "Tomorrow" : "in " + std::to_string(away) + " days";
        if (!h.local_name.empty() && h.local_name != h.name)
            detail += " · " + h.local_name;
        rows.push_back(Item::Answer{h.name + " · " + short_day(h.date), h.name + ", " + long_day(h.date),
                                    std::move(detail), "Holiday", "gift.fill", kHolidayTint});
    }
    return rows;
}

Items public_ip_rows() {
    static std::mutex mutex;
    static std::optional<std::pair<steady_clock::time_point, std::optional<std::string>>> last;
    std::optional<std::string> address;
    bool reuse = false;
    {
        std::lock_guard lock(mutex);
        const auto now = steady_clock::now();
        if (last && (now < last->first || now - last->first < seconds(60))) {
            address = last->second;
            reuse = true;
        }
    }
    if (!reuse) {
        const auto reply = web_get::get(web_get::Service::PublicIp, "/", seconds(3));
        if (reply.ok) {
            std::string text = reply.body;
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
                text.pop_back();
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
                text.erase(0, 1);
            unsigned char buffer[16];
            if (::inet_pton(AF_INET, text.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, text.c_str(), buffer) == 1)
                address = text;
        }
        std::lock_guard lock(mutex);
        last = {steady_clock::now(), address};
    }
    if (!address)
        return {ask_row("Public IP Unknown", "No answer from the internet", "globe", 0x0A84FF, "my ip", "Public IP")};
    return {Item::Answer{*address, *address, "To the internet", "Public IP", "globe", 0x0A84FF}};
}

Items price_rows(const Fetch::Price& asked) {
    bool is_coin = false;
    prices::Lookup got = std::string();
    if (const auto* coin = std::get_if<prices::Asked::Coin>(&asked.asked.value)) {
        std::string label = coin->name;
        if (coin->amount != 1) {
            char buffer[400];
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, coin->amount, std::chars_format::fixed);
            label = calc::grouped(std::string(buffer, r.ptr)) + " " + coin->name;
        }
        got = prices::coin(coin->id, label, asked.currency, coin->amount);
        is_coin = true;
    } else if (const auto* stock = std::get_if<prices::Asked::Stock>(&asked.asked.value)) {
        got = prices::stock(stock->text, asked.currency);
    } else if (const auto* named = std::get_if<prices::Asked::Named>(&asked.asked.value)) {
        // The stock search says whether the name is a crypto-currency first.
        const auto search = prices::fetch(
            web_get::Service::Quotes, "/v1/finance/search?q=" + dev::url_encode(named->text) + "&quotesCount=4&newsCount=0",
            true);
        bool crypto_first = !search;
        if (search && search->is_object()) {
            const auto quotes = search->find("quotes");
            if (quotes != search->end() && quotes->is_array() && !quotes->empty() && (*quotes)[0].is_object()) {
                const auto type = (*quotes)[0].find("quoteType");
                crypto_first = type != (*quotes)[0].end() && type->is_string() && *type == "CRYPTOCURRENCY";
            }
        }
        if (crypto_first) {
            got = prices::named(named->text, asked.currency);
            is_coin = std::holds_alternative<prices::Price>(got);
            if (!is_coin)
                got = prices::stock(named->text, asked.currency);
        } else {
            got = prices::stock(named->text, asked.currency);
            if (!std::holds_alternative<prices::Price>(got)) {
                const std::string stock_error = std::get<std::string>(got);
                got = prices::named(named->text, asked.currency);
                is_coin = std::holds_alternative<prices::Price>(got);
                if (!is_coin)
                    got = stock_error;
            }
        }
    }
    const auto* price = std::get_if<prices::Price>(&got);
    if (!price)
        return {Item::Command{commands::Command{"No Price",
                                                std::get<std::string>(got),
                                                commands::Icon{commands::Icon::Symbol{0xFF453A, "chart.line.flattrend.xyaxis"}},
                                                commands::Run::Ask{asked.query},
                                                std::nullopt,
                                                std::nullopt,
                                                "Price"}}};
    const std::string shown = prices::amount(price->value, price->currency);
    std::string copy;
    for (char ch : shown)
        if (ch != ',')
            copy += ch;
    std::string change;
    if (price->change) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.1f", std::fabs(*price->change));
        change = std::string(*price->change < 0 ? "\u2212" : "+") + buffer + "% " + (is_coin ? "in 24 h" : "today");
    }
    std::string detail;
    for (const std::string* part : std::initializer_list<const std::string*>{&price->label, &change, &price->source})
        if (!part->empty())
            detail += (detail.empty() ? "" : " · ") + *part;
    const bool falling = price->change && *price->change < 0;
    Items rows;
    rows.push_back(Item::Answer{shown + " " + price->currency, std::move(copy), std::move(detail), "Price",
                                falling ? "chart.line.downtrend.xyaxis" : "chart.line.uptrend.xyaxis",
                                falling ? 0xFF453Au : 0x30D158u});
    rows.push_back(Item::Command{commands::Command{is_coin ? "Open on CoinGecko" : "Open on Yahoo Finance",
                                                   "Its chart and news",
                                                   commands::Icon{commands::Icon::Symbol{0x30B0C7, "safari.fill"}},
                                                   commands::Run::OpenUrl{price->link},
                                                   std::nullopt,
                                                   std::nullopt,
                                                   "Website"}});
    return rows;
}

namespace {

struct Reading {
    std::optional<double> aqi;
    std::string place;
    double pm2_5 = 0, pm10 = 0, uv = 0, uv_max = 0;
};

struct AirCache {
    std::mutex mutex;
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::uint64_t, Reading>> entries;
};

AirCache& air_cache() {
    static AirCache cache;
    return cache;
}

std::string whole(double x) {  // "{:.0}"
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", x);
    return buffer;
}

std::string_view uv_word(double index) {
    const long n = std::lround(index);
    return n < 3 ? "Low" : n < 6 ? "Moderate" : n < 8 ? "High" : n < 11 ? "Very high" : "Extreme";
}

}  // namespace

Items air_rows(const Fetch::Air& asked, const std::optional<weather::Place>& place, const std::string& region) {
    if (!place)
        return {ask_row("No Place Called “" + asked.place.value_or("") + "”", "Try a city: “air quality in tokyo”",
                        "aqi.medium", 0x0A84FF, "air quality in ", "Air Quality")};
    const auto key = weather::key(place->lat, place->lon);
    const std::uint64_t now = weather::now();
    std::optional<Reading> reading;
    {
        auto& cache = air_cache();
        std::lock_guard lock(cache.mutex);
        if (auto it = cache.entries.find(key); it != cache.entries.end() && now < it->second.first + 600)
            reading = it->second.second;
    }
    if (!reading) {
        char query[256];
        std::snprintf(query, sizeof query,
                      "/v1/air-quality?latitude=%.2f&longitude=%.2f&current=us_aqi,pm10,pm2_5,uv_index"
                      "&hourly=uv_index&forecast_days=1&timezone=auto",
                      static_cast<double>(place->lat), static_cast<double>(place->lon));
        const auto reply = web_get::get(web_get::Service::Air, query, seconds(6));
        std::string failure;
        if (!reply.ok) {
            failure = "The air couldn't be looked up (no connection?).";
        } else if (auto json = web_get::strict_json(reply.body); !json || !json->is_object()) {
            failure = "The air service sent something unreadable.";
        } else {
            const auto& current = (*json)["current"];
            const auto num = [&](const char* name) -> std::optional<double> {
                if (!current.is_object() || !current.contains(name) || !current[name].is_number())
                    return std::nullopt;
                return current[name].get<double>();
            };
            if (!num("pm2_5")) {
                failure = "No reading there.";
            } else {
                Reading r;
                r.place = place->label;
                r.pm2_5 = *num("pm2_5");
                r.pm10 = num("pm10").value_or(0);
                r.aqi = num("us_aqi");
                r.uv = num("uv_index").value_or(0);
                const auto& hourly = (*json)["hourly"];
                if (hourly.is_object() && hourly.contains("uv_index") && hourly["uv_index"].is_array())
                    for (const auto& v : hourly["uv_index"])
                        if (v.is_number())
                            r.uv_max = std::max(r.uv_max, v.get<double>());
                auto& cache = air_cache();
                std::lock_guard lock(cache.mutex);
                cache.entries[key] = {now, r};
                reading = r;
            }
        }
        if (!reading)
            return {ask_row("Couldn't Look Up the Air", failure, "aqi.medium", 0x0A84FF, "air quality", "Air Quality")};
    }
    const Reading& r = *reading;
    static constexpr std::string_view kLabels[] = {"Good", "Moderate", "Bad", "Very bad"};
    static constexpr std::string_view kAdvice[] = {"Fine to be outside",
                                                   "Fine for most; if you're sensitive, take it easy outside",
                                                   "Wear a mask (KF94) outside; keep the windows shut",
                                                   "Stay inside if you can; a KF94 mask if not"};
    int grade = 0;
    std::string title, advice;
    if (region == "KR") {
        const int fine = r.pm2_5 <= 15 ? 0 : r.pm2_5 <= 35 ? 1 : r.pm2_5 <= 75 ? 2 : 3;
        const int coarse = r.pm10 <= 30 ? 0 : r.pm10 <= 80 ? 1 : r.pm10 <= 150 ? 2 : 3;
        grade = std::max(fine, coarse);
        title = kLabels[grade];
        advice = kAdvice[grade];
    } else {
        const double aqi = r.aqi.value_or(0);
        struct Band {
            double upto;
            int grade;
            std::string_view label, advice;
        };
        static constexpr Band kBands[] = {
            {50, 0, "Good", "Fine to be outside"},
            {100, 1, "Moderate", "Fine for most; if you're sensitive, take it easy outside"},
            {150, 2, "Unhealthy for sensitive groups", "If you're sensitive, spend less time outside"},
            {200, 2, "Unhealthy", "Spend less time outside; a mask helps"},
            {300, 3, "Very unhealthy", "Stay inside if you can"},
            {1e308, 3, "Hazardous", "Stay inside"},
        };
        const Band* band = &kBands[5];
        for (const auto& b : kBands)
            if (aqi <= b.upto) {
                band = &b;
                break;
            }
        grade = band->grade;
        title = std::string(band->label) + " · AQI " + whole(aqi);
        advice = band->advice;
    }
    static constexpr std::pair<std::string_view, std::uint32_t> kLooks[] = {
        {"aqi.low", 0x30D158}, {"aqi.medium", 0xFFD60A}, {"aqi.high", 0xFF9F0A}, {"aqi.high", 0xFF453A}};
    const long uv_max = std::lround(r.uv_max);
    const std::string_view uv_advice = uv_max < 3    ? "No need for sunscreen"
                                       : uv_max < 6  ? "Sunscreen if you're out a while"
                                       : uv_max < 8  ? "Sunscreen and a hat"
                                       : uv_max < 11 ? "Sunscreen, a hat, and shade at midday"
                                                     : "Stay out of the midday sun";
    std::string max_word(uv_word(r.uv_max));
    for (char& ch : max_word)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    Item air = Item::Answer{title,
                            title + " in " + r.place + " · PM2.5 " + whole(r.pm2_5) + " · PM10 " + whole(r.pm10) + " µg/m³",
                            r.place + " · PM2.5 " + whole(r.pm2_5) + " · PM10 " + whole(r.pm10) + " µg/m³ · " + advice,
                            "Air Quality",
                            kLooks[grade].first,
                            kLooks[grade].second};
    Item uv = Item::Answer{"UV " + whole(r.uv) + " · " + std::string(uv_word(r.uv)), "UV " + whole(r.uv) + " in " + r.place,
                           r.place + " · today's high " + whole(r.uv_max) + " (" + max_word + ") · " + std::string(uv_advice),
                           "UV Index", "sun.max.fill", 0xFF9F0A};
    if (asked.uv)
        return {std::move(uv), std::move(air)};
    return {std::move(air), std::move(uv)};
}

Items fetch_rows(const Fetch& fetch, const std::function<std::optional<location::Fix>()>& here) {
    if (const auto* a = std::get_if<Fetch::Air>(&fetch.value)) {
        const auto place = a->place ? named_place(*a->place)
                                    : own_place(here ? here() : std::nullopt, dates::local_zone());
        return air_rows(*a, place, macos::take(tl_region_code()).value_or(""));
    }
    if (const auto* p = std::get_if<Fetch::Price>(&fetch.value))
        return price_rows(*p);
    if (const auto* h = std::get_if<Fetch::Holidays>(&fetch.value))
        return holiday_rows(h->country, local_today());
    if (std::holds_alternative<Fetch::PublicIp>(fetch.value))
        return public_ip_rows();
    if (std::holds_alternative<Fetch::Online>(fetch.value))
        return online_rows();
    if (std::holds_alternative<Fetch::Busy>(fetch.value))
        return busy_rows_now();
    return {};
}

}  // namespace quick_panel
