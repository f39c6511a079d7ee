#include "quick_panel/fetch_rows.h"

#include <arpa/inet.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "calc/calc.h"
#include "dev/url_encode.h"
#include "holidays/holidays.h"
#include "prices/prices.h"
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

Items fetch_rows(const Fetch& fetch) {
    if (const auto* p = std::get_if<Fetch::Price>(&fetch.value))
        return price_rows(*p);
    if (const auto* h = std::get_if<Fetch::Holidays>(&fetch.value))
        return holiday_rows(h->country, local_today());
    if (std::holds_alternative<Fetch::PublicIp>(fetch.value))
        return public_ip_rows();
    if (std::holds_alternative<Fetch::Online>(fetch.value))
        return online_rows();
    return {};
}

}  // namespace quick_panel
