// Window drag areas: a move starts past 3 pixels, once per press; a mouse
// double click runs the title-bar action once.
#include "tab_view/drag_area.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tab_view {
namespace {

TEST(DragTracker, StartsAMoveOnlyPastThreePixelsAndOnce) {
    struct Case {
        const char* name;
        std::vector<QPointF> moves;
        std::vector<bool> starts;
    };
    const std::vector<Case> cases = {
        {"3 px right", {{13, 10}}, {false}},
        {"3 px diagonal is 4.24", {{13, 13}}, {true}},
        {"4 px then more", {{14, 10}, {30, 10}, {50, 50}}, {true, false, false}},
        {"small steps add up", {{11, 10}, {12, 10}, {13, 10}, {13.1f, 10}}, {false, false, false, true}},
        {"back and forth within 3", {{12, 12}, {10, 10}, {8, 8}}, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DragTracker t;
        EXPECT_FALSE(t.move({40, 40})) << "no press, no move";
        t.press({10, 10});
        for (std::size_t i = 0; i < c.moves.size(); ++i)
            EXPECT_EQ(t.move(c.moves[i]), c.starts[i]) << i;
    }
    DragTracker released;
    released.press({0, 0});
    released.release();
    EXPECT_FALSE(released.move({100, 0})) << "a release forgets the press";

    for (auto [count, mouse, acts] :
         {std::tuple{2, true, true}, {1, true, false}, {3, true, false}, {2, false, false}}) {
        SCOPED_TRACE(::testing::Message() << count << " " << mouse);
        EXPECT_EQ(DragTracker::double_click_acts(count, mouse), acts);
    }
}

TEST(DragAreaWidget, MovesTheWindowOnceAndTogglesOnADoubleClick) {
    QWidget window;
    window.resize(300, 100);
    auto* area = new DragArea("title", &window);
    area->setGeometry(0, 0, 300, 52);
    int moves = 0, toggles = 0;
    area->set_window_actions([&](QWidget* w) { moves += w == &window; }, [&](QWidget* w) { toggles += w == &window; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(area->objectName(), "title");

    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(50, 20));
    QTest::mouseMove(area, QPoint(53, 20));
    EXPECT_EQ(moves, 0) << "3 pixels: no move";
    QTest::mouseMove(area, QPoint(57, 20));
    EXPECT_EQ(moves, 1);
    QTest::mouseMove(area, QPoint(90, 40));
    EXPECT_EQ(moves, 1) << "started once";
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(90, 40));
    EXPECT_FALSE(area->tracker().pending());

    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(moves, 1) << "a double click without moving never moves the window";
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(toggles, 1) << "a plain click does nothing";
}

}  // namespace
}  // namespace tab_view
