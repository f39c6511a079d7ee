// Fitting windows into a screen's available area: the arithmetic, and real
// windows shown through the application-wide hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <optional>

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

// Windows as the application makes them, shown with the hook installed.
TEST(ScreenFit, WindowsShowInsideTheirScreen) {
    install_screen_fit();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    const QRect inside(area.x() + 40, area.y() + 60, area.width() / 2, area.height() / 2);
    const struct {
        const char* what;
        std::optional<QRect> frame;  // none: only a size, for the window manager to place
        QSize size, minimum;
        Qt::WindowFlags flags;
        std::optional<QRect> want;  // the exact geometry when it must be kept
    } cases[] = {
        {"a saved frame that fits is kept", inside, {}, {}, Qt::Window, inside},
        {"a frame larger than the screen and off it", QRect(area.x() - 300, area.y() - 200, area.width() + 600,
                                                            area.height() + 400),
         {}, {}, Qt::Window, std::nullopt},
        {"a size larger than the screen", std::nullopt, {area.width() + 400, area.height() + 300}, {}, Qt::Window,
         std::nullopt},
        {"a layout minimum wider than the screen", QRect(area.x(), area.y(), area.width() + 300, 200), {},
         {area.width() + 200, 100}, Qt::Window, std::nullopt},
        {"a dialog", QRect(area.x() + 10, area.bottom() - 50, 300, 400), {}, {}, Qt::Dialog, std::nullopt},
        {"a frameless panel keeps its place when it fits", QRect(area.x(), area.y(), 300, 200), {}, {},
         Qt::Tool | Qt::FramelessWindowHint, QRect(area.x(), area.y(), 300, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window(nullptr, c.flags);
        if (!c.minimum.isEmpty())
            window.setMinimumSize(c.minimum);
        if (c.frame)
            window.setGeometry(*c.frame);
        else
            window.resize(c.size);
        window.show();
        const QRect g = window.geometry();
        if (c.want) {
            EXPECT_EQ(g, *c.want);
        }
        EXPECT_TRUE(area.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
        if (c.frame && !(c.flags & Qt::FramelessWindowHint)) {
            EXPECT_GT(g.top(), area.top()) << "the title bar above it is on the screen too";
        }
    }
}

// Once shown, a window is left as the window manager, the user or the
// program make it: growing past the screen is not undone.
TEST(ScreenFit, AShownWindowIsNeverMovedAgain) {
    install_screen_fit();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    QWidget window;
    window.setGeometry(area.x() + 40, area.y() + 60, 300, 200);
    window.show();
    const QSize grown(area.width() + 100, 300);
    window.resize(grown);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), grown);
}

}  // namespace
}  // namespace ui
