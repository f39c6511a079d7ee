// Ranking installed applications against a query, with the frecency bonus.
#include "apps/rank.h"

#include <gtest/gtest.h>

#include "apps/names.h"
#include "kestrin/frecency.h"
#include "support/temp_dir.h"

namespace apps {
namespace {

App app(std::string lower, std::vector<std::string> names) {
    App a;
    a.lower = lower;
    a.name = names.front();
    a.path = "/apps/" + lower + ".desktop";
    for (const auto& n : names) {
        const std::string f = fold(n);
        a.aliases.push_back({f, initials(f)});
    }
    return a;
}

std::vector<std::string> names(const std::vector<Found>& found) {
    std::vector<std::string> out;
    for (const auto& f : found)
        out.push_back(f.name);
    return out;
}

constexpr std::uint32_t kNow = 1'700'000'000;

TEST(Find, RanksByBestAliasThenLower) {
    const std::vector<App> list = {
        app("code", {"Visual Studio Code", "code"}),
        app("gedit", {"Text Editor", "gedit"}),
        app("mousepad", {"Mousepad"}),
        app("texmaker", {"Texmaker"}),
        app("zz-text", {"Text"}),
    };
    struct Case {
        const char* query;
        std::vector<std::string> names;
        float best;
    } cases[] = {
        {"text", {"Text", "Text Editor"}, 100},
        {"  TEXT\t", {"Text", "Text Editor"}, 100},        // trimmed and folded
        {"tex", {"Text Editor", "Texmaker", "Text"}, 80},  // ties by lower: gedit, texmaker, zz-text
        {"vsc", {"Visual Studio Code"}, 55},
        {"code", {"Visual Studio Code"}, 100},  // the stem alias wins over the name
        {"edit", {"Text Editor"}, 60},          // the word "editor" (60) beats the stem "gedit" containing it (40)
        {"", {}, 0},
        {" \xE3\x80\x80 ", {}, 0},  // blank after folding
        {"qqq", {}, 0},
    };
    for (const auto& c : cases) {
        const auto found = find_in(list, c.query, nullptr, kNow);
        EXPECT_EQ(names(found), c.names) << c.query;
        if (!found.empty()) {
            EXPECT_EQ(found.front().score, c.best) << c.query;
        }
    }
}

TEST(Find, EqualTotalsGoByLowerAndAtMostFourAreReturned) {
    std::vector<App> list;
    for (const char* n : {"tool-f", "tool-b", "tool-e", "tool-a", "tool-d", "tool-c"})
        list.push_back(app(n, {std::string("Tool ") + n}));
    const auto found = find_in(list, "tool", nullptr, kNow);
    EXPECT_EQ(names(found), (std::vector<std::string>{"Tool tool-a", "Tool tool-b", "Tool tool-c", "Tool tool-d"}));
}

TEST(Find, OftenOpenedApplicationsGainAtMostThirty) {
    testing_support::TempDir tmp;
    auto frecency = kestrin::frecency::Frecency::load(tmp / "frecency");
    std::vector<App> list = {app("big", {"Big Notes"}), app("keynote", {"Keynote"}), app("notes", {"Notes"})};
    for (int i = 0; i < 40; ++i)
        frecency->open(list[1].path, kNow - 3600 * 24 * 10 + i * 100);
    ASSERT_GE(frecency->score(list[1].path, kNow), 10.0f);
    // Notes 80 (prefix), Keynote 40 + 30 (substring, opened often), Big Notes 60 (word).
    const auto found = find_in(list, "note", frecency.get(), kNow);
    ASSERT_EQ(names(found), (std::vector<std::string>{"Notes", "Keynote", "Big Notes"}));
    EXPECT_EQ(found[1].score, 40);  // the returned score has no bonus

    // A substring match (40) with the full bonus comes before a plain word match (60).
    std::vector<App> second = {app("aaa", {"Word Pad"}), app("bbb", {"Keypad"})};
    for (int i = 0; i < 40; ++i)
        frecency->open(second[1].path, kNow - 3600 * 24 * 10 + i * 100);
    EXPECT_EQ(names(find_in(second, "pad", frecency.get(), kNow)), (std::vector<std::string>{"Keypad", "Word Pad"}));
}

}  // namespace
}  // namespace apps
