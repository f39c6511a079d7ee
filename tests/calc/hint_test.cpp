#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calc/calc.h"

namespace {

TEST(CalcHint, GhostTextTable) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"5 km", " in mi"},
        {"5 km ", "in mi"},
        {"5 km i", "n mi"},
        {"5 km t", "o mi"},
        {"5 km in", " mi"},
        {"5 km to m", "i"},
        {"5 m", " in ft"},
        {"5km", " in mi"},
        {"5c", " to f"},
        {"5f", " to c"},
        {"20 c", " to f"},
        {"0 K", " to c"},
        {"5 in", " to cm"},
        {"5\"", std::nullopt},
        {"5 \"", " to cm"},
        {"5 inch", " in cm"},
        {"5 ft.", " in m"},
        {"5 FT", " in m"},
        {"1,000 mb", " in gb"},
        {"2 week", " in day"},
        {"3 floz", " in ml"},
        {"1.5 cups", " in ml"},
        {"5 m in kil", "ometer"},
        {"5 kg to po", "und"},
        {"5 m in k", std::nullopt},
        {"5 m in z", std::nullopt},
        {"5 km in mi", std::nullopt},
        {"5 km into", std::nullopt},
        {"5 km of mi", std::nullopt},
        {"5", std::nullopt},
        {"5,", std::nullopt},
        {"5 ", std::nullopt},
        {"5 xyz", std::nullopt},
        {"5m", std::nullopt},
        {"5g", std::nullopt},
        {".5 m", std::nullopt},
        {"km", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, ghost] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(calc::hint(line), ghost);
    }
}

TEST(CalcHint, EveryUnitHasACounterpartOfItsOwnDimension) {
    for (const calc::Unit& row : calc::UNITS) {
        const std::string line = "7 " + std::string(row.names.front());
        SCOPED_TRACE(line);
        const auto ghost = calc::hint(line);
        ASSERT_TRUE(ghost.has_value());
        const calc::Unit* target = calc::unit(ghost->substr(4));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->dimension, row.dimension);
        EXPECT_NE(target, &row);
    }
}

TEST(CalcHint, CompletedHintIsAnswered) {
    // Every offered completion, typed out, is a line the calculator answers.
    for (const char* typed : {"5 in", "5 km", "20 c", "5 \"", "3 floz", "1 day"}) {
        SCOPED_TRACE(typed);
        const auto ghost = calc::hint(typed);
        ASSERT_TRUE(ghost.has_value());
        EXPECT_TRUE(calc::answer(typed + *ghost).has_value()) << typed + *ghost;
    }
}

}  // namespace
