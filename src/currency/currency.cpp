#include "currency/currency.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "calc/calc.h"
#include "macos/bridge.h"
#include "native/tl_language.h"
#include "settings/store.h"
#include "text/ascii.h"
#include "web_get/cache_file.h"
#include "web_get/strict_json.h"
#include "web_get/web_get.h"

namespace currency {
namespace {

std::mutex RATES_MUTEX;
std::optional<Rates> RATES;
std::mutex FETCH_LOCK;
std::atomic<std::uint64_t> LAST_FAILED{0};
std::atomic<bool> REFRESHING{false};

constexpr std::chrono::seconds kLimit{5};

// Unix seconds; none when the clock reads before 1970.
std::optional<std::uint64_t> now() {
    const auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (s < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(s);
}

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool number_char(char c) {
    return (c >= '0' && c <= '9') || c == ',' || c == '.';
}

std::string_view default_target(std::string_view code) {
    return code == "EUR" ? "usd" : "eur";
}

// The shortest decimal form that reads back to `x`, never with an exponent.
std::string shortest(double x) {
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("0");
}

// "2025-01-03" → "3 Jan"; none when the text isn't such a date.
std::optional<std::string> short_date(std::string_view date) {
    int y = 0, m = 0, d = 0;
    auto read = [&](std::string_view part, int& out) {
        if (part.empty() || part.size() > 4)
            return false;
        for (char c : part)
            if (c < '0' || c > '9')
                return false;
        std::from_chars(part.data(), part.data() + part.size(), out);
        return true;
    };
    const auto a = date.find('-');
    const auto b = a == std::string_view::npos ? a : date.find('-', a + 1);
    if (b == std::string_view::npos || !read(date.substr(0, a), y) || !read(date.substr(a + 1, b - a - 1), m) ||
        !read(date.substr(b + 1), d))
        return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    if (!ymd.ok())
        return std::nullopt;
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return std::to_string(d) + " " + kMonths[m - 1];
}

// The rate map of an answer or a file: every member a finite positive number
// (null members of a file are skipped); none for any other shape.
std::optional<std::map<std::string, double>> rate_map(const nlohmann::json& value, bool allow_null) {
    if (!value.is_object())
        return std::nullopt;
    std::map<std::string, double> out;
    for (const auto& [key, rate] : value.items()) {
        if (rate.is_null() && allow_null)
            continue;
        if (!rate.is_number())
            return std::nullopt;
        const double r = rate.get<double>();
        if (!std::isfinite(r) || r <= 0)
            return std::nullopt;
        out[key] = r;
    }
    return out;
}

// The service's answer: {"date": "...", "rates": {...}} or [date, rates].
std::optional<Rates> read_latest(std::string_view body) {
    auto json = web_get::strict_json(body);
    if (!json)
        return std::nullopt;
    const nlohmann::json *date = nullptr, *rates = nullptr;
    if (json->is_object()) {
        auto d = json->find("date");
        auto r = json->find("rates");
        if (d == json->end() || r == json->end())
            return std::nullopt;
        date = &*d;
        rates = &*r;
    } else if (json->is_array() && json->size() == 2) {
        date = &(*json)[0];
        rates = &(*json)[1];
    } else {
        return std::nullopt;
    }
    if (!date->is_string())
        return std::nullopt;
    auto map = rate_map(*rates, false);
    if (!map || map->empty())
        return std::nullopt;  // an answer without rates is no answer
    return Rates{date->get<std::string>(), 0, std::move(*map)};
}

std::optional<Rates> load_file() {
    auto bytes = web_get::read_file(cache_path());
    return bytes ? from_file(*bytes) : std::nullopt;
}

bool fresh(const Rates& r, std::uint64_t t) {
    return (t > r.fetched ? t - r.fetched : 0) <= kFresh;
}

bool backing_off(std::uint64_t t) {
    const std::uint64_t failed = LAST_FAILED.load();
    return t < failed + kBackoff && failed != 0;
}

}  // namespace

std::optional<std::string_view> code(std::string_view text) {
    const std::string upper = ascii_upper(text);
    for (auto c : CODES)
        if (upper == c)
            return c;
    const std::string lower = ascii::lower(text);
    for (const auto& w : WORDS)
        if (lower == w.text)
            return w.code;
    return std::nullopt;
}

std::optional<std::pair<double, std::string_view>> amount_of(std::string_view text, bool bare) {
    text = trim(text);
    std::string_view number, currency_text;
    if (!text.empty() && number_char(text.front())) {
        std::size_t n = 0;
        while (n < text.size() && number_char(text[n]))
            ++n;
        number = text.substr(0, n);
        currency_text = trim(text.substr(n));
    } else {
        std::size_t first = 0;
        while (first < text.size() && !number_char(text[first]))
            ++first;
        currency_text = trim(text.substr(0, first));
        number = trim(text.substr(first));
        for (char c : number)
            if (!number_char(c))
                return std::nullopt;
    }
    double amount = 1;
    if (!number.empty()) {
        std::string plain;
        for (char c : number)
            if (c != ',')
                plain += c;
        const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), amount);
        if (plain.empty() || r.ec != std::errc() || r.ptr != plain.data() + plain.size())
            return std::nullopt;
    } else if (!bare) {
        return std::nullopt;
    }
    auto c = code(currency_text);
    if (!c)
        return std::nullopt;
    return std::pair(amount, *c);
}

std::optional<std::string> hint(std::string_view query) {
    const std::string t = ascii::lower(query);
    std::string_view tv = t;
    std::string_view right_trimmed = tv;
    while (!right_trimmed.empty() && space(right_trimmed.back()))
        right_trimmed.remove_suffix(1);
    if (auto a = amount_of(right_trimmed, false))
        return std::string(tv.ends_with(' ') ? "" : " ") + "in " + std::string(default_target(a->second));

    for (std::size_t i = tv.size(); i-- > 0;) {
        if (tv[i] != ' ')
            continue;
        const std::string_view head = tv.substr(0, i), rest = tv.substr(i + 1);
        auto a = amount_of(head, false);
        if (!a)
            continue;
        const std::string target(default_target(a->second));
        for (const std::string& candidate : {"in " + target, "to " + target})
            if (rest.size() < candidate.size() && std::string_view(candidate).starts_with(rest))
                return candidate.substr(rest.size());
        if (rest.size() >= 3 && (rest.starts_with("in ") || rest.starts_with("to "))) {
            const std::string_view p = rest.substr(3);
            if (!p.empty() && !code(p)) {
                for (auto c : CODES) {
                    const std::string lower = ascii::lower(c);
                    if (lower.starts_with(p))
                        return lower.substr(p.size());
                }
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

Conversion conversion(std::string_view query, const std::optional<std::string>& locale_currency) {
    const std::string q = ascii::lower(trim(query));
    const std::string_view qv = q;
    std::size_t split = qv.find(" in ");
    if (split == std::string_view::npos)
        split = qv.find(" to ");
    double amount = 0;
    std::string_view source;
    std::optional<std::string_view> target;
    if (split != std::string_view::npos) {
        auto a = amount_of(qv.substr(0, split), true);
        auto t = code(trim(qv.substr(split + 4)));
        if (!a || !t)
            return {};
        amount = a->first;
        source = a->second;
        target = *t;
    } else {
        auto a = amount_of(qv, false);
        if (!a)
            return {};
        amount = a->first;
        source = a->second;
    }
    auto held = rates();
    if (!held)
        return {std::nullopt, true};
    if (!target) {
        std::optional<std::string_view> local = locale_currency ? code(*locale_currency) : std::nullopt;
        if (local && *local != source)
            target = *local;
        else
            target = source == "USD" ? "EUR" : "USD";
    }
    const auto from = held->rates.find(std::string(source));
    const auto to = held->rates.find(std::string(*target));
    if (from == held->rates.end() || to == held->rates.end())
        return {};
    const double value = amount / from->second * to->second;
    const bool whole = *target == "JPY" || *target == "KRW" || *target == "ISK" || *target == "HUF" || *target == "IDR";
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", whole ? 0 : 2, value);
    std::string copy = buffer;
    std::string title = calc::grouped(copy) + " " + std::string(*target);
    const std::string date = short_date(held->date).value_or(held->date);
    std::string detail = calc::grouped(shortest(amount)) + " " + std::string(source) + " in " + std::string(*target) +
                         " · ECB rate of " + date;
    return {std::tuple(std::move(title), std::move(copy), std::move(detail)), false};
}

std::optional<std::tuple<std::string, std::string, std::string>> answer_with(
    std::string_view query, const std::optional<std::string>& locale_currency) {
    return conversion(query, locale_currency).answer;
}

std::optional<std::tuple<std::string, std::string, std::string>> answer(std::string_view query) {
    return answer_with(query, macos::take(tl_locale_currency()));
}

std::optional<double> convert(std::string_view from, std::string_view to, double amount) {
    if (from == to)
        return amount;
    auto held = rates();
    if (!held)
        return std::nullopt;
    const auto a = held->rates.find(std::string(from));
    const auto b = held->rates.find(std::string(to));
    if (a == held->rates.end() || b == held->rates.end())
        return std::nullopt;
    return amount / a->second * b->second;
}

std::optional<Rates> rates() {
    {
        std::unique_lock lock(RATES_MUTEX);
        if (!RATES)
            RATES = load_file();
        if (RATES) {
            const auto t = now();
            if (t && !fresh(*RATES, *t) && !backing_off(*t) && !REFRESHING.exchange(true)) {
                try {
                    std::thread([] {
                        fetch();
                        REFRESHING = false;
                    }).detach();
                } catch (const std::system_error&) {
                    REFRESHING = false;
                }
            }
            return RATES;
        }
    }
    const auto t = now();
    if (!t || backing_off(*t))
        return std::nullopt;
    fetch();
    std::lock_guard lock(RATES_MUTEX);
    return RATES;
}

void fetch() {
    std::lock_guard fetching(FETCH_LOCK);
    {
        std::lock_guard lock(RATES_MUTEX);
        const auto t = now();
        if (!t || (RATES && fresh(*RATES, *t)))
            return;
    }
    const std::string url = web_get::base(web_get::Service::Rates) + "/v1/latest";
    const web_get::Reply reply = web_get::get(url, kLimit);
    std::optional<Rates> got = reply.ok ? read_latest(reply.body) : std::nullopt;
    if (!got) {
        std::cerr << "couldn't fetch exchange rates from " << url << "\n";
        LAST_FAILED = now().value_or(0);
        return;
    }
    got->rates["EUR"] = 1.0;
    got->fetched = now().value_or(0);
    web_get::write_file(cache_path(), to_file(*got));
    std::lock_guard lock(RATES_MUTEX);
    RATES = std::move(got);
}

std::string cache_path() {
    const std::string dir = settings::data_dir();
    return dir.empty() ? std::string("exchange-rates.json") : dir + "/exchange-rates.json";
}

std::string to_file(const Rates& r) {
    nlohmann::ordered_json out;
    out["date"] = r.date;
    out["fetched"] = r.fetched;
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    for (const auto& [key, rate] : r.rates)
        map[key] = std::isfinite(rate) ? nlohmann::ordered_json(rate) : nlohmann::ordered_json(nullptr);
    out["rates"] = std::move(map);
    return out.dump();
}

std::optional<Rates> from_file(std::string_view bytes) {
    auto json = web_get::strict_json(bytes);
    if (!json)
        return std::nullopt;
    const nlohmann::json *date = nullptr, *fetched = nullptr, *map = nullptr;
    if (json->is_object()) {
        auto d = json->find("date"), f = json->find("fetched"), r = json->find("rates");
        if (d == json->end() || f == json->end() || r == json->end())
            return std::nullopt;
        date = &*d;
        fetched = &*f;
        map = &*r;
    } else if (json->is_array() && json->size() == 3) {
        date = &(*json)[0];
        fetched = &(*json)[1];
        map = &(*json)[2];
    } else {
        return std::nullopt;
    }
    if (!date->is_string() || !fetched->is_number_unsigned())
        return std::nullopt;
    auto rates = rate_map(*map, true);
    if (!rates)
        return std::nullopt;
    return Rates{date->get<std::string>(), fetched->get<std::uint64_t>(), std::move(*rates)};
}

bool refreshing() {
    return REFRESHING.load();
}

void forget() {
    std::lock_guard lock(RATES_MUTEX);
    RATES.reset();
    LAST_FAILED = 0;
}

}  // namespace currency
