// Folding fetched rows into a result, the waiting-row step, the selection
// rules and the hand-off's target folder.
#include "quick_panel/fill.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "quick_panel/handoff.h"

namespace quick_panel {
namespace {

using testing::answer;
using testing::titles;

Item waiting(std::string title, Fetch fetch = Fetch{Fetch::Online{}}) {
    return Item::Pending{std::move(title), std::move(fetch), "", "", 0};
}

TEST(Fill, ReplacesWaitingRowsAndShiftsLaterHeaders) {
    Items items = {answer("A"), waiting("P1"), answer("B"), waiting("P2")};
    Sections sections = {{0, "One"}, {2, "Two"}};
    fill(items, sections, {{1, {answer("C"), answer("D")}}, {3, {answer("E"), answer("F"), answer("G")}}});
    EXPECT_EQ(titles(items), (std::vector<std::string>{"A", "C", "D", "B", "E", "F", "G"}));
    EXPECT_EQ(sections, (Sections{{0, "One"}, {3, "Two"}}));

    // An empty fetch keeps its waiting row; an index past the rows is ignored;
    // a section starting at the waiting row keeps its start.
    Items kept = {waiting("P"), answer("B")};
    Sections at = {{0, "Here"}, {1, "Next"}};
    fill(kept, at, {{0, {}}, {9, {answer("X")}}});
    EXPECT_EQ(titles(kept), (std::vector<std::string>{"pending:P", "B"}));
    EXPECT_EQ(at, (Sections{{0, "Here"}, {1, "Next"}}));
    fill(kept, at, {{0, {answer("X"), answer("Y")}}});
    EXPECT_EQ(at, (Sections{{0, "Here"}, {2, "Next"}}));
}

TEST(Fill, WaitingRowsAreListedInRowOrderWithTheirRequests) {
    EXPECT_TRUE(pending_rows({answer("a")}).empty());
    Items items(7, answer("x"));
    items.push_back(waiting("price", Fetch{Fetch::Price{"btc", std::nullopt, {}}}));
    items.insert(items.begin() + 2, waiting("busy", Fetch{Fetch::Busy{}}));
    auto rows = pending_rows(items);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::pair<std::size_t, Fetch>{2, Fetch{Fetch::Busy{}}}));
    EXPECT_EQ(rows[1].first, 8u);
    EXPECT_EQ(rows[1].second, (Fetch{Fetch::Price{"btc", std::nullopt, {}}}));
}

TEST(Fill, SelectionRules) {
    Item hint = Item::Unfinished{"in", "Type a city", "World Clock", "clock", 0};
    EXPECT_EQ(first_selection({}), 0u);
    EXPECT_EQ(first_selection({hint}), 0u);
    EXPECT_EQ(first_selection({hint, answer("a")}), 1u);
    EXPECT_EQ(first_selection({answer("a"), hint}), 0u);

    Fetched three_at_2 = {{2, {answer("x"), answer("y"), answer("z")}}};
    EXPECT_EQ(selection_after_fill(5, three_at_2, 9), 7u);
    EXPECT_EQ(selection_after_fill(2, three_at_2, 9), 2u);  // the waiting row itself: its first fetched row
    EXPECT_EQ(selection_after_fill(5, {{2, {}}}, 7), 5u);
    EXPECT_EQ(selection_after_fill(8, three_at_2, 4), 3u);  // never past the last row
    EXPECT_EQ(selection_after_fill(3, three_at_2, 0), 0u);
}

TEST(Handoff, TargetFolderAndSelectedItem) {
    struct Case {
        const char* path;
        bool reveal;
        const char* folder;
        const char* select;  // null: nothing
    } cases[] = {
        {"/home/u/Documents/report.pdf", true, "/home/u/Documents", "/home/u/Documents/report.pdf"},
        {"/home/u/Documents", false, "/home/u/Documents", nullptr},
        {"/home/u/Documents/", true, "/home/u", "/home/u/Documents/"},
        {"/etc", true, "/", "/etc"},
        {"/", true, "/", nullptr},
        {"relative", true, "relative", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto [folder, select] = handoff_target(c.path, c.reveal);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(select, c.select ? std::optional<std::string>(c.select) : std::nullopt);
    }
}

TEST(Handoff, PrefersTheOriginTabAndFallsBackToANewWindow) {
    testing::Fake fake;
    auto ports = fake.ports();
    Handoff step{"/home/u/Documents/report.pdf", fake.origin(), true, ports.open_window};
    step.run();
    ASSERT_EQ(fake.navigated.size(), 1u);
    EXPECT_EQ(fake.navigated[0].first, "/home/u/Documents");
    EXPECT_EQ(fake.navigated[0].second, "/home/u/Documents/report.pdf");
    EXPECT_TRUE(fake.windows.empty());

    fake.origin_alive = false;  // the tab or its window closed meanwhile
    step.run();
    ASSERT_EQ(fake.windows.size(), 1u);
    EXPECT_EQ(fake.windows[0].first, "/home/u/Documents");

    Handoff no_origin{"/srv", std::nullopt, false, ports.open_window};
    no_origin.run();
    ASSERT_EQ(fake.windows.size(), 2u);
    EXPECT_EQ(fake.windows[1], (std::pair<std::string, std::optional<std::string>>{"/srv", std::nullopt}));
}

}  // namespace
}  // namespace quick_panel
