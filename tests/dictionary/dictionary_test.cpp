#include "dictionary/dictionary.h"

#include <gtest/gtest.h>

namespace {

TEST(DictionarySections, HeadNeedsASpaceBeforeAndASpaceOrColonAfter) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"a word ORIGIN from Latin", "ORIGIN", true},
        {"a word ORIGIN: from Latin", "ORIGIN", true},
        {"a word ORIGINS from Latin", "ORIGIN", false},
        {"a word origin from Latin", "ORIGIN", false},
        {"ORIGIN from Latin", "ORIGIN", false},
        {"x PHRASAL VERBS y", "PHRASAL VERBS", true},
    };
    for (const auto& [text, head, expected] : cases)
        EXPECT_EQ(dictionary::has_section(text, head), expected) << text;
}

TEST(DictionaryBars, SplitsHeadwordPronunciationAndBody) {
    auto e = dictionary::set_out("dic\u00b7tion\u00b7ar\u00b7y | \u02c8dik-sh\u0259-\u02ccner-\u0113 | noun 1 a book "
                                 "that lists words 2 a body of words ORIGIN early 16th century");
    EXPECT_EQ(e.title, "");
    EXPECT_EQ(e.pronunciation, "\u02c8dik-sh\u0259-\u02ccner-\u0113");
    EXPECT_EQ(e.definition, "noun 1 a book that lists words\n2 a body of words");

    e = dictionary::set_out("serendipity | ser\u00b7en\u00b7dip\u00b7i\u00b7ty | noun the occurrence of events by chance");
    EXPECT_EQ(e.title, "serendipity");
    EXPECT_EQ(e.definition, "noun the occurrence of events by chance");
}

TEST(DictionaryBars, PronunciationOfSixtyCharactersOrMoreStaysInTheBody) {
    const std::string long59(59, 'p'), long60(60, 'p');
    auto e = dictionary::set_out("w | " + long59 + " | noun a thing");
    EXPECT_EQ(e.pronunciation, long59);
    EXPECT_EQ(e.definition, "noun a thing");
    e = dictionary::set_out("w | " + long60 + " | noun a thing");
    EXPECT_EQ(e.pronunciation, "");
    EXPECT_EQ(e.definition, long60 + " | noun a thing");
}

TEST(DictionaryBars, CutsAtTheEarliestSectionHead) {
    auto e = dictionary::set_out("w | p | noun a thing USAGE say it right ORIGIN Latin");
    EXPECT_EQ(e.definition, "noun a thing");
    e = dictionary::set_out("w | p | noun a thing DERIVATIVES: wordy");
    EXPECT_EQ(e.definition, "noun a thing");
    e = dictionary::set_out("w | p | noun a thing ORIGINS unknown");
    EXPECT_EQ(e.definition, "noun a thing ORIGINS unknown");
}

TEST(DictionaryBars, DropsOnlyGroupsHoldingABar) {
    auto e = dictionary::set_out("w | p | noun (also col\u00b7or | \u02c8k\u0259l\u0259r |) a hue (in sense 2) (a (b) c)");
    EXPECT_EQ(e.definition, "noun a hue (in sense 2) (a (b) c)");
    e = dictionary::set_out("w | p | noun a ) stray (open");
    EXPECT_EQ(e.definition, "noun a ) stray (open");
}

TEST(DictionaryBars, LaysOutSensesAndPartsOfSpeech) {
    struct Case {
        const char* body;
        const char* lines;
    };
    const Case cases[] = {
        {"noun 1 a book 2 a body", "noun 1 a book\n2 a body"},
        // "2" before an upper-case word and "3" before any "2" are plain text.
        {"noun 1 a book 2 Books 3 more", "noun 1 a book 2 Books 3 more"},
        {"noun 1 one 2 [mass noun] two", "noun 1 one\n2 [mass noun] two"},
        // A part of speech after "." restarts the numbering; after a plain word it stays.
        {"noun 1 a book. verb 1 to book 2 to reserve", "noun 1 a book.\nverb 1 to book\n2 to reserve"},
        {"noun 1 a good verb form", "noun 1 a good verb form"},
        {"adjective 1 \u00e9tonnant 2 \u00e9mu", "adjective 1 \u00e9tonnant\n2 \u00e9mu"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dictionary::set_out(std::string("w | p | ") + c.body).definition, c.lines) << c.body;
}

TEST(DictionaryWordNet, ReadsTheDictServerLayout) {
    const char* text =
        "bank\n"
        "    n 1: sloping land (especially the slope beside a body of water);\n"
        "         \"they pulled the canoe up on the bank\"\n"
        "    2: a financial institution that accepts deposits [syn:\n"
        "       {depository financial institution}, {bank}]\n"
        "    v 1: tip laterally; \"the pilot had to bank the aircraft\"\n"
        "    2: enclose with a bank [ant: {draw}]; \"bank roads\"\n"
        "\n"
        "second entry\n"
        "    n 1: ignored";
    const auto e = dictionary::set_out(text);
    EXPECT_EQ(e.title, "bank");
    EXPECT_EQ(e.pronunciation, "");
    EXPECT_EQ(e.definition,
              "noun 1 sloping land (especially the slope beside a body of water); \"they pulled the canoe up on the "
              "bank\"\n"
              "2 a financial institution that accepts deposits\n"
              "verb 1 tip laterally; \"the pilot had to bank the aircraft\"\n"
              "2 enclose with a bank ; \"bank roads\"");
}

TEST(DictionaryWordNet, SingleSense) {
    const auto e = dictionary::set_out("serendipity\n    n 1: good luck in making unexpected and fortunate discoveries");
    EXPECT_EQ(e.title, "serendipity");
    EXPECT_EQ(e.definition, "noun 1 good luck in making unexpected and fortunate discoveries");
}

}  // namespace
