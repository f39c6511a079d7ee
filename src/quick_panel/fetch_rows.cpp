#include "quick_panel/fetch_rows.h"

#include <arpa/inet.h>

#include <cctype>
#include <ctime>
#include <mutex>

#include "holidays/holidays.h"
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

Items fetch_rows(const Fetch& fetch) {
    if (const auto* h = std::get_if<Fetch::Holidays>(&fetch.value))
        return holiday_rows(h->country, local_today());
    if (std::holds_alternative<Fetch::PublicIp>(fetch.value))
        return public_ip_rows();
    return {};
}

}  // namespace quick_panel
