// Other applications' windows through EWMH, under openbox on a private X
// server: reading, moving and full screen of the active window, and handing
// the focus back after a window of ours took it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "native/tl_panels.h"
#include "native/tl_screens.h"
#include "native/tl_windows.h"
#include "native/tl_x11.h"
#include "native/x11_connection.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
using testing_support::XServer;

struct Frame {
    double x = 0, y = 0, w = 0, h = 0;
    int32_t pid = 0;
};

Frame front() {
    Frame f;
    uint64_t key = 0;
    tl_window_get(&f.x, &f.y, &f.w, &f.h, &f.pid, &key);
    return f;
}

class X11Windows : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs xdotool";
        other_.start(X_WINDOW_HELPER, {"other-app"});
        ASSERT_TRUE(other_.waitForStarted(10000));
        // Active once openbox has framed it and a pager asked for it.
        ASSERT_TRUE(wait_for(
            [&] {
                XServer::run("xdotool", {"search", "--name", "^other-app$", "windowactivate"});
                return front().pid == other_.processId();
            },
            20000));
    }
    void TearDown() override {
        other_.kill();
        other_.waitForFinished(5000);
    }
    QProcess other_;
};

TEST_F(X11Windows, ReadsMovesAndFullScreensTheActiveWindow) {
    const Frame before = front();
    EXPECT_GE(before.w, 300);  // the client's 300 plus openbox's frame
    EXPECT_GE(before.h, 200);
    EXPECT_FALSE(tl_in_front());

    ASSERT_TRUE(tl_window_set(200, 150, 500, 400));
    EXPECT_TRUE(wait_for(
        [] {
            const Frame f = front();
            return f.x == 200 && f.y == 150 && f.w == 500 && f.h == 400;
        },
        20000))
        << front().x << "," << front().y << " " << front().w << "x" << front().h;

    ASSERT_TRUE(tl_window_full_screen());
    EXPECT_TRUE(wait_for([] { return front().w == 1280 && front().h == 800; }, 20000));
    ASSERT_TRUE(tl_window_full_screen());
    EXPECT_TRUE(wait_for([] { return front().w == 500 && front().h == 400; }, 20000));
}

std::string front_app() {
    char* text = tl_front_app();
    std::string out = text ? text : "(null)";
    std::free(text);
    return out;
}

TEST_F(X11Windows, NamesTheActiveWindowsApplicationFromItsDesktopEntry) {
    const QString helper = QFileInfo(X_WINDOW_HELPER).canonicalFilePath();
    const QString apps = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/applications";
    ASSERT_TRUE(QDir().mkpath(apps + "/sub"));
    // Without an entry: the program's file name and its path.
    const std::string bare = (QFileInfo(helper).fileName() + "\t" + helper).toStdString();
    struct Case {
        const char* what;
        const char* file;  // under applications/
        QString text;
        std::string expected;
    };
    const QString entry = apps + "/sub/other.desktop";
    const Case cases[] = {
        {"no entry", nullptr, {}, bare},
        {"Exec names the program", "sub/other.desktop",
         "[Desktop Entry]\nType=Application\nName=Other App\nExec=\"" + helper + "\" %f\n",
         ("Other App\t" + entry).toStdString()},
        {"TryExec names it", "sub/other.desktop",
         "[Desktop Entry]\nType=Application\nName=Tried\nTryExec=" + helper + "\nExec=true\n",
         ("Tried\t" + entry).toStdString()},
        {"a hidden entry", "sub/other.desktop",
         "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\nExec=" + helper + "\n", bare},
        {"another program", "sub/other.desktop", "[Desktop Entry]\nType=Application\nName=Shell\nExec=sh\n", bare},
        {"not an application", "sub/other.desktop",
         "[Desktop Entry]\nType=Link\nName=Link\nURL=file:///\nExec=" + helper + "\n", bare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(entry);
        if (c.file) {
            QFile f(apps + "/" + c.file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.text.toUtf8());
        }
        EXPECT_EQ(front_app(), c.expected);
    }
    QFile::remove(entry);
}

// Named as the desktop names it: the entry of the window's application id,
// else of its program, else of its WM_CLASS; the entry file's id or
// StartupWMClass matches a class in any case.
TEST_F(X11Windows, NamesTheActiveWindowsApplicationAsTheDesktopDoes) {
    const QString helper = QFileInfo(X_WINDOW_HELPER).canonicalFilePath();
    const QString apps = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/applications";
    ASSERT_TRUE(QDir().mkpath(apps));
    const QString window = XServer::run("xdotool", {"search", "--name", "^other-app$"}).trimmed();
    ASSERT_FALSE(window.isEmpty());
    auto set = [&](const char* prop, const QString& value) {
        XServer::run("xprop", {"-id", window, "-f", prop, "8u", "-set", prop, value});
    };
    XServer::run("xdotool", {"set_window", "--classname", "scribe", "--class", "Scribe", window});
    set("_GTK_APPLICATION_ID", "org.example.Writer");
    const QString writer = apps + "/org.example.Writer.desktop", scribe = apps + "/scribe-pad.desktop",
                  program = apps + "/helper.desktop";
    auto write = [](const QString& path, const QString& name, const QString& more) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Desktop Entry]\nType=Application\nName=" + name + "\n" + more).toUtf8());
    };
    struct Case {
        const char* what;
        std::vector<QString> entries;  // of writer, scribe, program; empty: no such file
        QString expected_path;
        std::string expected_name;
    };
    const Case cases[] = {
        {"the application id's entry first", {"Text Writer", "Scribe Pad", "Helper"}, writer, "Text Writer"},
        {"then the program's", {"", "Scribe Pad", "Helper"}, program, "Helper"},
        {"then the class's StartupWMClass", {"", "Scribe Pad", ""}, scribe, "Scribe Pad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString paths[] = {writer, scribe, program};
        const QString more[] = {"Exec=flatpak run org.example.Writer\n", "Exec=true\nStartupWMClass=SCRIBE\n",
                                "Exec=\"" + helper + "\"\n"};
        for (int i = 0; i < 3; ++i) {
            QFile::remove(paths[i]);
            if (!c.entries[i].isEmpty())
                write(paths[i], c.entries[i], more[i]);
        }
        EXPECT_EQ(front_app(), c.expected_name + "\t" + c.expected_path.toStdString());
    }
    // An entry named by the class itself, without StartupWMClass.
    for (const QString& path : {writer, scribe, program})
        QFile::remove(path);
    write(apps + "/Scribe.desktop", "Scribe", "Exec=true\n");
    EXPECT_EQ(front_app(), "Scribe\t" + (apps + "/Scribe.desktop").toStdString());
    QFile::remove(apps + "/Scribe.desktop");
}

TEST_F(X11Windows, GivesTheFocusBackToTheWindowItCameFrom) {
    tl_panel_remember_front();
    EXPECT_EQ(tl_panel_took_from(), other_.processId());
    QWidget ours;
    ours.setWindowTitle("our-panel");
    ours.resize(200, 100);
    ours.show();
    ours.activateWindow();
    // Qt activates a window once it is mapped: wait until that is over.
    ASSERT_TRUE(wait_for([&] { return tl_in_front() != 0 && ours.isActiveWindow(); }, 20000));
    EXPECT_TRUE(tl_panel_give_back());
    EXPECT_EQ(tl_panel_took_from(), 0);
    EXPECT_TRUE(wait_for([&] { return front().pid == other_.processId(); }, 20000));
    // Nothing remembered: nothing to give back.
    EXPECT_FALSE(tl_panel_give_back());
}

// Asked once more only while the focus didn't arrive there: here one of our
// windows took it again right after, as a window manager that let the first
// request go would leave it.
TEST_F(X11Windows, AsksAgainWhenTheFocusStayedWithUs) {
    QWidget ours;
    ours.setWindowTitle("our-panel");
    ours.resize(200, 100);
    ours.show();
    // As a pager asks: openbox keeps an application from taking the focus back.
    auto take_focus = [&] {
        return wait_for([&] {
            XServer::run("xdotool", {"windowactivate", QString::number(ours.winId())});
            return wait_for([&] { return tl_in_front() != 0; }, 2000);
        });
    };
    // The new window may have taken the focus as it was mapped.
    ASSERT_TRUE(take_focus());
    ASSERT_TRUE(wait_for([&] {
        XServer::run("xdotool", {"search", "--name", "^other-app$", "windowactivate"});
        return wait_for([&] { return front().pid == other_.processId(); }, 2000);
    }));

    // Arrived: nothing more to ask.
    tl_panel_remember_front();
    ASSERT_TRUE(take_focus());
    ASSERT_TRUE(tl_panel_give_back());
    ASSERT_TRUE(wait_for([&] { return front().pid == other_.processId(); }, 20000));
    EXPECT_FALSE(tl_panel_give_back_again());

    // Ours in front after the request: asked again, and it arrives.
    tl_panel_remember_front();
    ASSERT_TRUE(take_focus());
    ASSERT_TRUE(tl_panel_give_back());
    ASSERT_TRUE(wait_for([&] { return front().pid == other_.processId(); }, 20000));
    ASSERT_TRUE(take_focus());
    EXPECT_TRUE(tl_panel_give_back_again());
    EXPECT_TRUE(wait_for([&] { return front().pid == other_.processId(); }, 20000));
    EXPECT_FALSE(tl_panel_give_back_again());  // once only

    // A panel opened since: its focus is left alone.
    tl_panel_remember_front();
    ASSERT_TRUE(take_focus());
    ASSERT_TRUE(tl_panel_give_back());
    ASSERT_TRUE(wait_for([&] { return front().pid == other_.processId(); }, 20000));
    tl_panel_remember_front();
    ASSERT_TRUE(take_focus());
    EXPECT_FALSE(tl_panel_give_back_again());
    EXPECT_NE(tl_in_front(), 0);
}

TEST(X11Screens, FramesUsableAreasAndThePointersScreen) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    std::array<double, 8 * 16> out{};
    EXPECT_EQ(tl_screens(out.data(), 0), 0);
    ASSERT_EQ(tl_screens(out.data(), 16), 1);
    EXPECT_EQ((std::array<double, 4>{out[4], out[5], out[6], out[7]}), (std::array<double, 4>{0, 0, 1280, 800}));
    EXPECT_GT(out[2], 0);
    EXPECT_LE(out[2], 1280);
    XServer::run("xdotool", {"mousemove", "640", "400"});
    uint32_t id = 0;
    ASSERT_TRUE(wait_for([&] { return (id = tl_screen_with_pointer()) != 0; }));
    double x = -1, y = -1, w = -1, h = -1;
    tl_display_frame(id, &x, &y, &w, &h);
    EXPECT_EQ((std::array<double, 4>{x, y, w, h}), (std::array<double, 4>{0, 0, 1280, 800}));
    tl_display_frame(id ^ 2, &x, &y, &w, &h);  // another id: no screen
    EXPECT_EQ((std::array<double, 4>{x, y, w, h}), (std::array<double, 4>{0, 0, 0, 0}));
}

// Whether the window manager lists the window (its decimal id) among its clients.
bool managed_window(const QString& id) {
    const QString hex = "0x" + QString::number(id.toULongLong(), 16);
    return XServer::run("xprop", {"-root", "_NET_CLIENT_LIST"})
        .split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts)
        .contains(hex);
}

TEST(X11Screens, TheFrontWindowsScreen) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs xdotool";
    XServer::run("xdotool", {"mousemove", "640", "400"});
    uint32_t screen = 0;
    ASSERT_TRUE(wait_for([&] { return (screen = tl_screen_with_pointer()) != 0; }));
    struct Case {
        const char* size;
        bool found;
    };
    const Case cases[] = {
        {"300", true},
        {"40", true},  // 40 x 40 and more with openbox's frame
        {"10", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        QProcess other;
        other.start(X_WINDOW_HELPER, {"sized-app", c.size, c.size});
        ASSERT_TRUE(other.waitForStarted(10000));
        QString window;
        ASSERT_TRUE(wait_for(
            [&] {
                XServer::run("xdotool", {"search", "--name", "^sized-app$", "windowactivate"});
                window = XServer::run("xdotool", {"getactivewindow"}).trimmed();
                return front().pid == other.processId();
            },
            20000));
        EXPECT_TRUE(wait_for([&] { return tl_screen_with_front_window() == (c.found ? screen : 0); }, 20000))
            << tl_screen_with_front_window();
        other.kill();
        other.waitForFinished(5000);
        // The next helper's window gets this one's id, and openbox, letting go
        // of this one late, would give it this one's size.
        ASSERT_TRUE(wait_for([&] { return !managed_window(window); }, 20000));
    }
    // Nothing active once the last window is gone.
    ASSERT_TRUE(wait_for([] { return front().pid == 0; }, 20000));
    EXPECT_EQ(tl_screen_with_front_window(), 0u);
}

// The EWMH facts of a window, as xprop prints them.
QString ewmh_of(const QWidget& w) {
    return XServer::run("xprop",
                        {"-id", QString::number(w.winId()), "_NET_WM_STATE", "_NET_WM_DESKTOP", "_NET_WM_WINDOW_TYPE"});
}

// Whether the window manager has taken the window (it sets WM_STATE). Qt writes
// the EWMH states itself before mapping, so they alone don't tell; a window
// hidden before it is managed keeps them.
bool managed(const QWidget& w) {
    return XServer::run("xprop", {"-id", QString::number(w.winId()), "WM_STATE"}).contains("Normal");
}

TEST(X11Panels, PanelsStayAboveOnEveryDesktopOutOfTaskBarAndPagerWithRoundCorners) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    for (const double radius : {16.0, 18.0}) {
        SCOPED_TRACE(radius);
        QWidget window;
        auto* view = new QLineEdit;
        (new QVBoxLayout(&window))->addWidget(view);
        window.setGeometry(200, 150, 400, 300);
        tl_panel_setup(view, radius);
        EXPECT_EQ(window.geometry(), QRect(200, 150, 400, 300));
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        const int r = static_cast<int>(radius);
        auto rounds = [&](QSize size) {
            const QRegion mask = window.mask();
            const int w = size.width(), h = size.height();
            return !mask.contains(QPoint(0, 0)) && !mask.contains(QPoint(w - 1, h - 1)) &&
                   !mask.contains(QPoint(w - 1, 0)) && !mask.contains(QPoint(0, h - 1)) &&
                   mask.contains(QPoint(r, 0)) && mask.contains(QPoint(0, r)) && mask.contains(QPoint(w / 2, h / 2)) &&
                   mask.contains(QPoint(w - 1 - r, h - 1)) && mask.contains(QPoint(w - 1, h - 1 - r)) &&
                   !mask.contains(QPoint(w, h / 2));
        };
        EXPECT_TRUE(rounds({400, 300}));
        // Shown, and shown again: each map gets the states.
        for (int shown = 0; shown < 2; ++shown) {
            SCOPED_TRACE(shown);
            window.show();
            EXPECT_TRUE(wait_for(
                [&] {
                    const QString facts = ewmh_of(window);
                    return facts.contains("_NET_WM_STATE_SKIP_TASKBAR") && facts.contains("_NET_WM_STATE_SKIP_PAGER") &&
                           facts.contains("_NET_WM_STATE_ABOVE") &&
                           facts.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295") &&
                           facts.contains("_NET_WM_WINDOW_TYPE_UTILITY") && managed(window);
                },
                20000))
                << ewmh_of(window).toStdString();
            window.hide();
            ASSERT_TRUE(wait_for([&] { return !ewmh_of(window).contains("_NET_WM_STATE_ABOVE"); }, 20000))
                << ewmh_of(window).toStdString();
        }
        // The view takes the focus when the panel is activated.
        window.show();
        window.activateWindow();
        // The corners follow a resize.
        window.resize(250, 120);
        EXPECT_TRUE(wait_for([&] { return window.size() == QSize(250, 120) && rounds({250, 120}); }, 20000));
        EXPECT_TRUE(wait_for([&] { return view->hasFocus(); }, 20000));
    }
}

// A window manager that frames a panel late, played by the test one step at
// a time: the panel hears where it is while still on the root, is put into
// a frame at (0, 0) before it handles that, and the frame moves to the
// panel's place only afterwards, without a word to the panel, as openbox
// does when a window stays where it asked to be. The panel still knows its
// place, and a resize leaves it there.
TEST(X11Panels, KeepTheirPlaceWhenFramedLate) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    XServer& x = XServer::shared();
    x.stop_window_manager();
    struct Restart {
        XServer& x;
        ~Restart() { x.start_window_manager(); }
    } restart{x};
    xcb_screen_t* screen = nullptr;
    const tl_x11::Connection wm = tl_x11::connect(&screen);
    ASSERT_TRUE(wm && screen);
    xcb_connection_t* c = wm.get();
    // Free once the window manager's connection is gone.
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    ASSERT_TRUE(wait_for(
        [&] {
            xcb_generic_error_t* error = xcb_request_check(
                c, xcb_change_window_attributes_checked(c, screen->root, XCB_CW_EVENT_MASK, &redirect));
            const bool taken = error == nullptr;
            std::free(error);
            return taken;
        },
        20000));
    auto at_server = [&] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    // The window manager's events until one of `type` about `w`; requests to
    // configure are granted on the way.
    auto next = [&](uint8_t type, xcb_window_t w) {
        xcb_generic_event_t* found = nullptr;
        EXPECT_TRUE(wait_for(
            [&] {
                while (!found)
                    if (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                        const uint8_t t = e->response_type & 0x7f;
                        if (t == XCB_CONFIGURE_REQUEST && type != XCB_CONFIGURE_REQUEST) {
                            const auto* r = reinterpret_cast<xcb_configure_request_event_t*>(e);
                            // The values of the bits asked for, in the bits' order.
                            const std::pair<uint16_t, uint32_t> fields[] = {
                                {XCB_CONFIG_WINDOW_X, static_cast<uint32_t>(r->x)},
                                {XCB_CONFIG_WINDOW_Y, static_cast<uint32_t>(r->y)},
                                {XCB_CONFIG_WINDOW_WIDTH, r->width},
                                {XCB_CONFIG_WINDOW_HEIGHT, r->height}};
                            uint16_t mask = 0;
                            std::vector<uint32_t> values;
                            for (const auto& [bit, value] : fields)
                                if (r->value_mask & bit)
                                    mask |= bit, values.push_back(value);
                            xcb_configure_window(c, r->window, mask, values.data());
                            xcb_flush(c);
                        }
                        // Each event names its window at the same place.
                        const auto* named = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                        if (t == type && named->window == w)
                            found = e;
                        else
                            std::free(e);
                    } else {
                        return false;
                    }
                return true;
            },
            20000))
            << "no event " << int(type);
        return std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>(found, &std::free);
    };

    QWidget panel;
    const QRect place(300, 200, 240, 120);
    panel.setGeometry(place);
    tl_panel_setup(&panel, 0);
    panel.show();
    const auto w = static_cast<xcb_window_t>(panel.winId());
    ASSERT_TRUE(next(XCB_MAP_REQUEST, w));
    // Nothing of this reaches the panel before the last step is done. The
    // border comes and goes, as the server tells only of changes.
    const uint32_t border = 1;
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_BORDER_WIDTH, &border);
    const uint32_t there[] = {static_cast<uint32_t>(place.x()), static_cast<uint32_t>(place.y()), 0};
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_BORDER_WIDTH, there);
    const xcb_window_t frame = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, screen->root, 0, 0, static_cast<uint16_t>(place.width()),
                      static_cast<uint16_t>(place.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_EVENT_MASK, &redirect);
    xcb_reparent_window(c, w, frame, 0, 0);
    xcb_map_window(c, w);
    xcb_map_window(c, frame);
    at_server();
    ASSERT_TRUE(next(XCB_CONFIGURE_NOTIFY, w)) << "the panel wasn't told its place";
    // The panel handles it all; then the frame goes to the panel's place.
    ASSERT_TRUE(wait_for([&] { return panel.windowHandle()->isExposed(); }, 20000));
    xcb_configure_window(c, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, there);
    at_server();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.geometry(), place) << panel.x() << "," << panel.y();

    // A resize asks for the panel's own place, or for none.
    panel.resize(240, 160);
    const auto asked = next(XCB_CONFIGURE_REQUEST, w);
    ASSERT_TRUE(asked);
    const auto* r = reinterpret_cast<const xcb_configure_request_event_t*>(asked.get());
    const QPoint to((r->value_mask & XCB_CONFIG_WINDOW_X) ? r->x : place.x(),
                    (r->value_mask & XCB_CONFIG_WINDOW_Y) ? r->y : place.y());
    EXPECT_EQ(to, place.topLeft());
}

}  // namespace
