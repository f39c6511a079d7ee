#include "kitchen/kitchen.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdio>

#include "calc/calc.h"

namespace kitchen {
namespace {

constexpr double kCupMl = 236.588;

// The six glyphs an amount may use, with their values.
struct Glyph {
    std::string_view text;
    double value;
};
constexpr std::array<Glyph, 6> kTypedGlyphs = {{
    {"¼", 0.25},
    {"½", 0.5},
    {"¾", 0.75},
    {"⅓", 1.0 / 3.0},
    {"⅔", 2.0 / 3.0},
    {"⅛", 0.125},
}};

// Output candidates for the part after the whole number; 0 and 1 have no glyph.
constexpr std::array<Glyph, 11> kShownGlyphs = {{
    {"", 0},
    {"⅛", 0.125},
    {"¼", 0.25},
    {"⅓", 1.0 / 3.0},
    {"⅜", 0.375},
    {"½", 0.5},
    {"⅝", 0.625},
    {"⅔", 2.0 / 3.0},
    {"¾", 0.75},
    {"⅞", 0.875},
    {"", 1},
}};

std::optional<double> fraction(std::string_view word) {
    for (const Glyph& glyph : kTypedGlyphs) {
        if (word == glyph.text) {
            return glyph.value;
        }
    }
    const auto slash = word.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto top = calc::decimal(word.substr(0, slash));
    const auto bottom = calc::decimal(word.substr(slash + 1));
    if (!top || !bottom || *bottom == 0) {
        return std::nullopt;
    }
    return *top / *bottom;
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    const QStringList parts = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                                  .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        words.push_back(part.toStdString());
    }
    return words;
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One decimal, half away from zero as the decimal value has it: 0.35 kg
// gives 0.4 though its double lies just below the half.
std::string decimal_text(double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.1f", calc::to_places(value, 1));
    std::string text = buffer;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) {
        text.resize(text.size() - 2);
    }
    return text;
}

std::string whole_text(double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

std::string fraction_text(double value) {
    const double whole = std::trunc(value);
    const double rest = value - whole;
    const Glyph* best = &kShownGlyphs.front();
    for (const Glyph& candidate : kShownGlyphs) {
        if (std::fabs(candidate.value - rest) < std::fabs(best->value - rest)) {
            best = &candidate;
        }
    }
    if (std::fabs(best->value - rest) > 0.05) {
        return decimal_text(value);
    }
    const double n = whole + (best->value == 1 ? 1 : 0);
    if (n != 0 && !best->text.empty()) {
        return whole_text(n) + " " + std::string(best->text);
    }
    if (n != 0) {
        return whole_text(n);
    }
    return best->text.empty() ? "0" : std::string(best->text);
}

// The number part of a quantity, by the unit's shown name.
std::string number_text(std::string_view unit_name, double value) {
    if (unit_name == "fl oz" || unit_name == "l" || unit_name == "kg" || unit_name == "oz" || unit_name == "lb") {
        return decimal_text(value);
    }
    if (unit_name == "ml" || unit_name == "g") {
        return value >= 10 ? whole_text(calc::to_places(value, 0)) : decimal_text(value);
    }
    return fraction_text(value);
}

const Unit& unit_named(std::string_view name) {
    for (const Unit& row : UNITS) {
        if (row.name == name) {
            return row;
        }
    }
    return UNITS.front();
}

}  // namespace

namespace {

std::optional<std::pair<double, int>> any_amount(const std::vector<std::string>& words) {
    if (words.empty()) {
        return std::nullopt;
    }
    const std::string& w0 = words[0];
    const std::string* w1 = words.size() > 1 ? &words[1] : nullptr;
    if (w0 == "a" || w0 == "an" || w0 == "one") {
        return std::pair{1.0, 1};
    }
    if (w0 == "half") {
        return std::pair{0.5, w1 && (*w1 == "a" || *w1 == "an") ? 2 : 1};
    }
    std::size_t glyph_at = std::string::npos;
    for (const Glyph& glyph : kTypedGlyphs) {
        glyph_at = std::min(glyph_at, w0.find(glyph.text));
    }
    if (glyph_at != std::string::npos && glyph_at > 0) {
        const auto whole = calc::decimal(std::string_view(w0).substr(0, glyph_at));
        const auto part = fraction(std::string_view(w0).substr(glyph_at));
        if (!whole || !part) {
            return std::nullopt;
        }
        return std::pair{*whole + *part, 1};
    }
    const auto number = calc::decimal(w0);
    const auto value = number ? number : fraction(w0);
    if (!value) {
        return std::nullopt;
    }
    if (number && w1 && w0.find('.') == std::string::npos) {
        if (const auto part = fraction(*w1)) {
            return std::pair{*number + *part, 2};
        }
    }
    return std::pair{*value, 1};
}

}  // namespace

std::optional<std::pair<double, int>> amount(const std::vector<std::string>& words) {
    auto read = any_amount(words);
    if (read && !std::isfinite(read->first)) {
        return std::nullopt;  // "1e999" or "1/1e-999" is no amount
    }
    return read;
}

std::optional<std::pair<const Unit*, int>> unit(const std::vector<std::string>& words) {
    if (words.empty()) {
        return std::nullopt;
    }
    const std::string pair = words.size() >= 2 ? words[0] + " " + words[1] : std::string();
    for (const Unit& row : UNITS) {
        for (std::string_view alias : row.aliases) {
            if (!pair.empty() && alias == pair) {
                return std::pair{&row, 2};
            }
        }
        for (std::string_view alias : row.aliases) {
            if (alias == words[0]) {
                return std::pair{&row, 1};
            }
        }
    }
    return std::nullopt;
}

std::string said(std::string_view unit_name, double value) {
    std::string text = number_text(unit_name, value) + " " + std::string(unit_name);
    if ((unit_name == "cup" || unit_name == "pint" || unit_name == "quart") && value > 1) {
        text += 's';
    }
    return text;
}

std::optional<Question> asked(std::string_view text) {
    QString query = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    while (query.endsWith(u'?')) {
        query.chop(1);
    }
    const std::string lowered = query.toLower().toStdString();
    std::string line;
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        line += lowered[i];
        if (lowered[i] >= '0' && lowered[i] <= '9' && i + 1 < lowered.size() && is_ascii_letter(lowered[i + 1])) {
            line += ' ';
        }
    }
    std::string_view source = line;
    std::optional<std::string_view> target;
    for (std::string_view connector : {" in ", " to ", " into "}) {
        const auto at = source.rfind(connector);
        if (at != std::string_view::npos) {
            target = source.substr(at + connector.size());
            source = source.substr(0, at);
            break;
        }
    }

    std::vector<std::string> words = split_words(source);
    const auto read_amount = amount(words);
    if (!read_amount) {
        return std::nullopt;
    }
    words.erase(words.begin(), words.begin() + read_amount->second);
    const auto read_unit = unit(words);
    if (!read_unit) {
        return std::nullopt;
    }
    words.erase(words.begin(), words.begin() + read_unit->second);
    std::size_t skip = 0;
    while (skip < words.size() && words[skip] == "of") {
        ++skip;
    }
    std::string name;
    for (std::size_t i = skip; i < words.size(); ++i) {
        name += (name.empty() ? "" : " ") + words[i];
    }
    const Ingredient* ingredient = nullptr;
    for (const Ingredient& row : INGREDIENTS) {
        for (std::string_view alias : row.aliases) {
            if (!ingredient && alias == name) {
                ingredient = &row;
            }
        }
    }
    if (!ingredient) {
        return std::nullopt;
    }
    Question question{read_amount->first, read_unit->first, ingredient->aliases.front(), ingredient->grams_per_cup};
    if (target) {
        const std::vector<std::string> target_words = split_words(*target);
        const auto wanted = unit(target_words);
        if (!wanted || static_cast<std::size_t>(wanted->second) != target_words.size()) {
            return std::nullopt;
        }
        question.target = wanted->first;
    }
    return question;
}

Answer answer(const Question& question) {
    const double grams_per_ml = question.grams_per_cup / kCupMl;
    const double base = question.amount * question.from->factor;
    const double grams = question.from->measure == Measure::Volume ? base * grams_per_ml : base;
    const Unit* target = question.target;
    if (!target) {
        if (question.from->measure == Measure::Volume) {
            target = &unit_named("g");
        } else {
            const double cups = grams / grams_per_ml / kCupMl;
            target = &unit_named(cups >= 0.25 ? "cup" : cups * 16 >= 1 ? "tbsp" : "tsp");
        }
    }
    const double value = (target->measure == Measure::Volume ? grams / grams_per_ml : grams) / target->factor;
    const bool volume = question.from->measure == Measure::Volume || target->measure == Measure::Volume;
    return Answer{
        said(target->name, value),
        number_text(target->name, value),
        said(question.from->name, question.amount) + " of " + std::string(question.ingredient) +
            (volume ? " · US measures" : ""),
    };
}

}  // namespace kitchen
