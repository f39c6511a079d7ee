// The real program on a private X server and session bus: the capture hot
// keys reach the capture through the application's own start-up wiring.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "support/onboarded.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_geometry.h"
#include "support/x_program.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
namespace fs = std::filesystem;

// Starts the program, onboarded, on the X server `x` (scaled by `scale`) and
// a new folder "folder" in `dir`; the environment it runs in.
QProcessEnvironment start_program(QProcess& app, const testing_support::XServer& x, const testing_support::TempDir& dir,
                                  const char* scale = "1") {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(x.display()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_SCALE_FACTOR", scale);
    env.insert("TOLVANE_SETTINGS", QString::fromStdString(dir / "data"));
    testing_support::mark_onboarded(dir / "data");
    app.setProcessEnvironment(env);
    testing_support::die_with_parent(app);
    app.start(TOLVANE_BINARY, {QString::fromStdString(dir.mkdir("folder"))});
    return env;
}

// Starts the program on a fresh X server (its screen scaled by `scale`),
// presses the Capture Screen shortcut until a capture is written, and checks
// the capture's size and that its preview card, `card_width` pixels wide,
// shows; `then`, when given, gets xdotool and the card's window before the
// program ends. Skips without xdotool or an X server.
using Xdotool = std::function<QString(const QStringList&)>;
void capture_screen(const char* scale, int card_width, QImage& image,
                    const std::function<void(const Xdotool&, const QString& card, const Xdotool& xprop)>& then = {}) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs xdotool";
    testing_support::XServer x;
    if (!x.start(true))
        GTEST_SKIP() << x.why();
    testing_support::TempDir dir(testing_support::home_base());
    QProcess app;
    const QProcessEnvironment env = start_program(app, x, dir, scale);
    ASSERT_TRUE(app.waitForStarted(10000));
    auto xdotool = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    auto xprop = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("xprop", args);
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
        QString card;
        EXPECT_TRUE(wait_for([&] {
            const QString ids = xdotool({"search", "--onlyvisible", "--name", ".*"});
            for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
                if (xdotool({"getwindowgeometry", id}).contains(geometry)) {
                    card = id;
                    return true;
                }
            return false;
        })) << "no preview card "
            << card_width << " pixels wide";
        if (then && !card.isEmpty())
            then(xdotool, card, xprop);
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

// A double click on the card, as a Linux user opens a thumbnail, opens the
// capture in the editor once and the card is gone, also where it lands on
// the Copy button that shows while the pointer rests on the card.
TEST(X11AppCaptures, DoubleClickOnTheCardOpensTheEditorOnce) {
    QImage image;
    capture_screen("1", 268, image, [](const Xdotool& xdotool, const QString& card, const Xdotool&) {
        const QRegularExpression editor_title("^Screenshot .+");
        auto editors = [&] {
            int n = 0;
            for (const QString& id :
                 xdotool({"search", "--onlyvisible", "--name", ".*"}).split('\n', Qt::SkipEmptyParts))
                if (editor_title.match(xdotool({"getwindowname", id})).hasMatch())
                    ++n;
            return n;
        };
        EXPECT_EQ(editors(), 0);
        // The second of the four buttons centred on the 268 x 178 card: Copy.
        xdotool({"mousemove", "--window", card, "113", "89"});
        QThread::msleep(300);
        xdotool({"click", "--repeat", "2", "--delay", "150", "1"});
        EXPECT_TRUE(wait_for([&] { return editors() == 1; }));
        EXPECT_FALSE(wait_for([&] { return editors() > 1; }, 1500));
        EXPECT_TRUE(wait_for([&] { return xdotool({"search", "--onlyvisible", "--name", "^Screenshot$"}).isEmpty(); }));
    });
}

// The card takes no keyboard unasked; Shift+Super+Return puts the keyboard
// on it: the arrows choose Save, Return saves a copy to the Desktop and keeps
// the card, Escape closes it and the folder window has the keyboard again.
TEST(X11AppCaptures, ShiftSuperReturnPutsTheKeyboardOnTheCard) {
    const fs::path desktop = fs::path(QDir::homePath().toStdString()) / "Desktop";
    auto saved = [&] {
        std::error_code ec;
        return std::distance(fs::directory_iterator(desktop, ec), fs::directory_iterator());
    };
    const auto before = saved();
    QImage image;
    capture_screen("1", 268, image, [&](const Xdotool& xdotool, const QString&, const Xdotool&) {
        const QString card = xdotool({"search", "--onlyvisible", "--name", "^Screenshot$"});
        ASSERT_EQ(card.count('\n'), 0) << "one card";
        const QString folder = xdotool({"search", "--onlyvisible", "--name", "^folder$"}).section('\n', 0, 0);
        ASSERT_FALSE(folder.isEmpty());
        xdotool({"windowactivate", "--sync", folder});
        ASSERT_TRUE(wait_for([&] { return xdotool({"getactivewindow"}) == folder; }));
        xdotool({"key", "shift+super+Return"});
        ASSERT_TRUE(wait_for([&] { return xdotool({"getactivewindow"}) == card; }, 10000))
            << "the key didn't put the keyboard on the card";
        xdotool({"key", "Right"});
        xdotool({"key", "Right"});
        xdotool({"key", "Return"});
        EXPECT_TRUE(wait_for([&] { return saved() == before + 1; })) << "Save by keys saved nothing";
        EXPECT_EQ(xdotool({"search", "--onlyvisible", "--name", "^Screenshot$"}), card) << "Save closed the card";
        xdotool({"key", "Escape"});
        EXPECT_TRUE(wait_for([&] { return xdotool({"search", "--onlyvisible", "--name", "^Screenshot$"}).isEmpty(); }));
        EXPECT_TRUE(wait_for([&] { return xdotool({"getactivewindow"}) == folder; }));
    });
}

// A pinned shot is reached by keys too: pinned from the card by keys, the
// same key puts the keyboard on the pin (no card shows now), the arrows
// move it and Escape closes it.
TEST(X11AppCaptures, APinIsPinnedMovedAndClosedByKeys) {
    QImage image;
    capture_screen("1", 268, image, [&](const Xdotool& xdotool, const QString&, const Xdotool&) {
        auto pin = [&] { return xdotool({"search", "--onlyvisible", "--name", "^Pinned Screenshot$"}); };
        xdotool({"key", "shift+super+Return"});
        ASSERT_TRUE(wait_for(
            [&] {
                return xdotool({"getwindowname", xdotool({"getactivewindow"})}) == "Screenshot";
            },
            10000));
        // Edit, Copy, Save, Pin: Left from the first is the last.
        xdotool({"key", "Left"});
        xdotool({"key", "Return"});
        ASSERT_TRUE(wait_for([&] { return !pin().isEmpty(); })) << "Pin by keys pinned nothing";
        EXPECT_TRUE(wait_for([&] { return xdotool({"search", "--onlyvisible", "--name", "^Screenshot$"}).isEmpty(); }));
        const QString pinned = pin();
        xdotool({"key", "shift+super+Return"});
        ASSERT_TRUE(wait_for([&] { return xdotool({"getactivewindow"}) == pinned; }, 10000))
            << "the key didn't put the keyboard on the pin";
        auto x_of = [&] {
            const auto m = QRegularExpression("Position: (-?\\d+),").match(xdotool({"getwindowgeometry", pinned}));
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        const int x = x_of();
        xdotool({"key", "Right"});
        EXPECT_TRUE(wait_for([&] { return x_of() == x + 10; })) << "Right didn't move the pin";
        xdotool({"key", "Escape"});
        EXPECT_TRUE(wait_for([&] { return pin().isEmpty(); })) << "Escape didn't close the pin";
    });
}

// A recording started from Quick Open shows its bar (openbox has no tray);
// the key that reaches the cards puts the keyboard on the bar once no card
// shows, and Return there stops the recording, which lands on the Desktop.
TEST(X11AppCaptures, TheRecordingBarStopsTheRecordingByKeys) {
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "needs ffmpeg";
    const fs::path desktop = fs::path(QDir::homePath().toStdString()) / "Desktop";
    auto videos = [&] {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(desktop, ec))
            n += e.path().extension() == ".mp4";
        return n;
    };
    const int before = videos();
    QImage image;
    capture_screen("1", 268, image, [&](const Xdotool& xdotool, const QString&, const Xdotool&) {
        auto named = [&](const QString& pattern) {
            return xdotool({"search", "--onlyvisible", "--name", pattern}).section('\n', 0, 0);
        };
        auto active_name = [&] { return xdotool({"getwindowname", xdotool({"getactivewindow"})}); };
        // The capture's card first takes the key: Escape closes it.
        xdotool({"key", "shift+super+Return"});
        ASSERT_TRUE(wait_for([&] { return active_name() == "Screenshot"; }, 10000));
        xdotool({"key", "Escape"});
        ASSERT_TRUE(wait_for([&] { return named("^Screenshot$").isEmpty(); }));
        xdotool({"key", "super+space"});
        ASSERT_TRUE(wait_for([&] { return active_name() == "Quick Open"; }, 10000));
        xdotool({"type", "--delay", "20", "record screen"});
        QThread::msleep(500);
        xdotool({"key", "Return"});
        ASSERT_TRUE(wait_for([&] { return !named("^Recording$").isEmpty(); }, 10000)) << "no recording bar";
        QThread::msleep(1500);
        xdotool({"key", "shift+super+Return"});
        ASSERT_TRUE(wait_for([&] { return active_name() == "Recording"; }, 10000))
            << "the key didn't put the keyboard on the recording bar";
        xdotool({"key", "Return"});
        EXPECT_TRUE(wait_for([&] { return videos() == before + 1; }, 60000)) << "Return didn't stop the recording";
        EXPECT_TRUE(wait_for([&] { return named("^Recording$").isEmpty(); }));
    });
}

// The state letter of process `pid` and its parent, from /proc; none once
// it is gone.
std::optional<std::pair<char, pid_t>> proc_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    const auto close = line.rfind(')');  // the name may hold spaces and brackets
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    char state = '?';
    pid_t parent = 0;
    rest >> state >> parent;
    return std::make_pair(state, parent);
}

// The processes whose parent is `pid`.
std::set<pid_t> children_of(pid_t pid) {
    std::set<pid_t> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t child = static_cast<pid_t>(std::stol(name));
        if (auto st = proc_state(child); st && st->second == pid)
            out.insert(child);
    }
    return out;
}

std::string name_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

bool ended(pid_t pid) {
    const auto st = proc_state(pid);
    return !st || st->first == 'Z' || st->first == 'X';
}

// Right after a card shows (the capture's, then a notice from a command
// run in Quick Open), one press of the Quick Open hot key (Super+Space)
// opens the panel with the focus: the cards take neither the key nor the
// focus.
TEST(X11AppCaptures, QuickOpenHotKeyOpensThePanelRightAfterACard) {
    QImage image;
    capture_screen("1", 268, image, [](const Xdotool& xdotool, const QString&, const Xdotool& xprop) {
        auto window_named = [&](const QString& pattern) {
            return xdotool({"search", "--onlyvisible", "--name", pattern}).section('\n', 0, 0);
        };
        // A card tells the window manager it takes no keyboard input.
        auto takes_no_input = [&](const QString& id) {
            return xprop({"-id", id, "WM_HINTS"}).contains("accepts input or input focus: False");
        };
        EXPECT_TRUE(takes_no_input(window_named("^Screenshot$")));
        auto panel_focused = [&] {
            const QString panel = window_named("^Quick Open$");
            return !panel.isEmpty() && xdotool({"getactivewindow"}) == panel;
        };
        xdotool({"key", "super+space"});
        ASSERT_TRUE(wait_for(panel_focused, 10000)) << "no Quick Open after the capture's card";

        // A note: the panel closes and a notice card says how it went.
        xdotool({"type", "--delay", "20", "note call Anna at 5"});
        xdotool({"key", "Return"});
        ASSERT_TRUE(wait_for([&] { return window_named("^Quick Open$").isEmpty(); }, 10000));
        ASSERT_TRUE(wait_for([&] { return !window_named("Note").isEmpty(); }, 30000)) << "no notice card";
        EXPECT_TRUE(takes_no_input(window_named("Note")));
        xdotool({"key", "super+space"});
        EXPECT_TRUE(wait_for(panel_focused, 10000)) << "no Quick Open after the notice card";
    });
}

// An area dragged from the left monitor over to the right one shows on both
// while it is dragged: the right overlay draws its part of the outline and
// the size under its corner.
TEST(X11AppCaptures, AnAreaDraggedAcrossMonitorsShowsOnBoth) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || QStandardPaths::findExecutable("import").isEmpty())
        GTEST_SKIP() << "needs xdotool and ImageMagick";
    testing_support::XServer x;
    if (!x.start_two_screens(true))
        GTEST_SKIP() << x.why();
    testing_support::TempDir dir(testing_support::home_base());
    QProcess app;
    start_program(app, x, dir);
    ASSERT_TRUE(app.waitForStarted(10000));
    using testing_support::drawn;
    using testing_support::xdotool;
    ASSERT_TRUE(wait_for([&] { return !xdotool({"search", "--onlyvisible", "--name", "^folder$"}).isEmpty(); }));
    // The right monitor is bare until the picker's hint shows in its middle.
    const QRect right_middle(1280 + 640 - 150, 390, 300, 20);
    ASSERT_FALSE(drawn(right_middle));
    // Capture Area, shift-cmd-4: pressed again until the program has
    // registered it.
    ASSERT_TRUE(wait_for([&] {
        xdotool({"mousemove", "1180", "300"});
        xdotool({"key", "shift+super+4"});
        return wait_for([&] { return drawn(right_middle); }, 1000);
    })) << "no area picker";
    xdotool({"mousedown", "1"});
    xdotool({"mousemove", "1300", "350"});
    xdotool({"mousemove", "1380", "400"});
    // The outline's top and bottom edges over the right monitor, and the
    // size ("200 × 100") below the area's corner there.
    const QRect top(1300, 296, 60, 8), bottom(1300, 396, 60, 8), size(1290, 402, 90, 20);
    EXPECT_TRUE(wait_for([&] { return drawn(top) && drawn(bottom) && drawn(size); }))
        << "top " << drawn(top) << ", bottom " << drawn(bottom) << ", size " << drawn(size);
    xdotool({"mouseup", "1"});
    app.kill();
    app.waitForFinished(5000);
}

// However the program ends, the programs it started end with it: the desktop
// settings monitor and a running screen recording. Ended politely, it keeps
// the recording.
TEST(X11AppChildren, EndWithTheProgramHoweverItEnds) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
        QStandardPaths::findExecutable("ffprobe").isEmpty() || QStandardPaths::findExecutable("gsettings").isEmpty())
        GTEST_SKIP() << "needs xdotool, ffmpeg and gsettings";
    for (const int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(::strsignal(sig));
        testing_support::XServer x;
        if (!x.start(true))
            GTEST_SKIP() << x.why();
        testing_support::TempDir dir(testing_support::home_base());
        // Recording the screen gets a shortcut of its own.
        {
            QJsonObject shots;
            shots["record_screen"] = "shift-cmd-5";
            shots["folder"] = QString::fromStdString(dir / "saved");
            QJsonObject settings;
            settings["shots"] = shots;
            std::filesystem::create_directories(dir / "data");
            QFile file(QString::fromStdString(dir / "data/settings.json"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(settings).toJson());
        }
        testing_support::mark_onboarded(dir / "data");
        const std::string runtime = dir.runtime_dir("run");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(x.display()));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("TOLVANE_SETTINGS", QString::fromStdString(dir / "data"));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        QProcess app;
        app.setProcessEnvironment(env);
        testing_support::die_with_parent(app);
        app.start(TOLVANE_BINARY, {QString::fromStdString(dir.mkdir("folder"))});
        ASSERT_TRUE(app.waitForStarted(10000));
        const auto pid = static_cast<pid_t>(app.processId());
        auto xdotool = [&](const QStringList& args) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start("xdotool", args);
            p.waitForFinished(10000);
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        };
        ASSERT_TRUE(wait_for([&] { return !xdotool({"search", "--onlyvisible", "--name", "^folder$"}).isEmpty(); }));
        // Pressed again until the program has registered the shortcut: the
        // key toggles, so only until the recording's ffmpeg runs.
        auto names = [&] {
            std::set<std::string> out;
            for (const pid_t child : children_of(pid))
                out.insert(name_of(child));
            return out;
        };
        ASSERT_TRUE(wait_for([&] {
            xdotool({"key", "shift+super+5"});
            return wait_for([&] { return names().count("ffmpeg") > 0; }, 3000);
        })) << "no recording started";
        const fs::path movies = fs::path(runtime) / "tolvane-recordings";
        auto movie = [&]() -> std::optional<fs::path> {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(movies, ec))
                if (e.path().extension() == ".mkv")
                    return e.path();
            return std::nullopt;
        };
        std::set<pid_t> children;
        ASSERT_TRUE(wait_for([&] {
            children = children_of(pid);
            const auto now = names();
            return now.count("gsettings") && now.count("ffmpeg");
        })) << "the settings monitor and the recording run";
        // Once ffmpeg has set up (its first progress report) an interrupt
        // finishes the movie; a second of recording, so there is something.
        ASSERT_TRUE(wait_for([&] {
            std::error_code ec;
            const auto m = movie();
            return m && fs::file_size(fs::path(*m).replace_extension(".progress"), ec) > 0 && !ec;
        }));
        wait_for([] { return false; }, 1000);
        ::kill(pid, sig);
        ASSERT_TRUE(app.waitForFinished(30000));
        for (const pid_t child : children)
            EXPECT_TRUE(wait_for([&] { return ended(child); }, 30000)) << "child " << child << " outlived the program";
        if (sig == SIGTERM) {
            // Ended as at logout: the program quits as Quit does and keeps the recording.
            EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
            std::error_code ec;
            bool kept = false;
            for (const auto& e : fs::directory_iterator(fs::path(dir / "saved"), ec))
                kept = kept || (e.path().extension() == ".mp4" && fs::file_size(e.path(), ec) > 0);
            EXPECT_TRUE(kept) << "the recording wasn't kept";
        }
    }
}

}  // namespace
