// Zones and locale formats (ICU), the user's languages and region from the
// locale environment, and spelling and synonyms from the installed
// dictionaries.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "native/tl_language.h"
#include "native/tl_locale.h"
#include "support/env_guard.h"

namespace {

std::optional<std::string> take(char* s) {
    if (!s)
        return std::nullopt;
    std::string out = s;
    std::free(s);
    return out;
}

struct Env {
    const char* language;
    const char* lc_all;
    const char* lang;
    void apply(testing_support::EnvGuard& env) const {
        for (auto [name, value] : {std::pair{"LANGUAGE", language}, {"LC_ALL", lc_all}, {"LANG", lang}}) {
            if (value)
                env.set(name, value);
            else
                env.unset(name);
        }
        for (const char* v : {"LC_MESSAGES", "LC_MONETARY", "LC_MEASUREMENT", "LC_TIME"})
            env.unset(v);
    }
};

constexpr double kJuly17h05 = 1'720'026'300;  // 2024-07-03 17:05 UTC

TEST(Locale, ZoneFormatsAndOffsets) {
    struct Case {
        Env env;
        const char* zone;
        std::string text;
    };
    const Case cases[] = {
        {{nullptr, "en_GB.UTF-8", nullptr}, "UTC", "17:05"},
        {{nullptr, nullptr, "en_US.UTF-8"}, "UTC", "5:05\u202fPM"},
        {{nullptr, "en_GB.UTF-8", nullptr}, "Europe/London", "18:05"},
        {{nullptr, "de_DE.UTF-8", nullptr}, "offset:-3600", "16:05"},
        {{nullptr, "en_GB.UTF-8", nullptr}, "Nowhere/Else", "17:05"},
    };
    testing_support::EnvGuard env;
    for (const auto& c : cases) {
        c.env.apply(env);
        auto text = take(tl_zone_format(kJuly17h05, c.zone, "jmm"));
        // ICU versions differ in the space before "PM": compare without it.
        auto plain = [](std::string s) {
            for (auto pos = s.find("\u202f"); pos != std::string::npos; pos = s.find("\u202f"))
                s.replace(pos, 3, " ");
            return s;
        };
        EXPECT_EQ(plain(text.value_or("")), plain(c.text)) << c.zone;
    }
    const std::pair<const char*, int> offsets[] = {
        {"offset:3600", 3600},   {"offset:  -90x", -90},  {"offset:abc", 0},
        {"Europe/London", 3600}, {"Asia/Kolkata", 19800}, {"Nowhere/Else", 0},
    };
    for (const auto& [zone, offset] : offsets)
        EXPECT_EQ(tl_zone_offset(zone, kJuly17h05), offset) << zone;
}

TEST(Locale, LanguagesAndRegion) {
    struct Case {
        Env env;
        std::string languages;
        std::optional<std::string> region, currency;
        int fahrenheit;
    };
    const Case cases[] = {
        {{"en_GB:de", "en_GB.UTF-8", nullptr}, "en-GB,de", "GB", "GBP", 0},
        {{nullptr, nullptr, "en_US.UTF-8"}, "en-US", "US", "USD", 1},
        {{nullptr, nullptr, "de_CH.UTF-8@euro"}, "de-CH", "CH", "CHF", 0},
        {{nullptr, "C", nullptr}, "en", std::nullopt, std::nullopt, 0},
        {{nullptr, nullptr, nullptr}, "en", std::nullopt, std::nullopt, 0},
    };
    testing_support::EnvGuard env;
    for (const auto& c : cases) {
        c.env.apply(env);
        EXPECT_EQ(take(tl_preferred_languages()), c.languages) << c.languages;
        EXPECT_EQ(take(tl_region_code()), c.region) << c.languages;
        EXPECT_EQ(take(tl_locale_currency()), c.currency) << c.languages;
        EXPECT_EQ(tl_fahrenheit(), c.fahrenheit) << c.languages;
    }
}

TEST(Words, SpellingAndSynonyms) {
    if (!std::filesystem::exists("/usr/share/hunspell/en_US.dic"))
        GTEST_SKIP() << "needs hunspell-en-us";
    EXPECT_EQ(take(tl_spell("spelling", 0)), "1");
    const auto wrong = take(tl_spell("speling", 0));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->substr(0, 2), "0\n");
    EXPECT_NE(wrong->find("\nspelling"), std::string::npos);
    // A British user without the British dictionary is checked in American English.
    if (!std::filesystem::exists("/usr/share/hunspell/en_GB.dic")) {
        EXPECT_EQ(take(tl_spell("color", 1)), "1");
    }

    if (!std::filesystem::exists("/usr/share/mythes/th_en_US_v2.idx"))
        GTEST_SKIP() << "needs mythes-en-us";
    const auto happy = take(tl_synonyms("Happy", 0));
    ASSERT_TRUE(happy);
    EXPECT_NE(happy->find("glad"), std::string::npos) << *happy;
    EXPECT_EQ(take(tl_synonyms("qwxzvbn", 0)), std::nullopt);
}

}  // namespace
