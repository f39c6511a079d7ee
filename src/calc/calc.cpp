#include "calc/calc.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <cmath>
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
            toks.emplace_back(std::in_place_type<Num>, Num{std::numbers::pi});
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
            toks.emplace_back(std::in_place_type<Num>, Num{*value});
        } else if (is_letter(c)) {
            const std::size_t start = i;
            while (i < line.size() && is_letter(line[i]) && line[i] != kPi) {
                ++i;
            }
            std::string word = utf8(line.substr(start, i - start));
            if (word == "e") {
                toks.emplace_back(std::in_place_type<Num>, Num{std::numbers::e});
            } else if (word == "pi") {
                toks.emplace_back(std::in_place_type<Num>, Num{std::numbers::pi});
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

std::optional<double> Parser::expr() {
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
            *right = *left * *right;
        }
        *left = plus ? *left + *right : *left - *right;
    }
    return left;
}

std::optional<double> Parser::term() {
    auto left = unary();
    if (!left) {
        return std::nullopt;
    }
    while (const Tok* tok = peek()) {
        std::optional<double> right;
        bool divide = false;
        if (at_op('*') || at_op('/')) {
            divide = at_op('/');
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
        *left = divide ? *left / *right : *left * *right;
    }
    return left;
}

std::optional<double> Parser::unary() {
    while (at_op('+')) {
        ++pos;
    }
    if (at_op('-')) {
        ++pos;
        auto value = unary();
        if (!value) {
            return std::nullopt;
        }
        return -*value;
    }
    auto value = primary();
    if (!value) {
        return std::nullopt;
    }
    while (at_op('%')) {
        ++pos;
        *value /= 100;
    }
    if (at_op('^')) {
        ++pos;
        auto power = unary();
        if (!power) {
            return std::nullopt;
        }
        *value = std::pow(*value, *power);
    }
    return value;
}

std::optional<double> Parser::primary() {
    const Tok* tok = peek();
    if (!tok) {
        return std::nullopt;
    }
    if (const Num* num = std::get_if<Num>(tok)) {
        ++pos;
        return num->value;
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
        apply = [](double v) { return std::fabs(v); };
    } else if (name == "sqrt") {
        apply = [](double v) { return std::sqrt(v); };
    } else if (name == "ceil") {
        apply = [](double v) { return std::ceil(v); };
    } else if (name == "floor") {
        apply = [](double v) { return std::floor(v); };
    } else if (name == "round") {
        apply = [](double v) { return std::round(v); };  // halves away from zero
    } else {
        return std::nullopt;
    }
    ++pos;
    auto argument = unary();
    if (!argument) {
        return std::nullopt;
    }
    return apply(*argument);
}

}  // namespace calc
