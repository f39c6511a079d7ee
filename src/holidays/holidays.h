#pragma once
// holidays: the nationwide public holidays of a country and year, from the
// public-holiday service, kept in <data folder>/Holidays/<CC>-<year>.json
// once fetched; and the country a question names.
//
// year blocks on the network (at most 5 s) when the year is not cached:
// never on the UI thread. country is cheap.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace holidays {

struct Holiday {
    std::string name;
    std::string local_name;  // empty when the service gives none
    std::chrono::year_month_day date;
    bool operator==(const Holiday&) const = default;
};

using Year = std::variant<std::vector<Holiday>, std::string>;  // the holidays, or an error text

inline constexpr std::string_view kFetchError =
    "The holidays couldn't be fetched (no connection, or a country it doesn't know).";

// Whether a code may name a holiday file and a service path: two ASCII capitals.
bool valid_code(std::string_view code);

// The holiday file of a country and year.
std::string file_of(std::string_view code, std::int32_t year);

// The holidays of a service answer; none when it is not a JSON array.
std::optional<std::vector<Holiday>> read(std::string_view body);

// The country's holidays in `year`: from its file when that holds a valid
// answer, else downloaded (and stored when the answer is a valid list).
Year year(std::string_view code, std::int32_t year);

// (code, English name) of the country a text names ("usa", "japan", "日本");
// without a text, of `region` (the system's region when not given).
std::optional<std::pair<std::string, std::string>> country(std::optional<std::string_view> text,
                                                           std::optional<std::string> region = std::nullopt);

}  // namespace holidays
