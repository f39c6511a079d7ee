// Calendar events, reminders and the speed test as the application carries
// them out: the launcher's command port from app_ports, the real Evolution
// Data Server on a private session bus, and a stub speed-test server.

#include <gtest/gtest.h>

#include <QProcess>
#include <cstdlib>

#include "macos/bridge.h"
#include "native/tl_calendar.h"
#include "net/net.h"
#include "quick_panel/calendar_rows.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel/results.h"
#include "support/session_bus.h"
#include "support/stub_http.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

struct Said {
    std::vector<std::string> notes;
    Note note() {
        return [this](const std::string& title, const std::string& detail) { notes.push_back(title + " | " + detail); };
    }
    bool wait(std::size_t n) {
        return testing_support::wait_for([&] { return notes.size() >= n; });
    }
};

const commands::Command* titled(const Items& rows, std::string_view title) {
    for (const auto& r : rows)
        if (const auto* c = r.as<Item::Command>(); c && c->command.title == title)
            return &c->command;
    return nullptr;
}

TEST(JobWiring, EventAddedAndReminderCheckedOffInTheDataServer) {
    ASSERT_FALSE(testing_support::private_session_bus().empty()) << "dbus-daemon didn't start";
    Said said;
    Ports app = app_ports(nullptr, said.note());
    Ports producer;
    set_producer_ports(producer);
    const auto now = reminders::now();

    const commands::Run add =
        commands::Run::AddEvent{"Design review", now.unix_seconds + 100 * 60, now.unix_seconds + 130 * 60, false};
    app.run_command(add);
    ASSERT_TRUE(said.wait(1));
    EXPECT_EQ(said.notes[0], "Added to Calendar | Design review · " +
                                 calendar::when(now.unix_seconds + 100 * 60, now.unix_seconds + 130 * 60, false, now));
    EXPECT_TRUE(titled(producer.fetch(Fetch{Fetch::Agenda{}}), "Design review"));

    ASSERT_EQ(macos::take(tl_add_reminder("pay rent", 1, static_cast<double>(now.unix_seconds - 600))), std::nullopt);
    const Items due = producer.fetch(Fetch{Fetch::Todo{}});
    const auto* rent = titled(due, "pay rent");
    ASSERT_TRUE(rent);
    const auto* check_off = rent->run.as<commands::Run::CheckOffReminder>();
    ASSERT_TRUE(check_off);
    EXPECT_EQ(check_off->title, "pay rent");
    app.run_command(rent->run);
    ASSERT_TRUE(said.wait(2));
    EXPECT_EQ(said.notes[1], "Checked Off | pay rent");
    EXPECT_FALSE(titled(producer.fetch(Fetch{Fetch::Todo{}}), "pay rent"));

    app.run_command(commands::Run::AllowReminders{});
    ASSERT_TRUE(said.wait(3));
    EXPECT_EQ(said.notes[2], "Reminders Allowed | Type “todo” to see what's due.");
}

TEST(JobWiring, WithoutTheDataServerNothingClaimsSuccess) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    Said said;
    Ports app = app_ports(nullptr, said.note());
    app.run_command(commands::Run::AddEvent{"Lunch", 1773306000, 1773309600, false});
    ASSERT_TRUE(said.wait(1));
    app.run_command(commands::Run::AllowReminders{});
    ASSERT_TRUE(said.wait(2));
    EXPECT_EQ(said.notes,
              (std::vector<std::string>{
                  "No Calendar Here | Tolvane adds events through Evolution Data Server, which isn't running.",
                  "Reminders Aren't Available | Tolvane reads reminders through Evolution Data Server, "
                  "which isn't running."}));
}

TEST(JobWiring, SpeedTestMeasuresTheConfiguredServerAndTheSectionShowsIt) {
    testing_support::StubHttp server;
    server.serve("/__down", {200, std::string(2 << 20, 'x'), "application/octet-stream"});
    server.serve("/__up", {200, "", "text/plain"});
    ::setenv("TOLVANE_WEB_BASE", server.base().c_str(), 1);
    Said said;
    Ports app = app_ports(nullptr, said.note());
    app.run_command(commands::Run::SpeedTest{});
    ASSERT_TRUE(said.wait(2));
    EXPECT_EQ(said.notes[0], "Testing Your Internet | About 20 seconds: it says when it's done.");
    const auto last = net::last();
    ASSERT_TRUE(last);
    EXPECT_EQ(said.notes[1], net::said(last->first.down_mbps, last->first.up_mbps) + " | " +
                                 net::about(last->first.down_mbps, last->first.responsiveness));
    EXPECT_GT(server.count("/__up"), 0);
    EXPECT_FALSE(net::TESTING.load());

    const Output out = results("speed test", Mode::Normal, nullptr, Extra{}, ui::StopFlag());
    bool answered = false;
    for (const auto& item : out.items)
        if (const auto* a = item.as<Item::Answer>(); a && a->kind == "Speed Test")
            answered = a->title == net::said(last->first.down_mbps, last->first.up_mbps);
    EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace quick_panel
