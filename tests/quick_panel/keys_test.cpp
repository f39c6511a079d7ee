// Keys inside the panel: stepping with wrap-around, skipping hint rows and
// keeping the column in the emoji grid; cell steps; scrolling the selected
// row into view; the ⌘K list; Tab; the Escape ladder; mode changes.
#include <gtest/gtest.h>

#include "fakes.h"
#include "quick_panel/quick_panel.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

using testing::answer;
using testing::Fake;
using testing::plain_layout;
using testing_support::wait_for;

const emoji::Emoji kEmoji[] = {{"😀", "grinning face", "Smileys", "smile"},
                               {"😁", "beaming", "Smileys", "grin"},
                               {"😂", "tears", "Smileys", "joy"},
                               {"🤣", "rolling", "Smileys", "lol"},
                               {"😃", "big eyes", "Smileys", "happy"}};

Item hint_row() {
    return Item::Unfinished{"in", "Type a city", "World Clock", "clock", 0};
}

// A panel holding `items` under `sections`, laid out as the view would.
struct Panel {
    Fake fake;
    QuickPanel panel;
    Panel(Items items, Sections sections = {}, Mode mode = Mode::Normal) : panel(fake.ports(), mode) {
        panel.items = std::move(items);
        panel.sections = std::move(sections);
        panel.lines = plain_layout(panel.items, panel.sections);
    }
};

// `count` emoji rows taken round-robin from the table.
Items emoji_rows(std::size_t count) {
    Items out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(Item::Emoji{&kEmoji[i % 5]});
    return out;
}

TEST(PanelSteps, WrapAtBothEndsAndSkipHintRows) {
    struct Case {
        const char* name;
        Items items;
        std::size_t from;
        int by;
        std::size_t to;
    } cases[] = {
        {"down from the last row", {answer("a"), answer("b"), answer("c")}, 2, 1, 0},
        {"up from the first row", {answer("a"), answer("b"), answer("c")}, 0, -1, 2},
        {"down onto a hint row moves on", {answer("a"), hint_row(), answer("c")}, 0, 1, 2},
        {"wrapping onto the leading hint row moves on", {hint_row(), answer("a")}, 1, 1, 1},
        {"a second hint row right behind is not skipped", {answer("a"), hint_row(), hint_row(), answer("d")}, 0, 1, 2},
        {"a lone hint row stays", {hint_row()}, 0, 1, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p(c.items);
        p.panel.selected = c.from;
        p.panel.confirming = 0;
        p.panel.step(c.by);
        EXPECT_EQ(p.panel.selected, c.to);
        EXPECT_FALSE(p.panel.confirming);
    }
    Panel empty(Items{});
    empty.panel.step(1);
    EXPECT_EQ(empty.panel.selected, 0u);
}

TEST(PanelSteps, UpAndDownInTheEmojiGridKeepTheColumn) {
    // Sections of 12 and 4 emoji: grid lines [0,9) [9,12) [12,16).
    Panel p(emoji_rows(16), {{0, "Frequently Used"}, {12, "Smileys"}}, Mode::Emoji);
    struct Case {
        std::size_t from;
        int by;
        std::size_t to;
    } cases[] = {
        {2, 1, 11},   // column 2 of a three-cell row
        {7, 1, 11},   // column 7: the shorter row's last cell
        {13, 1, 1},   // from the last grid row to the first, same column
        {1, -1, 13},  // and back up to the last
        {10, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.by));
        p.panel.selected = c.from;
        p.panel.step(c.by);
        EXPECT_EQ(p.panel.selected, c.to);
    }
    // Not laid out yet: the selection stays.
    p.panel.lines.clear();
    p.panel.selected = 4;
    p.panel.step(1);
    EXPECT_EQ(p.panel.selected, 4u);
}

TEST(PanelSteps, LeftAndRightStepCellsOverTheWholeList) {
    Items items = emoji_rows(3);
    items.push_back(answer("after the grid"));
    Panel p(items, {}, Mode::Emoji);
    p.panel.confirming = 1;
    EXPECT_TRUE(p.panel.key({"left"}));
    EXPECT_EQ(p.panel.selected, 3u);  // wraps to the last row, whatever its kind
    EXPECT_EQ(p.panel.confirming, 1u);
    p.panel.selected = 2;
    EXPECT_TRUE(p.panel.key({"right"}));
    EXPECT_EQ(p.panel.selected, 3u);
    // Only plain arrows in the grid; anything else goes to the field.
    p.panel.selected = 0;
    EXPECT_FALSE(p.panel.key({"right", false, false, false, true}));
    EXPECT_FALSE(p.panel.key({"a"}));
    EXPECT_EQ(p.panel.selected, 0u);
    // On a non-emoji row the arrows belong to the field.
    p.panel.selected = 3;
    EXPECT_FALSE(p.panel.key({"left"}));
}

TEST(PanelSteps, TheActionsListTakesTheArrowsWhileOpen) {
    Panel p({answer("a"), Item::File{*listing::Entry::from_path("/tmp")}, answer("c")});
    p.panel.selected = 1;  // a file row: Open, Show in, …, Copy Path
    EXPECT_TRUE(p.panel.key({"k", true}));
    ASSERT_EQ(p.panel.actions_at, 0u);
    auto entries = p.panel.actions();
    ASSERT_GE(entries.size(), 3u);
    p.panel.step(-1);
    EXPECT_EQ(p.panel.actions_at, entries.size() - 1);
    p.panel.step(1);
    EXPECT_EQ(p.panel.actions_at, 0u);
    EXPECT_EQ(p.panel.selected, 1u);
    // Emoji-grid arrows do nothing while the list is open.
    EXPECT_TRUE(p.panel.key({"k", true}));
    EXPECT_FALSE(p.panel.actions_at);

    Panel none(Items{});
    EXPECT_TRUE(none.panel.key({"k", true}));  // handled, but nothing to list
    EXPECT_FALSE(none.panel.actions_at);
}

TEST(PanelSteps, RevealScrollsTheSelectedRowIntoTheViewport) {
    // Header(30) + 20 rows(40) in one section, then Header(30) + one card of 100 + one row.
    Items items;
    for (int i = 0; i < 20; ++i)
        items.push_back(answer("r" + std::to_string(i)));
    Panel p(items, {{0, "Top"}});
    p.panel.selected = 0;
    p.panel.step(-1);  // to row 19: bottom = 30 + 20*40 = 830 → offset 390
    EXPECT_EQ(p.panel.selected, 19u);
    float offset = 390;
    // The line at 390: header 0–30, rows from 30; row 9 spans 390–430.
    EXPECT_EQ(p.panel.list, (QuickPanel::Scroll{10, offset - (30 + 9 * 40)}));
    p.panel.step(1);  // back to row 0: its header comes along
    EXPECT_EQ(p.panel.list, (QuickPanel::Scroll{0, 0}));

    // A row already visible does not scroll.
    p.panel.list = {3, 10};  // scroll = 30 + 2*40 + 10 = 120
    p.panel.selected = 5;    // 230–270
    p.panel.reveal();
    EXPECT_EQ(p.panel.list, (QuickPanel::Scroll{3, 10}));

    // A line taller than the viewport is aligned with its bottom when scrolling down.
    Panel tall({answer("a"), Item::Card{Card{}}}, {});
    tall.panel.lines = {Line::Row{0}, Line::Sized{1, 600}};
    tall.panel.selected = 1;
    tall.panel.reveal();  // bottom 640, viewport 440 → offset 200, inside the card line
    EXPECT_EQ(tall.panel.list, (QuickPanel::Scroll{1, 160}));
}

TEST(PanelKeys, CommandShortcutsNeedTheirEntryAndTheRightMode) {
    Panel p({answer("4")});
    // ⌘S outside the screenshots mode reaches the field.
    EXPECT_FALSE(p.panel.key({"s", true}));
    // ⌘E with no editor entry is swallowed without effect.
    EXPECT_TRUE(p.panel.key({"e", true}));
    EXPECT_EQ(p.fake.closes, 0);
    // Longer key names and extra modifiers are not the panel's.
    EXPECT_FALSE(p.panel.key({"kk", true}));
    EXPECT_FALSE(p.panel.key({"k", true, false, true}));
    EXPECT_FALSE(p.panel.key({"k", true, false, false, true}));  // ⇧⌘K
    // ⇧⌘C copies a file row's path.
    Panel f({Item::File{*listing::Entry::from_path("/tmp")}});
    EXPECT_TRUE(f.panel.key({"c", true, false, false, true}));
    EXPECT_EQ(f.fake.copied, std::vector<std::string>{"/tmp"});
    EXPECT_EQ(f.fake.hand_backs, 1);
}

TEST(PanelKeys, TabAcceptsTheGhostCompletionOnly) {
    Panel p({answer("a")});
    p.panel.query = "time in";
    p.panel.last_query = "time in";
    int replaced = 0;
    QObject::connect(&p.panel, &QuickPanel::query_replaced, [&] { ++replaced; });
    p.panel.tab();
    EXPECT_EQ(p.panel.query, "time in");
    EXPECT_EQ(replaced, 0);
    EXPECT_TRUE(p.fake.seen().empty());

    p.fake.ghost = " tokyo";
    p.panel.hint = " tokyo";
    p.panel.tab();
    EXPECT_EQ(p.panel.query, "time in tokyo");
    EXPECT_EQ(replaced, 1);
    EXPECT_FALSE(p.panel.hint);
    ASSERT_TRUE(wait_for([&] { return p.fake.seen().size() == 1; }));
    EXPECT_EQ(p.fake.seen().front(), "time in tokyo");
}

TEST(PanelKeys, EscapeClosesTheListThenTheConfirmationThenTheModeThenThePanel) {
    Panel p({answer("a")}, {}, Mode::Emoji);
    p.panel.query = "smile";
    p.panel.actions_at = 0;
    p.panel.confirming = 0;
    p.panel.escape();
    EXPECT_FALSE(p.panel.actions_at);
    EXPECT_EQ(p.panel.confirming, 0u);
    p.panel.escape();
    EXPECT_FALSE(p.panel.confirming);
    EXPECT_EQ(p.panel.mode, Mode::Emoji);
    p.panel.escape();
    EXPECT_EQ(p.panel.mode, Mode::Normal);
    EXPECT_EQ(p.panel.query, "");
    EXPECT_EQ(p.fake.closes, 0);
    ASSERT_TRUE(wait_for([&] { return p.fake.seen().size() == 1; }));
    // A typed query in the normal mode is not cleared: the panel closes.
    p.panel.query = "report";
    p.panel.escape();
    EXPECT_EQ(p.fake.closes, 1);
    EXPECT_EQ(p.fake.hand_backs, 1);
}

TEST(PanelKeys, ModeChangesEmptyTheFieldAndRunTheQuery) {
    Panel p({answer("a")});
    p.panel.query = "cats";
    p.panel.actions_at = 0;
    p.panel.confirming = 0;
    int replaced = 0;
    QObject::connect(&p.panel, &QuickPanel::query_replaced, [&] { ++replaced; });
    p.panel.set_mode(Mode::Clipboard);
    EXPECT_EQ(p.panel.mode, Mode::Clipboard);
    EXPECT_EQ(p.panel.query, "");
    EXPECT_EQ(replaced, 1);
    EXPECT_FALSE(p.panel.actions_at);
    EXPECT_FALSE(p.panel.confirming);
    ASSERT_TRUE(wait_for([&] { return p.fake.seen().size() == 1; }));
    p.panel.back();
    EXPECT_EQ(p.panel.mode, Mode::Normal);
    ASSERT_TRUE(wait_for([&] { return p.fake.seen().size() == 2; }));
}

TEST(PanelKeys, HoverMovesTheSelectionAndTheActionHighlight) {
    Panel p({answer("a"), answer("b")});
    int redraws = 0;
    QObject::connect(&p.panel, &QuickPanel::changed, [&] { ++redraws; });
    p.panel.confirming = 0;
    p.panel.hover_cell(1);
    EXPECT_EQ(p.panel.selected, 1u);
    EXPECT_EQ(p.panel.confirming, 0u);
    p.panel.hover_row(0);
    EXPECT_FALSE(p.panel.confirming);
    p.panel.hover_action(2);
    p.panel.hover_action(2);  // the same entry again: no redraw
    EXPECT_EQ(p.panel.actions_at, 2u);
    EXPECT_EQ(redraws, 3);
}

}  // namespace
}  // namespace quick_panel
