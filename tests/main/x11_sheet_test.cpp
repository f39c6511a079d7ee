// The real program on a private X server with a window manager, driven by
// keys only from a cold start: Delete Immediately asks before deleting,
// Escape takes the question back (Return then renames), and Return answers it.
#include <gtest/gtest.h>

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

class X11Sheet : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs xdotool";
        if (!x_.start(true))
            GTEST_SKIP() << x_.why();
        ASSERT_TRUE(x_.managed()) << "openbox didn't start managing the screen";
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("DISPLAY", QString::fromStdString(x_.display()));
        env_.insert("QT_QPA_PLATFORM", "xcb");
        env_.insert("TOLVANE_SETTINGS", QString::fromStdString(dir_ / "data"));
        testing_support::mark_onboarded(dir_ / "data");
    }

    void TearDown() override {
        if (app_.state() == QProcess::NotRunning)
            return;
        app_.terminate();
        if (!app_.waitForFinished(5000))
            app_.kill(), app_.waitForFinished(5000);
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
    testing_support::XServer x_;
    QProcess app_;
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
