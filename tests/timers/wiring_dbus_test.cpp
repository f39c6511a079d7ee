// The timer and keep-awake actions as the application carries them out: the
// launcher's command runner (app_ports) runs them, the status item's tick
// rings and ends them, and keep-awake and the sleep timer reach logind and
// the screen saver, here python3-dbusmock stand-ins on private buses.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <memory>
#include <string>
#include <vector>

#include "awake/awake.h"
#include "quick_panel/ports_ui.h"
#include "status_item/status_item.h"
#include "support/dbus_mock.h"
#include "support/wait_for.h"
#include "timers/run.h"
#include "timers/timers.h"

namespace {

using testing_support::mock_calls;
using testing_support::PrivateSystemBus;
using testing_support::wait_for;

const QString kLogin = "org.freedesktop.login1";
const QString kMock = "org.freedesktop.DBus.Mock";
const QString kSaver = "org.freedesktop.ScreenSaver";
const QString kSaverPath = "/org/freedesktop/ScreenSaver";

QStringList inhibitors() {
    auto message = QDBusMessage::createMethodCall(kLogin, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                  "ListInhibitors");
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 30000);
    QStringList found;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return found;
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        arg.beginStructure();
        arg >> what >> who >> why >> mode >> uid >> pid;
        arg.endStructure();
        found << what + "|" + why;
    }
    arg.endArray();
    return found;
}

const int environment = (::testing::AddGlobalTestEnvironment(new PrivateSystemBus), 0);

class Wiring : public ::testing::Test {
protected:
    void SetUp() override {
        timers::reset_for_tests();
        awake::reset_for_tests();
        status_item::reset_for_tests();
        auto note = [this](const std::string& t, const std::string& d) { notices.emplace_back(t, d); };
        timers::install(note);
        // A fake clock for the list and the status item's tick; the tick's next
        // wait is recorded instead of run.
        timers::hooks().clock = [this] { return clock; };
        status_item::sources().now_ms = [this] { return clock * 1000 + 10; };
        auto& a = status_item::actions();
        a.schedule_turn = [this](int) { ++turns; };
        a.play_sound = [this](const std::string& name, int count) { sounds.emplace_back(name, count); };
        a.set_live_rows = [this](const std::vector<status_item::Row>& rows) { live = rows; };
        ports = quick_panel::app_ports(nullptr, note);
    }
    void TearDown() override {
        if (awake::state())
            awake::stop(std::nullopt);
        timers::hooks() = {};
        awake::hooks() = {};
        status_item::sources() = {};
        status_item::actions() = {};
        status_item::reset_for_tests();
        timers::reset_for_tests();
        mocks_.stop_all();
    }

    bool buses_ready() {
        if (!PrivateSystemBus::ready || !QDBusConnection::sessionBus().isConnected())
            return false;
        return testing_support::has_dbusmock();
    }

    void start_mock(const QStringList& args, const QDBusConnection& bus, const QString& name) {
        mocks_.start(args, bus, name);
    }

    int live_tag(std::string_view starts) const {
        for (const auto& r : live)
            if (r.title && r.title->starts_with(starts))
                return r.tag;
        return -1;
    }

    std::int64_t clock = 1'773'298'800;
    std::vector<std::pair<std::string, std::string>> notices;
    std::vector<std::pair<std::string, int>> sounds;
    std::vector<status_item::Row> live;
    int turns = 0;
    quick_panel::Ports ports;
    testing_support::Mocks mocks_;
};

TEST_F(Wiring, TimerRingsOnTheStatusTickAndCancelsFromItsRow) {
    ports.run_command(commands::Run::StartTimer{60, "Tea"});
    ports.run_command(commands::Run::StartTimer{600, ""});
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].first, "“Tea” Started");
    EXPECT_GT(turns, 0) << "the tick loop starts with the first timer";
    EXPECT_NE(live_tag("Cancel “Tea”"), -1);

    clock += 59;
    status_item::turn();
    EXPECT_TRUE(sounds.empty());
    clock += 1;
    status_item::turn();
    EXPECT_EQ(sounds, (std::vector<std::pair<std::string, int>>{{"Glass", 3}}));
    EXPECT_EQ(notices.back(), (std::pair<std::string, std::string>{"Tea: Time's Up", "1 minute gone"}));
    ASSERT_EQ(timers::list().size(), 1u);

    // The other timer is cancelled from the status item's row.
    const int tag = live_tag("Cancel Timer");
    ASSERT_NE(tag, -1);
    status_item::choose(tag);
    EXPECT_TRUE(timers::list().empty());
    clock += 1000;
    status_item::turn();
    EXPECT_EQ(sounds.size(), 1u) << "a cancelled timer never rings";
}

TEST_F(Wiring, BreaksAlarmsAndStopwatchFromTheLauncher) {
    ports.run_command(commands::Run::StartBreaks{300, "Water"});
    ports.run_command(commands::Run::SetAlarm{clock + 120, ""});
    ports.run_command(commands::Run::Stopwatch{0});
    ASSERT_TRUE(timers::stopwatch());
    clock += 120;
    status_item::turn();
    EXPECT_EQ(sounds, (std::vector<std::pair<std::string, int>>{{"Hero", 6}}));
    EXPECT_EQ(notices.back().first, "Alarm");
    clock += 180;
    status_item::turn();
    EXPECT_EQ(sounds.back(), (std::pair<std::string, int>{"Purr", 1}));
    EXPECT_EQ(notices.back(), (std::pair<std::string, std::string>{"Water", "Have a glass of water."}));
    ASSERT_EQ(timers::list().size(), 1u) << "the break reminder stays";
    EXPECT_EQ(timers::list()[0].due, clock + 300);

    ports.run_command(commands::Run::CancelTimer{timers::list()[0].id});
    EXPECT_TRUE(timers::list().empty());
    ports.run_command(commands::Run::Stopwatch{3});
    EXPECT_FALSE(timers::stopwatch());
    EXPECT_EQ(notices.back().first, "Stopwatch Stopped");
}

TEST_F(Wiring, ActionsWithValuesOutOfRangeDoNothing) {
    using R = commands::Run;
    for (const R& run : std::vector<R>{R::StartTimer{0, ""}, R::StartTimer{86401, ""}, R::StartBreaks{0, "x"},
                                       R::SleepTimer{0, 60}, R::SleepTimer{3, 60}, R::SleepTimer{1, 0},
                                       R::Stopwatch{4}, R::KeepAwake{3, 0}}) {
        SCOPED_TRACE(::testing::PrintToString(run.value.index()));
        EXPECT_TRUE(timers::handles(run));
        ports.run_command(run);
    }
    EXPECT_TRUE(timers::list().empty());
    EXPECT_FALSE(timers::stopwatch());
    EXPECT_FALSE(awake::state());
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(timers::handles(R::Copy{"x"}));
}

// A reminder is no timer: it goes to the reminders service, whose answer
// the notice gives (the data server answers on this bus).
TEST_F(Wiring, AddingAReminderIsLeftToTheRemindersService) {
    const commands::Run add = commands::Run::AddReminder{"Call mom", clock + 3600, 1};
    EXPECT_FALSE(timers::handles(add));
    ports.run_command(add);
    ASSERT_TRUE(wait_for([this] { return !notices.empty(); }));
    EXPECT_EQ(notices[0].first, "Added to Reminders");
    EXPECT_TRUE(timers::list().empty());
}

TEST_F(Wiring, KeepAwakeHoldsTheInhibitorsUntilStoppedFromTheStatusItem) {
    if (!buses_ready())
        GTEST_SKIP() << "needs dbus-daemon, a session bus and python3-dbusmock";
    start_mock({"--system", "--template", "logind"}, QDBusConnection::systemBus(), kLogin);
    start_mock({kSaver, kSaverPath, kSaver}, QDBusConnection::sessionBus(), kSaver);
    auto session = QDBusConnection::sessionBus();
    for (const auto& [method, in, out, code] :
         std::vector<std::tuple<QString, QString, QString, QString>>{{"Inhibit", "ss", "u", "ret = 7"},
                                                                     {"UnInhibit", "u", "", ""}}) {
        auto add = QDBusMessage::createMethodCall(kSaver, kSaverPath, kMock, "AddMethod");
        add.setArguments({QString(""), method, in, out, code});
        ASSERT_EQ(session.call(add, QDBus::Block, 30000).type(), QDBusMessage::ReplyMessage);
    }

    ports.run_command(commands::Run::KeepAwake{0, 0});
    ASSERT_TRUE(wait_for([] { return awake::state().has_value(); }));
    EXPECT_EQ(notices.back().first, "Keeping Your Computer Awake");
    EXPECT_TRUE(wait_for([] { return inhibitors() == QStringList{"idle|Tolvane: Keep Awake"}; }))
        << inhibitors().join(", ").toStdString();
    const int tag = live_tag("Stop Keeping Awake (until you stop it)");
    ASSERT_NE(tag, -1);

    status_item::choose(tag);
    EXPECT_FALSE(awake::state());
    EXPECT_TRUE(wait_for([] { return inhibitors().isEmpty(); })) << "the inhibitor wasn't released";
    EXPECT_TRUE(wait_for([&] {
        for (const auto& c : mock_calls(session, kSaver, kSaverPath))
            if (c.first == "UnInhibit" && c.second == "7")
                return true;
        return false;
    }));
    EXPECT_EQ(notices.back().first, "Your Computer Can Sleep Again");

    // A time condition ends on the first tick after it.
    ports.run_command(commands::Run::KeepAwake{1, static_cast<std::uint64_t>(clock + 60)});
    ASSERT_TRUE(awake::state());
    clock += 61;
    status_item::turn();
    EXPECT_FALSE(awake::state());
    EXPECT_TRUE(wait_for([] { return inhibitors().isEmpty(); }));
}

TEST_F(Wiring, SleepTimerAsksLogindToSuspendWhenItEnds) {
    if (!buses_ready())
        GTEST_SKIP() << "needs dbus-daemon, a session bus and python3-dbusmock";
    start_mock({"--system", "--template", "logind"}, QDBusConnection::systemBus(), kLogin);
    ports.run_command(commands::Run::SleepTimer{1, 60});
    ASSERT_EQ(timers::list().size(), 1u);
    EXPECT_EQ(timers::list()[0].label, "Sleep");
    clock += 30;
    status_item::turn();
    auto suspended = [] {
        for (const auto& c : mock_calls(QDBusConnection::systemBus(), kLogin, "/org/freedesktop/login1"))
            if (c.first == "Suspend")
                return true;
        return false;
    };
    EXPECT_FALSE(suspended());
    clock += 30;
    status_item::turn();
    EXPECT_TRUE(wait_for(suspended)) << "logind was not asked to suspend";
    EXPECT_TRUE(sounds.empty()) << "a sleep timer ends without a sound";
    EXPECT_TRUE(timers::list().empty());
}

TEST_F(Wiring, StopMusicTimerPausesOnlyThePlayingPlayer) {
    if (!buses_ready())
        GTEST_SKIP() << "needs dbus-daemon, a session bus and python3-dbusmock";
    auto session = QDBusConnection::sessionBus();
    const QString path = "/org/mpris/MediaPlayer2", player = "org.mpris.MediaPlayer2.Player";
    for (const auto& [name, status] : std::vector<std::pair<QString, QString>>{
             {"org.mpris.MediaPlayer2.alpha", "Playing"}, {"org.mpris.MediaPlayer2.beta", "Paused"}}) {
        start_mock({name, path, player}, session, name);
        auto prop = QDBusMessage::createMethodCall(name, path, kMock, "AddProperty");
        prop.setArguments({QString(""), QString("PlaybackStatus"), QVariant::fromValue(QDBusVariant(status))});
        ASSERT_EQ(session.call(prop, QDBus::Block, 30000).type(), QDBusMessage::ReplyMessage);
        auto method = QDBusMessage::createMethodCall(name, path, kMock, "AddMethod");
        method.setArguments({QString(""), QString("Pause"), QString(""), QString(""), QString("")});
        ASSERT_EQ(session.call(method, QDBus::Block, 30000).type(), QDBusMessage::ReplyMessage);
    }
    ports.run_command(commands::Run::SleepTimer{2, 60});
    ASSERT_EQ(timers::list().size(), 1u);
    EXPECT_EQ(timers::list()[0].label, "Stop Music");
    clock += 60;
    status_item::turn();
    auto paused = [&](const QString& name) {
        for (const auto& c : mock_calls(session, name, path))
            if (c.first == "Pause")
                return true;
        return false;
    };
    EXPECT_TRUE(wait_for([&] { return paused("org.mpris.MediaPlayer2.alpha"); })) << "the playing player wasn't paused";
    EXPECT_FALSE(paused("org.mpris.MediaPlayer2.beta"));
    EXPECT_TRUE(sounds.empty());
}

}  // namespace
