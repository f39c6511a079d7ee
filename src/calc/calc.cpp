#include "calc/calc.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace calc {
namespace {

constexpr char32_t kPi = U'π';
constexpr char32_t kTimes = U'×';
constexpr char32_t kDivide = U'÷';

bool is_letter(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    return c >= 0xAA && QChar::isLetter(c);
}

bool is_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

std::string utf8(std::u32string_view text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// "x" and "×" multiply only right after a value and before a non-letter.
bool multiplies(const std::vector<Tok>& toks, std::u32string_view line, std::size_t i) {
    if (toks.empty()) {
        return false;
    }
    const Tok& last = toks.back();
    const bool after_value =
        std::holds_alternative<Num>(last) || (std::holds_alternative<Op>(last) && std::get<Op>(last).c == ')');
    return after_value && (i + 1 >= line.size() || !is_letter(line[i + 1]));
}

struct SinCos {
    double sin = 0;
    double cos = 0;
};

// Sine and cosine of an angle in degrees. The angle is brought into [0, 90)
// with exact steps before it becomes radians, so multiples of 90 give exact
// zeros and ones (and the tangent of an odd multiple of 90 divides by zero).
// Callers round the results: sin 30 is 0.49999999999999994 in radians.
SinCos sin_cos_degrees(double v) {
    if (!std::isfinite(v)) {
        return {std::nan(""), std::nan("")};  // no angle to reduce
    }
    constexpr double degree = std::numbers::pi / 180;
    const double turn = std::fmod(std::fabs(v), 360.0);  // exact
    const int quarter = std::min(static_cast<int>(turn / 90), 3);
    const double t = turn - 90.0 * quarter;  // exact: both within a factor of two, or quarter 0
    SinCos base;
    if (t <= 45) {
        base = {std::sin(t * degree), std::cos(t * degree)};
    } else {
        const double rest = 90 - t;  // exact for t in [45, 90]
        base = {std::cos(rest * degree), std::sin(rest * degree)};
    }
    SinCos out;
    switch (quarter) {
        case 0:
            out = base;
            break;
        case 1:
            out = {base.cos, -base.sin};
            break;
        case 2:
            out = {-base.sin, -base.cos};
            break;
        default:
            out = {-base.cos, base.sin};
            break;
    }
    if (v < 0) {
        out.sin = -out.sin;
    }
    return out;
}


// -2^127, the smallest __int128, and 2^127, the first double none holds.
constexpr __int128 kWholeMin = static_cast<__int128>(static_cast<unsigned __int128>(1) << 127);
constexpr double kWholeLimit = 170141183460469231731687303715884105728.0;

// A double, exact or not; an exact integral one is also whole.
Value of_double(double d, bool exact) {
    Value v{d, exact && std::isfinite(d), std::nullopt};
    if (v.exact && std::trunc(d) == d && std::fabs(d) < kWholeLimit) {
        v.whole = static_cast<__int128>(d);
    }
    return v;
}

Value of_whole(__int128 w) {
    const double d = static_cast<double>(w);
    // |w| < 2^127, so d is at most 2^127: convert back only below it.
    const bool exact = std::fabs(d) < kWholeLimit && static_cast<__int128>(d) == w;
    return Value{d, exact, w};
}

Value negate(const Value& a) {
    Value out{-a.value, a.exact, std::nullopt};
    if (a.whole && *a.whole != kWholeMin) {
        out.whole = -*a.whole;
    }
    return out;
}

// The sum is exact when the rounding error of the double sum (Knuth's
// two-sum) is zero.
Value add(const Value& a, const Value& b) {
    __int128 w = 0;
    if (a.whole && b.whole && !__builtin_add_overflow(*a.whole, *b.whole, &w)) {
        return of_whole(w);
    }
    const double s = a.value + b.value;
    const double bb = s - a.value;
    const double error = (a.value - (s - bb)) + (b.value - bb);
    return of_double(s, a.exact && b.exact && error == 0);
}

// The product is exact when the fused remainder a*b - p is zero.
Value multiply(const Value& a, const Value& b) {
    __int128 w = 0;
    if (a.whole && b.whole && !__builtin_mul_overflow(*a.whole, *b.whole, &w)) {
        return of_whole(w);
    }
    const double p = a.value * b.value;
    return of_double(p, a.exact && b.exact && std::isfinite(p) && std::fma(a.value, b.value, -p) == 0);
}

Value divide(const Value& a, const Value& b) {
    if (a.whole && b.whole && *b.whole != 0 && !(*b.whole == -1 && *a.whole == kWholeMin) &&
        *a.whole % *b.whole == 0) {
        return of_whole(*a.whole / *b.whole);
    }
    const double q = a.value / b.value;
    return of_double(q, a.exact && b.exact && b.value != 0 && std::isfinite(q) && std::fma(-q, b.value, a.value) == 0);
}

// a^n for a whole n >= 0 by squaring, exact as long as every step is.
Value whole_power(Value a, std::uint64_t n) {
    Value out = of_whole(1);
    while (n > 0) {
        if (n & 1) {
            out = multiply(out, a);
        }
        n >>= 1;
        if (n > 0) {
            a = multiply(a, a);
        }
        if (!std::isfinite(out.value) || !std::isfinite(a.value)) {
            break;
        }
    }
    return out;
}

Value power(const Value& a, const Value& b) {
    const double pow = std::pow(a.value, b.value);
    // Whole exponents of exact numbers step through exact products; the
    // bound keeps the steps few (anything larger overflows or vanishes
    // unless the base is 0 or ±1, which std::pow answers exactly anyway).
    if ((a.exact || a.whole) && b.exact && std::trunc(b.value) == b.value && std::fabs(b.value) <= 4096) {
        const auto n = static_cast<std::uint64_t>(std::fabs(b.value));
        Value p = whole_power(a, n);
        if (b.value < 0) {
            p = divide(of_whole(1), p);
        }
        if (p.exact || p.whole) {
            return p;
        }
    }
    return of_double(pow, false);
}

// A decimal literal of digits with at most one point. Exact when it is an
// integer, or a fraction with a power of two below (2.5, 0.375) that the
// double holds.
Num literal(std::string_view run, double value) {
    Num num{value, false, std::nullopt};
    const auto point = run.find('.');
    const std::string_view integer = run.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : run.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    if (integer.size() > 38 || fraction.size() > 25) {
        return num;
    }
    __int128 whole = 0;
    for (char c : integer) {
        whole = whole * 10 + (c - '0');
    }
    if (fraction.empty()) {
        const Value v = of_whole(whole);
        num.exact = v.exact;
        num.whole = whole;
        return num;
    }
    // fraction / 10^k is f / 2^k with f = fraction / 5^k when 5^k divides it.
    __int128 digits = 0, five = 1;
    for (char c : fraction) {
        digits = digits * 10 + (c - '0');
        five *= 5;
    }
    const int k = static_cast<int>(fraction.size());
    if (digits % five != 0 || whole >= (__int128(1) << 60)) {
        return num;
    }
    const __int128 scaled = (whole << k) + digits / five;  // the literal times 2^k
    const Value v = of_whole(scaled);
    num.exact = v.exact && std::ldexp(value, k) == v.value;
    return num;
}

}  // namespace

std::optional<std::vector<Tok>> tokens(std::u32string_view line) {
    std::vector<Tok> toks;
    std::size_t i = 0;
    while (i < line.size()) {
        const char32_t c = line[i];
        if (c == '\t' || c == ' ' || c == ',') {
            ++i;
        } else if (c == '%' || c == '(' || c == ')' || c == '+' || c == '-' || c == '/' || c == '^') {
            toks.emplace_back(std::in_place_type<Op>, Op{static_cast<char>(c)});
            ++i;
        } else if (c == '*') {
            const bool power = i + 1 < line.size() && line[i + 1] == '*';
            toks.emplace_back(std::in_place_type<Op>, Op{power ? '^' : '*'});
            i += power ? 2 : 1;
        } else if (c == kDivide) {
            toks.emplace_back(std::in_place_type<Op>, Op{'/'});
            ++i;
        } else if (c == kPi) {
            toks.emplace_back(std::in_place_type<Num>, Num{std::numbers::pi, false, std::nullopt});
            ++i;
        } else if (c == kTimes) {
            if (!multiplies(toks, line, i)) {
                return std::nullopt;
            }
            toks.emplace_back(std::in_place_type<Op>, Op{'*'});
            ++i;
        } else if (c == 'x' && multiplies(toks, line, i)) {
            toks.emplace_back(std::in_place_type<Op>, Op{'*'});
            ++i;
        } else if (is_digit(c) || c == '.') {
            std::string run;
            while (i < line.size()) {
                const char32_t d = line[i];
                if (is_digit(d) || d == '.') {
                    run += static_cast<char>(d);
                } else if (!(d == ',' && i + 1 < line.size() && is_digit(line[i + 1]))) {
                    break;
                }
                ++i;
            }
            const auto value = decimal(run, false);
            if (!value) {
                return std::nullopt;
            }
            toks.emplace_back(std::in_place_type<Num>, literal(run, *value));
        } else if (is_letter(c)) {
            const std::size_t start = i;
            while (i < line.size() && is_letter(line[i]) && line[i] != kPi) {
                ++i;
            }
            std::string word = utf8(line.substr(start, i - start));
            if (word == "e") {
                toks.emplace_back(std::in_place_type<Num>, Num{std::numbers::e, false, std::nullopt});
            } else if (word == "pi") {
                toks.emplace_back(std::in_place_type<Num>, Num{std::numbers::pi, false, std::nullopt});
            } else {
                toks.emplace_back(std::in_place_type<Word>, Word{std::move(word)});
            }
        } else {
            return std::nullopt;
        }
    }
    return toks;
}

const Tok* Parser::peek() const {
    return pos < toks.size() ? &toks[pos] : nullptr;
}

bool Parser::at_op(char c) const {
    const Tok* tok = peek();
    return tok && std::holds_alternative<Op>(*tok) && std::get<Op>(*tok).c == c;
}

std::optional<Value> Parser::expr() {
    auto left = term();
    if (!left) {
        return std::nullopt;
    }
    while (at_op('+') || at_op('-')) {
        const bool plus = at_op('+');
        ++pos;
        const std::size_t start = pos;
        auto right = term();
        if (!right) {
            return std::nullopt;
        }
        // "200 + 10%": a bare percentage is a share of the left side.
        if (pos - start == 2 && std::holds_alternative<Op>(toks[start + 1]) && std::get<Op>(toks[start + 1]).c == '%') {
            *right = multiply(*left, *right);
        }
        *left = add(*left, plus ? *right : negate(*right));
    }
    return left;
}

std::optional<Value> Parser::term() {
    auto left = unary();
    if (!left) {
        return std::nullopt;
    }
    while (const Tok* tok = peek()) {
        std::optional<Value> right;
        bool by = false;
        if (at_op('*') || at_op('/')) {
            by = at_op('/');
            ++pos;
            right = unary();
        } else if (std::holds_alternative<Num>(*tok) || at_op('(')) {
            right = unary();  // implicit multiplication: 2(3+4), 2pi
        } else if (std::holds_alternative<Word>(*tok) && std::get<Word>(*tok).text == "of") {
            ++pos;
            right = unary();
        } else {
            break;
        }
        if (!right) {
            return std::nullopt;
        }
        *left = by ? divide(*left, *right) : multiply(*left, *right);
    }
    return left;
}

std::optional<Value> Parser::unary() {
    if (depth >= kMaxDepth) {
        return std::nullopt;
    }
    ++depth;
    struct Leave {
        std::size_t& depth;
        ~Leave() { --depth; }
    } leave{depth};
    while (at_op('+')) {
        ++pos;
    }
    if (at_op('-')) {
        ++pos;
        auto value = unary();
        if (!value) {
            return std::nullopt;
        }
        return negate(*value);
    }
    auto value = primary();
    if (!value) {
        return std::nullopt;
    }
    while (at_op('%')) {
        ++pos;
        *value = divide(*value, of_whole(100));
    }
    if (at_op('^')) {
        ++pos;
        auto exponent = unary();
        if (!exponent) {
            return std::nullopt;
        }
        *value = power(*value, *exponent);
    }
    return value;
}

std::optional<Value> Parser::primary() {
    const Tok* tok = peek();
    if (!tok) {
        return std::nullopt;
    }
    if (const Num* num = std::get_if<Num>(tok)) {
        ++pos;
        return Value{num->value, num->exact, num->whole};
    }
    if (at_op('(')) {
        ++pos;
        auto value = expr();
        if (value && at_op(')')) {
            ++pos;
        }
        return value;
    }
    const Word* word = std::get_if<Word>(tok);
    if (!word) {
        return std::nullopt;
    }
    // Functions that keep an exact argument exact, and those whose results
    // are rounded doubles.
    Value (*keep)(const Value&) = nullptr;
    double (*apply)(double) = nullptr;
    const std::string& name = word->text;
    if (name == "ln") {
        apply = [](double v) { return std::log(v); };
    } else if (name == "log") {
        apply = [](double v) { return std::log10(v); };
    } else if (name == "sin") {
        apply = [](double v) { return rounded(sin_cos_degrees(v).sin); };
    } else if (name == "cos") {
        apply = [](double v) { return rounded(sin_cos_degrees(v).cos); };
    } else if (name == "tan") {
        apply = [](double v) {
            const SinCos sc = sin_cos_degrees(v);
            return rounded(sc.sin / sc.cos);
        };
    } else if (name == "abs") {
        keep = [](const Value& v) { return v.value < 0 || (v.whole && *v.whole < 0) ? negate(v) : v; };
    } else if (name == "sqrt") {
        keep = [](const Value& v) {
            const double r = std::sqrt(v.value);
            return of_double(r, v.exact && std::isfinite(r) && std::fma(r, r, -v.value) == 0);
        };
    } else if (name == "ceil") {
        keep = [](const Value& v) { return v.whole ? v : of_double(std::ceil(v.value), v.exact); };
    } else if (name == "floor") {
        keep = [](const Value& v) { return v.whole ? v : of_double(std::floor(v.value), v.exact); };
    } else if (name == "round") {
        // halves away from zero
        keep = [](const Value& v) { return v.whole ? v : of_double(std::round(v.value), v.exact); };
    } else {
        return std::nullopt;
    }
    ++pos;
    auto argument = unary();
    if (!argument) {
        return std::nullopt;
    }
    return keep ? keep(*argument) : of_double(apply(argument->value), false);
}

}  // namespace calc
