// The answer sections: quicklinks, the quick answers (at most one), bill,
// kitchen, sizes and chance.
#include <gtest/gtest.h>

#include "fixture.h"
#include "quick_panel/app_rows.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using testing::rows_of;
using testing::titles;
using Strings = std::vector<std::string>;

const commands::Command* command_at(const Output& out, std::size_t i) {
    return i < out.items.size()
               ? (out.items[i].as<Item::Command>() ? &out.items[i].as<Item::Command>()->command : nullptr)
               : nullptr;
}

TEST(Quicklinks, KeywordsFillLinksWithTheWordsAsTyped) {
    Fixture f;
    Extra extra;
    extra.quicklinks = {{"Google", "g", "https://www.google.com/search?q={query}"},
                        {"Downloads", "dl", "~/Downloads"},
                        {"Notes Folder", "nf", "/srv/notes/{argument}"}};
    struct Case {
        const char* query;
        Strings rows;
    } cases[] = {
        {"g", {"Google"}},
        {"g red shoes", {"Google: red shoes"}},
        {"G Red Shoes", {"Google: Red Shoes"}},
        {"dl", {"Downloads"}},
        {"dl x", {}},                 // the link takes no words; the name doesn't score 60 against "dl x"
        {"download", {"Downloads"}},  // the name scores 80
        {"nf my file", {"Notes Folder: my file"}},
        {"gx", {}},
    };
    for (const auto& c : cases) {
        const auto out = f.run(c.query, extra);
        EXPECT_EQ(rows_of(out, "Quicklinks"), c.rows) << c.query;
    }

    auto out = f.run("g", extra);
    auto* prompt = command_at(out, 0);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->subtitle, "Type \u201Cg \u201D and what to look for");
    EXPECT_EQ(prompt->run, commands::Run(commands::Run::Ask{"g "}));
    EXPECT_EQ(prompt->kind, "Quicklink");

    out = f.run("G Red Shoes", extra);
    auto* filled = command_at(out, 0);
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(filled->run, commands::Run(commands::Run::Open{"https://www.google.com/search?q=Red%20Shoes"}));
    EXPECT_EQ(filled->subtitle, "g");

    out = f.run("nf my file", extra);
    ASSERT_NE(command_at(out, 0), nullptr);
    EXPECT_EQ(command_at(out, 0)->run, commands::Run(commands::Run::Open{"/srv/notes/my file"}));  // a path: unencoded

    out = f.run("dl", extra);
    auto* plain = command_at(out, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->subtitle, "~/Downloads");
    // The subtitle keeps the link as stored; the opener gets the home folder spelled out.
    EXPECT_EQ(plain->run, commands::Run(commands::Run::Open{std::string(std::getenv("HOME")) + "/Downloads"}));
    const auto* icon = std::get_if<commands::Icon::Path>(&plain->icon.value);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->path, std::string(std::getenv("HOME")) + "/Downloads");
}

// The Downloads quicklink a new user starts with opens the download folder
// user-dirs.dirs names.
TEST(Quicklinks, TheDefaultDownloadsLinkIsTheUsersDownloadFolder) {
    testing_support::TempDir home;
    testing_support::EnvGuard env;
    env.set("HOME", home.path());
    env.set("XDG_CONFIG_HOME", home / "config");
    const struct {
        const char* dirs;
        std::string subtitle, folder;
    } cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/T\u00e9l\u00e9chargements\"\n", "~/T\u00e9l\u00e9chargements",
         home / "T\u00e9l\u00e9chargements"},
        {"XDG_DOWNLOAD_DIR=\"/srv/inbox\"\n", "/srv/inbox", "/srv/inbox"},
        {"", "~/Downloads", home / "Downloads"},
    };
    Fixture f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtitle);
        home.write("config/user-dirs.dirs", c.dirs);
        Extra extra;
        extra.quicklinks = settings::Settings{}.quicklinks;
        const auto out = f.run("dl", extra);
        const auto* link = command_at(out, 0);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->title, "Downloads");
        EXPECT_EQ(link->subtitle, c.subtitle);
        EXPECT_EQ(link->run, commands::Run(commands::Run::Open{c.folder}));
    }
}

TEST(Quicklinks, NonAsciiCapitalsInAKeywordNeverMatch) {
    const std::vector<settings::Quicklink> links = {{"Listen",
                                                     "\xC3\x89"
                                                     "c",
                                                     "https://x/{query}"}};
    // The typed word arrives lower-cased; only ASCII letters compare without case.
    EXPECT_TRUE(quicklink_rows(links,
                               "\xC3\xA9"
                               "c",
                               "", "",
                               "\xC3\xA9"
                               "c")
                    .empty());
}

TEST(RowBuilders, RepositoryMatches) {
    const auto repos =
        repo_matches({"/home/u/src/kestrin", "/home/u/src/other-kes", "/", "/home/u/..", "/srv/kes/"}, "kes");
    EXPECT_EQ(repos, (std::vector<std::pair<float, std::string>>{
                         {80, "/home/u/src/kestrin"}, {60, "/home/u/src/other-kes"}, {100, "/srv/kes/"}}));
}

TEST(QuickAnswers, UnixTimeTable) {
    struct Case {
        const char* query;
        const char* zone;
        std::optional<std::pair<std::string, std::string>> answer;
    } cases[] = {
        {"1700000000", "offset:3600", std::pair{"Tue 14 Nov 2023, 23:13:20", "2023-11-14T23:13:20+01:00"}},
        {"1700000000000", "offset:3600", std::pair{"Tue 14 Nov 2023, 23:13:20", "2023-11-14T23:13:20+01:00"}},
        {"1700000000123", "offset:3600", std::pair{"Tue 14 Nov 2023, 23:13:20", "2023-11-14T23:13:20+01:00"}},
        {"1700000000", "offset:-16200", std::pair{"Tue 14 Nov 2023, 17:43:20", "2023-11-14T17:43:20-04:30"}},
        {"0000000000", "", std::pair{"Thu 1 Jan 1970, 00:00:00", "1970-01-01T00:00:00+00:00"}},
        {"17000000001", "", std::nullopt},
        {"170000000012", "", std::nullopt},
        {"+700000000", "", std::nullopt},
        {"17000 00000", "", std::nullopt},
        {"170000000x", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unix_time(c.query, c.zone), c.answer) << c.query;
}

TEST(QuickAnswers, AtMostOneAndTheFirstWins) {
    Fixture f;
    auto out = f.run("1700000000");
    // Ten digits also read as a DHL parcel number, a section further down.
    EXPECT_EQ(titles(out), (Strings{"Unix Time", "Track Package", "Web"}));
    const auto* unix = out.items[0].as<Item::Answer>();
    ASSERT_NE(unix, nullptr);
    EXPECT_EQ(unix->detail, "Unix time 1700000000");
    EXPECT_EQ(unix->copy, "2023-11-14T23:13:20+01:00");

    out = f.run("2+2");
    const auto* calc = out.items[0].as<Item::Answer>();
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->title, "4");
    EXPECT_EQ(calc->detail, "2+2");
    EXPECT_EQ(calc->kind, "Calculator");

    Extra extra;
    extra.now = std::chrono::system_clock::from_time_t(1'700'000'000);
    out = f.run("days until christmas", extra);
    EXPECT_EQ(titles(out), (Strings{"Date", "Web"}));
    const auto* date = out.items[0].as<Item::Answer>();
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->kind, "Date");
    EXPECT_EQ(date->symbol, "calendar");
}

TEST(BillKitchenSizes, SectionsAndTheirRows) {
    Fixture f;
    struct Case {
        const char* query;
        Strings titles;
    } cases[] = {
        {"tip on 60", {"Bill", "Web"}},
        {"split 100 2.5 ways with a 20% tip", {"Web"}},
        {"split 100 between 1", {"Web"}},
        {"split 100 between 101", {"Web"}},
        {"2 cups flour in grams", {"Kitchen", "Web"}},
        {"us 9 shoes in eu", {"Sizes", "Web"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(f.run(c.query)), c.titles) << c.query;

    auto out = f.run("tip on 60");
    EXPECT_EQ(rows_of(out, "Bill").size(), 3u);  // the three default tips
    const auto* tip = out.items[0].as<Item::Answer>();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->kind, "Bill");
    EXPECT_EQ(tip->symbol, "percent");

    out = f.run("tip 10% on 12345");
    ASSERT_EQ(rows_of(out, "Bill").size(), 2u);
    const auto* total = out.items[1].as<Item::Answer>();
    EXPECT_NE(total->title.find(','), std::string::npos);  // the title keeps the thousands separator
    EXPECT_EQ(total->copy.find(','), std::string::npos);   // the copy text never has one

    out = f.run("2 cups flour in grams");
    const auto* kitchen = out.items[0].as<Item::Answer>();
    ASSERT_NE(kitchen, nullptr);
    EXPECT_EQ(kitchen->symbol, "fork.knife");
    EXPECT_TRUE(kitchen->detail.ends_with(" \xC2\xB7 US measures")) << kitchen->detail;
}

TEST(BillKitchenSizes, WholeUnitsFollowTheLocaleCurrency) {
    Fixture f;
    f.sources.currency = std::optional<std::string>("JPY");
    EXPECT_EQ(rows_of(f.run("tip 10% on 12000"), "Bill").front(), "1,200 tip");
    EXPECT_EQ(rows_of(f.run("tip 10% on 815"), "Bill").front(), "81.50 tip");
    EXPECT_EQ(rows_of(f.run("tip 10% on 1815"), "Bill").front(), "182 tip");
}

TEST(Chance, ReadingTheRequest) {
    using chance::Chance;
    struct Case {
        const char* query;
        std::optional<Chance> asked;
    } cases[] = {
        {"Flip a coin!", chance::Coin{}},
        {"Heads or tails?", chance::Coin{}},
        {"flip coins", std::nullopt},
        {"roll the dice", chance::Dice{1, 6}},
        {"2d6", chance::Dice{2, 6}},
        {"roll d20", chance::Dice{1, 20}},
        {"d6", chance::Dice{1, 6}},
        {"21d6", std::nullopt},
        {"0d6", std::nullopt},
        {"3d1", std::nullopt},
        {"2d1001", std::nullopt},
        {"99999999999d6", std::nullopt},
        {"roll 3 dice", chance::Dice{3, 6}},
        {"roll 30 dice", std::nullopt},
        {"random number", chance::Number{1, 100}},
        {"random 50", chance::Number{1, 50}},
        {"random 1", std::nullopt},
        {"random number between 10 and 1", std::nullopt},
        {"random 1-6", chance::Number{1, 6}},
        {"pick a number from 5 to 9", chance::Number{5, 9}},
        {"random word", std::nullopt},
        {"pick one of tea, coffee or juice", chance::Pick{{"tea", "coffee", "juice"}}},
        {"choose between red and blue", chance::Pick{{"red", "blue"}}},
        {"pick salt and pepper", std::nullopt},
        {"Pick one of Tea, Coffee", chance::Pick{{"Tea", "Coffee"}}},
        {"decide between A or B or C.", chance::Pick{{"A", "B", "C"}}},
        {"dodge", std::nullopt},
    };
    auto same = [](const std::optional<Chance>& a, const std::optional<Chance>& b) {
        if (a.has_value() != b.has_value())
            return false;
        if (!a)
            return true;
        if (a->index() != b->index())
            return false;
        if (auto* d = std::get_if<chance::Dice>(&*a))
            return d->count == std::get<chance::Dice>(*b).count && d->sides == std::get<chance::Dice>(*b).sides;
        if (auto* n = std::get_if<chance::Number>(&*a))
            return n->from == std::get<chance::Number>(*b).from && n->to == std::get<chance::Number>(*b).to;
        if (auto* p = std::get_if<chance::Pick>(&*a))
            return p->items == std::get<chance::Pick>(*b).items;
        return true;
    };
    for (const auto& c : cases)
        EXPECT_TRUE(same(chance_of(c.query), c.asked)) << c.query;

    std::string many = "pick ";
    for (int i = 0; i < 21; ++i)
        many += (i ? ", c" : "c") + std::to_string(i);
    EXPECT_FALSE(chance_of(many));
}

TEST(Chance, TwoRowsTheSecondAsksAgain) {
    Fixture f;
    Extra extra;
    extra.seed = 42;
    const auto out = f.run("roll 2d6", extra);
    ASSERT_EQ(titles(out), (Strings{"Dice", "Web"}));
    ASSERT_EQ(rows_of(out, "Dice").size(), 2u);
    const auto* again = out.items[1].as<Item::Command>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->command.title, "Roll Again");
    EXPECT_EQ(again->command.run, commands::Run(commands::Run::Ask{"roll 2d6"}));
    // One seed, one draw.
    Extra same;
    same.seed = 42;
    EXPECT_EQ(rows_of(f.run("roll 2d6", same), "Dice"), rows_of(out, "Dice"));
}

}  // namespace
}  // namespace quick_panel
