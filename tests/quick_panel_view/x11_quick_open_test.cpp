// The real program on a private X server with openbox, driven with xdotool as
// a user would: the Quick Open hot key opens the panel on the screen with the
// pointer and takes the focus from the window in front; a sum is answered and
// Enter copies it; a file's name lists it and Enter opens it; the ⌘K list
// makes room for itself; Escape closes the panel and the window that was in
// front has the focus again; activating another window closes it; the command
// line opens the panel too; keys typed before it has the focus reach it.
// With two monitors, the panel opens on the pointer's, or on the main one when
// set to, and Next Display moves a window across.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <QDate>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "support/onboarded.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_program.h"
#include "support/x_text_field.h"

namespace {

using testing_support::wait_for;
using testing_support::xdotool;
using testing_support::XServer;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The test's own connection to the display: it hears the window manager
// frame (reparent) new windows, stops their program at once, and pings a
// window, which its program answers in turn with the events before the ping.
class WindowWatch {
public:
    WindowWatch() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // Substructure events tell of framing; programs answer pings to the
        // root with either mask.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }
    ~WindowWatch() { xcb_disconnect(c_); }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // Waits for the window manager to frame a window other than `known`,
    // stops process `pid` with SIGSTOP right then (before the window is
    // mapped and the program hears of it), and answers the window; 0 when
    // none came within the patience.
    xcb_window_t stop_when_framed(pid_t pid, xcb_window_t known) {
        xcb_window_t framed = 0;
        next_event([&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_REPARENT_NOTIFY)
                return false;
            const auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
            if (r->parent == root_ || r->window == known)
                return false;
            ::kill(pid, SIGSTOP);
            framed = r->window;
            return true;
        });
        return framed;
    }

    // Whether `w` is mapped and viewable.
    bool viewable(xcb_window_t w) {
        auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        const bool out = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return out;
    }
    // The process id a window names.
    pid_t pid_of(xcb_window_t w) {
        auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
                                         nullptr);
        pid_t pid = 0;
        if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
            pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(r)));
        std::free(r);
        return pid;
    }

    // Sends `w` a _NET_WM_PING and waits for its program's answer.
    bool answers_ping(xcb_window_t w) {
        const uint32_t serial = ++pings_;
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = atom("WM_PROTOCOLS");
        m.data.data32[0] = atom("_NET_WM_PING");
        m.data.data32[1] = serial;
        m.data.data32[2] = w;
        xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
        xcb_flush(c_);
        return next_event([&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                return false;
            const auto* r = reinterpret_cast<const xcb_client_message_event_t*>(e);
            return r->window == root_ && r->data.data32[1] == serial && r->data.data32[2] == w;
        });
    }

    explicit operator bool() const { return !xcb_connection_has_error(c_); }

private:
    xcb_atom_t atom(const char* name) {
        auto* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    // Reads events until `wanted` takes one; false when none did within the patience.
    template <typename Wanted>
    bool next_event(Wanted wanted) {
        QDeadlineTimer deadline(testing_support::kPatienceMs);
        while (!deadline.hasExpired()) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                const bool taken = wanted(e);
                std::free(e);
                if (taken)
                    return true;
            }
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, 50);
        }
        return false;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    uint32_t pings_ = 0;
};

class X11QuickOpen : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"xdotool", "xclip"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs xdotool and xclip";
        if (!(two_screens() ? x_.start_two_screens(true) : x_.start(true)))
            GTEST_SKIP() << x_.why();
        // A home of its own: what an earlier test left (the clipboard's
        // history file, settings) would be indexed and found by this one.
        home_ = std::filesystem::path(home_dir_.path());
        std::filesystem::create_directories(home_ / "docs");
        std::ofstream(home_ / "docs/zephyrquarterly.txt") << "numbers\n";
        // xdg-open records what it was asked to open.
        std::filesystem::create_directories(home_ / "bin");
        opened_ = home_ / "opened.txt";
        {
            std::ofstream script(home_ / "bin/xdg-open");
            script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_.string() << "'\n";
        }
        std::filesystem::permissions(home_ / "bin/xdg-open", std::filesystem::perms::owner_all);

        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("QT_QPA_PLATFORM", "xcb");
        env_.insert("PATH", QString::fromStdString((home_ / "bin").string()) + ":" + env_.value("PATH"));
        // No session bus: the program runs alone, never next to another instance.
        env_.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        const QString home = QString::fromStdString(home_.string());
        for (const auto& [name, rel] : {std::pair{"HOME", ""},
                                        {"XDG_DATA_HOME", "/.local/share"},
                                        {"XDG_CACHE_HOME", "/.cache"},
                                        {"XDG_CONFIG_HOME", "/.config"},
                                        {"XDG_STATE_HOME", "/.local/state"},
                                        {"TOLVANE_SETTINGS", "/data"},
                                        {"TOLVANE_INDEX_DIR", "/index"},
                                        {"TOLVANE_INDEX_ROOT", ""}})
            env_.insert(name, home + rel);
        testing_support::mark_onboarded((home_ / "data").string());

        // The window the user works in before the panel opens.
        helper_id_ = testing_support::start_plain_window(helper_, X_WINDOW_HELPER, "notes-editor");
        ASSERT_FALSE(helper_id_.isEmpty()) << "the helper window didn't show";
    }

    void TearDown() override {
        testing_support::stop(app_);
        testing_support::stop(helper_);
    }

    virtual bool two_screens() const { return false; }

    void start_app(const QStringList& args) {
        app_.setProcessEnvironment(env_);
        app_.setProcessChannelMode(QProcess::ForwardedChannels);
        testing_support::die_with_parent(app_);
        app_.start(TOLVANE_BINARY, args);
        ASSERT_TRUE(app_.waitForStarted(10000));
    }
    // Waits until the folder window is on screen and the window manager has
    // had its chance to focus it: a window mapped late would otherwise take
    // the focus from the helper after the test gave it there.
    static QString wait_for_folder_window(const QString& name) { return testing_support::wait_shown_and_focused(name); }

    static QString find_window(const QString& name) { return testing_support::visible_window(name); }
    static QString active() { return testing_support::active_window(); }
    static Geometry geometry(const QString& id) {
        Geometry g;
        const QString out = XServer::run("xdotool", {"getwindowgeometry", "--shell", id});
        for (const QString& line : out.split('\n')) {
            const auto kv = line.split('=');
            if (kv.size() != 2)
                continue;
            if (kv[0] == "X")
                g.x = kv[1].toInt();
            else if (kv[0] == "Y")
                g.y = kv[1].toInt();
            else if (kv[0] == "WIDTH")
                g.width = kv[1].toInt();
            else if (kv[0] == "HEIGHT")
                g.height = kv[1].toInt();
        }
        return g;
    }
    static QString clipboard() { return XServer::run("xclip", {"-o", "-selection", "clipboard"}); }
    QString panel() const { return find_window("Quick Open"); }
    // The window with the focus, for messages: its id and title.
    static std::string in_front() {
        const QString id = active();
        return "in front: " + id.toStdString() + " \"" + xdotool({"getwindowname", id}).toStdString() + "\"";
    }
    // Why the panel isn't in front, for messages: the program ended, it shows
    // no panel, or which window has the focus instead.
    std::string panel_state() const {
        if (app_.state() == QProcess::NotRunning)
            return "the program ended (exit code " + std::to_string(app_.exitCode()) + ")";
        return panel().isEmpty() ? std::string("no panel") : in_front();
    }
    // Asks again while it isn't active: a busy window manager can drop a request.
    void activate_helper() {
        ASSERT_TRUE(wait_for([&] {
            xdotool({"windowactivate", helper_id_});
            return wait_for([&] { return active() == helper_id_; }, 5000);
        }));
    }
    // Presses the Quick Open key until the panel is in front and stays there:
    // the program registers its hot keys during start-up, and on a busy
    // machine an activation asked for earlier can still arrive and close it.
    void press_quick_open() {
        ASSERT_TRUE(wait_for([&] {
            if (!testing_support::press_until_focused("super+space", "Quick Open"))
                return false;
            return !wait_for([&] { return panel().isEmpty() || active() != panel(); }, 700);
        })) << "the panel didn't open on its hot key";
    }
    void type(const QString& text) { xdotool({"type", "--delay", "30", text}); }
    void key(const QString& k) { xdotool({"key", k}); }
    int panel_height() { return geometry(panel()).height; }

    XServer x_;
    testing_support::TempDir home_dir_{testing_support::home_base()};
    std::filesystem::path home_, opened_;
    QProcessEnvironment env_;
    QProcess app_, helper_;
    QString helper_id_;
};

// Search row 56, footer 40 and padding 12; a message line is 44, a header 30,
// a row 40 and an entry of the ⌘K list 36 under its 30 high header.
constexpr int kFrame = 56 + 40 + 12;
// How long a window that should keep the focus is watched for losing it.
constexpr int kSettleMs = 3000;

TEST_F(X11QuickOpen, HotKeyAnswersOpensFilesAndGivesTheFocusBack) {
    start_app({QString::fromStdString((home_ / "docs").string())});
    ASSERT_FALSE(wait_for_folder_window("docs").isEmpty());
    activate_helper();

    // The pointer's screen: the only one, 1280 x 800.
    xdotool({"mousemove", "640", "400"});
    press_quick_open();
    // The window manager may still be taking the panel in: its place is
    // waited for.
    Geometry g;
    wait_for([&] {
        g = geometry(panel());
        return g.width == 680 && g.x == (1280 - 680) / 2 && g.y == 176;
    });
    EXPECT_EQ(g.width, 680);
    EXPECT_EQ(g.x, (1280 - 680) / 2);
    EXPECT_EQ(g.y, 176);  // 22 % down
    EXPECT_GE(g.height, kFrame);

    // A calculation: its answer comes first, and Enter copies it.
    type("2+2");
    ASSERT_TRUE(wait_for([&] { return clipboard().trimmed() != "4" && panel_height() >= 30 + 40 + kFrame; }));
    key("Return");
    EXPECT_TRUE(wait_for([&] { return clipboard().trimmed() == "4"; })) << clipboard().toStdString();
    // Copying closes the panel and hands the focus back.
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    EXPECT_TRUE(wait_for([&] { return active() == helper_id_; })) << in_front();

    // A file by name: once the whole-disk index holds it, it is the first
    // row and Enter opens it.
    const std::string file = (home_ / "docs/zephyrquarterly.txt").string();
    auto last_opened = [&] {
        QFile f(QString::fromStdString(opened_.string()));
        if (!f.open(QIODevice::ReadOnly))
            return std::string();
        const auto lines = f.readAll().trimmed().split('\n');
        return lines.isEmpty() ? std::string() : lines.back().toStdString();
    };
    bool listed_actions = false;
    ASSERT_TRUE(wait_for(
        [&] {
            press_quick_open();
            type("zephyrquarterl");
            if (!wait_for([&] { return panel_height() >= 30 + 40 + kFrame; }, 5000))
                return false;
            if (!listed_actions) {
                // The ⌘K list of the first row takes the rows' place: rows of 36
                // under a 30 high header. Escape closes only the list.
                const int rows = panel_height();
                key("ctrl+k");
                if (wait_for([&] { return panel_height() != rows; }, 5000)) {
                    // A notice of the search (44 high) may stand under it.
                    const int list = panel_height() - kFrame - 30;
                    EXPECT_TRUE(list > 0 && (list % 36 == 0 || (list - 44) % 36 == 0)) << panel_height();
                    key("Escape");
                    EXPECT_TRUE(wait_for([&] { return panel_height() == rows; })) << panel_height();
                    EXPECT_FALSE(panel().isEmpty());
                    listed_actions = true;
                }
            }
            key("Return");
            wait_for([&] { return panel().isEmpty(); }, 5000);
            return wait_for([&] { return last_opened() == file; }, 3000);
        },
        5 * testing_support::kPatienceMs))
        << last_opened();  // the whole disk is indexed first: slow on a loaded machine
    EXPECT_TRUE(listed_actions);
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));

    // Escape closes the panel and the window that was in front is again.
    activate_helper();
    press_quick_open();
    key("Escape");
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    EXPECT_TRUE(wait_for([&] { return active() == helper_id_; })) << in_front();

    // The hot key again while the panel is open closes it the same way.
    press_quick_open();
    xdotool({"key", "super+space"});
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    EXPECT_TRUE(wait_for([&] { return active() == helper_id_; })) << in_front();

    // Another window becoming active closes the panel and keeps the focus.
    const QString browser = find_window("docs");
    press_quick_open();
    xdotool({"windowactivate", browser});
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    EXPECT_TRUE(wait_for([&] { return active() == browser; }));
}

// From the hot key, over another program's window: Enter on a folder row and
// Show in Tolvane (Ctrl+Enter) on a file row open a file window on the
// folder, or on the file's folder, in front.
TEST_F(X11QuickOpen, HotKeyOpensAFolderAndRevealsAFileInANewWindow) {
    std::filesystem::create_directories(home_ / "quarterly-reports");
    std::filesystem::create_directories(home_ / "ledgers");
    std::ofstream(home_ / "ledgers/zephyrannual.txt") << "totals\n";
    std::filesystem::remove(opened_);  // the home is shared with the other tests
    start_app({QString::fromStdString((home_ / "docs").string())});
    ASSERT_FALSE(wait_for_folder_window("docs").isEmpty());

    struct Case {
        std::string typed;
        const char* keys;
        QString window;
    };
    const Case cases[] = {
        {(home_ / "quarterly-reports").string(), "Return", "quarterly-reports"},
        {(home_ / "ledgers/zephyrannual.txt").string(), "ctrl+Return", "ledgers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        activate_helper();
        press_quick_open();
        type(QString::fromStdString(c.typed));
        // The typed path's row: a header and one row.
        ASSERT_TRUE(wait_for([&] { return panel_height() >= 30 + 40 + kFrame; })) << panel_height();
        key(c.keys);
        EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));
        EXPECT_TRUE(wait_for([&] { return !find_window(c.window).isEmpty(); })) << "no window on " << c.typed;
        EXPECT_TRUE(wait_for([&] { return active() == find_window(c.window); })) << in_front();
        EXPECT_FALSE(std::filesystem::exists(opened_)) << "handed to xdg-open instead";
    }
}

// Two monitors side by side, 1280 x 800 each.
class X11QuickOpenTwoScreens : public X11QuickOpen {
    bool two_screens() const override { return true; }
};

// The panel opens on the monitor under the pointer; the Next Display hot
// key moves the window in front to the other monitor and back, and a place
// is taken within the monitor the window is on.
TEST_F(X11QuickOpenTwoScreens, PanelFollowsThePointerAndWindowsMoveBetweenScreens) {
    std::filesystem::create_directories(home_ / "data");
    std::ofstream(home_ / "data/settings.json")
        << R"({"onboarded": true, "window_shortcuts": {"next-display": "ctrl-alt-cmd-right", "top-left": "ctrl-alt-u"}})";
    start_app({QString::fromStdString((home_ / "docs").string())});
    ASSERT_FALSE(wait_for_folder_window("docs").isEmpty());

    for (const int screen_x : {1280, 0}) {
        SCOPED_TRACE(screen_x);
        activate_helper();
        xdotool({"mousemove", QString::number(screen_x + 640), "400"});
        press_quick_open();
        Geometry g;
        wait_for([&] {
            g = geometry(panel());
            return g.x == screen_x + (1280 - 680) / 2 && g.y == 176;
        });
        EXPECT_EQ(g.x, screen_x + (1280 - 680) / 2);
        EXPECT_EQ(g.y, 176);
        key("Escape");
        ASSERT_TRUE(wait_for([&] { return panel().isEmpty(); }));
        ASSERT_TRUE(wait_for([&] { return active() == helper_id_; })) << in_front();
    }

    // The helper's window starts on the left monitor and keeps its place
    // within each.
    const int left_x = geometry(helper_id_).x;
    ASSERT_LT(left_x, 1280);
    // Presses again while the window isn't there: the program registers
    // its hot keys during start-up.
    auto moved_to = [&](bool right) {
        auto there = [&] { return geometry(helper_id_).x == left_x + (right ? 1280 : 0); };
        return wait_for([&] {
            if (there())
                return true;
            key("ctrl+alt+super+Right");
            return wait_for(there, 2000);
        });
    };
    EXPECT_TRUE(moved_to(true)) << geometry(helper_id_).x;

    // Top Left on the right monitor takes that monitor's top left quarter.
    key("ctrl+alt+u");
    EXPECT_TRUE(wait_for([&] {
        const Geometry g = geometry(helper_id_);
        // Gaps and openbox's title bar keep the client a little inside.
        return g.x >= 1280 && g.x < 1280 + 40 && g.width > 560 && g.x + g.width <= 1280 + 640 && g.y < 80 &&
               g.height > 300 && g.y + g.height <= 440;
    })) <<
        [&] {
            const Geometry g = geometry(helper_id_);
            return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
                   std::to_string(g.height);
        }();
    const int half_x = geometry(helper_id_).x;
    key("ctrl+alt+super+Right");
    EXPECT_TRUE(wait_for([&] { return geometry(helper_id_).x == half_x - 1280; })) << geometry(helper_id_).x;
}

// Set to open on the main screen (the left one here), the panel opens there
// wherever the pointer is.
TEST_F(X11QuickOpenTwoScreens, PanelSetToTheMainScreenOpensThere) {
    std::filesystem::create_directories(home_ / "data");
    std::ofstream(home_ / "data/settings.json") << R"({"onboarded": true, "quick_open_screen": "Main"})";
    start_app({QString::fromStdString((home_ / "docs").string())});
    ASSERT_FALSE(wait_for_folder_window("docs").isEmpty());
    for (const int pointer_x : {1280 + 640, 640}) {
        SCOPED_TRACE(pointer_x);
        activate_helper();
        xdotool({"mousemove", QString::number(pointer_x), "400"});
        press_quick_open();
        Geometry g;
        wait_for([&] {
            g = geometry(panel());
            return g.x == (1280 - 680) / 2 && g.y == 176;
        });
        EXPECT_EQ(g.x, (1280 - 680) / 2);
        EXPECT_EQ(g.y, 176);
        key("Escape");
        ASSERT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    }
}

// A 1280 x 800 screen at twice the scale (640 x 400 device-independent
// pixels): the panel keeps inside it in the normal mode and in the clipboard
// history and emoji modes, whose full list would reach far below the
// screen's bottom; the list takes the room there is and scrolls.
class X11QuickOpenTwiceTheScale : public X11QuickOpen {
protected:
    void SetUp() override {
        X11QuickOpen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env_.insert("QT_SCALE_FACTOR", "2");
    }
    // The panel lies inside the screen.
    void expect_inside(const char* what) {
        SCOPED_TRACE(what);
        const Geometry g = geometry(panel());
        EXPECT_GE(g.x, 0);
        EXPECT_GE(g.y, 0);
        EXPECT_LE(g.x + g.width, 1280) << g.x << "+" << g.width;
        EXPECT_LE(g.y + g.height, 800) << g.y << "+" << g.height;
    }
};

TEST_F(X11QuickOpenTwiceTheScale, EveryModeFitsTheScreen) {
    start_app({"--quick-open", "clipboard history"});
    ASSERT_TRUE(wait_for([&] { return !panel().isEmpty() && active() == panel(); })) << panel_state();
    ASSERT_TRUE(wait_for([&] { return panel_height() >= 2 * (30 + 40 + kFrame); })) << panel_height();
    expect_inside("the normal mode");
    const int rows = panel_height();
    key("Return");
    // The mode's list takes all the room below the panel's top.
    ASSERT_TRUE(wait_for([&] { return panel_height() > rows && panel_height() >= 600; })) << panel_height();
    expect_inside("clipboard history");

    key("Escape");
    if (!wait_for([&] { return panel().isEmpty(); }, 3000))
        key("Escape");
    ASSERT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    press_quick_open();
    type("emoji symbols");
    ASSERT_TRUE(wait_for([&] { return panel_height() >= 2 * (30 + 40 + kFrame); })) << panel_height();
    key("Return");
    ASSERT_TRUE(wait_for([&] { return panel_height() >= 600; })) << panel_height();
    expect_inside("emoji");
    // The grid scrolls: moving down through it keeps the panel where it is.
    const Geometry before = geometry(panel());
    for (int i = 0; i < 12; ++i)
        key("Down");
    const Geometry after = geometry(panel());
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.height, before.height);
}

// Under Qt's twice scale a place is still the share of the screen the user
// sees: the window manager's frames in pixels are measured against the screen
// in the same unit, so the bottom right quarter is that of the 1280 x 800
// pixels, and Restore gives the frame back.
TEST_F(X11QuickOpenTwiceTheScale, WindowPlacesFillTheirShareOfTheScreen) {
    std::filesystem::create_directories(home_ / "data");
    std::ofstream(home_ / "data/settings.json")
        << R"({"onboarded": true, "window_shortcuts": )"
           R"({"bottom-right": "ctrl-alt-k", "restore": "ctrl-alt-backspace"}})";
    start_app({QString::fromStdString((home_ / "docs").string())});
    ASSERT_FALSE(wait_for_folder_window("docs").isEmpty());
    activate_helper();
    const Geometry before = geometry(helper_id_);
    auto show = [](const Geometry& g) {
        return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
               std::to_string(g.height);
    };
    // Openbox's title bar and border keep the client a little inside (and
    // xdotool reports the client a little lower than it is).
    auto in_bottom_right = [&] {
        const Geometry g = geometry(helper_id_);
        return g.x >= 640 && g.x < 640 + 20 && g.x + g.width <= 1280 && g.width > 600 && g.y >= 400 && g.y < 400 + 60 &&
               g.height > 340 && g.height <= 400;
    };
    // Presses again while the window isn't there: the program registers its
    // hot keys during start-up.
    EXPECT_TRUE(wait_for([&] {
        key("ctrl+alt+k");
        return wait_for(in_bottom_right, 2000);
    })) << show(geometry(helper_id_));
    key("ctrl+alt+BackSpace");
    EXPECT_TRUE(wait_for([&] { return show(geometry(helper_id_)) == show(before); }))
        << show(geometry(helper_id_)) << " instead of " << show(before);
}

class X11QuickOpenTwoScreensTwiceTheScale : public X11QuickOpenTwoScreens {
protected:
    void SetUp() override {
        X11QuickOpenTwoScreens::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env_.insert("QT_SCALE_FACTOR", "2");
    }
};

// Set to open on the screen of the window in front, the panel finds that
// window's screen by its frame in pixels: a window low on the right monitor
// lies outside the monitor's scaled frame, and the pointer is on the left.
TEST_F(X11QuickOpenTwoScreensTwiceTheScale, PanelOpensOnTheFrontWindowsScreen) {
    std::filesystem::create_directories(home_ / "data");
    std::ofstream(home_ / "data/settings.json") << R"({"onboarded": true, "quick_open_screen": "ActiveWindow"})";
    start_app({QString::fromStdString((home_ / "docs").string())});
    ASSERT_FALSE(wait_for_folder_window("docs").isEmpty());
    auto moved = [&] {
        const Geometry g = geometry(helper_id_);
        return g.x >= 1400 && g.y >= 500;
    };
    ASSERT_TRUE(wait_for([&] {
        xdotool({"windowmove", helper_id_, "1400", "500"});
        return wait_for(moved, 2000);
    }));
    activate_helper();
    xdotool({"mousemove", "640", "400"});
    press_quick_open();
    const Geometry g = geometry(panel());
    EXPECT_GE(g.x, 1280);
    EXPECT_LT(g.x + g.width, 2560);
}

// A window the user chooses while the program starts keeps the focus: the
// first window, mapped late on a busy machine, doesn't take it back. The
// program is stopped from when the window manager frames its window until
// the choice is made, then answers a ping (it has handled its map by then).
TEST_F(X11QuickOpen, AWindowChosenWhileTheProgramStartsKeepsTheFocus) {
    WindowWatch watch;
    ASSERT_TRUE(watch) << "no connection of the test's own";
    const xcb_window_t helper = helper_id_.toUInt();
    const struct {
        const char* name;
        bool another;  // the choice: another window than the one in front at the start
        bool welcome;  // the window: the first run's welcome guide, after the folder window
    } cases[] = {
        {"the window that was in front", false, false},
        {"a window opened meanwhile", true, false},
        {"the welcome guide of a first run", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.welcome) {
            QFile settings(QString::fromStdString((home_ / "data/settings.json").string()));
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
            settings.write(R"({"onboarded": false})");
        }
        activate_helper();
        start_app({QString::fromStdString((home_ / "docs").string())});
        const pid_t pid = static_cast<pid_t>(app_.processId());
        xcb_window_t first = watch.stop_when_framed(pid, helper);
        if (c.welcome) {
            // The folder window goes on to its map and focus; the guide comes next.
            ::kill(pid, SIGCONT);
            ASSERT_NE(first, 0u) << "the window manager framed no window";
            first = watch.stop_when_framed(pid, first);
        }
        struct Resume {
            pid_t pid;
            ~Resume() { ::kill(pid, SIGCONT); }
        } resume{pid};
        ASSERT_NE(first, 0u) << "the window manager framed no window";
        ASSERT_EQ(watch.pid_of(first), pid) << "framed another program's window";
        ASSERT_TRUE(wait_for([&] { return watch.viewable(first); })) << "the stopped program's window wasn't mapped";

        QProcess other;
        QString chosen = helper_id_;
        if (c.another) {
            chosen = testing_support::start_plain_window(other, X_WINDOW_HELPER, "scratch-notes");
            ASSERT_FALSE(chosen.isEmpty()) << "the other window didn't show";
        }
        ASSERT_TRUE(wait_for([&] {
            xdotool({"windowactivate", chosen});
            return wait_for([&] { return active() == chosen; }, 5000);
        })) << in_front();

        ::kill(pid, SIGCONT);
        ASSERT_TRUE(watch.answers_ping(first)) << "the program didn't go on";
        EXPECT_FALSE(wait_for([&] { return active() != chosen; }, kSettleMs)) << in_front();
        testing_support::stop(app_);
        testing_support::stop(other);
    }
}

TEST_F(X11QuickOpen, CommandLineOpensThePanelSearching) {
    start_app({"--quick-open", "3*7"});
    ASSERT_TRUE(wait_for([&] { return !panel().isEmpty(); })) << panel_state();
    ASSERT_TRUE(wait_for([&] { return panel_height() >= 30 + 40 + kFrame; })) << panel_height();
    ASSERT_TRUE(wait_for([&] { return active() == panel(); })) << panel_state();
    key("Return");
    EXPECT_TRUE(wait_for([&] { return clipboard().trimmed() == "21"; })) << clipboard().toStdString();
}

// Keys typed straight after the hot key, before the panel has the focus (here
// while its key is still held down), wait for it and land in its field.
TEST_F(X11QuickOpen, KeysTypedBeforeThePanelHasTheFocusReachIt) {
    start_app({QString::fromStdString((home_ / "docs").string())});
    ASSERT_FALSE(wait_for_folder_window("docs").isEmpty());
    // Once open and closed, the hot key is known to be registered.
    activate_helper();
    press_quick_open();
    key("Escape");
    ASSERT_TRUE(wait_for([&] { return panel().isEmpty(); }));
    activate_helper();

    xdotool({"keydown", "super", "keydown", "space", "keyup", "super"});
    type("12*3");
    xdotool({"keyup", "space"});
    ASSERT_TRUE(wait_for([&] { return !panel().isEmpty() && active() == panel(); })) << panel_state();
    ASSERT_TRUE(wait_for([&] { return panel_height() >= 30 + 40 + kFrame; })) << panel_height();
    key("Return");
    EXPECT_TRUE(wait_for([&] { return clipboard().trimmed() == "36"; })) << clipboard().toStdString();

    // A Shift pressed while the keyboard is held and still down when the
    // panel takes the focus goes on shifting: 6, Shift+8 and 7 are 6*7.
    ASSERT_TRUE(wait_for([&] { return panel().isEmpty(); })) << panel_state();
    activate_helper();
    xdotool({"keydown", "--delay", "0", "super", "keydown", "--delay", "0", "space", "keyup", "--delay", "0", "super",
             "key", "--delay", "0", "6", "keydown", "--delay", "0", "shift", "keyup", "--delay", "0", "space"});
    ASSERT_TRUE(wait_for([&] { return !panel().isEmpty() && active() == panel(); })) << panel_state();
    xdotool({"key", "8", "keyup", "shift", "key", "7"});
    ASSERT_TRUE(wait_for([&] { return panel_height() >= 30 + 40 + kFrame; })) << panel_height();
    key("Return");
    EXPECT_TRUE(wait_for([&] { return clipboard().trimmed() == "42"; })) << clipboard().toStdString();

    // A burst that goes on while the panel takes the focus keeps its order
    // and every key, repeated ones too.
    const struct {
        const char* typed;
        const char* answer;
    } bursts[] = {{"111*11+2", "1223"}, {"22+22*22", "506"}, {"3*33+333", "432"}, {"44+444*4", "1820"}};
    for (const auto& b : bursts) {
        SCOPED_TRACE(b.typed);
        ASSERT_TRUE(wait_for([&] { return panel().isEmpty(); })) << panel_state();
        activate_helper();
        xdotool({"key", "super+space", "type", "--delay", "1", b.typed});
        ASSERT_TRUE(wait_for([&] { return !panel().isEmpty() && active() == panel(); })) << panel_state();
        ASSERT_TRUE(wait_for([&] { return panel_height() >= 30 + 40 + kFrame; })) << panel_height();
        key("Return");
        EXPECT_TRUE(wait_for([&] { return clipboard().trimmed() == b.answer; })) << clipboard().toStdString();
    }
}

// Snippet keywords expand in other applications' fields but never in the
// panel's own: ";date" typed into the panel stays a search, so five
// BackSpaces take it away and "6*7" is answered 42 (expanded, the field
// would hold "2026-6*7" and the answer be 1984).
TEST_F(X11QuickOpen, SnippetKeywordsExpandElsewhereButNotInThePanel) {
    testing_support::TextField notes;
    const QString notes_id = notes.start(X_TEXT_FIELD_HELPER, "notes-field");
    ASSERT_FALSE(notes_id.isEmpty()) << "the text field didn't show";
    start_app({QString::fromStdString((home_ / "docs").string())});
    ASSERT_FALSE(wait_for_folder_window("docs").isEmpty());
    ASSERT_TRUE(wait_for([&] {
        xdotool({"windowactivate", notes_id});
        return wait_for([&] { return active() == notes_id; }, 5000);
    })) << in_front();

    // The program watches for keywords once it has started: type the
    // default ";date" until it expands, and time the expansion.
    // The day when the keyword was typed, or a day later when midnight
    // passed while the test waited.
    QDate typed_on;
    auto expanded = [&] {
        for (const QDate& day : {typed_on, QDate::currentDate()})
            if (notes.text().endsWith(" " + day.toString(Qt::ISODate)))
                return true;
        return false;
    };
    QElapsedTimer expansion;
    ASSERT_TRUE(wait_for([&] {
        xdotool({"key", "End"});
        typed_on = QDate::currentDate();
        type(" ;date");
        expansion.start();
        return wait_for(expanded, 10000);
    })) << notes.text().toStdString();
    const qint64 took = expansion.elapsed();

    press_quick_open();
    type(";date");
    // Long past the time an expansion took in the other field.
    wait_for([] { return false; }, int(std::max<qint64>(2000, 5 * took)));
    xdotool({"key", "--delay", "60", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
    type("6*7");
    ASSERT_TRUE(wait_for([&] { return panel_height() >= 30 + 40 + kFrame; })) << panel_height();
    key("Return");
    EXPECT_TRUE(wait_for([&] { return clipboard().trimmed() == "42"; }, 20000)) << clipboard().toStdString();
}

// Sound rows with a private sound server: "volume 30" from the command line
// and Enter set the default output's volume; "mute" mutes it.
TEST_F(X11QuickOpen, SoundRowsSetTheVolumeAndMute) {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty())
        GTEST_SKIP() << "needs pulseaudio and pactl";
    testing_support::TempDir dir;
    QProcess server;
    auto server_env = QProcessEnvironment::systemEnvironment();
    server_env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.path()));
    server_env.insert("HOME", QString::fromStdString(dir.path()));
    server_env.remove("DBUS_SESSION_BUS_ADDRESS");
    server.setProcessEnvironment(server_env);
    server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                                "--load=module-native-protocol-unix auth-anonymous=1",
                                "--load=module-null-sink sink_name=desk sink_properties=device.description=Desk"});
    ASSERT_TRUE(server.waitForStarted(30000));
    const QString socket = QString::fromStdString(dir.path()) + "/pulse/native";
    ASSERT_TRUE(wait_for([&] { return QFile::exists(socket) || server.state() == QProcess::NotRunning; }));
    auto pactl = [&](const QStringList& args) {
        QProcess p;
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("PULSE_SERVER", "unix:" + socket);
        p.setProcessEnvironment(e);
        p.start("pactl", args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    ASSERT_TRUE(wait_for([&] { return pactl({"get-sink-volume", "desk"}).contains("100%"); }));
    env_.insert("PULSE_SERVER", "unix:" + socket);

    start_app({"--quick-open", "volume 30"});
    ASSERT_TRUE(wait_for([&] { return !panel().isEmpty() && active() == panel(); })) << panel_state();
    ASSERT_TRUE(wait_for([&] { return panel_height() >= 30 + 40 + kFrame; })) << panel_height();
    key("Return");
    EXPECT_TRUE(wait_for([&] {
        return pactl({"get-sink-volume", "desk"}).contains(" 30%");
    })) << pactl({"get-sink-volume", "desk"}).toStdString();
    EXPECT_TRUE(wait_for([&] { return panel().isEmpty(); }));

    // Again from a fresh start, so Enter never meets the rows of a half-typed query.
    app_.terminate();
    ASSERT_TRUE(app_.waitForFinished(30000));
    start_app({"--quick-open", "mute"});
    ASSERT_TRUE(wait_for([&] { return !panel().isEmpty() && active() == panel(); })) << panel_state();
    ASSERT_TRUE(wait_for([&] { return panel_height() >= 30 + 40 + kFrame; })) << panel_height();
    key("Return");
    EXPECT_TRUE(wait_for([&] {
        return pactl({"get-sink-mute", "desk"}).contains("yes");
    })) << pactl({"get-sink-mute", "desk"}).toStdString();

    server.terminate();
    server.waitForFinished(10000);
}

}  // namespace
