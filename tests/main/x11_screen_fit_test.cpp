// The real program at twice the scale (Xvfb and openbox, a private session
// bus): every window it opens, title bar and frame included, lies inside the
// screen's work area, on a 1600 x 1000 screen with a saved window frame
// larger than the screen, on a 2560 x 1600 screen where Get Info fits only
// when its title bar is counted, and on a 2560 x 1284 screen where Settings
// does; Quick Look shows a picture as large as at the scale of 1. On two
// monitors (at the scale of 1) new windows open on their window's monitor,
// and windows on a monitor that goes away come to the other.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/wait_for.h"
#include "support/x_geometry.h"
#include "support/x_program.h"

namespace {

using testing_support::wait_for;
using testing_support::xdotool;

// The program at twice the scale on a screen of `size`, with `settings` as
// its settings.json.
class FitTest : public testing_support::XProgramTest {
protected:
    void set_up(const QString& size, const QJsonObject& settings) {
        set_up_x(true, {"xdotool", "xprop", "xwininfo", "import", "convert"}, size);
        if (IsSkipped() || HasFatalFailure())
            return;
        env_.insert("QT_SCALE_FACTOR", "2");
        write_settings(settings);
    }
    void write_settings(const QJsonObject& settings) {
        QDir().mkpath(QString::fromStdString(data_dir()));
        QFile file(QString::fromStdString(data_dir() + "/settings.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(settings).toJson());
    }

    // Onboarded: only the file window comes up.
    void set_up_onboarded(const QString& size) {
        QJsonObject settings;
        settings["onboarded"] = true;
        set_up(size, settings);
    }

    // Starts the program on a new folder `name` holding `file`; the id of
    // its window once shown and focused, empty when it isn't.
    QString start_on(const QString& name, const QString& file, const std::string& bytes) {
        const std::string folder = dir_.mkdir(name.toStdString());
        dir_.write((name + "/" + file).toStdString(), bytes);
        start({QString::fromStdString(folder)});
        if (HasFatalFailure())
            return {};
        return testing_support::wait_shown_and_focused(name);
    }

    // The program's mapped windows.
    QStringList windows() const {
        const QString pid = QString::number(app_.processId());
        return xdotool({"search", "--onlyvisible", "--pid", pid}).split('\n', Qt::SkipEmptyParts);
    }

    static QRect work_area() {
        const auto n = testing_support::property_numbers({"-root", "_NET_WORKAREA"});
        return n.size() >= 4 ? QRect(n[0], n[1], n[2], n[3]) : QRect(0, 0, 1600, 1000);
    }

    // Every mapped window of the program lies inside `area` (the work area
    // when none is given); waits for the window manager to settle them.
    void expect_all_inside(const char* step, QRect area = {}) {
        SCOPED_TRACE(step);
        if (area.isEmpty())
            area = work_area();
        QString outside;
        const bool inside = wait_for([&] {
            outside.clear();
            for (const QString& id : windows()) {
                const QRect frame = testing_support::frame_rect(id);
                if (!area.contains(frame))
                    outside += QStringLiteral("%1 (%2) at %3,%4 %5x%6; ")
                                   .arg(xdotool({"getwindowname", id}), id)
                                   .arg(frame.x())
                                   .arg(frame.y())
                                   .arg(frame.width())
                                   .arg(frame.height());
            }
            return outside.isEmpty();
        });
        EXPECT_TRUE(inside) << "outside " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height()
                            << ": " << outside.toStdString();
    }

    // Starts the program on a folder `name` holding one note, opens a second
    // window with `presses` and expects both inside the work area.
    void second_window_inside(const QString& name, const QStringList& presses, const char* step) {
        ASSERT_FALSE(start_on(name, "note.txt", "a note").isEmpty());
        ASSERT_TRUE(wait_for([&] { return windows().size() == 1; })) << "one window only";
        ASSERT_TRUE(opens_a_window(presses, 1));
        expect_all_inside(step);
    }

    struct Step {
        const char* step;
        QStringList keys;
    };
    // From the window `from`, each step's keys open a window, and all the
    // program's windows are then inside `area` (the work area when none).
    void each_opens_inside(const QString& from, const std::vector<Step>& steps, const QRect& area = {}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.step);
            xdotool({"windowactivate", "--sync", from});
            const int before = static_cast<int>(windows().size());
            ASSERT_TRUE(opens_a_window(step.keys, before));
            expect_all_inside(step.step, area);
        }
    }

    // Presses keys until the program has more than `before` windows.
    bool opens_a_window(const QStringList& presses, int before) {
        return wait_for([&] {
            if (static_cast<int>(windows().size()) > before)
                return true;
            testing_support::press_keys(presses);
            return wait_for([&] { return static_cast<int>(windows().size()) > before; }, 5000);
        });
    }
};

class X11ScreenFit : public FitTest {
protected:
    void SetUp() override {
        // Not onboarded: the welcome guide comes up beside the first window.
        // The last window was larger than this screen, and partly off it.
        QJsonObject settings;
        settings["window_frame"] = QJsonArray{-150, -90, 1100, 700};
        set_up(QStringLiteral("1600x1000x24"), settings);
    }
};

TEST_F(X11ScreenFit, EveryWindowFitsTheScreenAtTwiceTheScale) {
    const QString browser = start_on("fit-folder", "note.txt", "a note");
    ASSERT_FALSE(browser.isEmpty());
    expect_all_inside("the browser window from its saved frame");

    // The welcome guide follows on a fresh profile.
    ASSERT_TRUE(wait_for([&] { return windows().size() >= 2; })) << "no welcome window";
    expect_all_inside("the welcome guide");

    each_opens_inside(
        browser,
        {{"settings", {"ctrl+comma"}}, {"get info", {"ctrl+a", "ctrl+i"}}, {"quick look", {"ctrl+a", "ctrl+y"}}});
}

// A 1280 x 800 point screen: Get Info (320 x 640 points, its frame's corner
// at 150, 150 beside one window) fits below its title bar, with nothing to
// spare for a second cascade step.
class X11ScreenFitTall : public FitTest {
protected:
    void SetUp() override { set_up_onboarded(QStringLiteral("2560x1600x24")); }
};

TEST_F(X11ScreenFitTall, GetInfoFitsWithItsTitleBar) {
    second_window_inside("tall-folder", {"ctrl+a", "ctrl+i"}, "get info");
}

// A 1280 x 642 point screen: Settings (780 x 620 points, centred) has 11
// points above and below it, room for its title bar above but not for the
// frame's bottom edge too once the title bar has pushed it down.
class X11ScreenFitShort : public FitTest {
protected:
    void SetUp() override { set_up_onboarded(QStringLiteral("2560x1284x24")); }
};

TEST_F(X11ScreenFitShort, SettingsFitsWithItsTitleBar) {
    second_window_inside("short-folder", {"ctrl+comma"}, "settings");
}

// Quick Look shows a picture at its size in points, as at the scale of 1:
// 300 x 200 pixels fill 600 x 400 of the screen's pixels at twice the scale,
// inside a window that has room for them.
TEST_F(X11ScreenFitTall, QuickLookShowsAPictureAtItsSizeInPoints) {
    std::string red = "P6\n300 200\n255\n";
    for (int i = 0; i < 300 * 200; ++i)
        red += std::string("\xff\x00\x00", 3);
    ASSERT_FALSE(start_on("picture-folder", "red.ppm", red).isEmpty());
    ASSERT_TRUE(opens_a_window({"ctrl+a", "space"}, 1));
    const QString preview = testing_support::wait_shown_and_focused("red.ppm");
    ASSERT_FALSE(preview.isEmpty());
    const QRect client = testing_support::client_rect(preview);
    // The red part of the window, everything else blackened and trimmed away.
    const QString shot = QString::fromStdString(dir_ / "shot.png");
    const QString crop =
        QStringLiteral("%1x%2+%3+%4").arg(client.width()).arg(client.height()).arg(client.x()).arg(client.y());
    QString red_size;
    EXPECT_TRUE(wait_for([&] {
        testing_support::XServer::run("import", {"-window", "root", "-crop", crop, "+repage", shot});
        red_size = testing_support::XServer::run("convert", {shot, "-fuzz", "10%", "-fill", "black", "+opaque", "red",
                                                             "-trim", "-format", "%w %h", "info:"})
                       .trimmed();
        return red_size == "600 400";
    })) << "red "
        << red_size.toStdString() << " in a window of " << client.width() << "x" << client.height();
}

// Two monitors side by side, 1280 x 800 each, and a file window saved on
// the right one.
class X11TwoScreens : public FitTest {
protected:
    void SetUp() override {
        set_up_two_screens({"xdotool", "xprop", "xwininfo", "xrandr"});
        if (IsSkipped() || HasFatalFailure())
            return;
        QJsonObject settings;
        settings["onboarded"] = true;
        settings["window_frame"] = QJsonArray{1500, 100, 900, 560};
        write_settings(settings);
    }
    static constexpr QRect kLeft{0, 0, 1280, 800}, kRight{1280, 0, 1280, 800};
};

// Settings and Get Info open on the monitor of the window they come from,
// whole.
TEST_F(X11TwoScreens, NewWindowsOpenOnTheMonitorOfTheirWindow) {
    const QString browser = start_on("right-folder", "note.txt", "a note");
    ASSERT_FALSE(browser.isEmpty());
    expect_all_inside("the file window", kRight);
    each_opens_inside(browser, {{"settings", {"ctrl+comma"}}, {"get info", {"ctrl+a", "ctrl+i"}}}, kRight);
}

// The right monitor goes away: the windows on it come over to the left one,
// whole.
TEST_F(X11TwoScreens, WindowsComeBackWhenTheirMonitorGoes) {
    const QString browser = start_on("leaving-folder", "note.txt", "a note");
    ASSERT_FALSE(browser.isEmpty());
    ASSERT_TRUE(opens_a_window({"ctrl+comma"}, 1));
    expect_all_inside("before", kRight);
    testing_support::XServer::run("xrandr", {"--delmonitor", "right"});
    ASSERT_TRUE(testing_support::XServer::run("xrandr", {"--listmonitors"}).contains("Monitors: 1"));
    expect_all_inside("after", kLeft);
}

// The file window's saved frame keeps the window's size on the screen when
// the scale factor changes between runs: started at either scale on a frame
// saved as 1500 x 880, the window is 1500 x 880 screen pixels, and resized
// to 1460 x 840 it is saved as that.
class X11SavedFrame : public testing_support::XProgramTest {
protected:
    void SetUp() override {
        set_up_x(true, {"xdotool", "xwininfo"}, QStringLiteral("1600x1000x24"));
        if (IsSkipped() || HasFatalFailure())
            return;
        // Onboarded: only the file window comes up.
        QDir().mkpath(QString::fromStdString(data_dir()));
    }
    void write_settings(const QJsonArray& frame) {
        QFile file(QString::fromStdString(data_dir() + "/settings.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QJsonObject settings;
        settings["onboarded"] = true;
        settings["window_frame"] = frame;
        file.write(QJsonDocument(settings).toJson());
    }
    QJsonArray saved_frame() const {
        QFile file(QString::fromStdString(data_dir() + "/settings.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value("window_frame").toArray();
    }
    static QSize client_size(const QString& id) { return testing_support::client_rect(id).size(); }
};

TEST_F(X11SavedFrame, KeepsItsSizeOnTheScreenAtEitherScale) {
    const std::string folder = dir_.mkdir("frame-folder");
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        env_.insert("QT_SCALE_FACTOR", scale);
        ASSERT_NO_FATAL_FAILURE(write_settings(QJsonArray{60, 40, 1500, 880}));
        ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(folder)}));
        const QString id = testing_support::wait_shown_and_focused("frame-folder");
        ASSERT_FALSE(id.isEmpty());
        QSize size;
        EXPECT_TRUE(wait_for([&] { return (size = client_size(id)) == QSize(1500, 880); }))
            << size.width() << "x" << size.height();

        xdotool({"windowsize", id, "1460", "840"});
        QJsonArray frame;
        EXPECT_TRUE(wait_for([&] {
            frame = saved_frame();
            return frame.size() == 4 && frame[2].toDouble() == 1460 && frame[3].toDouble() == 840;
        })) << QJsonDocument(frame).toJson(QJsonDocument::Compact).toStdString();
        stop();
    }
}

}  // namespace
