// A file-manager tab searching through the real seam over a real engine:
// typed text becomes rows, the tab's folder limits the search unless the
// scope is the whole computer or the text names a folder, and the seam's
// status, visits and folder sizes come from the engine and the stores.
#include "search/finder_port.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <algorithm>

#include "finder/finder.h"
#include "finder/menu/command.h"
#include "fixture.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/wait_for.h"

namespace search {
namespace {

using testing::Home;
using testing_support::wait_for;

std::vector<std::string> item_paths(const finder::Finder& tab) {
    std::vector<std::string> out;
    for (const auto& e : tab.items)
        out.push_back(e.path);
    std::sort(out.begin(), out.end());
    return out;
}

// Runs the tab's search until what it shows passes `done`. On a loaded
// machine a grep may answer before it has read the one file that matches: its
// time budget was spent, or the file's change had not yet reached the content
// thread. The search runs again once it has answered, until the patience runs out.
template <typename Done>
bool searched_until(finder::Finder& tab, Done done) {
    QDeadlineTimer deadline(testing_support::kPatienceMs);
    for (;;) {
        tab.timing.clear();
        tab.search_for(false);
        if (!wait_for([&] { return !tab.timing.empty(); }, static_cast<int>(deadline.remainingTime())))
            return false;
        if (tab.searching && done())
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

bool searched_to(finder::Finder& tab, std::size_t count) {
    return searched_until(tab, [&] { return tab.items.size() == count; });
}

class TabSearch : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", h_.tmp / "data");
        settings::install(settings::Settings{});
        h_.write("proj/quartz_notes.txt", "1");
        h_.write("proj/src/quartz_main.cpp", "2");
        h_.write("elsewhere/quartz_far.txt", "3");
        h_.start();
        port_ = std::make_shared<FinderPort>(h_.search);
    }
    void TearDown() override { settings::wait_for_saves(); }
    testing_support::EnvGuard env_;
    Home h_;
    std::shared_ptr<FinderPort> port_;
};

TEST_F(TabSearch, TypedQueryBecomesRowsWithinTheScope) {
    finder::Finder tab(h_.home + "/proj", std::nullopt, port_);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));

    tab.set_query("quartz");
    ASSERT_TRUE(wait_for([&] { return tab.searching && !tab.items.empty(); }));
    EXPECT_EQ(item_paths(tab),
              (std::vector<std::string>{h_.home + "/proj/quartz_notes.txt", h_.home + "/proj/src/quartz_main.cpp"}));
    EXPECT_EQ(tab.timing.rfind("2 results \u00b7 kestrin ", 0), 0u) << tab.timing;
    for (const auto& e : tab.items) {
        if (e.path.ends_with("quartz_notes.txt")) {
            EXPECT_EQ(e.name.str(), "quartz_notes.txt");
            EXPECT_EQ(e.size, 1u);
        }
    }

    // Files made in the folder while the tab shows results come in with a quiet re-run.
    h_.write("proj/quartz_new.txt", "4");
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == 3; }));
    EXPECT_EQ(tab.timing.rfind("3 results \u00b7 kestrin ", 0), 0u) << tab.timing;

    // The whole computer.
    tab.this_mac = true;
    tab.search_for(false);
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == 4; }));

    // A folder named in the text wins over the tab's folder.
    tab.this_mac = false;
    tab.set_query("quartz in:" + h_.home + "/elsewhere");
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == 1; }));
    EXPECT_EQ(tab.items[0].path, h_.home + "/elsewhere/quartz_far.txt");
}

TEST_F(TabSearch, ContentPatternsGrepThroughTheEngine) {
    h_.write("proj/notes/plan.md", "first line\n   the saffron budget   \nlast\n");
    h_.write("proj/other.txt", "nothing to see\n");
    h_.write("elsewhere/far.txt", "saffron far away\n");
    // The engine learns of the new files from the disk's change records.
    ASSERT_TRUE(
        wait_for([&] { return port_->content_search("saffron", "", std::nullopt, 10, false).found.size() == 2; }));
    finder::Finder tab(h_.home + "/proj", std::nullopt, port_);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));

    // A query with a contents pattern: one entry per file, with its first matching line.
    tab.query = "grep:saffron";
    ASSERT_TRUE(searched_to(tab, 1)) << tab.timing;
    EXPECT_EQ(tab.items[0].path, h_.home + "/proj/notes/plan.md");
    ASSERT_TRUE(tab.items[0].line);
    EXPECT_EQ(tab.items[0].line->str(), "2: the saffron budget");
    EXPECT_EQ(tab.timing.rfind("1 file \u00b7 kestrin ", 0), 0u) << tab.timing;

    // Search by contents (the scope bar's mode): the typed text, in the tab's folder or everywhere.
    tab.set_query("");
    tab.by_contents = true;
    tab.query = "saffron";
    ASSERT_TRUE(searched_to(tab, 1)) << tab.timing;
    EXPECT_EQ(tab.items[0].path, h_.home + "/proj/notes/plan.md");
    EXPECT_EQ(tab.timing.rfind("1 result \u00b7 content search ", 0), 0u) << tab.timing;
    tab.this_mac = true;
    ASSERT_TRUE(searched_to(tab, 2)) << tab.timing;
    EXPECT_EQ(item_paths(tab),
              (std::vector<std::string>{h_.home + "/elsewhere/far.txt", h_.home + "/proj/notes/plan.md"}));

    // The filter terms narrow a search by contents; no text lists what they name.
    std::vector<listing::Entry> md;
    ASSERT_TRUE(wait_for([&] {  // asked again when the budget ran out first
        md = port_->content_search("saffron", "ext:md", std::nullopt, 10, false).found;
        return md.size() == 1;
    }));
    EXPECT_EQ(md[0].path, h_.home + "/proj/notes/plan.md");
    EXPECT_TRUE(port_->content_search("saffron", "ext:pdf", std::nullopt, 10, false).found.empty());
    EXPECT_TRUE(port_->content_search("no such words anywhere", "", std::nullopt, 10, false).found.empty());
    auto named = port_->content_search("  ", "ext:md", h_.home + "/proj", 10, false).found;
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].path, h_.home + "/proj/notes/plan.md");
}

// An engine whose scope holds home and more: a grep without a folder reads the
// content-indexed home only, and the tab's status says so.
TEST(TabSearchBeyondHome, GrepSaysWhichFolderItSearched) {
    testing_support::EnvGuard env;
    Home h;
    env.set("TOLVANE_SETTINGS", h.tmp / "data");
    settings::install(settings::Settings{});
    h.write("proj/notes.txt", "the saffron budget\n");
    h.tmp.write("outside/far.txt", "saffron far away\n");
    h.start(std::string(), h.tmp.path());
    auto port = std::make_shared<FinderPort>(h.search);
    finder::Finder tab(h.home + "/proj", std::nullopt, port);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.this_mac = true;
    const std::string note = " \u00b7 contents searched only in " + h.home;

    tab.set_query("grep:saffron");
    ASSERT_TRUE(wait_for([&] { return tab.searching && tab.items.size() == 1; }, 20000)) << tab.timing;
    EXPECT_EQ(tab.items[0].path, h.home + "/proj/notes.txt");
    EXPECT_TRUE(tab.timing.ends_with(note)) << tab.timing;

    tab.set_query("");
    tab.by_contents = true;
    tab.set_query("saffron");
    ASSERT_TRUE(wait_for([&] { return tab.searching && tab.items.size() == 1; }, 20000)) << tab.timing;
    EXPECT_TRUE(tab.timing.ends_with(note)) << tab.timing;

    // A folder of its own is searched whole, with nothing to say.
    tab.this_mac = false;
    tab.by_contents = false;
    tab.set_query("grep:saffron in:" + h.tmp / "outside");
    ASSERT_TRUE(wait_for([&] { return tab.searching && tab.items.size() == 1 &&
                                      tab.items[0].path == h.tmp / "outside/far.txt"; },
                         20000))
        << tab.timing;
    EXPECT_EQ(tab.timing.find("searched only"), std::string::npos) << tab.timing;
    settings::wait_for_saves();
}

// A grep that its time budget stops before the end says so in the tab's
// status, by a contents pattern and by a search by contents alike; one that
// finishes says nothing of the kind.
TEST_F(TabSearch, GrepStoppedByItsBudgetSaysSo) {
    const std::string note = " \u00b7 Search stopped after 0 s: results are incomplete.";
    auto cut = std::make_shared<FinderPort>(h_.search, std::chrono::nanoseconds(0));
    finder::Finder tab(h_.home + "/proj", std::nullopt, cut);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.set_query("grep:1");
    ASSERT_TRUE(wait_for([&] { return tab.searching && !tab.timing.empty(); }, 20000)) << tab.timing;
    EXPECT_TRUE(tab.timing.ends_with(note)) << tab.timing;

    tab.set_query("");
    tab.by_contents = true;
    tab.set_query("1");
    ASSERT_TRUE(wait_for([&] { return tab.searching && !tab.timing.empty(); }, 20000)) << tab.timing;
    EXPECT_TRUE(tab.timing.ends_with(note)) << tab.timing;

    finder::Finder whole(h_.home + "/proj", std::nullopt, port_);
    ASSERT_TRUE(wait_for([&] { return whole.listed.has_value(); }));
    whole.query = "grep:1";
    ASSERT_TRUE(searched_to(whole, 1)) << whole.timing;
    EXPECT_EQ(whole.timing.find("stopped"), std::string::npos) << whole.timing;
    settings::wait_for_saves();
}

TEST_F(TabSearch, ErrorsReplaceTheRows) {
    finder::Finder tab(h_.home + "/proj", std::nullopt, port_);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.set_query("re:(");
    ASSERT_TRUE(wait_for([&] { return tab.listing_note.has_value(); }));
    EXPECT_TRUE(tab.items.empty());
    EXPECT_TRUE(tab.searching);

    // A bad content expression is the grep's error.
    const std::string name_error = *tab.listing_note;
    tab.set_query("regex:(unclosed");
    ASSERT_TRUE(wait_for([&] { return tab.listing_note && std::string(*tab.listing_note) != name_error; }));
    EXPECT_FALSE(std::string(*tab.listing_note).empty());
    EXPECT_TRUE(tab.items.empty());
}

TEST_F(TabSearch, SearchOffTabSaysSo) {
    finder::Finder tab(h_.home + "/proj", std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.set_query("quartz");
    ASSERT_TRUE(tab.listing_note);
    EXPECT_EQ(*tab.listing_note, "kestrin failed to start; see the terminal");
    EXPECT_EQ(facade_of(nullptr), nullptr);
}

// A tab that doesn't show hidden items doesn't find them either: nothing
// below the searched folder with a dot name or a name in its folder's .hidden
// (itself or a folder above it). Shown hidden items are found, and a search
// in a hidden folder lists what is inside it.
class TabSearchHidden : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", h_.tmp / "data");
        settings::install(settings::Settings{});
        for (const char* rel : {"proj/quartz_plain.txt", "proj/.quartz_dot.txt", "proj/quartz_marked.txt",
                                "proj/secret/quartz_listed.txt", ".cache/thumbnails/fail/quartz_thumb.png",
                                ".local/share/tolvane/Saved Searches/quartz.search"})
            h_.write(rel, "quartz\n");
        h_.write("proj/.hidden", "secret\nquartz_marked.txt\n");
        h_.start();
        port_ = std::make_shared<FinderPort>(h_.search);
    }
    void TearDown() override { settings::wait_for_saves(); }
    std::vector<std::string> under_home(std::vector<std::string> rels) const {
        for (auto& r : rels)
            r = h_.home + "/" + r;
        std::sort(rels.begin(), rels.end());
        return rels;
    }
    testing_support::EnvGuard env_;
    Home h_;
    std::shared_ptr<FinderPort> port_;
};

TEST_F(TabSearchHidden, FoundOnlyWhereTheTabShowsHiddenItems) {
    const std::vector<std::string> everything = {"proj/quartz_plain.txt",
                                                 "proj/.quartz_dot.txt",
                                                 "proj/quartz_marked.txt",
                                                 "proj/secret/quartz_listed.txt",
                                                 ".cache/thumbnails/fail/quartz_thumb.png",
                                                 ".local/share/tolvane/Saved Searches/quartz.search"};
    const struct {
        const char* name;
        std::string folder;  // below home
        std::string query;
        bool this_mac, by_contents, show_hidden;
        std::vector<std::string> found;
    } cases[] = {
        {"this folder", "", "quartz", false, false, false, {"proj/quartz_plain.txt"}},
        {"this computer", "", "quartz", true, false, false, {"proj/quartz_plain.txt"}},
        {"a filter term alone", "", "type:image", false, false, false, {}},
        {"hidden items shown", "", "quartz", false, false, true, everything},
        {"by contents", "proj", "quartz", false, true, false, {"proj/quartz_plain.txt"}},
        {"in a hidden folder", ".cache", "quartz", false, false, false, {".cache/thumbnails/fail/quartz_thumb.png"}},
        {"in: a hidden folder",
         "",
         "quartz in:" + h_.home + "/.local",
         false,
         false,
         false,
         {".local/share/tolvane/Saved Searches/quartz.search"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        finder::Finder tab(c.folder.empty() ? h_.home : h_.home + "/" + c.folder, std::nullopt, port_);
        ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
        tab.this_mac = c.this_mac;
        tab.by_contents = c.by_contents;
        tab.show_hidden = c.show_hidden;
        tab.query = c.query;
        const auto want = under_home(c.found);
        EXPECT_TRUE(searched_until(tab, [&] { return item_paths(tab) == want; }))
            << ::testing::PrintToString(item_paths(tab));
    }
}

// Showing or hiding hidden items while results are shown finds them again.
TEST_F(TabSearchHidden, ShowHiddenFilesSearchesAgain) {
    finder::Finder tab(h_.home, std::nullopt, port_);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.set_query("quartz");
    ASSERT_TRUE(wait_for([&] { return tab.searching && !tab.timing.empty(); }));
    EXPECT_EQ(item_paths(tab), under_home({"proj/quartz_plain.txt"}));

    tab.run(finder::menu::Command::ToggleHidden{});
    EXPECT_TRUE(wait_for([&] { return tab.items.size() == 6; })) << ::testing::PrintToString(item_paths(tab));
    EXPECT_EQ(tab.timing.rfind("6 results \u00b7 kestrin ", 0), 0u) << tab.timing;
    tab.run(finder::menu::Command::ToggleHidden{});
    EXPECT_TRUE(wait_for([&] { return tab.items.size() == 1; })) << ::testing::PrintToString(item_paths(tab));
}

// Hidden hits that rank first and fill the search's 1000 don't keep the
// visible ones out: the search asks for more.
TEST(TabSearchManyHidden, HiddenHitsDoNotCrowdOutTheRest) {
    testing_support::EnvGuard env;
    Home h;
    env.set("TOLVANE_SETTINGS", h.tmp / "data");
    settings::install(settings::Settings{});
    for (int i = 0; i < 1500; ++i)
        h.write(".cache/thumbnails/quartz" + std::to_string(i));
    h.write("proj/notes_about_the_quartz_mine.txt");
    h.start();
    finder::Finder tab(h.home, std::nullopt, std::make_shared<FinderPort>(h.search));
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));

    tab.set_query("quartz");
    ASSERT_TRUE(wait_for([&] { return tab.searching && !tab.timing.empty(); }));
    EXPECT_EQ(item_paths(tab), std::vector<std::string>{h.home + "/proj/notes_about_the_quartz_mine.txt"});

    // Shown, the hidden ones come first and fill the 1000.
    tab.run(finder::menu::Command::ToggleHidden{});
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == 1000; }));
    EXPECT_TRUE(std::none_of(tab.items.begin(), tab.items.end(),
                             [](const listing::Entry& e) { return e.path.ends_with("_mine.txt"); }));
}

TEST_F(TabSearch, StatusVisitsAndSizes) {
    auto st = port_->status();
    EXPECT_TRUE(st.ready);
    EXPECT_GE(st.entries, 6u);

    const std::string folder = h_.home + "/proj";
    EXPECT_EQ(h_.search->frecency->score(folder, unix_now()), 0.0f);
    port_->visit(folder, unix_now());
    EXPECT_GT(h_.search->frecency->score(folder, unix_now()), 0.9f);

    auto sizes = port_->folder_sizes({folder, h_.home + "/missing"});
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], std::optional<std::uint64_t>(2));
    EXPECT_FALSE(sizes[1]);
    EXPECT_EQ(port_->git(), h_.search->git);
    EXPECT_EQ(facade_of(port_), h_.search);
}

}  // namespace
}  // namespace search
