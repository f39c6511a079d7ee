// Name folding and the launcher's one name-scoring rule.
#include "apps/names.h"

#include <gtest/gtest.h>

#include <optional>

namespace apps {
namespace {

TEST(Fold, MakesWidthCaseAndKanaComparable) {
    struct Case {
        const char* text;
        const char* folded;
    } cases[] = {
        {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3\xE3\x80\x80\xEF\xBD\x84", "abc d"},  // ＡＢＣ　ｄ
        {"\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A", "\xE3\x81\x8B\xE3\x81\x9F\xE3\x81\x8B\xE3\x81\xAA"},
        {"Stra\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e"},                                                     // sharp s kept
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                   // İ -> i + combining dot
        {"\xCE\xA3\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x83"},  // ΣΟΣ: no final-sigma rule
        {"Caf\xC3\x89 Cr\xC3\xA8me", "caf\xC3\xA9 cr\xC3\xA8me"},  // accents stay
        {"  Mixed  ", "  mixed  "},                                // not trimmed
        {"a\xC2\xA0"
         "b",
         "a b"},                                 // no-break space
        {"bad\xFFtail", "bad\xEF\xBF\xBDtail"},  // invalid byte replaced
    };
    for (const auto& c : cases)
        EXPECT_EQ(fold(c.text), c.folded) << c.text;
}

TEST(Fold, PlainWidthLeavesKanaAndCaseAlone) {
    EXPECT_EQ(plain_width("\xEF\xBC\xB3\xEF\xBC\xA1\xEF\xBC\xA6"), "SAF");
    EXPECT_EQ(plain_width("\xE3\x82\xAB Tokyo"), "\xE3\x82\xAB Tokyo");
    EXPECT_EQ(plain_width("x\xE3\x80\x80y"), "x y");
    EXPECT_EQ(plain_width("\xEF\xBD\x9E"), "~");             // U+FF5E, the last full-width form
    EXPECT_EQ(plain_width("\xEF\xBD\x9F"), "\xEF\xBD\x9F");  // U+FF5F stays
}

TEST(Initials, TakeTheFirstCharacterOfEachRun) {
    struct Case {
        const char* text;
        const char* initials;
    } cases[] = {
        {"visual studio code", "vsc"},
        {"--a--b", "ab"},
        {"", ""},
        {"x11 tools", "xt"},
        {"gimp-2.10", "g21"},
        {"\xC3\xA9t\xC3\xA9 plage", "\xC3\xA9p"},
        {"\xD9\xA3"
         "rd",
         "\xD9\xA3"},  // Arabic-Indic digit three is a number (Nd)
    };
    for (const auto& c : cases)
        EXPECT_EQ(initials(c.text), c.initials) << c.text;
}

TEST(Scored, FollowsTheRuleTable) {
    struct Case {
        const char* name;
        const char* query;
        std::optional<float> score;
    } cases[] = {
        {"visual studio code", "visual studio code", 100},
        {"visual studio code", "visual", 80},
        {"visual studio code", "v", 80},
        {"visual studio code", "studio", 60},
        {"visual studio code", "co", 60},
        {"visual studio code", "vsc", 55},
        {"visual studio code", "vs", 55},
        {"visual studio code", "o code", 40},
        {"visual studio code", "sual", 40},
        {"visual studio code", "vis stu", 17},
        {"visual studio code", "vsde", std::nullopt},
        {"visual studio code", "vc", std::nullopt},
        {"safari", "s", 80},
        {"messages", "s", 40},
        {"messages", "ss", 40},
        {"messages", "mss", 19},
        {"messages", "msg", 17},
        {"messages", "mg", std::nullopt},
        {"safari", "fr", std::nullopt},  // its f lies inside a word; later ones aren't tried
        {"the vault", "v", 60},          // a one-byte query never scores by initials
        {"anything", "", 80},
        {"", "", 100},
        {"zed", "q", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string folded = fold(c.name);
        EXPECT_EQ(scored(folded, initials(folded), c.query), c.score) << c.name << " / " << c.query;
        EXPECT_EQ(name_score(c.name, c.query), c.score) << c.name << " / " << c.query;
    }
}

TEST(Scored, MultiByteCharactersCountByTheirBytes) {
    // "é" is two bytes: skipping it costs 2, and a match right after it costs 1.
    EXPECT_EQ(name_score("a\xC3\xA9"
                         "b",
                         "ab"),
              18);  // gap of the two bytes of é
    EXPECT_EQ(name_score("\xC3\xA9"
                         "xb",
                         "\xC3\xA9"
                         "b"),
              18);  // é then b: 3 - 0 - 1 = 2
}

TEST(NameScore, FoldsBothSides) {
    EXPECT_EQ(name_score("Safari", "\xEF\xBC\xB3\xEF\xBC\xA1\xEF\xBC\xA6"), 80);  // ＳＡＦ
    // Katakana typed against a hiragana name with the same sounds.
    EXPECT_EQ(name_score("\xE3\x81\x8B\xE3\x81\x9F\xE3\x81\x8B\xE3\x81\xAA", "\xE3\x82\xAB\xE3\x82\xBF"), 80);
    EXPECT_EQ(name_score("Firefox", "FIRE"), 80);
}

}  // namespace
}  // namespace apps
