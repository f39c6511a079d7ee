// Query dispatch: search off, superseded queries, fetched rows racing the
// first showing, the file search's error beside the answers, the selection a
// new list starts with, and the snapshot handed to the producer.
#include <gtest/gtest.h>

#include <thread>

#include "fakes.h"
#include "quick_panel/quick_panel.h"
#include "settings/global.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

using testing::answer;
using testing::Fake;
using testing::titles;
using testing_support::wait_for;

// Records the rows at every redraw.
struct Frames {
    std::vector<std::vector<std::string>> seen;
    explicit Frames(QuickPanel& panel) {
        QObject::connect(&panel, &QuickPanel::changed, [this, &panel] { seen.push_back(titles(panel.items)); });
    }
};

Item pending(std::string title) {
    return Item::Pending{std::move(title), Fetch{Fetch::PublicIp{}}, "IP", "network", 0};
}

TEST(QueryDispatch, WithSearchOffOnlyTheNoticeShowsAndNothingRuns) {
    Fake fake;
    fake.search_on = false;
    QuickPanel panel(fake.ports(), Mode::Normal);
    panel.items = {answer("old")};
    panel.type("report");
    EXPECT_EQ(panel.notice, "Search is off: kestrin didn't start.");
    EXPECT_TRUE(fake.seen().empty());
    EXPECT_EQ(titles(panel.items), std::vector<std::string>{"old"});
    EXPECT_EQ(panel.last_query, "");
}

TEST(QueryDispatch, OnlyTheLastOfQuicklyTypedQueriesChangesTheRows) {
    Fake fake;
    fake.answer("a", {{answer("from a")}, {}, {}});
    fake.answer("ab", {{answer("from ab")}, {}, {}});
    fake.answer("abc", {{answer("from abc")}, {}, {}});
    auto held = fake.hold("a");
    QuickPanel panel(fake.ports(), Mode::Normal);
    Frames frames(panel);

    panel.type("a");
    ASSERT_TRUE(wait_for([&] { return fake.seen().size() == 1; }));
    panel.type("ab");
    panel.type("abc");
    held->open();  // "a" finishes after "abc" was typed
    ASSERT_TRUE(wait_for([&] { return titles(panel.items) == std::vector<std::string>{"from abc"}; }));
    ASSERT_TRUE(wait_for([&] {
        std::lock_guard l(fake.mutex);
        return fake.stopped_after.count("a") == 1;
    }));
    {
        std::lock_guard l(fake.mutex);
        EXPECT_TRUE(fake.stopped_after["a"]);  // its answer is dropped, never shown
    }
    // "ab" was superseded before its job started, or its answer was dropped on arrival.
    for (const auto& frame : frames.seen) {
        EXPECT_NE(frame, std::vector<std::string>{"from a"});
        EXPECT_NE(frame, std::vector<std::string>{"from ab"});
    }
    // The same text again does not run a new query.
    auto asked = fake.seen().size();
    panel.type("abc");
    EXPECT_EQ(fake.seen().size(), asked);
}

// An Enter typed before the rows of the text caught up waits for them, and
// acts on the text as typed; typing on takes such an Enter back.
TEST(QueryDispatch, AnEnterAheadOfTheRowsActsOnTheTextAsTyped) {
    Fake fake;
    fake.answer("a", {{answer("from a")}, {}, {}});
    fake.answer("ab", {{answer("from ab")}, {}, {}});
    fake.answer("abcd", {{answer("from abcd")}, {}, {}});
    QuickPanel panel(fake.ports(), Mode::Normal);
    panel.type("a");
    ASSERT_TRUE(wait_for([&] { return titles(panel.items) == std::vector<std::string>{"from a"}; }));

    auto held = fake.hold("ab");
    panel.type("ab");
    panel.enter(false);
    EXPECT_TRUE(fake.copied.empty()) << "the rows of \"a\" are not the ones asked for";
    held->open();
    ASSERT_TRUE(wait_for([&] { return !fake.copied.empty(); }));
    EXPECT_EQ(fake.copied, std::vector<std::string>{"=from ab"});

    auto held_abc = fake.hold("abc");
    panel.type("abc");
    panel.enter(false);
    panel.type("abcd");
    held_abc->open();
    ASSERT_TRUE(wait_for([&] { return titles(panel.items) == std::vector<std::string>{"from abcd"}; }));
    EXPECT_EQ(fake.copied.size(), 1u) << "the Enter was taken back by typing on";
}

TEST(QueryDispatch, FetchedRowsThatArriveInTimeAreShownWithTheFirstRows) {
    Fake fake;
    fake.answer("ip", {{answer("A"), pending("Looking up…"), answer("B")}, {{0, "Network"}, {2, "More"}}, {}});
    fake.fetcher = [](const Fetch&) { return Items{answer("1.2.3.4"), answer("::1")}; };
    QuickPanel panel(fake.ports(), Mode::Normal);
    Frames frames(panel);
    panel.type("ip");
    ASSERT_TRUE(wait_for([&] { return !frames.seen.empty(); }));
    std::vector<std::string> want = {"A", "1.2.3.4", "::1", "B"};
    EXPECT_EQ(frames.seen.front(), want);
    EXPECT_EQ(panel.sections, (Sections{{0, "Network"}, {3, "More"}}));
    EXPECT_EQ(panel.lines.size(), 6u);
}

TEST(QueryDispatch, LateFetchedRowsReplaceTheWaitingRowAndKeepTheSelectedRow) {
    Fake fake;
    fake.fetch_wait = std::chrono::milliseconds(0);
    fake.fetch_gate = std::make_shared<testing::Gate>();
    fake.answer("ip",
                {{answer("r0"), answer("r1"), pending("P"), answer("r3"), answer("r4"), answer("r5"), pending("Q")},
                 {{0, "One"}, {3, "Two"}},
                 {}});
    fake.fetcher = [](const Fetch&) { return Items{answer("x"), answer("y"), answer("z")}; };
    QuickPanel panel(fake.ports(), Mode::Normal);
    Frames frames(panel);
    panel.type("ip");
    ASSERT_TRUE(wait_for([&] { return panel.items.size() == 7; }));
    EXPECT_EQ(titles(panel.items)[2], "pending:P");
    panel.step(1);
    panel.step(1);
    panel.step(1);
    panel.step(1);
    panel.step(1);
    ASSERT_EQ(panel.selected, 5u);  // r5
    fake.fetch_gate->open();
    ASSERT_TRUE(wait_for([&] { return panel.items.size() == 11; }));
    EXPECT_EQ(titles(panel.items),
              (std::vector<std::string>{"r0", "r1", "x", "y", "z", "r3", "r4", "r5", "x", "y", "z"}));
    EXPECT_EQ(panel.selected, 7u);  // still r5
    EXPECT_EQ(panel.sections, (Sections{{0, "One"}, {5, "Two"}}));
    EXPECT_EQ(panel.lines.size(), 13u);
}

TEST(QueryDispatch, LateRowsNeverMoveTheSelectionPastTheLastRow) {
    Fake fake;
    fake.fetch_wait = std::chrono::milliseconds(0);
    fake.fetch_gate = std::make_shared<testing::Gate>();
    fake.answer("q", {{pending("P"), answer("b")}, {}, {}});
    fake.fetcher = [](const Fetch&) { return Items{}; };  // nothing fetched: the waiting row stays
    QuickPanel panel(fake.ports(), Mode::Normal);
    panel.type("q");
    ASSERT_TRUE(wait_for([&] { return panel.items.size() == 2; }));
    panel.selected = 1;
    int redraws = 0;
    QObject::connect(&panel, &QuickPanel::changed, [&] { ++redraws; });
    fake.fetch_gate->open();
    ASSERT_TRUE(wait_for([&] { return redraws > 0; }));
    EXPECT_EQ(titles(panel.items), (std::vector<std::string>{"pending:P", "b"}));
    EXPECT_EQ(panel.selected, 1u);
}

TEST(QueryDispatch, ASearchErrorKeepsTheNewAnswersAndNeverTheOldRows) {
    Fake fake;
    fake.answer("old", {{answer("stale 1"), answer("stale 2")}, {}, {}});
    fake.answer("2+2 size:>", {{answer("4")}, {{0, "Calculator"}}, "couldn't read the query: size needs a number"});
    fake.answer("size:>", {{}, {}, "couldn't read the query: size needs a number"});
    QuickPanel panel(fake.ports(), Mode::Normal);
    panel.type("old");
    ASSERT_TRUE(wait_for([&] { return panel.items.size() == 2; }));
    panel.selected = 1;

    panel.type("2+2 size:>");
    ASSERT_TRUE(wait_for([&] { return panel.notice.has_value(); }));
    EXPECT_EQ(panel.notice, "couldn't read the query: size needs a number");
    EXPECT_EQ(titles(panel.items), std::vector<std::string>{"4"});
    EXPECT_EQ(panel.selected, 0u);
    panel.enter(false);
    EXPECT_EQ(fake.copied, std::vector<std::string>{"=4"});

    // Nothing but the error: no rows at all, so Enter has nothing stale to act on.
    fake.copied.clear();
    QuickPanel bare(fake.ports(), Mode::Normal);
    bare.items = {answer("stale")};
    bare.type("size:>");
    ASSERT_TRUE(wait_for([&] { return bare.notice.has_value(); }));
    EXPECT_TRUE(bare.items.empty());
    bare.enter(false);
    EXPECT_TRUE(fake.copied.empty());
    EXPECT_EQ(fake.closes, 1);  // only the first panel's Enter closed

    // Rows arriving clear the notice.
    fake.answer("fine", {{answer("ok")}, {}, {}});
    bare.type("fine");
    ASSERT_TRUE(wait_for([&] { return !bare.items.empty(); }));
    EXPECT_FALSE(bare.notice);
}

TEST(QueryDispatch, NewRowsStartOnTheFirstSelectableRowWithTheListsClosed) {
    Fake fake;
    Item hint = Item::Unfinished{"time in", "Type a city: “time in tokyo”", "World Clock", "clock", 0};
    fake.answer("time in", {{hint, answer("Web")}, {}, {}});
    fake.answer("time i", {{hint}, {}, {}});
    QuickPanel panel(fake.ports(), Mode::Normal);
    panel.actions_at = 0;
    panel.confirming = 3;
    panel.type("time in");
    ASSERT_TRUE(wait_for([&] { return panel.items.size() == 2; }));
    EXPECT_EQ(panel.selected, 1u);
    EXPECT_FALSE(panel.actions_at);
    EXPECT_FALSE(panel.confirming);
    panel.type("time i");
    ASSERT_TRUE(wait_for([&] { return panel.items.size() == 1; }));
    EXPECT_EQ(panel.selected, 0u);
    panel.enter(false);  // the hint row can't be chosen
    EXPECT_EQ(fake.closes, 0);
    fake.answer("", {});
    panel.type("");
    ASSERT_TRUE(wait_for([&] { return panel.items.empty(); }));
    EXPECT_EQ(panel.selected, 0u);
}

TEST(QueryDispatch, TheProducerGetsTheModeAndASnapshotOfTheContext) {
    settings::Settings s;
    s.quicklinks = {{"Docs", "docs", "https://docs.example/{query}"}};
    settings::install(s);
    Fake fake;
    auto ports = fake.ports();
    ports.favorites = [] {
        return [] {
            return std::vector<std::string>{"/home/u/Desktop", "/home/u/Saved/Big.savedSearch", "/home/u/.savedSearch",
                                            "/home/u/x.savedsearch"};
        };
    };
    ports.ghost_hint = [](std::string_view q) { return std::optional<std::string>(std::string(q) + "…"); };
    ports.fold = [](std::string_view q) {
        std::string out(q);
        if (out == "ｆｏｏ")
            out = "foo";
        return out;
    };
    QuickPanel panel(ports, Mode::Normal);
    panel.repo = dev::Repo{"/src/app", "app", "main", std::nullopt};
    panel.selected_text = "picked words";
    panel.type("ｆｏｏ");
    EXPECT_EQ(panel.hint, "ｆｏｏ…");
    ASSERT_TRUE(wait_for([&] { return fake.seen().size() == 1; }));
    EXPECT_EQ(fake.seen().front(), "foo");
    {
        std::lock_guard l(fake.mutex);
        const Extra& e = fake.extras.front();
        EXPECT_EQ(e.favorites,
                  (std::vector<std::string>{"/home/u/Desktop", "/home/u/.savedSearch", "/home/u/x.savedsearch"}));
        EXPECT_EQ(e.quicklinks, s.quicklinks);
        EXPECT_EQ(e.repo, panel.repo);
        EXPECT_EQ(e.selected, "picked words");
        EXPECT_EQ(fake.modes.front(), Mode::Normal);
    }
    // Outside the normal mode there is no ghost completion.
    panel.set_mode(Mode::Emoji);
    EXPECT_FALSE(panel.hint);
    ASSERT_TRUE(wait_for([&] { return fake.seen().size() == 2; }));
    std::lock_guard l(fake.mutex);
    EXPECT_EQ(fake.modes.back(), Mode::Emoji);
}

TEST(QueryDispatch, APanelSearchesTheFavoritesOfWhenItFirstSearched) {
    settings::install(settings::Settings{});
    Fake fake;
    auto ports = fake.ports();
    auto favorites = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"/home/u/Desktop"});
    ports.favorites = [favorites] { return [list = *favorites] { return list; }; };
    auto favorites_of_query = [&](std::size_t n) {
        std::lock_guard l(fake.mutex);
        return fake.extras.at(n).favorites;
    };
    {
        QuickPanel panel(ports, Mode::Normal);
        panel.type("a");
        ASSERT_TRUE(wait_for([&] { return fake.seen().size() == 1; }));
        *favorites = {"/home/u/Desktop", "/home/u/Music"};
        panel.type("ab");
        ASSERT_TRUE(wait_for([&] { return fake.seen().size() == 2; }));
        // Every query of the panel searches them, as they were at its first.
        EXPECT_EQ(favorites_of_query(0), std::vector<std::string>{"/home/u/Desktop"});
        EXPECT_EQ(favorites_of_query(1), std::vector<std::string>{"/home/u/Desktop"});
    }
    // The next panel reads them again.
    QuickPanel panel(ports, Mode::Normal);
    panel.type("a");
    ASSERT_TRUE(wait_for([&] { return fake.seen().size() == 3; }));
    EXPECT_EQ(favorites_of_query(2), (std::vector<std::string>{"/home/u/Desktop", "/home/u/Music"}));
}

// Reading the favorites looks at mounts and folders: it runs on the query's
// worker, never on the main thread, and saved searches are left out.
TEST(QueryDispatch, TheFavoritesAreReadOffTheMainThread) {
    settings::install(settings::Settings{});
    Fake fake;
    auto ports = fake.ports();
    auto read_on = std::make_shared<std::vector<std::thread::id>>();
    auto called_on = std::make_shared<std::vector<std::thread::id>>();
    ports.favorites = [read_on, called_on] {
        called_on->push_back(std::this_thread::get_id());
        return [read_on] {
            read_on->push_back(std::this_thread::get_id());
            return std::vector<std::string>{"/home/u/Music", "/home/u/Big.savedSearch"};
        };
    };
    QuickPanel panel(ports, Mode::Normal);
    panel.type("a");
    ASSERT_TRUE(wait_for([&] { return fake.seen().size() == 1; }));
    panel.type("ab");
    ASSERT_TRUE(wait_for([&] { return fake.seen().size() == 2; }));
    std::lock_guard l(fake.mutex);
    EXPECT_EQ(fake.extras.at(1).favorites, std::vector<std::string>{"/home/u/Music"});
    EXPECT_EQ(*called_on, std::vector<std::thread::id>{std::this_thread::get_id()});
    ASSERT_EQ(read_on->size(), 1u);  // once per panel
    EXPECT_NE(read_on->front(), std::this_thread::get_id());
}

}  // namespace
}  // namespace quick_panel
