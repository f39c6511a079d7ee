// Calendar events, reminders, notes and the speed test as the application
// carries them out: the launcher's command port from app_ports, the real Evolution
// Data Server on a private session bus, and a stub speed-test server.

#include <gtest/gtest.h>
#include <libecal/libecal.h>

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
#include "search/search.h"
#include "support/env_guard.h"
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

    // A reminder typed in the launcher lands in the task list, and saying so.
    const std::int64_t at = now.unix_seconds - 300;
    app.run_command(commands::Run::AddReminder{"water the plants", at, 1});
    ASSERT_TRUE(said.wait(4));
    EXPECT_EQ(said.notes[3], "Added to Reminders | water the plants · " + reminders::when(at, true, now));
    EXPECT_TRUE(titled(producer.fetch(Fetch{Fetch::Todo{}}), "water the plants"));
}

// The summaries and descriptions of the default memo list's entries.
std::vector<std::pair<std::string, std::string>> memos() {
    std::vector<std::pair<std::string, std::string>> out;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, nullptr);
    if (!registry)
        return out;
    ESource* source = e_source_registry_ref_default_memo_list(registry);
    EClient* client = source ? e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_MEMOS,
                                                         static_cast<guint32>(-1), nullptr, nullptr)
                             : nullptr;
    GSList* objects = nullptr;
    if (client && e_cal_client_get_object_list_sync(E_CAL_CLIENT(client), "#t", &objects, nullptr, nullptr))
        for (GSList* l = objects; l; l = l->next) {
            auto* memo = static_cast<ICalComponent*>(l->data);
            const char* summary = i_cal_component_get_summary(memo);
            const char* description = i_cal_component_get_description(memo);
            out.emplace_back(summary ? summary : "", description ? description : "");
        }
    g_slist_free_full(objects, g_object_unref);
    for (GObject* o : {G_OBJECT(client), G_OBJECT(source), G_OBJECT(registry)})
        if (o)
            g_object_unref(o);
    return out;
}

// Typed into the launcher and chosen: the row's action runs as a job of the
// application's command port and the memo lands in the data server.
TEST(JobWiring, ANoteChosenInTheLauncherIsAddedToTheMemoList) {
    ASSERT_FALSE(testing_support::private_session_bus().empty()) << "dbus-daemon didn't start";
    Said said;
    Ports p = app_ports(nullptr, said.note());
    set_producer_ports(p);
    p.close = [](bool) {};
    p.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
    p.produce = [real = p.produce](std::string q, Mode m, const search::Search*, Extra e, const ui::StopFlag& stop) {
        return real(std::move(q), m, nullptr, std::move(e), stop);
    };
    QuickPanel panel(std::move(p), Mode::Normal);
    panel.type("Note: Eggs & <flour> \"fine\"");
    const std::string want = "Add to Notes: “Eggs & <flour> \"fine\"”";
    std::optional<std::size_t> row;
    ASSERT_TRUE(testing_support::wait_for([&] {
        for (std::size_t i = 0; i < panel.items.size() && !row; ++i)
            if (const auto* c = panel.items[i].as<Item::Command>(); c && c->command.title == want)
                row = i;
        return row.has_value();
    }));
    panel.choose(*row, false);
    ASSERT_TRUE(said.wait(1));
    EXPECT_EQ(said.notes[0], "Added to Notes | Eggs & <flour> \"fine\"");
    EXPECT_EQ(memos(), (std::vector<std::pair<std::string, std::string>>{
                           {"Eggs & <flour> \"fine\"", "Eggs & <flour> \"fine\""}}));
}

TEST(JobWiring, WithoutTheDataServerNothingClaimsSuccess) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    Said said;
    Ports app = app_ports(nullptr, said.note());
    app.run_command(commands::Run::AddEvent{"Lunch", 1773306000, 1773309600, false});
    ASSERT_TRUE(said.wait(1));
    app.run_command(commands::Run::AllowReminders{});
    ASSERT_TRUE(said.wait(2));
    app.run_command(commands::Run::AddNote{"call mum"});
    ASSERT_TRUE(said.wait(3));
    app.run_command(commands::Run::AddReminder{"call mum", 1773306000, 1});
    ASSERT_TRUE(said.wait(4));
    EXPECT_EQ(said.notes,
              (std::vector<std::string>{
                  "No Calendar Here | Tolvane adds events through Evolution Data Server, which isn't running.",
                  "Reminders Aren't Available | Tolvane reads reminders through Evolution Data Server, "
                  "which isn't running.",
                  "Notes Aren't Available | Tolvane adds notes through Evolution Data Server, which isn't running.",
                  "Reminders Is Off Limits | This system has no reminders service Tolvane can use (Evolution Data "
                  "Server)."}));
}

TEST(JobWiring, SpeedTestMeasuresTheConfiguredServerAndTheSectionShowsIt) {
    testing_support::StubHttp server;
    server.serve("/__down", {200, std::string(2 << 20, 'x'), "application/octet-stream"});
    server.serve("/__up", {200, "", "text/plain"});
    testing_support::EnvGuard web("TOLVANE_WEB_BASE", server.base());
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
