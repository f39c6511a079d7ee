// The screen pickers on a real X server (Xvfb and openbox), driven with
// xdotool like a user, answering through the application's reply slots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "macos/media.h"
#include "native/screen_grab.h"
#include "native/tl_pickers.h"
#include "support/wait_for.h"

namespace {

using testing_support::wait_for;

class Pickers : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs xdotool";
    }
    void TearDown() override {
        // Every pick closed its overlays.
        EXPECT_TRUE(wait_for([] { return overlays() == 0; }));
    }

    static void xdotool(const QStringList& args) {
        QProcess p;
        p.start("xdotool", args);
        ASSERT_TRUE(p.waitForFinished(60'000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // Shown, exposed picker overlays.
    static int overlays() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed() &&
                (w->windowFlags() & Qt::X11BypassWindowManagerHint) && w->objectName() != "swatch")
                ++n;
        return n;
    }

    template <typename T>
    static bool ready(std::future<T>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    // Presses Escape until the pick answers (the keyboard grab can take a
    // moment after the overlay maps).
    template <typename T>
    static bool escape_until(std::future<T>& f) {
        return wait_for([&] {
            if (ready(f))
                return true;
            QProcess::execute("xdotool", {"key", "Escape"});
            return wait_for([&] { return ready(f); }, 300);
        });
    }
};

TEST_F(Pickers, DraggedAreaInScreenPixels) {
    auto answer = macos::await_area();
    tl_pick_area(&macos::on_area, nullptr);
    ASSERT_TRUE(wait_for([] { return overlays() == int(QGuiApplication::screens().size()); }));
    xdotool({"mousemove", "100", "120", "mousedown", "1", "mousemove", "250", "200", "mousemove", "400", "320",
             "mouseup", "1"});
    ASSERT_TRUE(wait_for([&] { return ready(answer); }));
    const auto area = answer.get();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->x, 100);
    EXPECT_EQ(area->y, 120);
    EXPECT_EQ(area->width, 300);
    EXPECT_EQ(area->height, 200);
}

// A window of one colour straight on the screen: override-redirect, so that
// neither openbox's placement nor its start-up timing moves or hides it.
class Swatch : public QWidget {
public:
    Swatch(const char* color, QRect geometry)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        setObjectName("swatch");
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(color));
        setPalette(p);
        setGeometry(geometry);
        show();
    }
    static QColor on_screen(QPoint at) {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
        return shot.isNull() ? QColor() : shot.pixelColor(0, 0);
    }
};

TEST_F(Pickers, OverlayDimsTheScreenExceptTheArea) {
    Swatch swatch("#88AA55", QRect(150, 150, 500, 400));
    const QPoint inside = swatch.mapToGlobal(QPoint(100, 60)), outside = swatch.mapToGlobal(QPoint(400, 300));
    ASSERT_TRUE(wait_for([&] { return Swatch::on_screen(inside) == QColor("#88AA55"); }));
    auto answer = macos::await_area();
    tl_pick_area(&macos::on_area, nullptr);
    ASSERT_TRUE(wait_for([] { return overlays() > 0; }));
    // Dimmed to 72 % before the drag.
    ASSERT_TRUE(wait_for([&] { return Swatch::on_screen(inside) != QColor("#88AA55"); }));
    const QColor dim = Swatch::on_screen(outside);
    EXPECT_NEAR(dim.green(), 0xAA * 72 / 100, 3);
    xdotool({"mousemove", QString::number(inside.x() - 50), QString::number(inside.y() - 40), "mousedown", "1",
             "mousemove", QString::number(inside.x() + 50), QString::number(inside.y() + 40)});
    EXPECT_TRUE(wait_for([&] { return Swatch::on_screen(inside) == QColor("#88AA55"); }))
        << "the dragged area shows the screen undimmed";
    EXPECT_EQ(Swatch::on_screen(outside), dim);
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(wait_for([&] { return ready(answer); }));
    const auto area = answer.get();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->width, 100);
    EXPECT_EQ(area->height, 80);
}

TEST_F(Pickers, DragUpwardsGivesTheSameRectangle) {
    auto answer = macos::await_area();
    tl_pick_area(&macos::on_area, nullptr);
    ASSERT_TRUE(wait_for([] { return overlays() > 0; }));
    xdotool({"mousemove", "400", "320", "mousedown", "1", "mousemove", "300", "200", "mousemove", "100", "120",
             "mouseup", "1"});
    ASSERT_TRUE(wait_for([&] { return ready(answer); }));
    const auto area = answer.get();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->x, 100);
    EXPECT_EQ(area->y, 120);
    EXPECT_EQ(area->width, 300);
    EXPECT_EQ(area->height, 200);
}

TEST_F(Pickers, TinyDragRightPressAndEscapeCancel) {
    {
        auto answer = macos::await_area();
        tl_pick_area(&macos::on_area, nullptr);
        ASSERT_TRUE(wait_for([] { return overlays() > 0; }));
        xdotool({"mousemove", "500", "500", "mousedown", "1", "mousemove", "505", "530", "mouseup", "1"});
        ASSERT_TRUE(wait_for([&] { return ready(answer); }));
        EXPECT_FALSE(answer.get()) << "5 pixels wide is under the 8 × 8 minimum";
    }
    ASSERT_TRUE(wait_for([] { return overlays() == 0; }));
    {
        auto answer = macos::await_area();
        tl_pick_area(&macos::on_area, nullptr);
        ASSERT_TRUE(wait_for([] { return overlays() > 0; }));
        xdotool({"mousemove", "300", "300", "click", "3"});
        ASSERT_TRUE(wait_for([&] { return ready(answer); }));
        EXPECT_FALSE(answer.get());
    }
    ASSERT_TRUE(wait_for([] { return overlays() == 0; }));
    {
        auto answer = macos::await_area();
        tl_pick_area(&macos::on_area, nullptr);
        ASSERT_TRUE(wait_for([] { return overlays() > 0; }));
        ASSERT_TRUE(escape_until(answer));
        EXPECT_FALSE(answer.get());
    }
}

struct Answers {
    static inline int calls = 0;
    static inline double width = -1;
    static void first(double, double, double w, double) { ++calls, width = w; }
};

TEST_F(Pickers, ASecondPickCancelsTheFirst) {
    tl_pick_area(&Answers::first, nullptr);
    ASSERT_TRUE(wait_for([] { return overlays() > 0; }));
    auto answer = macos::await_area();
    tl_pick_area(&macos::on_area, nullptr);
    ASSERT_TRUE(wait_for([] { return Answers::calls == 1; }));
    EXPECT_EQ(Answers::width, 0) << "the first pick answered a zero rectangle";
    ASSERT_TRUE(wait_for([] { return overlays() > 0; }));
    xdotool({"mousemove", "10", "10", "mousedown", "1", "mousemove", "60", "40", "mouseup", "1"});
    ASSERT_TRUE(wait_for([&] { return ready(answer); }));
    const auto area = answer.get();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->width, 50);
    EXPECT_EQ(Answers::calls, 1) << "each callback answers once";
}

TEST_F(Pickers, ScreenPixelsFromTheServer) {
    Swatch swatch("#C0FFEE", QRect(300, 250, 200, 150));
    const QPoint at = swatch.mapToGlobal(QPoint(20, 30));
    ASSERT_TRUE(wait_for([&] { return Swatch::on_screen(at) == QColor("#C0FFEE"); }));
    const auto pixels = tl_x11::grab_root(at.x(), at.y(), 40, 30);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->width, 40);
    ASSERT_EQ(pixels->height, 30);
    ASSERT_EQ(pixels->bytes.size(), 40u * 30 * 4);
    // Blue, green, red: #C0FFEE.
    for (size_t i : {size_t(0), pixels->bytes.size() - 4}) {
        EXPECT_EQ(pixels->bytes[i], 0xEE);
        EXPECT_EQ(pixels->bytes[i + 1], 0xFF);
        EXPECT_EQ(pixels->bytes[i + 2], 0xC0);
    }
    // Nothing outside the screen, and nothing empty.
    EXPECT_FALSE(tl_x11::grab_root(1270, 790, 20, 20));
    EXPECT_FALSE(tl_x11::grab_root(-1, 0, 10, 10));
    EXPECT_FALSE(tl_x11::grab_root(0, 0, 0, 10));
}

TEST_F(Pickers, ColourUnderThePointer) {
    Swatch swatch("#3366CC", QRect(200, 200, 300, 200));
    // Painted on the screen: what the picker freezes.
    ASSERT_TRUE(
        wait_for([&] { return Swatch::on_screen(swatch.mapToGlobal(swatch.rect().center())) == QColor("#3366CC"); }));
    const QPoint centre = swatch.mapToGlobal(swatch.rect().center());

    auto picked = macos::await_picked();
    tl_pick_color(&macos::on_picked);
    ASSERT_TRUE(wait_for([] { return overlays() > 0; }));
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    ASSERT_TRUE(wait_for([&] { return ready(picked); }));
    EXPECT_EQ(picked.get(), std::optional<std::string>("#3366CC"));
    ASSERT_TRUE(wait_for([] { return overlays() == 0; }));

    auto cancelled = macos::await_picked();
    tl_pick_color(&macos::on_picked);
    ASSERT_TRUE(wait_for([] { return overlays() > 0; }));
    ASSERT_TRUE(escape_until(cancelled));
    EXPECT_FALSE(cancelled.get());
}

// The magnifier's outlines (around it and around the picked pixel) are drawn
// dark around light, so they show over a white area too.
TEST_F(Pickers, MagnifierOutlinesShowOnWhite) {
    Swatch swatch("#FFFFFF", QRect(200, 200, 300, 200));
    const QPoint at = swatch.mapToGlobal(swatch.rect().center());
    ASSERT_TRUE(wait_for([&] { return Swatch::on_screen(at) == QColor(Qt::white); }));
    auto picked = macos::await_picked();
    tl_pick_color(&macos::on_picked);
    ASSERT_TRUE(wait_for([] { return overlays() > 0; }));
    QWidget* overlay = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowFlags() & Qt::X11BypassWindowManagerHint) && w->objectName() != "swatch" &&
            w->geometry().contains(at))
            overlay = w;
    ASSERT_TRUE(overlay);
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    // The lens starts 20 right of and below the pointer, 11 cells of 10; the
    // picked pixel is the middle cell.
    const QPoint lens = at - overlay->geometry().topLeft() + QPoint(20, 20);
    const QPoint middle = lens + QPoint(50, 50);
    const struct {
        QPoint at;
        QColor colour;
    } probes[] = {{lens - QPoint(1, 1), Qt::black},   {lens, Qt::white},
                  {middle - QPoint(1, 1), Qt::black}, {middle, Qt::white},
                  {middle + QPoint(5, 5), Qt::white}, {lens + QPoint(5, 5), Qt::white}};
    EXPECT_TRUE(wait_for([&] {
        const QImage image = overlay->grab().toImage();
        for (const auto& p : probes)
            if (image.pixelColor(p.at) != p.colour)
                return false;
        return true;
    }));
    ASSERT_TRUE(escape_until(picked));
    EXPECT_FALSE(picked.get());
}

}  // namespace
