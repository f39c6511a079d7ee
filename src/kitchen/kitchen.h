#pragma once

// Kitchen conversions: "2 cups flour in grams", "200 g butter", "1½ tbsp honey".
// An amount, a kitchen unit, an ingredient and optionally the unit wanted;
// volumes and weights convert through fixed ingredient densities (grams per US
// cup), so a volume can become a weight and back. US customary measures.
//
// Pure text processing over static tables: no state, any thread, no I/O.
// Anything that is not such a question gives none; nothing is reported.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitchen {

enum class Measure { Volume, Weight };

struct Unit {
    std::string_view name;  // shown name
    double factor = 0;      // millilitres (volume) or grams (weight) per unit
    Measure measure = Measure::Volume;
    std::vector<std::string_view> aliases;  // lower case, compared exactly
};

struct Ingredient {
    std::vector<std::string_view> aliases;  // the first is the shown name
    double grams_per_cup = 0;
};

extern const std::array<Unit, 12> UNITS;
extern const std::array<Ingredient, 27> INGREDIENTS;

struct Question {
    double amount = 0;  // as typed
    const Unit* from = nullptr;
    std::string_view ingredient;  // shown name
    double grams_per_cup = 0;
    const Unit* target = nullptr;  // none when the question names no unit to convert to
};

// The answer row's texts; choosing the row copies `copy`.
struct Answer {
    std::string title;
    std::string copy;
    std::string detail;
};

// How the launcher shows the answer: one row in this section, with this kind
// label, symbol and 0xRRGGBB tint.
inline constexpr std::string_view SECTION = "Kitchen";
inline constexpr std::string_view KIND = "Kitchen";
inline constexpr std::string_view SYMBOL = "fork.knife";
inline constexpr unsigned TINT = 0xFF9F0A;

std::optional<Question> asked(std::string_view text);

// Amount from the first word or two ("1", "1½", "1 1/2", "half a"), with the
// number of words used.
std::optional<std::pair<double, int>> amount(const std::vector<std::string>& words);

// Unit from the first word or two ("cups", "fl oz"), with the number of words used.
std::optional<std::pair<const Unit*, int>> unit(const std::vector<std::string>& words);

// "⅞ cup", "2 cups", "454 g", "3.4 fl oz".
std::string said(std::string_view unit_name, double value);

Answer answer(const Question& question);

}  // namespace kitchen
