// The real program on a private X server with a window manager, driven by
// keys only from a cold start: Delete Immediately asks before deleting,
// Escape takes the question back (Return then renames), and Return answers it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <filesystem>

#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

using testing_support::wait_for;

class X11Sheet : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "openbox"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs Xvfb, xdotool and openbox";
        for (int n = 200; n < 260 && display_.isEmpty(); ++n) {
            if (::access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
                continue;
            xvfb_.start("Xvfb", {QStringLiteral(":%1").arg(n), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (xvfb_.waitForStarted(5000) && wait_for([&] {
                    return ::access(socket.c_str(), F_OK) == 0 || xvfb_.state() == QProcess::NotRunning;
                }) &&
                xvfb_.state() == QProcess::Running)
                display_ = QStringLiteral(":%1").arg(n);
        }
        ASSERT_FALSE(display_.isEmpty()) << "no X server could be started";
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("DISPLAY", display_);
        env_.insert("QT_QPA_PLATFORM", "xcb");
        env_.insert("TOLVANE_SETTINGS", QString::fromStdString(dir_ / "data"));
        wm_.setProcessEnvironment(env_);
        wm_.start("openbox", {});
        ASSERT_TRUE(wm_.waitForStarted(10000));
        // A window mapped before openbox manages the screen is never activated.
        ASSERT_TRUE(wait_for([&] {
            QProcess check;
            check.setProcessEnvironment(env_);
            check.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            check.waitForFinished(10000);
            return check.readAllStandardOutput().contains("window id");
        }, 60000)) << "openbox didn't start managing the screen";
    }

    void TearDown() override {
        for (QProcess* p : {&app_, &wm_, &xvfb_}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }

    QString xdotool(const QStringList& args) {
        QProcess run;
        run.setProcessEnvironment(env_);
        run.start("xdotool", args);
        run.waitForFinished(10000);
        return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }
    void key(const QString& keys) { xdotool({"key", "--clearmodifiers", keys}); }

    testing_support::TempDir dir_;
    QProcess xvfb_, wm_, app_;
    QString display_;
    QProcessEnvironment env_;
};

TEST_F(X11Sheet, DeleteImmediatelyAsksAndReturnAnswers) {
    const std::string folder = dir_.mkdir("sheet-folder");
    const std::string doomed = dir_.write("sheet-folder/a-doomed.txt", "a");
    const std::string kept = dir_.write("sheet-folder/b-kept.txt", "b");
    app_.setProcessEnvironment(env_);
    app_.start(TOLVANE_BINARY, {QString::fromStdString(folder)});
    ASSERT_TRUE(app_.waitForStarted(10000));
    QString window;
    ASSERT_TRUE(wait_for(
        [&] {
            window = xdotool({"search", "--onlyvisible", "--name", "^sheet-folder$"}).section('\n', 0, 0);
            return !window.isEmpty();
        },
        20000));
    xdotool({"windowactivate", "--sync", window});
    ASSERT_TRUE(wait_for([&] { return xdotool({"getactivewindow"}) == window; }, 10000));

    // The first item, then Delete Immediately (Shift+Delete here) and Escape:
    // the question goes away, so Return then renames the item instead of
    // deleting it; the renamed file shows the keys were handled in order.
    key("Down");
    key("shift+Delete");
    key("Escape");
    key("Return");
    xdotool({"type", "--delay", "50", "renamed"});
    key("Return");
    const std::string renamed = folder + "/renamed.txt";
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(renamed); }, 20000));
    EXPECT_FALSE(std::filesystem::exists(doomed));
    // Asked again and answered with Return: deleted for good.
    key("shift+Delete");
    EXPECT_TRUE(std::filesystem::exists(renamed));
    key("Return");
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(renamed); }, 20000));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(app_.state(), QProcess::Running);
}

}  // namespace
