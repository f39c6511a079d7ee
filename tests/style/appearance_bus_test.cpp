// Runs on a private session bus (dbus-run-session) with a private dconf
// database: while it runs, the appearance watcher follows the desktop
// portal's SettingChanged signal and a change of GNOME's color-scheme setting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "commands/run.h"
#include "item_views/look.h"
#include "main/theme.h"
#include "style/appearance_ui.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace style {
namespace {

using testing_support::wait_for;

bool set_color_scheme(const char* value) {
    QProcess gsettings;
    gsettings.start("gsettings", {"set", "org.gnome.desktop.interface", "color-scheme", value});
    return gsettings.waitForFinished(20000) && gsettings.exitStatus() == QProcess::NormalExit &&
           gsettings.exitCode() == 0;
}

class AppearanceBus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The bus starts dconf-service for the first gsettings call: let it
        // use this process's private folders, as the gsettings children do.
        QMap<QString, QString> env;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            env.insert(name, qEnvironmentVariable(name));
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                           "org.freedesktop.DBus", "UpdateActivationEnvironment");
        qDBusRegisterMetaType<QMap<QString, QString>>();
        call << QVariant::fromValue(env);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    void SetUp() override {
        if (QStandardPaths::findExecutable("gsettings").isEmpty())
            GTEST_SKIP() << "gsettings is not installed";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        ASSERT_TRUE(set_color_scheme("prefer-light"));
        ASSERT_TRUE(wait_for([] { return gsettings_dark() == std::optional<bool>(false); }));
    }
    void watch(AppearanceWatcher& watcher) {
        QObject::connect(&watcher, &AppearanceWatcher::changed, [this](Appearance a) { seen_.push_back(a); });
    }
    bool saw_last(Appearance a) const { return !seen_.empty() && seen_.back() == a; }

    std::vector<Appearance> seen_;
};

TEST_F(AppearanceBus, FollowsTheGnomeSettingWhileRunning) {
    AppearanceWatcher watcher;
    watch(watcher);
    EXPECT_FALSE(watcher.dark());
    // Each change is one flip, seen without a restart.
    const struct {
        const char* value;
        Appearance want;
    } steps[] = {
        {"prefer-dark", Appearance::Dark}, {"prefer-light", Appearance::Light}, {"prefer-dark", Appearance::Dark}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        const std::size_t before = seen_.size();
        ASSERT_TRUE(set_color_scheme(step.value));
        ASSERT_TRUE(wait_for([&] { return seen_.size() > before; }));
        EXPECT_TRUE(saw_last(step.want));
        EXPECT_EQ(watcher.dark(), step.want == Appearance::Dark);
    }
    EXPECT_EQ(seen_, (std::vector<Appearance>{Appearance::Dark, Appearance::Light, Appearance::Dark}));
}

TEST_F(AppearanceBus, FollowsThePortalsSettingChanged) {
    // A stand-in portal: a second connection owning the portal's name, emitting its signal.
    QDBusConnection portal = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stand-in-portal");
    ASSERT_TRUE(portal.isConnected());
    ASSERT_TRUE(portal.registerService("org.freedesktop.portal.Desktop"));
    AppearanceWatcher watcher;
    watch(watcher);
    EXPECT_FALSE(watcher.dark());
    auto emit_scheme = [&](uint scheme, const char* name_space = "org.freedesktop.appearance") {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        signal << QString(name_space) << QString("color-scheme") << QVariant::fromValue(QDBusVariant(scheme));
        ASSERT_TRUE(portal.send(signal));
    };
    emit_scheme(1);
    ASSERT_TRUE(wait_for([&] { return saw_last(Appearance::Dark); }));
    emit_scheme(2, "org.example.other");  // another namespace: no change
    emit_scheme(2);
    ASSERT_TRUE(wait_for([&] { return saw_last(Appearance::Light); }));
    EXPECT_EQ(seen_, (std::vector<Appearance>{Appearance::Dark, Appearance::Light}));
    portal.unregisterService("org.freedesktop.portal.Desktop");
    QDBusConnection::disconnectFromBus("stand-in-portal");
}

// Without a portal or a GNOME preference GTK's settings.ini decides, and an
// edit of it (a replaced file, as settings tools save it) is seen while running.
TEST_F(AppearanceBus, FollowsTheGtkSettingsFile) {
    ASSERT_TRUE(set_color_scheme("default"));
    ASSERT_TRUE(wait_for([] { return !gsettings_dark().has_value(); }));
    const std::filesystem::path dir = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "gtk-3.0";
    std::filesystem::create_directories(dir);
    auto write = [&](const char* text) {
        const auto temporary = dir / "settings.ini.new";
        std::ofstream(temporary) << text;
        std::filesystem::rename(temporary, dir / "settings.ini");
    };
    write("[Settings]\ngtk-application-prefer-dark-theme=0\n");
    AppearanceWatcher watcher;
    watch(watcher);
    const struct {
        const char* ini;
        Appearance want;
    } steps[] = {
        {"[Settings]\ngtk-application-prefer-dark-theme=1\n", Appearance::Dark},
        {"[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=false\n", Appearance::Light},
        {"[Settings]\ngtk-theme-name=Arc-Dark\n", Appearance::Dark},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.ini);
        write(step.ini);
        ASSERT_TRUE(wait_for([&] { return saw_last(step.want); }));
        EXPECT_EQ(system_appearance(), step.want);
    }
    std::filesystem::remove(dir / "settings.ini");
}

// The launcher's Toggle Dark Mode flips GNOME's color-scheme on any desktop
// that has the setting (openbox names none), and the watcher follows; where
// the setting's schema is missing it says so.
TEST_F(AppearanceBus, ToggleDarkModeFlipsTheDesktopSetting) {
    testing_support::EnvGuard env("XDG_CURRENT_DESKTOP", "openbox");
    AppearanceWatcher watcher;
    watch(watcher);
    std::vector<commands::Notice> notes;
    commands::Exec exec;
    exec.background = [](std::function<void()> fn) { fn(); };
    exec.main = [](std::function<void()> fn) { fn(); };
    exec.note = [&](const commands::Notice& n) { notes.push_back(n); };
    const commands::System system = commands::System::platform();
    auto toggle = [&] { commands::run(commands::Run::ToggleDarkMode{}, system, commands::Windows{}, exec); };
    toggle();
    ASSERT_TRUE(wait_for([&] { return saw_last(Appearance::Dark); }));
    EXPECT_EQ(gsettings_dark(), std::optional<bool>(true));
    toggle();
    ASSERT_TRUE(wait_for([&] { return saw_last(Appearance::Light); }));
    EXPECT_EQ(gsettings_dark(), std::optional<bool>(false));
    EXPECT_TRUE(notes.empty()) << notes.front().title;

    // No folder with the schema left to gsettings.
    testing_support::TempDir no_schemas;
    env.set("XDG_DATA_DIRS", no_schemas.path());
    toggle();
    env.restore();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, "No Dark Mode Here");
}

// The application's own theme wiring, installed for the rest of this process
// (so it comes last): after the desktop flips, what windows draw with flips
// too, not only the widget palette.
TEST_F(AppearanceBus, WindowsDrawWithTheAppearanceTheDesktopFlippedTo) {
    startup::use_system_appearance();
    startup::follow_system_appearance();
    ASSERT_TRUE(wait_for([] { return item_views::palette() == window_palette(Appearance::Light); }));
    const struct {
        const char* value;
        Appearance want;
    } steps[] = {{"prefer-dark", Appearance::Dark}, {"prefer-light", Appearance::Light}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        ASSERT_TRUE(set_color_scheme(step.value));
        EXPECT_TRUE(wait_for([&] {
            return item_views::palette() == window_palette(step.want) &&
                   QApplication::palette() == startup::widget_palette(step.want);
        }));
    }
}

}  // namespace
}  // namespace style
