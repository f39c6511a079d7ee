#pragma once

// Clothing and shoe size answers: "9 us men's shoes in eu", "m dress in uk",
// "size 42 shoes", "medium shirt to eu", from four built-in size tables.
//
// Pure text processing over static tables: no state, any thread, no I/O. A
// text that is not a size question, or that no table matches, gives none.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sizes {

struct Table {
    std::string_view title;
    std::vector<std::string_view> headers;            // size systems, or "Size" for letters
    std::vector<std::vector<std::string_view>> rows;  // one cell per header, shown as written
};

// "Women's clothes", "Men's tops", "Men's shoes", "Women's shoes", in this order.
const std::array<Table, 4>& tables();

// One answer row; choosing it copies `copy`.
struct Line {
    std::string title;
    std::string copy;
    std::string detail;
};

// How the launcher shows the lines: one row each in this section, with this
// kind label and 0xRRGGBB tint; the symbol comes from `symbol`.
inline constexpr std::string_view SECTION = "Sizes";
inline constexpr std::string_view KIND = "Size";
inline constexpr unsigned TINT = 0x8E8E93;

// One line per matching table, in table order; never an empty list.
std::optional<std::vector<Line>> answer(std::string_view text);

// "us", "british", "european", ... -> "US", "UK", "EU", "JP", "KR".
std::optional<std::string_view> system(std::string_view word);

// "s", "medium", "xxl", "3xl", ... -> "S", "M", "XXL", "3XL".
std::optional<std::string_view> letter(std::string_view word);

// One column of a row as shown: "US 9", "27 cm" (JP shoes), "270 mm" (KR shoes), "M" (Size).
std::string line(const Table& table, std::size_t row, std::size_t column);

// The row symbol: "shoe.fill" for shoe tables, else "tshirt.fill".
std::string_view symbol(const Line& line);

}  // namespace sizes
