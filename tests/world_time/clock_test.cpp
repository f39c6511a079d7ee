#include <gtest/gtest.h>

#include "dates/zone.h"
#include "tests/world_time/env.h"

namespace {

using world_time::TimeOfDay;
using world_time_test::env;
using world_time_test::kTuesday;

TEST(WorldTimeClock, ReadsALeadingTimeOfDay) {
    const std::pair<const char*, std::optional<TimeOfDay>> cases[] = {
        {"noon", TimeOfDay{12, 0, ""}},
        {"midday in tokyo", TimeOfDay{12, 0, "in tokyo"}},
        {"midnight", TimeOfDay{0, 0, ""}},
        {"7pm", TimeOfDay{19, 0, ""}},
        {"7 pm london", TimeOfDay{19, 0, "london"}},
        {"7:30 am", TimeOfDay{7, 30, ""}},
        {"7.30p.m. tokyo", TimeOfDay{19, 30, "tokyo"}},
        {"12am", TimeOfDay{0, 0, ""}},
        {"12 pm", TimeOfDay{12, 0, ""}},
        {"19:00", TimeOfDay{19, 0, ""}},
        {"0:30 in paris", TimeOfDay{0, 30, "in paris"}},
        {"9a", TimeOfDay{9, 0, ""}},
        {"7", std::nullopt},
        {"7 in tokyo", std::nullopt},
        {"24:00", std::nullopt},
        {"7:5", std::nullopt},
        {"7:555", std::nullopt},
        {"13pm", std::nullopt},
        {"0am", std::nullopt},
        {"123", std::nullopt},
        {"noonish", std::nullopt},
        {"7 pacific", std::nullopt},
        {"tokyo", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(world_time::clock(text), expected) << text;
}

std::vector<std::string> details(const std::optional<std::vector<world_time::Row>>& rows) {
    std::vector<std::string> out;
    if (rows)
        for (const auto& r : *rows)
            out.push_back(r.detail);
    return out;
}

TEST(WorldTimeAnswer, TimeInAPlaceInEveryForm) {
    const auto e = env();
    // 06:00 UTC is 15:00 in Tokyo.
    const char* forms[] = {
        "time in tokyo", "tokyo time", "tokyo time now", "tokyo local time", "tokyo now", "tokyo clock",
        "What's the time in Tokyo", "whats the time in tokyo", "what is the time in tokyo", "time tokyo",
        "\u6771\u4eac\u306e\u6642\u9593", "\u4e1c\u4eac\u65f6\u95f4", "\ub3c4\ucfc4 \uc2dc\uac04",
    };
    for (const char* form : forms) {
        const auto rows = world_time::answer(form, e);
        ASSERT_TRUE(rows) << form;
        ASSERT_EQ(rows->size(), 1u) << form;
        EXPECT_EQ((*rows)[0].title, "3:00\u202fPM") << form;
        EXPECT_EQ((*rows)[0].copy, (*rows)[0].title);
        EXPECT_EQ((*rows)[0].detail, "Tokyo, Japan \u00b7 Tuesday, March 4 \u00b7 9 hours ahead") << form;
    }
    for (const char* nothing : {"tokyo", "what time is it", "time in for", "time in zzzzqq", ""})
        EXPECT_FALSE(world_time::answer(nothing, e)) << nothing;
}

TEST(WorldTimeAnswer, DifferenceTexts) {
    struct Case {
        const char* local;
        const char* query;
        const char* ending;
    };
    const Case cases[] = {
        {"Europe/London", "time in london", "Same time as here"},
        {"Europe/London", "time in utc+5:30", "5\u00bd hours ahead"},
        {"Europe/London", "time in utc-0:45", "45 minutes behind"},
        {"Europe/London", "time in paris", "1 hour ahead"},
        {"Europe/London", "time in utc+5:45", "5 h 45 min ahead"},
        {"Asia/Tokyo", "time in london", "9 hours behind"},
        {"Europe/London", "time in utc+1:30", "1\u00bd hours ahead"},
    };
    for (const auto& c : cases) {
        const auto d = details(world_time::answer(c.query, env(c.local)));
        ASSERT_FALSE(d.empty()) << c.query;
        EXPECT_TRUE(d[0].ends_with(c.ending)) << c.query << ": " << d[0];
    }
}

TEST(WorldTimeAnswer, LondonGivesBothLondonsAndUsaSixRows) {
    const auto e = env();
    const auto d = details(world_time::answer("what's the time in london", e));
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(d[0].starts_with("London, United Kingdom"));
    EXPECT_TRUE(d[1].starts_with("London, Canada"));
    EXPECT_EQ(world_time::answer("time in usa", e)->size(), 6u);
}

TEST(WorldTimeAnswer, ConvertsClockTimes) {
    const auto e = env();  // here: London, 06:00
    struct Case {
        const char* query;
        const char* title;
        const char* detail;
    };
    const Case cases[] = {
        {"3pm in tokyo", "12:00\u202fAM", "Tokyo, Japan \u00b7 Wednesday, March 5 \u00b7 when it's 3:00\u202fPM here"},
        {"3pm tokyo", "6:00\u202fAM", "Here \u00b7 Tuesday, March 4 \u00b7 when it's 3:00\u202fPM in Tokyo, Japan"},
        {"3pm london to tokyo", "12:00\u202fAM",
         "Tokyo, Japan \u00b7 Wednesday, March 5 \u00b7 when it's 3:00\u202fPM in London, United Kingdom"},
        {"3pm london time in tokyo", "12:00\u202fAM",
         "Tokyo, Japan \u00b7 Wednesday, March 5 \u00b7 when it's 3:00\u202fPM in London, United Kingdom"},
        {"3pm local to tokyo", "12:00\u202fAM", "Tokyo, Japan \u00b7 Wednesday, March 5 \u00b7 when it's 3:00\u202fPM here"},
        {"midnight in tokyo", "9:00\u202fAM", "Tokyo, Japan \u00b7 Tuesday, March 4 \u00b7 when it's 12:00\u202fAM here"},
        {"convert 12am to tokyo", "9:00\u202fAM", "Tokyo, Japan \u00b7 Tuesday, March 4 \u00b7 when it's 12:00\u202fAM here"},
    };
    for (const auto& c : cases) {
        const auto rows = world_time::answer(c.query, e);
        ASSERT_TRUE(rows) << c.query;
        ASSERT_EQ(rows->size(), 1u) << c.query;
        EXPECT_EQ((*rows)[0].title, c.title) << c.query;
        EXPECT_EQ((*rows)[0].detail, c.detail) << c.query;
    }
    for (const char* nothing : {"3pm", "3pm in zzzqqq", "3pm zzzqqq to tokyo"})
        EXPECT_FALSE(world_time::answer(nothing, e)) << nothing;
}

TEST(WorldTimeAnswer, ConversionAcrossADaylightSavingChange) {
    // Sunday 30 March 2025, 00:30 UTC in London; clocks go forward at 01:00 UTC.
    // "3pm" in London that day is 15:00 BST = 14:00 UTC = 23:00 in Tokyo.
    const auto e = env("Europe/London", 1743294600);
    const auto rows = world_time::answer("3pm in tokyo", e);
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[0].title, "11:00\u202fPM");
}

}  // namespace
