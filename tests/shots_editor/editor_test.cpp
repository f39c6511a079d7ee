#include "shots_editor/editor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace shots::editor {
namespace {

// An editor on a 1000 × 800 picture at density 2, counting notifications.
struct EditorTest : ::testing::Test {
    Editor ed{1000, 800, 2, "/shots/Shot.png"};
    int notified = 0;
    void SetUp() override {
        ed.notify = [this] { ++notified; };
    }
    void drag(Tool tool, Point from, Point to, bool shift = false, float zoom = 1) {
        ed.set_tool(tool);
        ed.mouse_down(from, zoom);
        ed.mouse_move({(from.x + to.x) / 2, (from.y + to.y) / 2}, zoom, shift);
        ed.mouse_move(to, zoom, shift);
        ed.mouse_up();
    }
};

TEST_F(EditorTest, StartsWithTheDocumentedDefaults) {
    EXPECT_EQ(ed.tool, Tool::Arrow);
    EXPECT_EQ(ed.color, 0xFF3B30u);
    EXPECT_EQ(ed.width, 5);
    EXPECT_EQ(ed.density, 2);
    EXPECT_EQ(ed.last_background, (Backdrop{0, 64, 12, true}));
    EXPECT_EQ(Editor(10, 10, 0.5f, "x.png").density, 1.0f);
}

TEST_F(EditorTest, EveryDrawingToolMakesItsMarkWithWidthInPixels) {
    struct Case {
        Tool tool;
        Kind::Type type;
    };
    const Case cases[] = {{Tool::Arrow, Kind::Arrow},         {Tool::Line, Kind::Line},
                          {Tool::Rectangle, Kind::Rectangle}, {Tool::Ellipse, Kind::Ellipse},
                          {Tool::Pen, Kind::Pen},             {Tool::Highlight, Kind::Highlight},
                          {Tool::Blur, Kind::Blur}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tool));
        const std::size_t before = ed.marks.size(), undo_before = ed.undo_list.size();
        drag(c.tool, {100, 100}, {200, 180});
        ASSERT_EQ(ed.marks.size(), before + 1);
        EXPECT_EQ(ed.undo_list.size(), undo_before + 1);
        const Mark& m = ed.marks.back();
        EXPECT_EQ(m.kind.type, c.type);
        EXPECT_EQ(m.width, 10);  // 5 points at density 2
        EXPECT_EQ(m.color, 0xFF3B30u);
        if (c.type == Kind::Pen)
            EXPECT_EQ(m.kind.points.back(), (Point{200, 180}));
        else
            EXPECT_EQ(m.kind.to, (Point{200, 180}));
        EXPECT_FALSE(ed.gesture);
    }
}

TEST_F(EditorTest, TooSmallMarksAreDroppedWithoutUndoStep) {
    struct Case {
        const char* name;
        Tool tool;
        Point to;
        bool kept;
    };
    const Case cases[] = {
        {"click arrow", Tool::Arrow, {50, 50}, false},
        {"arrow 3 long", Tool::Arrow, {53, 50}, false},
        {"arrow 4 long", Tool::Arrow, {50, 54}, true},
        {"rectangle 3 wide, tall", Tool::Rectangle, {53, 300}, false},
        {"rectangle 4 by 4", Tool::Rectangle, {54, 54}, true},
        {"blur 3 high", Tool::Blur, {300, 53}, false},
        {"pen one point", Tool::Pen, {50, 50}, false},
        {"pen one pixel at zoom 1", Tool::Pen, {51, 50}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e(1000, 800, 1, "a.png");
        e.set_tool(c.tool);
        e.mouse_down({50, 50}, 1);
        e.mouse_move(c.to, 1, false);
        e.mouse_up();
        EXPECT_EQ(e.marks.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(e.undo_list.size(), c.kept ? 1u : 0u);
    }
}

TEST_F(EditorTest, ShiftSnapsLinesAndSquaresBoxes) {
    drag(Tool::Line, {0, 0}, {10, 9}, true);
    const Point end = ed.marks.back().kind.to;
    EXPECT_NEAR(end.x, end.y, 1e-4);
    EXPECT_NEAR(std::hypot(end.x, end.y), std::hypot(10.0f, 9.0f), 1e-4);

    const Point s = snap({0, 0}, {-10, 1});  // nearest is 180°
    EXPECT_NEAR(s.x, -std::hypot(10.0f, 1.0f), 1e-4);
    EXPECT_NEAR(s.y, 0, 1e-4);

    drag(Tool::Rectangle, {100, 100}, {70, 140}, true);
    EXPECT_EQ(ed.marks.back().kind.to, (Point{60, 140}));  // square, in the drag's quadrant
}

TEST_F(EditorTest, PenSamplesPointsAtLeastOneAndAHalfScreenPointsApart) {
    ed.set_tool(Tool::Pen);
    ed.mouse_down({10, 10}, 2);
    ed.mouse_move({10.5f, 10}, 2, false);  // 1 screen point: skipped
    ed.mouse_move({11, 10}, 2, false);     // 2 screen points: kept
    ed.mouse_move({20, 10}, 2, false);
    ed.mouse_up();
    ASSERT_EQ(ed.marks.size(), 1u);
    EXPECT_EQ(ed.marks[0].kind.points, (std::vector<Point>{{10, 10}, {11, 10}, {20, 10}}));
}

TEST_F(EditorTest, StepNumbersContinueAfterTheLargest) {
    ed.set_tool(Tool::StepNumber);
    for (float x : {10.0f, 100.0f, 200.0f})
        ed.mouse_down({x, 10}, 1), ed.mouse_up();
    ASSERT_EQ(ed.marks.size(), 3u);
    EXPECT_EQ(ed.marks[2].kind.number, 3u);
    ed.selected = 1;
    ed.delete_selected();
    ed.set_color(0x007AFF);  // steps of any colour count
    ed.mouse_down({300, 10}, 1);
    ed.mouse_up();
    EXPECT_EQ(ed.marks.back().kind.number, 4u);
    EXPECT_EQ(ed.marks.back().color, 0x007AFFu);
    EXPECT_FALSE(ed.gesture);

    Editor fresh(100, 100, 1, "a.png");
    fresh.set_tool(Tool::StepNumber);
    fresh.mouse_down({5, 5}, 1);
    EXPECT_EQ(fresh.marks.at(0).kind.number, 1u);
}

TEST_F(EditorTest, TextKeepsItsSpacesAndBlankTextAddsNothing) {
    ed.set_tool(Tool::Text);
    ed.mouse_down({40, 50}, 1);
    ASSERT_TRUE(ed.text_entry);
    ed.text_entry->value = "  word  ";
    ed.set_width(8);  // in force when the entry ends
    ed.commit_text();
    ASSERT_EQ(ed.marks.size(), 1u);
    EXPECT_EQ(ed.marks[0].kind.text, "  word  ");
    EXPECT_EQ(ed.marks[0].kind.at, (Point{40, 50}));
    EXPECT_EQ(ed.marks[0].width, 16);
    EXPECT_EQ(ed.undo_list.size(), 1u);

    ed.mouse_down({10, 10}, 1);
    ed.text_entry->value = " \t ";
    ed.mouse_down({500, 500}, 1);  // a press while typing only ends the text
    EXPECT_FALSE(ed.text_entry);
    EXPECT_EQ(ed.marks.size(), 1u);
    EXPECT_EQ(ed.undo_list.size(), 1u);

    ed.mouse_down({10, 10}, 1);
    ed.text_entry->value = "gone";
    ed.cancel_text();
    EXPECT_EQ(ed.marks.size(), 1u);
    EXPECT_EQ(ed.undo_list.size(), 1u);
}

TEST_F(EditorTest, SelectHitsTopmostWithToleranceThatGrowsWhenZoomedOut) {
    ed.marks.push_back(Mark{Kind::two_point(Kind::Line, {0, 100}, {400, 100}), 0x007AFF, 2});
    ed.marks.push_back(Mark{Kind::two_point(Kind::Line, {0, 100}, {400, 100}), 0x34C759, 2});
    ed.set_tool(Tool::Select);

    ed.mouse_down({200, 106}, 1);  // 6 + 1 = 7 away is within reach
    ed.mouse_up();
    EXPECT_EQ(ed.selected, 1u);
    EXPECT_EQ(ed.color, 0x34C759u);

    ed.mouse_down({200, 108}, 1);  // 8 away at zoom 1 misses
    ed.mouse_up();
    EXPECT_FALSE(ed.selected);
    ed.mouse_down({200, 108}, 0.5f);  // at zoom 0.5 reach is 13
    ed.mouse_up();
    EXPECT_EQ(ed.selected, 1u);

    // A thick line has a wider band.
    ed.marks.push_back(Mark{Kind::two_point(Kind::Line, {0, 300}, {400, 300}), 0, 20});
    ed.mouse_down({200, 315}, 1);
    ed.mouse_up();
    EXPECT_EQ(ed.selected, 2u);
    EXPECT_TRUE(ed.undo_list.empty());
}

TEST_F(EditorTest, LargeBoxesAreHitOnTheirEdgeOnly) {
    ed.marks.push_back(Mark{Kind::two_point(Kind::Rectangle, {100, 100}, {300, 300}), 0, 2});
    ed.marks.push_back(Mark{Kind::two_point(Kind::Ellipse, {500, 500}, {510, 510}), 0, 2});
    ed.set_tool(Tool::Select);
    struct Case {
        Point p;
        std::optional<std::size_t> hit;
    };
    const Case cases[] = {{{200, 200}, std::nullopt}, {{104, 200}, 0}, {{94, 200}, 0},
                          {{92, 200}, std::nullopt},  {{505, 505}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        ed.mouse_down(c.p, 1);
        ed.mouse_up();
        EXPECT_EQ(ed.selected, c.hit);
    }
}

TEST_F(EditorTest, MovingRecordsOneStepAndFollowsThePointerWithoutDrift) {
    ed.marks.push_back(Mark{Kind::pen({{10, 10}, {20, 20}}), 0, 4});
    ed.set_tool(Tool::Select);
    ed.mouse_down({15, 15}, 1);
    ed.mouse_up();
    EXPECT_TRUE(ed.undo_list.empty());  // a click only selects

    ed.mouse_down({15, 15}, 1);
    for (int i = 1; i <= 50; ++i)
        ed.mouse_move({15.0f + float(i) * 0.3f, 15}, 1, false);
    ed.mouse_up();
    EXPECT_EQ(ed.undo_list.size(), 1u);
    // Every step translates the shape held since the press, so the offset is exactly the last one.
    const float dx = (15.0f + 50 * 0.3f) - 15.0f;
    EXPECT_EQ(ed.marks[0].kind.points, (std::vector<Point>{{10 + dx, 10}, {20 + dx, 20}}));
    ed.undo();
    EXPECT_EQ(ed.marks[0].kind.points, (std::vector<Point>{{10, 10}, {20, 20}}));
}

TEST_F(EditorTest, UndoOrRedoDuringAMoveEndsTheGesture) {
    drag(Tool::Rectangle, {10, 10}, {60, 60});
    ed.set_tool(Tool::Select);
    ed.mouse_down({10, 30}, 1);
    ed.mouse_move({20, 30}, 1, false);
    ASSERT_TRUE(ed.gesture);
    ed.undo();  // back before the move
    ed.undo();  // back before the rectangle: the gesture's index is gone
    EXPECT_FALSE(ed.gesture);
    ed.mouse_move({40, 40}, 1, false);
    ed.mouse_up();
    EXPECT_TRUE(ed.marks.empty());
    ed.redo();
    ed.redo();
    ASSERT_EQ(ed.marks.size(), 1u);
    EXPECT_EQ(ed.marks[0].kind.from, (Point{20, 10}));

    // The same through the key table.
    ed.mouse_down({20, 30}, 1);
    ed.mouse_move({25, 30}, 1, false);
    ed.key_down({"z", true});
    EXPECT_FALSE(ed.gesture);
    EXPECT_EQ(ed.marks[0].kind.from, (Point{20, 10}));
}

TEST_F(EditorTest, UndoOrRedoWhileDrawingOrCroppingDropsWhatWasBeingDrawn) {
    for (Tool tool : {Tool::Arrow, Tool::Rectangle, Tool::Pen, Tool::Highlight, Tool::Blur}) {
        for (bool redo : {false, true}) {
            SCOPED_TRACE(testing::Message() << "tool " << int(tool) << (redo ? " redo" : " undo"));
            Editor e(1000, 800, 1, "a.png");
            e.set_tool(Tool::Line);
            e.mouse_down({0, 10}, 1);
            e.mouse_move({100, 10}, 1, false);
            e.mouse_up();
            if (redo)
                e.undo();
            e.set_tool(tool);
            e.mouse_down({200, 200}, 1);
            e.mouse_move({300, 300}, 1, false);
            ASSERT_TRUE(e.gesture);
            redo ? e.redo() : e.undo();
            EXPECT_FALSE(e.gesture);
            e.mouse_move({400, 400}, 1, false);
            e.mouse_up();
            // Only the line, brought back or taken away; nothing of the drag.
            ASSERT_EQ(e.marks.size(), redo ? 1u : 0u);
            if (redo) {
                EXPECT_EQ(e.marks[0].kind.type, Kind::Line);
            }
            EXPECT_FALSE(e.crop);
            EXPECT_EQ(e.undo_list.size(), redo ? 1u : 0u);
            EXPECT_EQ(e.redo_list.size(), redo ? 0u : 1u);
        }
    }
    // A crop is a step from its press: undo takes back the crop being dragged,
    // not the line before it, and the release leaves no crop.
    Editor e(1000, 800, 1, "a.png");
    e.set_tool(Tool::Line);
    e.mouse_down({0, 10}, 1);
    e.mouse_move({100, 10}, 1, false);
    e.mouse_up();
    e.set_tool(Tool::Crop);
    e.mouse_down({200, 200}, 1);
    e.mouse_move({300, 300}, 1, false);
    ASSERT_TRUE(e.crop);
    e.undo();
    EXPECT_FALSE(e.gesture);
    e.mouse_move({400, 400}, 1, false);
    e.mouse_up();
    EXPECT_FALSE(e.crop);
    EXPECT_EQ(e.marks.size(), 1u);
    EXPECT_EQ(e.undo_list.size(), 1u);
}

TEST_F(EditorTest, DeletingDuringAMoveDoesNotMoveAnotherMark) {
    drag(Tool::Line, {0, 10}, {100, 10});
    drag(Tool::Line, {0, 50}, {100, 50});
    ed.set_tool(Tool::Select);
    ed.mouse_down({50, 10}, 1);
    ed.key_down({"backspace", false, true});  // Shift held still deletes
    ed.mouse_move({50, 80}, 1, false);
    ed.mouse_up();
    ASSERT_EQ(ed.marks.size(), 1u);
    EXPECT_EQ(ed.marks[0].kind.from, (Point{0, 50}));
}

TEST_F(EditorTest, CropGestures) {
    ed.set_tool(Tool::Crop);
    ed.mouse_down({100, 100}, 1);
    ed.mouse_up();
    EXPECT_FALSE(ed.crop);
    EXPECT_TRUE(ed.undo_list.empty());  // a click changes nothing

    drag(Tool::Crop, {300, 200}, {100, 100});
    ASSERT_TRUE(ed.crop);
    EXPECT_EQ(*ed.crop, (Rect{100, 100, 200, 100}));
    EXPECT_EQ(ed.undo_list.size(), 1u);

    drag(Tool::Crop, {10, 10}, {15, 200});  // 5 wide: the crop goes
    EXPECT_FALSE(ed.crop);
    EXPECT_EQ(ed.undo_list.size(), 2u);
    ed.undo();
    EXPECT_EQ(*ed.crop, (Rect{100, 100, 200, 100}));
}

TEST_F(EditorTest, UndoRedoRestoreStateAndANewChangeClearsRedo) {
    for (float y : {10.0f, 20.0f, 30.0f})
        drag(Tool::Line, {0, y}, {100, y});
    ed.undo();
    EXPECT_EQ(ed.marks.size(), 2u);
    EXPECT_EQ(ed.redo_list.size(), 1u);
    drag(Tool::Line, {0, 90}, {100, 90});
    EXPECT_TRUE(ed.redo_list.empty());
    EXPECT_EQ(ed.marks.back().kind.from.y, 90);

    const int before = notified;
    Editor empty(10, 10, 1, "a.png");
    empty.notify = [this] { ++notified; };
    empty.undo();
    empty.redo();
    EXPECT_EQ(notified, before);  // nothing to undo: no notify
}

TEST_F(EditorTest, StylingASelectedMarkIsOneUndoStep) {
    drag(Tool::Line, {0, 10}, {100, 10});
    ed.set_color(0x007AFF);  // nothing selected: only the current colour
    EXPECT_EQ(ed.undo_list.size(), 1u);
    EXPECT_EQ(ed.marks[0].color, 0xFF3B30u);
    ed.set_tool(Tool::Select);
    ed.mouse_down({50, 10}, 1);
    ed.mouse_up();
    EXPECT_EQ(ed.color, 0xFF3B30u);  // taken from the mark
    ed.set_color(0x007AFF);
    ed.set_width(3);
    EXPECT_EQ(ed.undo_list.size(), 3u);
    EXPECT_EQ(ed.marks[0].color, 0x007AFFu);
    EXPECT_EQ(ed.marks[0].width, 6);
    ed.set_tool(Tool::Select);  // Select keeps the selection
    EXPECT_EQ(ed.selected, 0u);
    ed.set_tool(Tool::Arrow);
    EXPECT_FALSE(ed.selected);
}

TEST_F(EditorTest, BackgroundTogglesBackTheSameBackdropAndEveryChangeIsAStep) {
    ed.toggle_background();
    ASSERT_TRUE(ed.background);
    ed.set_background(Backdrop{7, 96, 24, false});
    ed.set_background(ed.background);  // same padding again: still a step
    ed.toggle_background();
    EXPECT_FALSE(ed.background);
    ed.toggle_background();
    EXPECT_EQ(ed.background, (Backdrop{7, 96, 24, false}));
    EXPECT_EQ(ed.undo_list.size(), 5u);
}

TEST_F(EditorTest, KeyTable) {
    struct Case {
        const char* name;
        Key key;
        bool text_open;
        bool selected;
        bool stop;
        std::optional<ExportMode> mode;
        Tool tool;
    };
    const Case cases[] = {
        {"cmd-c", {"c", true}, false, false, true, ExportMode::Copy, Tool::Arrow},
        {"cmd-s", {"s", true}, false, false, true, ExportMode::Save, Tool::Arrow},
        {"cmd-enter", {"enter", true}, false, false, true, ExportMode::Done, Tool::Arrow},
        {"cmd-w passes", {"w", true}, false, false, false, std::nullopt, Tool::Arrow},
        {"enter does nothing", {"enter"}, false, false, true, std::nullopt, Tool::Arrow},
        {"l", {"l"}, false, false, true, std::nullopt, Tool::Line},
        {"n is step", {"n"}, false, false, true, std::nullopt, Tool::StepNumber},
        {"1 is step", {"1"}, false, false, true, std::nullopt, Tool::StepNumber},
        {"p is blur", {"p"}, false, false, true, std::nullopt, Tool::Blur},
        {"c is crop", {"c"}, false, false, true, std::nullopt, Tool::Crop},
        {"shift-a passes", {"a", false, true}, false, false, false, std::nullopt, Tool::Arrow},
        {"v", {"v"}, false, true, true, std::nullopt, Tool::Select},
        {"escape deselects only", {"escape"}, false, true, true, std::nullopt, Tool::Arrow},
        {"escape selects tool", {"escape"}, false, false, true, std::nullopt, Tool::Select},
        {"typing passes", {"a"}, true, false, false, std::nullopt, Tool::Arrow},
        {"cmd-c while typing passes", {"c", true}, true, false, false, std::nullopt, Tool::Arrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e(100, 100, 1, "a.png");
        e.marks.push_back(Mark{Kind::two_point(Kind::Line, {0, 0}, {50, 50}), 0, 2});
        if (c.selected)
            e.selected = 0;
        if (c.text_open)
            e.text_entry = TextEntry{{1, 1}, "x"};
        const KeyResult r = e.key_down(c.key);
        EXPECT_EQ(r.stop, c.stop);
        EXPECT_EQ(r.export_mode, c.mode);
        EXPECT_EQ(e.tool, c.tool);
        EXPECT_EQ(e.marks.size(), 1u);
        if (c.selected && std::string(c.key.name) == "v") {
            EXPECT_EQ(e.selected, 0u);  // v keeps the selection
        }
        if (std::string(c.key.name) == "escape") {
            EXPECT_FALSE(e.selected);
        }
    }
}

TEST_F(EditorTest, EscapeStepsBackToTheWindowAndTabPasses) {
    ed.marks.push_back(Mark{Kind::two_point(Kind::Line, {0, 0}, {50, 50}), 0, 2});
    ed.selected = 0;
    EXPECT_FALSE(ed.key_down({"escape"}).close);  // the selection
    EXPECT_EQ(ed.tool, Tool::Arrow);
    EXPECT_FALSE(ed.key_down({"escape"}).close);  // the tool
    EXPECT_EQ(ed.tool, Tool::Select);
    const KeyResult last = ed.key_down({"escape"});
    EXPECT_TRUE(last.close);
    EXPECT_TRUE(last.stop);
    EXPECT_EQ(ed.marks.size(), 1u);
    EXPECT_FALSE(ed.key_down({"tab"}).stop);
    EXPECT_FALSE(ed.key_down({"tab", false, true}).stop);
}

TEST_F(EditorTest, EnterCommitsAndEscapeDropsTheText) {
    ed.start_text({5, 5});
    ed.text_entry->value = "a";
    EXPECT_TRUE(ed.key_down({"enter"}).stop);
    EXPECT_EQ(ed.marks.size(), 1u);
    ed.start_text({5, 5});
    ed.text_entry->value = "b";
    EXPECT_TRUE(ed.key_down({"escape"}).stop);
    EXPECT_EQ(ed.marks.size(), 1u);
    EXPECT_FALSE(ed.text_entry);
    EXPECT_EQ(ed.tool, Tool::Arrow);
}

TEST_F(EditorTest, AnOlderStatusTimerNeverClearsANewerMessage) {
    ed.show_status("Copied");
    const auto first = ed.status_serial;
    ed.show_status("Saved to Screenshots");
    ed.clear_status(first);
    EXPECT_EQ(ed.status, "Saved to Screenshots");
    ed.clear_status(ed.status_serial);
    EXPECT_FALSE(ed.status);
}

}  // namespace
}  // namespace shots::editor
