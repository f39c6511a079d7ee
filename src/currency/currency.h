#pragma once
// Money conversions over the European Central Bank's daily reference rates:
// recognising currencies, the ghost completion of a half-typed conversion,
// the conversion answer and the rates cache behind it (memory, then
// exchange-rates.json in the data folder, then the rate service).
//
// code, amount_of and hint are pure and cheap (every keystroke). answer,
// convert and rates may download, so they run off the UI thread.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace currency {

// The 30 currencies, in the order the ghost completion tries them.
inline constexpr std::array<std::string_view, 30> CODES = {
    "AUD", "BRL", "CAD", "CHF", "CNY", "CZK", "DKK", "EUR", "GBP", "HKD", "HUF", "IDR", "ILS", "INR", "ISK",
    "JPY", "KRW", "MXN", "MYR", "NOK", "NZD", "PHP", "PLN", "RON", "SEK", "SGD", "THB", "TRY", "USD", "ZAR"};

struct Word {
    std::string_view text;
    std::string_view code;
};

inline constexpr std::array<Word, 21> WORDS = {{
    {"$", "USD"},      {"€", "EUR"},      {"£", "GBP"},      {"¥", "JPY"},     {"₩", "KRW"},    {"₹", "INR"},
    {"₺", "TRY"},      {"₪", "ILS"},      {"₱", "PHP"},      {"฿", "THB"},     {"dollar", "USD"},
    {"dollars", "USD"}, {"euro", "EUR"},   {"euros", "EUR"},  {"yen", "JPY"},   {"won", "KRW"},  {"yuan", "CNY"},
    {"rupee", "INR"},  {"rupees", "INR"}, {"franc", "CHF"},  {"francs", "CHF"},
}};

struct Rates {
    std::string date;                     // as the service gave it
    std::uint64_t fetched = 0;            // Unix seconds of the download
    std::map<std::string, double> rates;  // code → units per euro; "EUR" → 1
    bool operator==(const Rates&) const = default;
};

// Rates fresher than this are not downloaded again.
inline constexpr std::uint64_t kFresh = 43'200;
// A failed download blocks the next one for this long.
inline constexpr std::uint64_t kBackoff = 300;

// The code (static) for a code, symbol or word; none otherwise. No trimming.
std::optional<std::string_view> code(std::string_view text);

// (amount, code) of "100 usd", "usd 100", "$5", "1,000.50 dollars"; a bare
// currency is 1 when `bare` is set.
std::optional<std::pair<double, std::string_view>> amount_of(std::string_view text, bool bare);

// The ghost completion of a half-typed conversion; none when the query isn't one.
std::optional<std::string> hint(std::string_view query);

// What a query comes to as a conversion: the answer's (title, copy text,
// detail), or `unreachable` when it is a conversion but there are no rates to
// answer it with (none cached, and the rate service failed or is backing
// off). Neither for a query that is no conversion, or whose currency the
// rates lack. `locale_currency` is the locale's currency code, the target
// when none was typed. Blocks while rates are downloaded when none are cached.
struct Conversion {
    std::optional<std::tuple<std::string, std::string, std::string>> answer;
    bool unreachable = false;
};
Conversion conversion(std::string_view query, const std::optional<std::string>& locale_currency);

// The answer of conversion(), when there is one.
std::optional<std::tuple<std::string, std::string, std::string>> answer_with(
    std::string_view query, const std::optional<std::string>& locale_currency);
// answer_with the system locale's currency.
std::optional<std::tuple<std::string, std::string, std::string>> answer(std::string_view query);

// amount in `from` converted to `to`; equal codes need no rates.
std::optional<double> convert(std::string_view from, std::string_view to, double amount);

// The cached rates, stale or not; loads the file, downloads when nothing is
// cached, refreshes stale rates in the background.
std::optional<Rates> rates();

// Downloads and stores the rates unless they are fresh.
void fetch();

// The cache file: <data folder>/exchange-rates.json.
std::string cache_path();
// The file's form of the rates, and its reading (none when it isn't one).
std::string to_file(const Rates& rates);
std::optional<Rates> from_file(std::string_view bytes);

// Whether a background refresh runs now.
bool refreshing();
// Forgets the rates in memory and the last failure (tests start clean).
void forget();

}  // namespace currency
