#include "words/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace words {
namespace {

struct Case {
    Tool tool;
    std::string text, want;
};

TEST(Tool, TransformsText) {
    const std::vector<Case> cases = {
        {Tool::Upper, "straße café", "STRASSE CAFÉ"},
        {Tool::Upper, "", ""},
        {Tool::Lower, "ÉCOLE Ǆ ΣΑΣ", "école ǆ σας"},
        {Tool::Title, "the lord of the rings", "The Lord of the Rings"},
        {Tool::Title, "a tale of two cities in", "A Tale of Two Cities In"},
        {Tool::Title, "a", "A"},
        {Tool::Title, "hello  world", "Hello  World"},
        {Tool::Title, "war (and) peace\r\nDUST to dust\n", "War (and) Peace\nDust to Dust"},
        {Tool::Title, "ßig élan", "SSig Élan"},
        {Tool::Sentence, "HELLO. HOW ARE YOU? FINE", "Hello. How are you? Fine"},
        {Tool::Sentence, "  ...wait!\n\"yes\" 3 cats", "  ...Wait!\n\"Yes\" 3 cats"},
        {Tool::CleanSpaces, "  a   b \n  c", "a b\nc"},
        {Tool::CleanSpaces, "\n\n one\r\n\r\n two \t\n\n", "one\n\ntwo"},
        {Tool::JoinLines, "one\ntwo\n\nthree\nfour", "one two\n\nthree four"},
        {Tool::JoinLines, "a\n\n\nb", "a\n\nb"},
        {Tool::JoinLines, "\n\n  \n\nonly\t here  \n\n", "only here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool.name()) + ": " + c.text);
        EXPECT_EQ(c.tool.apply(c.text), c.want);
    }
}

TEST(Tool, NamesAndSymbolsInOrder) {
    std::vector<std::string> names, symbols;
    for (Tool t : Tool::all) {
        names.emplace_back(t.name());
        symbols.emplace_back(t.symbol());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"UPPERCASE", "lowercase", "Title Case", "Sentence case",
                                               "Clean Up Spaces", "Remove Line Breaks"}));
    EXPECT_EQ(symbols, (std::vector<std::string>{"textformat", "textformat", "textformat", "textformat", "text.justify",
                                                 "text.append"}));
}

TEST(Count, WordsCharactersAndLines) {
    const std::vector<std::pair<std::string, Counts>> cases = {
        {"", {0, 0, 0, 0}},
        {"hello world", {2, 11, 10, 1}},
        {"日本語", {3, 3, 3, 1}},
        {"abc漢字", {3, 5, 5, 1}},
        {"한국어 말 ひらがな", {8, 10, 8, 1}},
        {"one\n\n  \ntwo three\n", {3, 18, 11, 2}},
        {"a\u00a0b\u2003c", {3, 5, 3, 1}},
        {"¿qué? — sí", {3, 10, 8, 1}},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(count(text), want);
    }
    // A large text counts linearly.
    std::string big;
    for (int i = 0; i < 100000; ++i)
        big += "word\n";
    EXPECT_EQ(count(big), (Counts{100000, 500000, 400000, 100000}));
}

TEST(Thesaurus, PlainFragments) {
    using List = std::vector<std::string>;
    const std::vector<std::pair<std::string, List>> cases = {
        {"big, large; huge, enormous; informal whopping", {"big", "large", "huge", "enormous"}},
        {"big, large; large", {"big", "large"}},
        {"Big cat; large", {}},
        {"  glad., pleased ; Medicine cheerful", {"glad", "pleased"}},
        {"happy, , content...", {"happy", "content"}},
        {"", {}},
    };
    for (const auto& [fragment, want] : cases) {
        SCOPED_TRACE(fragment);
        EXPECT_EQ(plain(fragment), want);
    }
}

TEST(Thesaurus, LinesGiveSynonymsAndOpposites) {
    auto sense = read_line("1 feeling happy. cheerful, merry ANTONYMS sad, unhappy");
    ASSERT_TRUE(sense.has_value());
    EXPECT_EQ(sense->first, (std::vector<std::string>{"cheerful", "merry"}));
    EXPECT_EQ(sense->second, (std::vector<std::string>{"sad", "unhappy"}));
    EXPECT_EQ(read_line("ANTONYMS sad"), std::nullopt);
    EXPECT_EQ(read_line("Formal words. Stately"), std::nullopt);

    const Entry e =
        read_entry("glad", "1 pleased. happy, content\r\nnothing here. \n2 willing. ready ANTONYMS loath\n");
    EXPECT_EQ(e.word, "glad");
    ASSERT_EQ(e.senses.size(), 2u);
    EXPECT_EQ(e.senses[0], (Sense{{"happy", "content"}, {}}));
    EXPECT_EQ(e.senses[1], (Sense{{"ready"}, {"loath"}}));
}

}  // namespace
}  // namespace words
