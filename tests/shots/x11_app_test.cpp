// The real program on a private X server and session bus: the capture hot
// keys reach the capture through the application's own start-up wiring.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <filesystem>

#include "support/onboarded.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
namespace fs = std::filesystem;

TEST(X11AppCaptures, ScreenHotKeyWritesACaptureAndShowsItsCard) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs xdotool";
    testing_support::XServer x;
    if (!x.start(true))
        GTEST_SKIP() << x.why();
    testing_support::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(x.display()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("TOLVANE_SETTINGS", QString::fromStdString(dir / "data"));
    testing_support::mark_onboarded(dir / "data");
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(TOLVANE_BINARY, {QString::fromStdString(dir.mkdir("folder"))});
    ASSERT_TRUE(app.waitForStarted(10000));
    auto xdotool = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    ASSERT_TRUE(wait_for([&] { return !xdotool({"search", "--onlyvisible", "--name", "^folder$"}).isEmpty(); }));
    const fs::path captures = fs::path(dir / "data") / "Screenshots";
    auto count = [&] {
        std::error_code ec;
        return std::distance(fs::directory_iterator(captures, ec), fs::directory_iterator());
    };
    // The default Capture Screen shortcut, shift-cmd-3: Shift+Super+3. Pressed
    // again until the program has registered it.
    ASSERT_TRUE(wait_for([&] {
        xdotool({"key", "shift+super+3"});
        return wait_for([&] { return count() > 0; }, 1000);
    }));
    fs::path file;
    for (const auto& e : fs::directory_iterator(captures))
        file = e.path();
    QImage image;
    ASSERT_TRUE(wait_for([&] { return image.load(QString::fromStdString(file.native())); }));
    EXPECT_EQ(image.size(), QSize(1280, 800));
    // Its preview card is a window of 268 pixels wide in the corner.
    EXPECT_TRUE(wait_for([&] {
        const QString ids = xdotool({"search", "--onlyvisible", "--name", ".*"});
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
            if (xdotool({"getwindowgeometry", id}).contains("Geometry: 268x"))
                return true;
        return false;
    }));
    app.kill();
    app.waitForFinished(5000);
}

// On a screen scaled by two the capture keeps every screen pixel and records
// the scale as its resolution (144 dots per inch), as the editor and pins read it.
TEST(X11AppCaptures, CaptureOnAScaledScreenRecordsItsScale) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs xdotool";
    testing_support::XServer x;
    if (!x.start(true))
        GTEST_SKIP() << x.why();
    testing_support::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(x.display()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_SCALE_FACTOR", "2");
    env.insert("TOLVANE_SETTINGS", QString::fromStdString(dir / "data"));
    testing_support::mark_onboarded(dir / "data");
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(TOLVANE_BINARY, {QString::fromStdString(dir.mkdir("folder"))});
    ASSERT_TRUE(app.waitForStarted(10000));
    auto xdotool = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    ASSERT_TRUE(wait_for([&] { return !xdotool({"search", "--onlyvisible", "--name", "^folder$"}).isEmpty(); }));
    const fs::path captures = fs::path(dir / "data") / "Screenshots";
    auto count = [&] {
        std::error_code ec;
        return std::distance(fs::directory_iterator(captures, ec), fs::directory_iterator());
    };
    ASSERT_TRUE(wait_for([&] {
        xdotool({"key", "shift+super+3"});
        return wait_for([&] { return count() > 0; }, 1000);
    }));
    fs::path file;
    for (const auto& e : fs::directory_iterator(captures))
        file = e.path();
    QImage image;
    ASSERT_TRUE(wait_for([&] { return image.load(QString::fromStdString(file.native())); }));
    EXPECT_EQ(image.size(), QSize(1280, 800));
    EXPECT_EQ(image.dotsPerMeterX(), 5669);
    EXPECT_EQ(image.dotsPerMeterY(), 5669);
    // The card is 268 points wide: 536 pixels.
    EXPECT_TRUE(wait_for([&] {
        const QString ids = xdotool({"search", "--onlyvisible", "--name", ".*"});
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
            if (xdotool({"getwindowgeometry", id}).contains("Geometry: 536x"))
                return true;
        return false;
    }));
    app.kill();
    app.waitForFinished(5000);
}

}  // namespace
