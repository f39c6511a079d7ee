// The in-window search state: results replace the items, an empty query
// brings the folder back, errors and the search-off road.
#include <gtest/gtest.h>

#include "finder/fake_port.h"
#include "finder/finder.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

listing::Entry hit(std::string path, std::uint64_t size = 1) {
    listing::Entry e;
    e.name = listing::SharedText(path.substr(path.rfind('/') + 1));
    e.path = std::move(path);
    e.size = size;
    return e;
}

class Search : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        dir_.write("root/b.txt", "b");
        dir_.write("root/a.txt", "a");
    }
    void TearDown() override { settings::wait_for_saves(); }
    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
};

TEST_F(Search, ByContentsAsksForTheTypedTextWithTheChipTermsApart) {
    auto port = std::make_shared<testing::FakePort>();
    port->content_results = {hit(root_ + "/a.txt"), hit("/x/far.txt")};
    Finder tab(root_, std::nullopt, port);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.by_contents = true;
    tab.filters.kind = 1;  // Images
    tab.set_query("  red fox ");
    ASSERT_TRUE(wait_for([&] { return tab.searching; }));
    auto calls = port->content_calls_copy();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "red fox");
    EXPECT_EQ(calls[0].terms, "type:image");
    EXPECT_EQ(calls[0].scope, std::optional<std::string>(root_));
    EXPECT_EQ(calls[0].limit, 1000u);
    EXPECT_EQ(tab.items.size(), 2u);
    EXPECT_EQ(tab.timing.rfind("2 results \u00b7 content search ", 0), 0u) << tab.timing;
    EXPECT_EQ(port->query_count(), 0u);  // no name search

    tab.this_mac = true;
    tab.search_for(false);
    ASSERT_TRUE(wait_for([&] { return port->content_calls_copy().size() == 2; }));
    EXPECT_FALSE(port->content_calls_copy()[1].scope);
}

TEST_F(Search, ResultsReplaceTheFolderUntilTheQueryIsEmptied) {
    auto port = std::make_shared<testing::FakePort>();
    port->results = {hit("/x/one"), hit(root_ + "/a.txt")};
    Finder tab(root_, std::nullopt, port);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));

    tab.set_query("  one ");
    ASSERT_TRUE(wait_for([&] { return tab.searching; }));
    EXPECT_EQ(port->last_query(), "one");
    EXPECT_EQ(port->scopes.back(), root_);
    EXPECT_EQ(tab.items.size(), 2u);
    EXPECT_EQ(tab.cursor, 0u);
    EXPECT_EQ(tab.title(), "Searching \u201cone\u201d");
    EXPECT_EQ(tab.timing.rfind("2 results \u00b7 kestrin ", 0), 0u) << tab.timing;
    EXPECT_FALSE(tab.drop_folder());

    // A quiet re-run with the same results changes nothing, not even the timing.
    std::string timing = tab.timing;
    tab.refresh_found(port->results, "result");
    EXPECT_EQ(tab.timing, timing);
    tab.refresh_found({hit("/x/one")}, "result");
    EXPECT_EQ(tab.timing.rfind("1 result \u00b7 kestrin ", 0), 0u) << tab.timing;

    // Chips: the title names them and the query carries their terms.
    tab.filters.kind = 1;
    tab.search_for(false);
    EXPECT_TRUE(wait_for([&] { return port->last_query() == "one type:image"; }));
    EXPECT_EQ(tab.title(), "Searching \u201cone\u201d: Images");

    // Leaving the search keeps the result that had the cursor when it is in the folder.
    tab.refresh_found(port->results, "result");
    tab.select_only(1);
    tab.escape();
    EXPECT_FALSE(tab.searching);
    EXPECT_FALSE(tab.filters.any());
    EXPECT_EQ(tab.query, "");
    EXPECT_EQ(tab.items.size(), 2u);
    ASSERT_TRUE(tab.cursor);
    EXPECT_EQ(tab.items[*tab.cursor].path, root_ + "/a.txt");
}

TEST_F(Search, WholeComputerScopeHasNoFolder) {
    auto port = std::make_shared<testing::FakePort>();
    Finder tab(root_, std::nullopt, port);
    tab.this_mac = true;
    tab.set_query("x");
    ASSERT_TRUE(wait_for([&] { return tab.searching; }));
    EXPECT_EQ(port->scopes.back(), std::nullopt);
    EXPECT_EQ(tab.timing.rfind("0 results", 0), 0u);
}

TEST_F(Search, ErrorsShowInPlaceOfItemsAndRetryWhileIndexing) {
    auto port = std::make_shared<testing::FakePort>();
    port->error = "indexing: 0.1M entries so far";
    port->status_value = {false, 0, 100'000};
    Finder tab(root_, std::nullopt, port);
    tab.set_query("x");
    ASSERT_TRUE(wait_for([&] { return tab.listing_note.has_value(); }));
    EXPECT_TRUE(tab.searching);
    EXPECT_TRUE(tab.items.empty());
    {
        std::lock_guard lock(port->mutex);
        port->error.reset();
        port->results = {hit("/found")};
    }
    EXPECT_TRUE(wait_for([&] { return tab.items.size() == 1; }));
    EXPECT_FALSE(tab.listing_note);
}

TEST_F(Search, NameSearchWithoutTheEngineSaysSo) {
    Finder tab(root_, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.set_query("x");
    ASSERT_TRUE(tab.listing_note);
    EXPECT_EQ(*tab.listing_note, "kestrin failed to start; see the terminal");
    EXPECT_EQ(tab.items.size(), 2u);
}

}  // namespace
}  // namespace finder
