// Fitting windows into a screen's available area: the arithmetic, and a real
// window asking for more than the screen has.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "ui/screen_fit.h"

namespace ui {
namespace {

TEST(Fitted, MovesAndShrinksTheFrameIntoTheArea) {
    const QRect area(0, 30, 800, 470);  // a panel above
    const QMargins frame(2, 24, 2, 2);  // title bar on top
    const struct {
        const char* what;
        QRect client, want;
    } cases[] = {
        {"fits already", {100, 100, 400, 300}, {100, 100, 400, 300}},
        {"larger than the screen, above and left of it", {-299, -180, 1100, 700}, {2, 54, 796, 444}},
        {"off the right and bottom edges", {700, 400, 300, 200}, {498, 298, 300, 200}},
        {"title bar under the panel", {100, 40, 300, 200}, {100, 54, 300, 200}},
        {"too tall only", {100, 100, 300, 900}, {100, 54, 300, 444}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitted(c.client, frame, area), c.want) << c.what;
}

TEST(FitOnScreen, AWindowLargerThanTheScreenShowsInsideIt) {
    install_screen_fit();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    QWidget window;
    window.setMinimumSize(area.width() + 200, 100);  // a layout's minimum wider than the screen
    window.setGeometry(area.x() - 300, area.y() - 200, area.width() + 600, area.height() + 400);
    window.show();
    EXPECT_TRUE(area.contains(window.geometry())) << window.geometry().x() << "," << window.geometry().y() << " "
                                                   << window.width() << "x" << window.height();
    // Growing while shown is fitted too.
    window.resize(area.width() + 500, 200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(window.geometry()));
}

}  // namespace
}  // namespace ui
