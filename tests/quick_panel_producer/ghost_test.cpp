// The ghost completion after the typed query.
#include "quick_panel/ghost.h"

#include <gtest/gtest.h>

namespace quick_panel {
namespace {

TEST(Ghost, CompletionTable) {
    struct Case {
        std::string query;
        std::optional<std::string> ghost;
    } cases[] = {
        {"wea", std::nullopt},  // the keyword "weather" isn't complete yet
        {"weath", std::nullopt},
        {"weather", " in tokyo"},
        {"Weather in", " tokyo"},
        {"time in ", "tokyo"},
        {"photos from", " last week"},
        {"call mom", std::nullopt},  // the whole example: nothing left
        {"call mommy", std::nullopt},
        {"define", " serendipity"},
        {"5 km", " in mi"},  // a half-typed conversion
        {"", std::nullopt},
        {"   ", std::nullopt},
        {" weather", std::nullopt},  // begins with a space
        {"\xEF\xBD\x97\xEF\xBD\x85\xEF\xBD\x81\xEF\xBD\x94\xEF\xBD\x88\xEF\xBD\x85\xEF\xBD\x92",
         " in tokyo"},  // full width
        // A half-typed target language, then a half-typed place.
        {"translate hello to fr", "ench"},
        {"how do you say hi in Span", "ish"},
        {"time in lond", "on"},
        {"what time is it in Sing", "apore"},
        {"3pm in lond", "on"},
        {"noon to toky", "o"},
        {"time in london", std::nullopt},
        {"time in l", std::nullopt},  // one character: too short to complete
    };
    for (const auto& c : cases)
        EXPECT_EQ(ghost(c.query), c.ghost) << c.query;
}

TEST(Ghost, SixtyCharactersAtMost) {
    std::string sixty = "weather";
    sixty.resize(60, 'x');
    std::string sixty_one = sixty + "x";
    // Neither completes, but the long one isn't even tried: a unit conversion shows it.
    std::string conversion = "5 km";
    conversion.insert(0, 56, ' ');
    EXPECT_FALSE(ghost(conversion));                                   // begins with spaces
    std::string long_conversion = "1" + std::string(58, '0') + " km";  // 62 characters
    EXPECT_FALSE(ghost(long_conversion));
    EXPECT_FALSE(ghost(sixty_one));
}

}  // namespace
}  // namespace quick_panel
