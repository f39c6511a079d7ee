#pragma once
// prices: stock and crypto prices for the launcher's price rows. What a
// question asks (asked_what), the built-in coins, the quote lookups on a
// crypto price service (spot-price fallback) and a stock quote service (two
// hosts), with a 60-second answer cache, and the price formatter.
//
// The lookups block on the network (5 s per request): worker threads only.

#include <array>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "prices/asked.h"
#include "web_get/web_get.h"

namespace prices {

struct Coin {
    std::string_view symbol, id, name;
};

inline constexpr std::array<Coin, 22> COINS = {{
    {"btc", "bitcoin", "Bitcoin"},          {"eth", "ethereum", "Ethereum"},   {"sol", "solana", "Solana"},
    {"xrp", "ripple", "XRP"},               {"doge", "dogecoin", "Dogecoin"},  {"ada", "cardano", "Cardano"},
    {"bnb", "binancecoin", "BNB"},          {"usdt", "tether", "Tether"},      {"usdc", "usd-coin", "USDC"},
    {"dot", "polkadot", "Polkadot"},        {"ltc", "litecoin", "Litecoin"},   {"trx", "tron", "TRON"},
    {"avax", "avalanche-2", "Avalanche"},   {"link", "chainlink", "Chainlink"}, {"shib", "shiba-inu", "Shiba Inu"},
    {"ton", "the-open-network", "Toncoin"}, {"xlm", "stellar", "Stellar"},     {"bch", "bitcoin-cash", "Bitcoin Cash"},
    {"atom", "cosmos", "Cosmos"},           {"sui", "sui", "Sui"},             {"pepe", "pepe", "Pepe"},
    {"xmr", "monero", "Monero"},
}};

struct Price {
    std::optional<double> change;  // percent: over 24 h (coin) or since the last close (stock)
    std::string label;
    std::string currency;
    std::string source;
    std::string link;
    double value = 0;
    bool operator==(const Price&) const = default;
};

using Lookup = std::variant<Price, std::string>;  // a price, or the error text to show

// What a question (lower-cased, trailing "?" dropped) asks, and the currency
// it asks in; none when it is no price question.
std::optional<std::pair<Asked, std::optional<std::string_view>>> asked_what(std::string_view s);

// The parsed JSON answer of `service` at `path_query`, from the cache when
// younger than 60 s; with `second_host`, the service's second host is tried
// too (and a browser's User-Agent sent). None when nothing answered.
std::optional<nlohmann::json> fetch(web_get::Service service, const std::string& path_query, bool second_host);

Lookup coin(const std::string& id, const std::string& label, std::optional<std::string_view> currency, double amount,
            std::optional<std::string> locale_currency = std::nullopt);
Lookup named(const std::string& text, std::optional<std::string_view> currency);
Lookup stock(const std::string& text, std::optional<std::string_view> currency,
             std::optional<std::string> region = std::nullopt);

// The price text: "1,234.50", "12,346", "0.000123", "150" (JPY).
std::string amount(double price, std::string_view code);

// Empties the answer cache (tests start clean).
void forget();

}  // namespace prices
