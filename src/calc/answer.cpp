#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cmath>

#include "calc/calc.h"

namespace calc {
namespace {

using Pair = std::pair<std::string, std::string>;

// Trimmed, "=" removed at both ends, trimmed again, lower case.
QString normalised(std::string_view text) {
    QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    while (line.startsWith(u'=')) {
        line.remove(0, 1);
    }
    while (line.endsWith(u'=')) {
        line.chop(1);
    }
    return line.trimmed().toLower();
}

double to_celsius(double v, double scale) {
    return scale == 1 ? (v - 32) * 5 / 9 : scale == 2 ? v - 273.15 : v;
}

double from_celsius(double v, double scale) {
    return scale == 1 ? v * 9 / 5 + 32 : scale == 2 ? v + 273.15 : v;
}

// "12 km" in the target unit, when the left side is a number and a unit of the
// same dimension.
std::optional<Pair> convert(std::string_view left, const Unit& target) {
    constexpr std::string_view space = " \t";
    const auto first = left.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    left = left.substr(first, left.find_last_not_of(space) - first + 1);
    const auto mark = left.find_first_not_of("0123456789,-. \t");
    if (mark == std::string_view::npos || mark == 0) {
        return std::nullopt;
    }
    std::string number;
    for (char c : left.substr(0, mark)) {
        if (c != ',' && c != ' ' && c != '\t') {
            number += c;
        }
    }
    const auto value = decimal(number, false);
    const Unit* source = unit(left.substr(mark));
    if (!value || !source || source->dimension != target.dimension) {
        return std::nullopt;
    }
    double result = 0;
    if (target.dimension == "temperature") {
        result = from_celsius(to_celsius(*value, source->factor), target.factor);
    } else {
        result = *value * source->factor / target.factor;
    }
    if (!std::isfinite(result)) {
        return std::nullopt;
    }
    const std::string text = shown(Value{result, false, std::nullopt});
    return Pair{grouped(text) + " " + std::string(target.label), text};
}

// Tries "A in B", and "A to B" when there is no " in " or its right side is no
// unit ("5 in to cm").
std::optional<Pair> conversion(std::string_view line) {
    for (std::string_view connector : {" in ", " to "}) {
        const auto at = line.find(connector);
        if (at == std::string_view::npos) {
            continue;
        }
        const Unit* target = unit(line.substr(at + connector.size()));
        if (target) {
            return convert(line.substr(0, at), *target);
        }
    }
    return std::nullopt;
}

bool looks_like_calculation(const std::u32string& line, const std::string& utf8) {
    int operators = 0;
    for (char32_t c : line) {
        if (std::u32string_view(U"%()*+-/^×÷").find(c) != std::u32string_view::npos) {
            ++operators;
        }
    }
    if (operators > 1 || (operators == 1 && line.front() != '-')) {
        return true;
    }
    for (std::string_view cue :
         {"sqrt", "log", "ln", "sin", "cos", "tan", "abs", "round", "floor", "ceil", " of ", "pi", "π"}) {
        if (utf8.find(cue) != std::string::npos) {
            return true;
        }
    }
    const QStringList words = QString::fromStdString(utf8).split(QRegularExpression(QStringLiteral("\\s+")));
    return words.contains(QStringLiteral("x"));
}

}  // namespace

std::optional<std::pair<std::string, std::string>> answer(std::string_view text) {
    const QString line = normalised(text);
    if (line.isEmpty()) {
        return std::nullopt;
    }
    const std::u32string chars = line.toStdU32String();
    bool has_digit = false;
    for (char32_t c : chars) {
        has_digit = has_digit || (c >= '0' && c <= '9') || c == U'π';
    }
    if (!has_digit) {
        return std::nullopt;
    }
    const std::string utf8 = line.toStdString();
    if (auto converted = conversion(utf8)) {
        return converted;
    }
    if (!looks_like_calculation(chars, utf8)) {
        return std::nullopt;
    }
    auto toks = tokens(chars);
    if (!toks) {
        return std::nullopt;
    }
    Parser parser{std::move(*toks)};
    const auto value = parser.expr();
    if (!value || parser.pos != parser.toks.size() || !std::isfinite(value->value)) {
        return std::nullopt;
    }
    const std::string result = shown(*value);
    return Pair{grouped(result), result};
}

}  // namespace calc
