#include "unfinished/unfinished.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using unfinished::Topic;

struct Case {
    std::string query;
    Topic topic;
    std::string hint;
    std::string key = {};
};

TEST(UnfinishedAsked, RecognisesHalfTypedQuestions) {
    const std::string math = "Type a number to work it out";
    const Case cases[] = {
        {"12 +", Topic::Math, math},
        {"1,200 x", Topic::Math, math},
        {"20%of", Topic::Math, math},
        {"20% of", Topic::Math, math},
        {"(3+4)*", Topic::Math, math},
        {"2 **", Topic::Math, math},
        {"7 ÷", Topic::Math, math},
        {"sqrt(", Topic::Math, math},
        {"5 * sin(", Topic::Math, math},
        {"2(", Topic::Math, math},
        {"√", Topic::Math, math},
        {"sqrt", Topic::Math, math},
        {"  12 -  ", Topic::Math, math},
        {"2 cups flour in", Topic::Kitchen, "Type a unit: “2 cups flour in grams”"},
        {"2 cups of", Topic::Kitchen, "Type what's measured: “2 cups of flour”"},
        {"tip", Topic::Bill, "Type the bill: “tip 18% on 84”"},
        {"tip 20%", Topic::Bill, "Type the bill: “tip 20% on 84”"},
        {"tip 17.5%", Topic::Bill, "Type the bill: “tip 17.5% on 84”"},
        {"split", Topic::Bill, "Type the bill, and how many: “split 120 four ways”"},
        {"split 120", Topic::Bill, "Type how many: “split 120 four ways”"},
        {"Pick", Topic::Pick, "Type the choices: “pick sushi, pizza or tacos”"},
        {"help me choose", Topic::Pick, "Type the choices: “pick sushi, pizza or tacos”"},
        {"random number between", Topic::Pick, "Type two numbers: “random number between 1 and 10”"},
        {"Time in", Topic::Ask, "Type a city: “time in tokyo”", "ask:time"},
        {"remind me", Topic::Ask, "Type what, and when: “remind me to call mom at 5pm”", "ask:reminder"},
        {"sleep in", Topic::Ask, "Type how long: “sleep in 30 min”", "ask:sleep-timer"},
        {"track", Topic::Ask, "Paste a tracking number", "ask:track"},
        {"how many days until", Topic::Date, "Type a day: “how many days until christmas”"},
        {"weeks until", Topic::Date, "Type a day: “weeks until june 1”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto got = unfinished::asked(c.query);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->topic, c.topic);
        EXPECT_EQ(got->hint, c.hint);
        EXPECT_EQ(got->ask_key, c.key);
    }
}

TEST(UnfinishedAsked, CompleteOrUnknownQueriesGiveNothing) {
    const std::string long_query(61, '1');
    for (const std::string& query : std::vector<std::string>{"", "   ", "12 + 3", "foo +", "+", "abc(", "(", "tip 20% on 84",
                                    "split 120 4 ways", "time in tokyo", "timers", "picks", "hello",
                                    (long_query + " +")}) {
        SCOPED_TRACE(query);
        EXPECT_FALSE(unfinished::asked(query).has_value());
    }
}

TEST(UnfinishedAsked, KeepsTheTrimmedTextAsTyped) {
    const auto got = unfinished::asked("  Weather In  ");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->text, "Weather In");
    EXPECT_EQ(got->ask_key, "ask:weather");
}

TEST(UnfinishedAsked, UnitAndCurrencyHintsShowTheCompletedQuestion) {
    const auto unit = unfinished::asked("5 km");
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(unit->topic, Topic::Unit);
    EXPECT_TRUE(unit->hint.starts_with("Type a unit: “5 km in ")) << unit->hint;

    const auto money = unfinished::asked("100 usd in");
    ASSERT_TRUE(money.has_value());
    EXPECT_EQ(money->topic, Topic::Currency);
    EXPECT_EQ(money->hint, "Type a currency: “100 usd in eur”");
}

TEST(UnfinishedConversion, CollapsesWhiteSpace) {
    const struct {
        std::string query, completion, want;
    } cases[] = {
        {"  5 km", " in mi", "5 km in mi"},
        {"5   km ", "in mi", "5 km in mi"},
        {"5 km", "", "5 km"},
        {"100\tusd", " in eur  ", "100 usd in eur"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unfinished::conversion(c.query, c.completion), c.want) << c.query;
}

}  // namespace
