#include "prices/prices.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "calc/calc.h"
#include "currency/currency.h"
#include "dev/url_encode.h"
#include "macos/bridge.h"
#include "native/tl_language.h"
#include "text/ascii.h"
#include "web_get/strict_json.h"

namespace prices {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds kLimit{5};
constexpr std::chrono::seconds kFresh{60};

struct Known {
    std::mutex mutex;
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, json>> answers;
};

Known& known() {
    static Known k;
    return k;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::size_t words(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        n += s[i] != ' ' && (i == 0 || s[i - 1] == ' ');
    return n;
}

std::optional<double> decimal(std::string_view text) {
    std::string plain;
    for (char c : text)
        if (c != ',')
            plain += c;
    double v = 0;
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (plain.empty() || r.ec != std::errc() || r.ptr != plain.data() + plain.size())
        return std::nullopt;
    return v;
}

const json& member(const json& object, std::string_view name) {
    static const json none;
    if (!object.is_object())
        return none;
    auto it = object.find(name);
    return it != object.end() ? *it : none;
}

std::optional<std::string> text_of(const json& v) {
    return v.is_string() ? std::optional(v.get<std::string>()) : std::nullopt;
}

std::optional<double> number_of(const json& v) {
    return v.is_number() ? std::optional(v.get<double>()) : std::nullopt;
}

}  // namespace

std::optional<std::pair<Asked, std::optional<std::string_view>>> asked_what(std::string_view s) {
    std::optional<std::string_view> cur;
    std::string_view name = s;
    std::size_t at = s.rfind(" in ");
    if (at == std::string_view::npos)
        at = s.rfind(" to ");
    if (at != std::string_view::npos)
        if (auto code = currency::code(trim(s.substr(at + 4)))) {
            cur = *code;
            name = trim(s.substr(0, at));
        }
    if (name.size() > 1 && name.front() == '$') {
        bool ticker = true;
        for (char c : name.substr(1))
            ticker = ticker && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.');
        if (ticker)
            return std::pair(Asked{Asked::Stock{upper(name.substr(1))}}, cur);
    }
    for (std::string_view suffix : {" stock price", " share price", " stock", " shares", " share"})
        if (name.ends_with(suffix)) {
            const auto before = trim(name.substr(0, name.size() - suffix.size()));
            if (!before.empty() && words(before) <= 3)
                return std::pair(Asked{Asked::Stock{std::string(before)}}, cur);
        }
    for (std::string_view prefix : {"stock price of ", "stock ", "shares of ", "share price of "})
        if (name.starts_with(prefix)) {
            const auto rest = trim(name.substr(prefix.size()));
            if (!rest.empty() && words(rest) <= 3)
                return std::pair(Asked{Asked::Stock{std::string(rest)}}, cur);
        }
    std::string_view candidate = name;
    if (name.starts_with("price of "))
        candidate = name.substr(9);
    else if (name.ends_with(" price"))
        candidate = name.substr(0, name.size() - 6);
    candidate = trim(candidate);
    const bool stripped = candidate.size() < name.size();
    double amount = 1;
    std::string_view coin_text = candidate;
    if (const auto space = candidate.find(' '); space != std::string_view::npos)
        if (auto n = decimal(candidate.substr(0, space))) {
            amount = *n;
            coin_text = trim(candidate.substr(space + 1));
        }
    for (const auto& c : COINS)
        if (coin_text == c.symbol || coin_text == c.id || coin_text == ascii::lower(c.name)) {
            static constexpr std::string_view kBare[] = {"ton", "dot", "sui", "ada", "sol", "link", "atom", "pepe"};
            if (!stripped && amount == 1 && std::find(std::begin(kBare), std::end(kBare), coin_text) != std::end(kBare))
                return std::nullopt;
            return std::pair(Asked{Asked::Coin{std::string(c.id), std::string(c.name), amount}}, cur);
        }
    if (stripped && !coin_text.empty() && words(coin_text) <= 3)
        return std::pair(Asked{Asked::Named{std::string(coin_text)}}, cur);
    return std::nullopt;
}

std::optional<json> fetch(web_get::Service service, const std::string& path_query, bool second_host) {
    const std::string first = web_get::base(service) + path_query;
    auto& k = known();
    {
        std::lock_guard lock(k.mutex);
        auto it = k.answers.find(first);
        if (it != k.answers.end() && std::chrono::steady_clock::now() - it->second.first < kFresh)
            return it->second.second;
    }
    std::vector<std::string> urls{first};
    if (second_host)
        urls.push_back(web_get::base(web_get::Service::Quotes2) + path_query);
    for (const auto& url : urls) {
        const auto reply = web_get::get(url, kLimit, second_host ? "Mozilla/5.0" : "Tolvane");
        if (!reply.ok)
            continue;
        auto answer = web_get::strict_json(reply.body);
        if (!answer)
            continue;
        std::lock_guard lock(k.mutex);
        k.answers[first] = {std::chrono::steady_clock::now(), *answer};
        return answer;
    }
    return std::nullopt;
}

Lookup coin(const std::string& id, const std::string& label, std::optional<std::string_view> asked, double count,
            std::optional<std::string> locale_currency) {
    const std::string c = asked ? upper(*asked) : "USD";
    if (!locale_currency)
        locale_currency = macos::take(tl_locale_currency());
    const std::string d = c == "USD" ? (locale_currency && !locale_currency->empty() ? upper(*locale_currency) : "USD")
                                     : "USD";
    const auto answer = fetch(web_get::Service::Coins,
                              "/api/v3/simple/price?ids=" + dev::url_encode(id) + "&vs_currencies=usd," +
                                  ascii::lower(c) + "," + ascii::lower(d) + "&include_24hr_change=true",
                              false);
    auto price_in = [&](const std::string& x) -> std::optional<double> {
        const json& entry = member(*answer, id);
        if (auto p = number_of(member(entry, ascii::lower(x))))
            return p;
        if (auto usd = number_of(member(entry, "usd")))
            return currency::convert("USD", x, *usd);
        return std::nullopt;
    };
    if (answer)
        if (auto p = price_in(c)) {
            Price out;
            const auto pd = d != c ? price_in(d) : std::nullopt;
            out.source = pd ? amount(count * *pd, d) + " " + d + " · CoinGecko" : "CoinGecko";
            const json& entry = member(*answer, id);
            out.change = number_of(member(entry, ascii::lower(c) + "_24h_change"));
            if (!out.change)
                out.change = number_of(member(entry, "usd_24h_change"));
            out.label = label;
            out.currency = c;
            out.link = "https://www.coingecko.com/en/coins/" + dev::url_encode(id);
            out.value = count * *p;
            return out;
        }
    const Coin* known_coin = nullptr;
    for (const auto& k : COINS)
        if (k.id == id)
            known_coin = &k;
    if (!known_coin)
        return std::string("CoinGecko didn't answer.");
    const auto spot =
        fetch(web_get::Service::Spot, "/v2/prices/" + upper(known_coin->symbol) + "-USD/spot", false);
    if (!spot)
        return std::string("Neither CoinGecko nor Coinbase answered (no connection?).");
    const auto text = text_of(member(member(*spot, "data"), "amount"));
    const auto usd = text ? decimal(*text) : std::nullopt;
    if (!usd || text->find(',') != std::string::npos)
        return std::string("Coinbase didn't say.");
    Price out;
    out.label = label;
    out.source = "Coinbase";
    out.link = "https://www.coinbase.com/price/" + dev::url_encode(id);
    if (auto converted = currency::convert("USD", c, *usd)) {
        out.value = count * *converted;
        out.currency = c;
    } else {
        out.value = count * *usd;
        out.currency = "USD";
    }
    return out;
}

Lookup named(const std::string& text, std::optional<std::string_view> cur) {
    const auto answer = fetch(web_get::Service::Coins, "/api/v3/search?query=" + dev::url_encode(text), false);
    if (answer) {
        const json& coins = member(*answer, "coins");
        if (coins.is_array() && !coins.empty()) {
            auto id = text_of(member(coins[0], "id"));
            auto name = text_of(member(coins[0], "name"));
            if (id && name)
                return coin(*id, *name, cur, 1);
        }
    }
    return "Nothing called “" + text + "” found.";
}

Lookup stock(const std::string& text, std::optional<std::string_view> cur, std::optional<std::string> region) {
    std::vector<std::string> candidates;
    bool ticker = !text.empty() && text.size() <= 10;
    for (char c : text)
        ticker = ticker && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.');
    if (ticker)
        candidates.push_back(upper(text));
    if (auto found = fetch(web_get::Service::Quotes,
                           "/v1/finance/search?q=" + dev::url_encode(text) + "&quotesCount=4&newsCount=0", true)) {
        const json& quotes = member(*found, "quotes");
        if (quotes.is_array())
            for (const auto& q : quotes) {
                const auto type = text_of(member(q, "quoteType"));
                const auto symbol = text_of(member(q, "symbol"));
                if (!type || !symbol ||
                    (*type != "ETF" && *type != "INDEX" && *type != "EQUITY" && *type != "MUTUALFUND"))
                    continue;
                if (std::find(candidates.begin(), candidates.end(), *symbol) == candidates.end())
                    candidates.push_back(*symbol);
            }
    }
    if (!region)
        region = macos::take(tl_region_code());
    static constexpr std::pair<std::string_view, std::string_view> kSuffixes[] = {
        {"JP", ".T"}, {"KR", ".KS"}, {"GB", ".L"}, {"DE", ".DE"}, {"FR", ".PA"},
        {"CA", ".TO"}, {"AU", ".AX"}, {"HK", ".HK"}, {"IS", ".IC"}};
    const std::size_t start = ticker ? 1 : 0;
    for (const auto& [r, suffix] : kSuffixes)
        if (region && *region == r)
            for (std::size_t i = start; i < candidates.size(); ++i)
                if (std::string_view(candidates[i]).ends_with(suffix)) {
                    std::string moved = candidates[i];
                    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
                    candidates.insert(candidates.begin() + static_cast<std::ptrdiff_t>(start), std::move(moved));
                    break;
                }
    if (candidates.empty())
        return "No stock called “" + text + "” found.";
    std::optional<json> meta;
    std::string tried;
    for (std::size_t i = 0; i < candidates.size() && i < 3 && !meta; ++i) {
        auto chart = fetch(web_get::Service::Quotes,
                           "/v8/finance/chart/" + dev::url_encode(candidates[i]) + "?range=1d&interval=1d", true);
        if (!chart)
            continue;
        const json& result = member(member(*chart, "chart"), "result");
        if (!result.is_array() || result.empty())
            continue;
        const json& m = member(result[0], "meta");
        if (number_of(member(m, "regularMarketPrice"))) {
            meta = m;
            tried = candidates[i];
        }
    }
    if (!meta)
        return std::string("Yahoo Finance didn't answer (no connection, or it's changed).");
    const double p = *number_of(member(*meta, "regularMarketPrice"));
    auto previous = number_of(member(*meta, "chartPreviousClose"));
    if (!previous)
        previous = number_of(member(*meta, "previousClose"));
    const std::string name = text_of(member(*meta, "longName"))
                                 .value_or(text_of(member(*meta, "shortName")).value_or(tried));
    const std::string exchange =
        text_of(member(*meta, "fullExchangeName")).value_or(text_of(member(*meta, "exchangeName")).value_or(""));
    const std::string q = text_of(member(*meta, "currency")).value_or("USD");
    const std::string symbol = text_of(member(*meta, "symbol")).value_or(tried);
    Price out;
    if (previous && *previous > 0)
        out.change = (p - *previous) / *previous * 100;
    std::string prefix;
    out.value = p;
    out.currency = q;
    if (cur && *cur != q)
        if (auto converted = currency::convert(q, *cur, p)) {
            out.value = *converted;
            out.currency = std::string(*cur);
            prefix = amount(p, q) + " " + q + " · ";
        }
    out.label = name + " (" + symbol + ")";
    out.source = exchange.empty() ? prefix + "Yahoo Finance · may be delayed"
                                  : prefix + exchange + " · Yahoo Finance · may be delayed";
    out.link = "https://finance.yahoo.com/quote/" + dev::url_encode(symbol);
    return out;
}

std::string amount(double price, std::string_view code) {
    int decimals = 2;
    if (code == "JPY" || code == "KRW" || code == "ISK" || code == "HUF" || code == "IDR" || !(price < 10000))
        decimals = 0;
    else if (price < 1)
        decimals = 6;
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, price);
    std::string text = calc::grouped(buffer);
    std::size_t lead = 0;
    while (lead < text.size() && text[lead] == '-')
        ++lead;
    const std::size_t point = text.find('.');
    const std::size_t end = point == std::string::npos ? text.size() : point;
    if (end >= lead && end - lead == 4)
        text.insert(lead + 1, ",");
    return text;
}

void forget() {
    auto& k = known();
    std::lock_guard lock(k.mutex);
    k.answers.clear();
}

}  // namespace prices
