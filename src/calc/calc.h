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

// A number with what is known of its exactness: `value` is the nearest
// double; `exact` says it is the number itself; `whole` holds the number when
// it is an integer within 128 bits reached by exact steps only, which the
// double may not hold (123456789 * 987654321).
struct Value {
    double value = 0;
    bool exact = false;
    std::optional<__int128> whole;
};

// A number literal or a constant (pi, e), its exactness as in Value.
struct Num {
    double value = 0;
    bool exact = false;
    std::optional<__int128> whole;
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
    // How deep unary() is nested now; beyond kMaxDepth ("((((...", "----...")
    // the tokens form no value, so a long line cannot exhaust the stack.
    std::size_t depth = 0;
    static constexpr std::size_t kMaxDepth = 256;

    std::optional<Value> expr();
    std::optional<Value> term();
    std::optional<Value> unary();

private:
    std::optional<Value> primary();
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
// point, larger ones with every digit of the double, else ten significant
// digits (never an exponent), trailing zeros cut.
std::string plain(double x);

// The text of a finite result: an exact one with every digit (the whole
// number, or the double), an inexact one of 10^15 or more with its first
// kSignificant digits and zeros after them, a smaller inexact one as plain()
// writes rounded(x), its last place rounded as that decimal (to_places).
// Never digits the computation did not produce.
std::string shown(const Value& v);

// `x` to the decimal precision a double holds, kSignificant significant
// digits, so the noise of its last bits does not show: 0.30000000000000004
// becomes 0.3. Zero and non-finite values stay as they are.
inline constexpr int kSignificant = 15;
double rounded(double x);

// `x` rounded to `decimals` places, halves away from zero, taken as the
// decimal number of its kSignificant digits: 1.025, whose double lies a
// little below the half, gives 1.03. Values too large for the places to
// matter, and non-finite ones, stay as they are.
double to_places(double x, int decimals);

// Thousands separators for integer parts of five or more digits:
// "12345.5" -> "12,345.5", "1234" stays.
std::string grouped(std::string_view text);

// Strict decimal reading: optional sign, digits, optional point and fraction,
// and (when `exponent`) an optional exponent. No spaces, no inf/nan, no hex.
std::optional<double> decimal(std::string_view text, bool exponent = true);

}  // namespace calc
