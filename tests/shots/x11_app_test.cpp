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

// Starts the program on a fresh X server (its screen scaled by `scale`),
// presses the Capture Screen shortcut until a capture is written, and checks
// the capture's size and that its preview card, `card_width` pixels wide,
// shows. Skips without xdotool or an X server.
void capture_screen(const char* scale, int card_width, QImage& image) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs xdotool";
    testing_support::XServer x;
    if (!x.start(true))
        GTEST_SKIP() << x.why();
    testing_support::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(x.display()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_SCALE_FACTOR", scale);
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
    const fs::path captures = fs::path(dir / "data") / "Screenshots";
    auto count = [&] {
        std::error_code ec;
        return std::distance(fs::directory_iterator(captures, ec), fs::directory_iterator());
    };
    // The default Capture Screen shortcut, shift-cmd-3: Shift+Super+3. Pressed
    // again until the program has registered it.
    const bool captured = wait_for([&] {
                              return !xdotool({"search", "--onlyvisible", "--name", "^folder$"}).isEmpty();
                          }) &&
                          wait_for([&] {
                              xdotool({"key", "shift+super+3"});
                              return wait_for([&] { return count() > 0; }, 1000);
                          });
    EXPECT_TRUE(captured);
    if (captured) {
        fs::path file;
        for (const auto& e : fs::directory_iterator(captures))
            file = e.path();
        EXPECT_TRUE(wait_for([&] { return image.load(QString::fromStdString(file.native())); }));
        EXPECT_EQ(image.size(), QSize(1280, 800));
        const QString geometry = QString("Geometry: %1x").arg(card_width);
        EXPECT_TRUE(wait_for([&] {
            const QString ids = xdotool({"search", "--onlyvisible", "--name", ".*"});
            for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
                if (xdotool({"getwindowgeometry", id}).contains(geometry))
                    return true;
            return false;
        })) << "no preview card "
            << card_width << " pixels wide";
    }
    app.kill();
    app.waitForFinished(5000);
}

// Its preview card is a window of 268 pixels wide in the corner.
TEST(X11AppCaptures, ScreenHotKeyWritesACaptureAndShowsItsCard) {
    QImage image;
    capture_screen("1", 268, image);
}

// On a screen scaled by two the capture keeps every screen pixel and records
// the scale as its resolution (144 dots per inch), as the editor and pins
// read it; the card is 268 points wide: 536 pixels.
TEST(X11AppCaptures, CaptureOnAScaledScreenRecordsItsScale) {
    QImage image;
    capture_screen("2", 536, image);
    if (::testing::Test::IsSkipped())
        return;
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.dotsPerMeterX(), 5669);
    EXPECT_EQ(image.dotsPerMeterY(), 5669);
}

}  // namespace
