#include <QString>
#include <map>

#include "calc/calc.h"

namespace calc {
namespace {

// The unit proposed as the target for each source unit, by canonical name.
const std::map<std::string_view, std::string_view>& counterparts() {
    static const std::map<std::string_view, std::string_view> table = {
        {"mm", "in"},    {"cm", "in"},   {"m", "ft"},   {"km", "mi"}, {"in", "cm"}, {"ft", "m"},  {"yd", "ft"},
        {"mi", "km"},    {"mg", "g"},    {"g", "oz"},   {"kg", "lb"}, {"oz", "g"},  {"lb", "kg"}, {"ml", "cup"},
        {"l", "gal"},    {"floz", "ml"}, {"cup", "ml"}, {"gal", "l"}, {"b", "kb"},  {"kb", "mb"}, {"mb", "gb"},
        {"gb", "mb"},    {"tb", "gb"},   {"ms", "s"},   {"s", "min"}, {"min", "h"}, {"h", "min"}, {"day", "h"},
        {"week", "day"}, {"c", "f"},     {"f", "c"},    {"k", "c"},
    };
    return table;
}

const Unit* canonical(std::string_view name) {
    for (const Unit& row : UNITS) {
        if (row.names.front() == name) {
            return &row;
        }
    }
    return nullptr;
}

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == ',' || c == '.';
}

// The rest of `full` when `typed` is a proper prefix of it.
std::optional<std::string> rest_of(std::string_view typed, std::string_view full) {
    if (typed.size() < full.size() && full.substr(0, typed.size()) == typed) {
        return std::string(full.substr(typed.size()));
    }
    return std::nullopt;
}

// "5 m in kil" -> "ometer": the first longer name of a unit of the same dimension.
std::optional<std::string> complete_unit(std::string_view partial, const Unit& source) {
    for (const Unit& row : UNITS) {
        if (row.dimension != source.dimension || &row == &source) {
            continue;
        }
        for (std::string_view name : row.names) {
            if (auto rest = rest_of(partial, name)) {
                return rest;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> hint(std::string_view text) {
    const std::string line =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
    std::size_t end = 0;
    while (end < line.size() && is_number_char(line[end])) {
        ++end;
    }
    if (end == 0 || end == line.size() || line[0] < '0' || line[0] > '9') {
        return std::nullopt;
    }
    std::string_view tail(line);
    tail.remove_prefix(end);
    const bool glued = tail.front() != ' ';
    tail.remove_prefix(std::min(tail.find_first_not_of(" \t\n\r\v\f"), tail.size()));
    const auto space = tail.find(' ');
    const std::string_view word = tail.substr(0, space);
    const std::string_view typed = space == std::string_view::npos ? std::string_view() : tail.substr(space + 1);

    // The characters counted as one: ASCII letters and the two quote marks.
    if (word.size() == 1 && glued && word != "c" && word != "f") {
        return std::nullopt;
    }
    const Unit* source = unit(word);
    if (!source) {
        return std::nullopt;
    }
    const Unit* target = canonical(counterparts().at(source->names.front()));
    const std::string target_name(target->names.front());
    const bool to = source->dimension == "temperature" || word == "\"" || word == "in";
    const std::string connector = to ? "to" : "in";
    const std::string other = to ? "in" : "to";

    if (space == std::string_view::npos) {
        return " " + connector + " " + target_name;
    }
    if (auto rest = rest_of(typed, connector + " " + target_name)) {
        return rest;
    }
    if (auto rest = rest_of(typed, other + " " + target_name)) {
        return rest;
    }
    const auto gap = typed.find(' ');
    if (gap == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view link = typed.substr(0, gap);
    const std::string_view partial = typed.substr(gap + 1);
    if ((link != "in" && link != "to") || partial.empty() || unit(partial)) {
        return std::nullopt;
    }
    return complete_unit(partial, *source);
}

}  // namespace calc
