#include "emoji/table.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(EmojiTable, ParsesTheBuiltInText) {
    const auto& t = emoji::table();
    ASSERT_GT(t.size(), 1800u);
    EXPECT_EQ(t[0].text, "\xF0\x9F\x98\x80");
    EXPECT_EQ(t[0].name, "grinning face");
    EXPECT_EQ(t[0].group, "Smileys & Emotion");
    EXPECT_NE(t[0].keywords.find("grin"), std::string_view::npos);
    for (const auto& e : t) {
        EXPECT_FALSE(e.text.empty());
        EXPECT_FALSE(e.name.empty());
        EXPECT_FALSE(e.keywords.empty()) << e.name;
    }
    // The keycap whose line starts with "#" is an entry, not a comment.
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const emoji::Emoji& e) { return e.text == "#\xEF\xB8\x8F\xE2\x83\xA3"; }));
    const auto symbols = std::count_if(t.begin(), t.end(), [](const emoji::Emoji& e) { return e.group == "Text Symbols"; });
    EXPECT_EQ(symbols, 137);
    EXPECT_EQ(t.back().group, "Text Symbols");
}

TEST(EmojiTable, LineForms) {
    const auto t = emoji::parse(
        "# source one\n# source two\n"
        "a\tname a\tGroup\tk1 | k2\textra\r\n"
        "b\tname b\tGroup\n"
        "too\tfew\n"
        "#\tkeycap\tSymbols\tkeycap\n"
        "c\tname c\t\n");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].keywords, "k1 | k2");
    EXPECT_EQ(t[1].group, "Group");
    EXPECT_EQ(t[1].keywords, "");
    EXPECT_EQ(t[2].text, "#");
    EXPECT_EQ(t[3].group, "");
}

// A small table shows each way of scoring.
TEST(EmojiTable, Scores) {
    const std::vector<emoji::Emoji> entries = {
        {"1", "grinning face", "G", "face | grin | smile"},
        {"2", "smiley", "G", "happy"},                 // name prefix: 80 + 20
        {"3", "cat face", "G", "pet | cheese smile"},  // a phrase's word: 100 - 2
        {"4", "tiresome", "G", "x"},                   // name contains "smile"? no: scattered letters
        {"5", "awesmile thing", "G", "x"},             // name substring: 40 + 20
        {"6", "other", "G", "unsmiled"},               // keyword substring only: 38, left out
        {"7", "place of interest sign", "T", "command key cmd"},
    };
    const emoji::Index index(entries);
    auto scores = [&](std::string_view q) {
        std::vector<std::pair<std::string, float>> v;
        for (const auto& m : index.search(q))
            v.emplace_back(std::string(m.entry->text), m.score);
        return v;
    };
    using V = std::vector<std::pair<std::string, float>>;
    EXPECT_EQ(scores("smile"), (V{{"1", 98}, {"2", 100}, {"3", 98}, {"5", 60}}));
    EXPECT_EQ(scores("cmd"), (V{{"7", 98}}));
    EXPECT_EQ(scores("grinning face"), (V{{"1", 120}}));
    EXPECT_TRUE(scores("zzz").empty());
}

TEST(EmojiTable, SearchesTheBuiltInTable) {
    const auto& index = emoji::index();
    auto found = index.search("smile");
    ASSERT_FALSE(found.empty());
    const auto best = std::max_element(found.begin(), found.end(),
                                       [](const emoji::Match& a, const emoji::Match& b) { return a.score < b.score; });
    EXPECT_GE(best->score, 98);
    auto texts = [](const std::vector<emoji::Match>& v) {
        std::vector<std::string_view> out;
        for (const auto& m : v)
            out.push_back(m.entry->text);
        return out;
    };
    const auto cmd = texts(index.search("cmd"));
    EXPECT_NE(std::find(cmd.begin(), cmd.end(), "\xE2\x8C\x98"), cmd.end()) << "⌘ by its word cmd";
    const auto arrows = texts(index.search("arrow"));
    for (std::string_view a : {"\xE2\x86\x92", "\xE2\x86\x90", "\xE2\x87\xA7"})
        EXPECT_NE(std::find(arrows.begin(), arrows.end(), a), arrows.end()) << a;
    // Results keep table order.
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end(),
                               [](const emoji::Match& a, const emoji::Match& b) { return a.index < b.index; }));
    // Reusing the result list keeps its buffer.
    std::vector<emoji::Match> out;
    index.search("heart", out);
    const auto* data = out.data();
    const auto cap = out.capacity();
    index.search("hear", out);
    if (out.size() <= cap) {
        EXPECT_EQ(out.data(), data);
    }
}

}  // namespace
