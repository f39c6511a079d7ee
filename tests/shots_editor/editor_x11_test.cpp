// The editor window on a real X server with a window manager, driven with
// xdotool like a user: keys choose tools, a drag draws, a click turns the
// backdrop on, Ctrl+C copies; the screen is read back with `import`.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QWindow>

#include "shots_editor/editor_ui.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_placed.h"

namespace shots::editor {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::wait_for;

void xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    ASSERT_TRUE(p.waitForFinished(60'000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A small capture opens an editor wide enough to show its whole toolbar.
TEST(EditorOnX11, ASmallCaptureShowsEveryToolbarControl) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    TempDir dir;
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(qRgb(40, 90, 160));
    const fs::path path = fs::path(dir.path()) / "small.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
    QPointer<EditorWindow> window = open(path);
    ASSERT_TRUE(window);
    ASSERT_TRUE(wait_for([&] { return window->isVisible() && testing_support::placed(*window); }));
    const auto* strip = window->findChild<QScrollArea*>("tool-strip");
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
    for (const char* id : {"color-7", "width-2", "undo", "redo", "done"}) {
        SCOPED_TRACE(id);
        QAbstractButton* control = window->control(id);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->visibleRegion().boundingRect().size(), control->size());
    }
    window->close();
}

TEST(EditorOnX11, DrawFrameAndCopyLikeAUser) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    for (const char* tool : {"xdotool", "import"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << "needs " << tool;
    TempDir dir;
    QImage picture(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x)
            picture.setPixel(x, y, qRgb(40 + x / 5, 90, 160 + y / 5));
    const fs::path path = fs::path(dir.path()) / "Screenshot 2026-03-07 at 09.05.07.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
    set_save_folder([&] { return fs::path(dir / "saved"); });

    QPointer<EditorWindow> window = open(path);
    ASSERT_TRUE(window);
    // Points are mapped to the screen through the window's place, which Qt
    // learns from the window manager a moment after the window shows.
    ASSERT_TRUE(wait_for([&] { return window->isActiveWindow() && testing_support::placed(*window); }));
    Editor& ed = window->editor();
    EXPECT_EQ(window->windowTitle(), "Screenshot 2026-03-07 at 09.05.07");
    EXPECT_GE(window->width(), 720);

    auto global = [&](float x, float y) {
        const Fit f = window->current_fit();
        return window->mapToGlobal(QPointF(f.ix + (x - f.ox) * f.z, f.iy + (y - f.oy) * f.z)).toPoint();
    };
    auto args = [](QPoint p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };

    xdotool({"key", "r"});
    ASSERT_TRUE(wait_for([&] { return ed.tool == Tool::Rectangle; }));
    xdotool(QStringList{"mousemove"} + args(global(100, 80)));
    xdotool({"mousedown", "1"});
    xdotool(QStringList{"mousemove"} + args(global(300, 200)));
    xdotool(QStringList{"mousemove"} + args(global(400, 300)));
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(wait_for([&] { return ed.marks.size() == 1; }));
    const marks::Rect b = ed.marks[0].bounds();
    const float z = window->current_fit().z;
    EXPECT_NEAR(b.x, 100, 1 / z + 0.5f);
    EXPECT_NEAR(b.w, 300, 2 / z + 1);

    const QPoint button = window->control("background")->mapToGlobal(QPoint(15, 15));
    xdotool(QStringList{"mousemove"} + args(button));
    xdotool({"click", "1"});
    ASSERT_TRUE(wait_for([&] { return ed.background.has_value(); }));
    EXPECT_TRUE(window->options_row()->isVisible());

    xdotool({"key", "ctrl+c"});
    ASSERT_TRUE(wait_for([&] { return ed.status == "Copied"; }));
    EXPECT_TRUE(fs::exists(fs::path(dir.path()) / "Screenshot 2026-03-07 at 09.05.07 (edited).png"));

    // What the screen shows: the rectangle's top edge in red, its inside the picture.
    QApplication::processEvents();
    const QString grab = QString::fromStdString(dir / "screen.png");
    ASSERT_TRUE(wait_for([&] {
        QApplication::processEvents();
        return QProcess::execute("import", {"-window", "root", grab}) == 0;
    }));
    const QImage screen(grab);
    ASSERT_FALSE(screen.isNull());
    const QPoint edge = global(250, b.y);
    EXPECT_EQ(screen.pixelColor(edge), QColor(0xFF, 0x3B, 0x30));
    const QPoint inside = global(250, 150);
    EXPECT_NEAR(screen.pixelColor(inside).red(), 40 + 250 / 5, 3);
    EXPECT_TRUE(wait_for([&] { return !ed.status; }));

    delete window.data();
    set_save_folder(nullptr);
}

}  // namespace
}  // namespace shots::editor
