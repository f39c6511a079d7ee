// The real program on a private X server with openbox: a command typed into
// the launcher runs on Enter, one with a question asks first and runs on the
// second Enter, a background job's outcome shows as the notice card, and
// "quit …" closes a running application's windows politely.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "native/tl_trash_info.h"
#include "support/onboarded.h"
#include "support/process.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
using testing_support::XServer;

// Search row 56, footer 40 and padding 12; a header is 30 high, a row 40.
constexpr int kFrame = 56 + 40 + 12;

// The Trash folders "Empty Trash" empties for this home, the program's
// environment being this process's: besides the test's own, the user's on
// mounted volumes.
std::string other_trash(const std::filesystem::path& own) {
    char* list = tl_trash_folders();
    std::string text = list ? list : "";
    std::free(list);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string folder = text.substr(start, end - start);
        if (std::filesystem::path(folder) != own)
            return folder;
        start = end + 1;
    }
    return {};
}

class X11Commands : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"xdotool", "xclip"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs xdotool and xclip";
        if (!x_.start(true))
            GTEST_SKIP() << x_.why();
        home_ = std::filesystem::path(std::getenv("HOME"));
        const char* data = std::getenv("XDG_DATA_HOME");
        trash_ = (data && *data ? std::filesystem::path(data) : home_ / ".local/share") / "Trash";
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("QT_QPA_PLATFORM", "xcb");
        // No buses: the program runs alone and reaches no real Wi-Fi or session.
        env_.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env_.insert("DBUS_SYSTEM_BUS_ADDRESS", "disabled:");
        env_.insert("TOLVANE_SETTINGS", QString::fromStdString((home_ / "data").string()));
        testing_support::mark_onboarded((home_ / "data").string());
        env_.insert("TOLVANE_INDEX_DIR", QString::fromStdString((home_ / "index").string()));
    }

    void TearDown() override {
        for (QProcess* p : {&app_, &helper_}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(10000))
                p->kill(), p->waitForFinished(5000);
        }
    }

    // A running application: a plain X client with a desktop entry of its own.
    void start_helper() {
        const char* data = std::getenv("XDG_DATA_HOME");
        const std::filesystem::path apps =
            (data && *data ? std::filesystem::path(data) : home_ / ".local/share") / "applications";
        std::filesystem::create_directories(apps);
        std::ofstream(apps / "org.example.NotesHelper.desktop")
            << "[Desktop Entry]\nType=Application\nName=Notes Helper\nExec="
            << std::filesystem::canonical(X_WINDOW_HELPER).string() << " notes-window\n";
        helper_.start(X_WINDOW_HELPER, {"notes-window"});
        ASSERT_TRUE(helper_.waitForStarted(10000));
        ASSERT_TRUE(wait_for([&] { return !find_window("notes-window").isEmpty(); }));
    }

    static QString xdotool(const QStringList& args) { return XServer::run("xdotool", args).trimmed(); }
    static QString find_window(const QString& name) {
        return xdotool({"search", "--name", "^" + name + "$"}).split('\n').value(0);
    }
    static QString panel() { return find_window("Quick Open"); }
    static QString clipboard() { return XServer::run("xclip", {"-o", "-selection", "clipboard"}); }
    static void key(const QString& k) { xdotool({"key", k}); }

    // Starts the program (the first time) or hands it the query (later), and
    // waits for the panel to be in front with its rows.
    // With `rows`, also waits until the panel lists something.
    void quick_open(const QString& query, bool rows = true) {
        if (app_.state() == QProcess::NotRunning) {
            app_.setProcessEnvironment(env_);
            app_.setProcessChannelMode(QProcess::ForwardedChannels);
            testing_support::die_with_parent(app_);
            app_.start(TOLVANE_BINARY, {"--quick-open", query});
            ASSERT_TRUE(app_.waitForStarted(10000));
        } else {
            // No session bus, so a second launch can't hand over: type instead.
            ASSERT_TRUE(wait_for([&] {
                if (!panel().isEmpty())
                    return true;
                key("super+space");
                return wait_for([&] { return !panel().isEmpty(); }, 2000);
            }));
            xdotool({"type", "--delay", "30", query});
        }
        ASSERT_TRUE(wait_for([&] { return !panel().isEmpty() && xdotool({"getactivewindow"}) == panel(); }));
        // The rows are in once the panel has grown past its bare frame.
        if (rows) {
            ASSERT_TRUE(wait_for([&] { return panel_height() > kFrame + 30; })) << panel_height();
        }
    }
    int panel_height() {
        const QString out = XServer::run("xdotool", {"getwindowgeometry", "--shell", panel()});
        for (const QString& line : out.split('\n'))
            if (line.startsWith("HEIGHT="))
                return line.mid(7).toInt();
        return 0;
    }

    XServer x_;
    std::filesystem::path home_, trash_;
    QProcessEnvironment env_;
    QProcess app_, helper_;
};

TEST_F(X11Commands, EmptyTrashAsksFirstThenEmptiesIt) {
    std::filesystem::create_directories(trash_ / "files");
    std::filesystem::create_directories(trash_ / "info");
    // The user's Trash on a mounted volume would be emptied too.
    if (const std::string other = other_trash(trash_); !other.empty())
        GTEST_SKIP() << "the program would also empty " << other;
    std::ofstream(trash_ / "files/old draft.txt") << "gone soon";
    std::ofstream(trash_ / "info/old draft.txt.trashinfo") << "[Trash Info]\nPath=/tmp/old draft.txt\n"
                                                           << "DeletionDate=2026-01-01T10:00:00\n";
    quick_open("empty trash");
    // The rows of the words typed so far may still be replaced by those of
    // the whole query: measured once the panel keeps its height.
    int rows = panel_height();
    for (int i = 0; i < 20; ++i) {
        wait_for([] { return false; }, 400);
        const int now = panel_height();
        if (now == rows)
            break;
        rows = now;
    }
    key("Return");
    // The first Enter only asks: the panel stays and the Trash keeps its item.
    ASSERT_FALSE(wait_for([&] { return panel().isEmpty(); }, 1500));
    EXPECT_TRUE(std::filesystem::exists(trash_ / "files/old draft.txt"));
    EXPECT_GE(panel_height(), rows);
    key("Return");
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(trash_ / "files/old draft.txt"); }));
    EXPECT_FALSE(std::filesystem::exists(trash_ / "info/old draft.txt.trashinfo"));
}

TEST_F(X11Commands, CommandsRunOnEnterAndJobsReportAsNotices) {
    // A direct command: the Unix time lands on the clipboard, with its notice.
    quick_open("copy unix timestamp");
    const long long before = static_cast<long long>(std::time(nullptr));
    key("Return");
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    ASSERT_TRUE(wait_for([&] { return clipboard().trimmed().toLongLong() >= before; })) << clipboard().toStdString();
    EXPECT_LE(clipboard().trimmed().toLongLong(), static_cast<long long>(std::time(nullptr)));
    EXPECT_TRUE(wait_for([&] { return !find_window("Copied the Unix Time").isEmpty(); }));

    // A background job: without NetworkManager there is no Wi-Fi to switch,
    // and the notice says so instead of claiming a switch.
    quick_open("toggle wi-fi");
    key("Return");
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    EXPECT_TRUE(wait_for([&] { return !find_window("No Wi-Fi").isEmpty(); }));
    EXPECT_TRUE(find_window("Wi-Fi On").isEmpty());
    EXPECT_TRUE(find_window("Wi-Fi Off").isEmpty());
}

// With no screen locker to take the request, Lock Screen says so on the
// notice card instead of leaving the screen open without a word.
TEST_F(X11Commands, LockScreenThatNothingTookSaysSo) {
    quick_open("lock screen");
    key("Return");
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    EXPECT_TRUE(wait_for([&] { return !find_window("Couldn't Lock the Screen").isEmpty(); }));
}

// Show Desktop puts the window manager in its desktop-showing state, in
// which it keeps new windows hidden: Quick Open still comes up, in front.
TEST_F(X11Commands, QuickOpenComesUpAfterShowDesktop) {
    if (QStandardPaths::findExecutable("xprop").isEmpty())
        GTEST_SKIP() << "needs xprop";
    auto showing = [] { return XServer::run("xprop", {"-root", "_NET_SHOWING_DESKTOP"}).trimmed().endsWith("= 1"); };
    quick_open("show desktop");
    key("Return");
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    ASSERT_TRUE(wait_for(showing));
    quick_open("", false);
    EXPECT_TRUE(XServer::run("xwininfo", {"-id", panel()}).contains("IsViewable"));
}

TEST_F(X11Commands, QuitClosesRunningApplicationsAndQuitAllAsksFirst) {
    // The running list follows the window manager's client list; until it
    // holds the helper a quit query lists nothing, so close and ask again.
    auto open_with_rows = [&](const QString& query) {
        return wait_for([&] {
            if (!panel().isEmpty()) {
                key("Escape");
                wait_for([&] { return panel().isEmpty(); });
            }
            quick_open(query, false);
            return wait_for([&] { return panel_height() >= kFrame + 30 + 40; }, 3000);
        });
    };
    start_helper();
    ASSERT_TRUE(open_with_rows("quit notes"));
    key("Return");
    EXPECT_TRUE(helper_.waitForFinished(15000)) << "the helper is still running";
    EXPECT_TRUE(wait_for([&] { return find_window("notes-window").isEmpty(); }));

    // "quit" alone: Quit All Apps comes first and asks before it quits.
    start_helper();
    ASSERT_TRUE(open_with_rows("quit"));
    key("Return");
    EXPECT_FALSE(wait_for([&] { return panel().isEmpty(); }, 1500)) << "the first Enter only asks";
    EXPECT_EQ(helper_.state(), QProcess::Running);
    key("Return");
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    EXPECT_TRUE(helper_.waitForFinished(15000));
}

// A window place moves the window the panel gave the focus back to, also
// when the window manager is slow to hand it back.
TEST_F(X11Commands, WindowPlaceMovesTheWindowInFront) {
    start_helper();
    const QString helper = find_window("notes-window");
    // The program opens a window of its own when it starts, which may take the
    // focus: it runs first, and the helper comes to the front afterwards.
    quick_open("", false);
    key("Escape");
    ASSERT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    ASSERT_TRUE(wait_for([&] {
        xdotool({"windowactivate", "--sync", helper});
        return xdotool({"getactivewindow"}) == helper;
    }));
    const QStringList screen = xdotool({"getdisplaygeometry"}).split(' ');
    ASSERT_EQ(screen.size(), 2);
    const int width = screen[0].toInt();
    auto geometry = [&](const char* field) {
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", helper}).split('\n'))
            if (line.startsWith(QString(field) + "="))
                return line.section('=', 1).toInt();
        return -1;
    };
    quick_open("right half");
    key("Return");
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    // Right half: its left edge near the middle, its width about half (less any gap).
    EXPECT_TRUE(wait_for([&] {
        const int x = geometry("X"), w = geometry("WIDTH");
        return x >= width / 2 - 70 && x <= width / 2 + 70 && w > width * 35 / 100 && w <= width / 2 + 2;
    })) << geometry("X") << " " << geometry("WIDTH") << " of " << width;
}

}  // namespace
