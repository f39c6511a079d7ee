// The closing sections over a real index: applications, files sized against
// what is listed, no repeats, the search error that keeps the answers, and
// the web row.
#include <gtest/gtest.h>

#include "fixture.h"
#include "natural/for_search.h"
#include "natural/natural.h"
#include "search/fixture.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using testing::rows_of;
using testing::titles;
using Strings = std::vector<std::string>;

TEST(Files, CapTable) {
    struct Case {
        std::size_t listed;
        bool plain;
        std::size_t cap;
    } cases[] = {{0, false, 9}, {1, false, 5},  {4, false, 5}, {5, false, 4}, {6, false, 3},
                 {9, false, 3}, {12, false, 3}, {7, true, 9},  {0, true, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(file_cap(c.listed, c.plain), c.cap) << c.listed << " " << c.plain;
}

struct Indexed {
    search::testing::Home home;
    Fixture f;
    Indexed() {
        // The applications' folder lies inside the indexed home, so the
        // index finds their desktop entries too.
        f.folders.data_dirs = {home.home + "/share"};
    }
    std::string app(std::string_view id, std::string_view name) {
        return home.write("share/applications/" + std::string(id),
                          "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\nExec=/bin/true\n");
    }
};

TEST(Files, ListedAfterApplicationsWithoutRepeats) {
    Indexed x;
    const std::string desktop = x.app("quartzview.desktop", "Quartzview");
    for (int i = 0; i < 12; ++i)
        x.home.write("notes/quartz" + std::to_string(i) + ".txt", "q");
    x.home.start();

    auto out = x.f.run("quartz", {}, x.home.search.get());
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_EQ(titles(out), (Strings{"Applications", "Files and Folders", "Web"}));
    const auto files = rows_of(out, "Files and Folders");
    EXPECT_EQ(files.size(), 5u);                                                 // one row listed before: at most five
    EXPECT_TRUE(std::find(files.begin(), files.end(), desktop) == files.end());  // listed as the application

    // Nothing listed before: up to nine.
    out = x.f.run("quartz1", {}, x.home.search.get());
    EXPECT_EQ(titles(out).front(), "Files and Folders");
    // Only quartz1.txt and quartz10/11 match.
    EXPECT_EQ(rows_of(out, "Files and Folders").size(), 3u);
}

TEST(Files, PlainWordsQuestionsAllowNineAndSayWhatWasUnderstood) {
    Indexed x;
    for (int i = 0; i < 11; ++i)
        x.home.write("docs/report" + std::to_string(i) + ".pdf", "%PDF");
    x.home.start();
    search::set_translator(natural::for_search());  // as the application does at start-up
    Extra extra;
    const auto plain = natural::translate_at("pdfs from today", natural::Now{extra.now, "offset:3600"});
    ASSERT_TRUE(plain);
    const auto out = x.f.run("pdfs from today", extra, x.home.search.get());
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_EQ(rows_of(out, plain->said).size(), 9u);
}

TEST(Files, ARejectedQueryKeepsTheAnswersAndReportsTheError) {
    Indexed x;
    x.home.write("a.txt", "a");
    x.home.start();
    const auto out = x.f.run("pick one of re:(, b", {}, x.home.search.get());
    ASSERT_TRUE(out.error);
    EXPECT_FALSE(out.error->empty());
    EXPECT_EQ(titles(out), (Strings{"Pick", "Web"}));
}

TEST(Files, TheApplicationsEntryPointSearchesTheIndex) {
    search::testing::Home home;
    const std::string file = home.write("plans/zephyrine_plan.txt", "z");
    home.start();
    const auto out = results("zephyrine", Mode::Normal, home.search.get(), {}, ui::StopFlag());
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_EQ(rows_of(out, "Files and Folders"), (Strings{file}));
    EXPECT_EQ(titles(out).back(), "Web");
}

}  // namespace
}  // namespace quick_panel
