#pragma once

// The launcher's calculator: one typed line becomes either a unit conversion
// ("12 km in mi") or an arithmetic expression ("200 + 10%", "sqrt 2 * pi"),
// plus the ghost hint that completes a half-typed conversion.
//
// Everything here is a pure function over static tables: no state, safe on any
// thread, no I/O. A line that is not a calculation, or whose value is not a
// finite number, simply gives no answer. `grouped` and `plain` are the number
// writers every other answer shares.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace calc {

// A number literal or a constant (pi, e).
struct Num {
    double value = 0;
};

// One of + - * / ^ % ( ).
struct Op {
    char c = 0;
};

// A run of letters: a function name or "of".
struct Word {
    std::string text;
};

using Tok = std::variant<Num, Op, Word>;

// Splits a normalised (lower-case) line into tokens; none when a character is
// not allowed or a number run does not parse ("1.2.3").
std::optional<std::vector<Tok>> tokens(std::u32string_view line);

// Recursive-descent evaluator over a token list, consumed once from `pos`.
// Each level returns the value, or none when the tokens do not form it.
struct Parser {
    std::vector<Tok> toks;
    std::size_t pos = 0;

    std::optional<double> expr();
    std::optional<double> term();
    std::optional<double> unary();

private:
    std::optional<double> primary();
    const Tok* peek() const;
    bool at_op(char c) const;
};

// One row of the unit table. `factor` is the size in the dimension's base unit
// (metre, gram, litre, byte, second); for temperatures it is a scale code:
// 0 Celsius, 1 Fahrenheit, 2 Kelvin.
struct Unit {
    std::vector<std::string_view> names;  // lower case; the first is canonical
    std::string_view dimension;
    std::string_view label;
    double factor = 0;
};

extern const std::array<Unit, 32> UNITS;

// The first row with a name equal to `word` after trimming white space and
// trailing dots ("ft." finds feet). Case-sensitive.
const Unit* unit(std::string_view word);

// The launcher's section for the answer row.
inline constexpr std::string_view SECTION = "Calculator";

// Shown text (grouped, with the target label for a conversion) and the plain
// value that is copied. None when the line is not a calculation.
std::optional<std::pair<std::string, std::string>> answer(std::string_view text);

// Ghost text that completes a half-typed unit conversion ("5 km" -> " in mi").
std::optional<std::string> hint(std::string_view text);

// Plain decimal text of a finite number: whole numbers below 10^15 without a
// point, else ten significant digits (never an exponent), trailing zeros cut.
std::string plain(double x);

// `x` to the decimal precision a double holds, kSignificant significant
// digits, so the noise of its last bits does not show: 0.30000000000000004
// becomes 0.3. Zero and non-finite values stay as they are.
inline constexpr int kSignificant = 15;
double rounded(double x);

// Thousands separators for integer parts of five or more digits:
// "12345.5" -> "12,345.5", "1234" stays.
std::string grouped(std::string_view text);

// Strict decimal reading: optional sign, digits, optional point and fraction,
// and (when `exponent`) an optional exponent. No spaces, no inf/nan, no hex.
std::optional<double> decimal(std::string_view text, bool exponent = true);

}  // namespace calc
