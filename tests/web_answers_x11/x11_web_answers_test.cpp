// The real program on a private X server, driven with xdotool: a currency
// conversion and a weather question are answered from a stub rate and
// forecast service on 127.0.0.1, and what Enter copies is the answer shown.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <filesystem>

#include "support/onboarded.h"
#include "support/process.h"
#include "support/stub_http.h"
#include "support/wait_for.h"
#include "support/x_program.h"

namespace {

using testing_support::StubHttp;
using testing_support::wait_for;
using testing_support::xdotool;
using testing_support::XServer;

constexpr const char* kForecast = R"({
  "current": {"temperature_2m": 7.5, "apparent_temperature": 4.4, "weather_code": 3, "wind_speed_10m": 9.5, "is_day": 1},
  "daily": {"time": ["2025-01-02", "2025-01-03", "2025-01-04", "2025-01-05"],
            "weather_code": [3, 61, 0, 2], "temperature_2m_max": [8.2, 12.5, 6.0, 1],
            "temperature_2m_min": [2.1, 4.0, -1.5, -3.5], "precipitation_probability_max": [5, 80, 0, 10]}
})";

class X11WebAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"xdotool", "xclip"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs xdotool and xclip";
        if (!x_.start(true))
            GTEST_SKIP() << x_.why();
        const std::filesystem::path home(std::getenv("HOME"));
        std::filesystem::create_directories(home / "docs");
        stub_.serve("/v1/latest", {200, R"({"date":"2025-01-03","rates":{"USD":1.0352,"JPY":163.05}})"});
        stub_.serve("/v1/forecast", {200, kForecast});

        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env.insert("TOLVANE_SETTINGS", QString::fromStdString((home / "data").string()));
        testing_support::mark_onboarded((home / "data").string());
        env.insert("TOLVANE_INDEX_DIR", QString::fromStdString((home / "index").string()));
        env.insert("TOLVANE_WEB_BASE", QString::fromStdString(stub_.base()));
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("TZ", "Europe/London");  // the user's own place: the city of the time zone
        ASSERT_FALSE(testing_support::start_plain_window(helper_, X_WINDOW_HELPER, "notes-editor").isEmpty())
            << "the helper window didn't show";
        app_.setProcessEnvironment(env);
        app_.setProcessChannelMode(QProcess::ForwardedChannels);
        testing_support::die_with_parent(app_);
        app_.start(TOLVANE_BINARY, {QString::fromStdString((home / "docs").string())});
        ASSERT_TRUE(app_.waitForStarted(10000));
        ASSERT_TRUE(wait_for([&] { return !testing_support::visible_window("docs").isEmpty(); }));
    }

    void TearDown() override {
        testing_support::stop(app_);
        testing_support::stop(helper_);
    }

    static QString clipboard() { return XServer::run("xclip", {"-o", "-selection", "clipboard"}).trimmed(); }
    void press_quick_open() {
        ASSERT_TRUE(testing_support::press_until_focused("super+space", "Quick Open"))
            << "the panel didn't open on its hot key";
    }
    // Opens the panel, types the question and presses `enter` until the
    // clipboard holds `want` (the answer may still be on its way).
    bool ask_until_copied(const QString& question, const QString& enter, const QString& want) {
        return wait_for([&] {
            press_quick_open();
            xdotool({"type", "--delay", "30", question});
            wait_for([&] { return clipboard() == want; }, 1500);
            xdotool({"key", enter});
            if (wait_for([&] { return clipboard() == want; }, 3000))
                return true;
            xdotool({"key", "Escape"});
            xdotool({"key", "Escape"});
            return false;
        });
    }

    XServer x_;
    StubHttp stub_;
    QProcess app_, helper_;
};

TEST_F(X11WebAnswers, ConversionAndForecastFromTheStub) {
    xdotool({"mousemove", "640", "400"});
    EXPECT_TRUE(ask_until_copied("100 usd in eur", "Return", "96.60")) << clipboard().toStdString();
    EXPECT_EQ(stub_.count("/v1/latest"), 1);
    // The forecast card's main action opens the forecast page; Ctrl+Enter copies it.
    EXPECT_TRUE(ask_until_copied("weather", "ctrl+Return", "8° Cloudy in London, United Kingdom"))
        << clipboard().toStdString();
    EXPECT_GE(stub_.count("/v1/forecast"), 1);
}

}  // namespace
