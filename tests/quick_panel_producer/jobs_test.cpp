// The background jobs behind calendar events, reminders, notes, Wi-Fi
// passwords and the speed test, against stand-in services: what each says in every outcome,
// what it leaves behind (known passwords, the last speed) and the speed
// test's running flag.

#include "quick_panel/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/net.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

using R = commands::Run;

// Thursday 12 March 2026, 08:00 at UTC+1.
constexpr std::int64_t kNow = 1773298800;

JobServices fakes() {
    JobServices s;
    s.now = [] { return reminders::Now{kNow, "offset:3600", "en_US"}; };
    s.add_event = [](const NewEvent&) { return std::optional<std::string>(); };
    s.check_off = [](const std::string&) { return std::optional<std::string>(); };
    s.add_reminder = [](const std::string&, bool, double) { return std::optional<std::string>(); };
    s.reminders_access = [] { return 1; };
    s.add_note = [](const std::string&) { return std::optional<std::string>(); };
    s.wifi_secret = [](const std::string&) { return net::Secret{}; };
    s.join = [](const std::string&, const std::optional<std::string>&) { return std::optional<std::string>(); };
    s.measure = [] { return std::optional<net::Speed>(); };
    return s;
}

TEST(CalendarJobs, EventAndCheckOffOutcomes) {
    const R::AddEvent dentist{"Dentist", kNow + 7 * 3600, kNow + 8 * 3600, false};
    const std::string when = calendar::when(dentist.start, dentist.end, false, fakes().now());
    struct Case {
        const char* name;
        R run;
        std::optional<std::string> service_says;
        commands::Notice notice;
    };
    const Case cases[] = {
        {"added", dentist, std::nullopt, {"Added to Calendar", "Dentist · " + when}},
        {"no data server",
         dentist,
         "denied",
         {"No Calendar Here", "Tolvane adds events through Evolution Data Server, which isn't running."}},
        {"calendar error",
         dentist,
         "There's no calendar to add it to.",
         {"Couldn't Add the Event", "There's no calendar to add it to."}},
        {"checked off", R::CheckOffReminder{"id-1", "Pay rent"}, std::nullopt, {"Checked Off", "Pay rent"}},
        {"gone meanwhile",
         R::CheckOffReminder{"id-1", "Pay rent"},
         "It's no longer in Reminders.",
         {"Couldn't Check It Off", "It's no longer in Reminders."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobServices s = fakes();
        int calls = 0;
        s.add_event = [&](const NewEvent& e) {
            ++calls;
            EXPECT_EQ(e, (NewEvent{dentist.title, dentist.start, dentist.end, dentist.all_day}));
            return c.service_says;
        };
        s.check_off = [&](const std::string& id) {
            ++calls;
            EXPECT_EQ(id, "id-1");
            return c.service_says;
        };
        ASSERT_TRUE(job_handles(c.run));
        EXPECT_EQ(run_job(c.run, s), (JobOutcome{c.notice, std::nullopt}));
        EXPECT_EQ(calls, 1);
    }
}

TEST(CalendarJobs, TextsHoldingNulNeverReachTheService) {
    JobServices s = fakes();
    s.add_event = [](const NewEvent&) -> std::optional<std::string> {
        ADD_FAILURE() << "not sent";
        return std::nullopt;
    };
    s.check_off = [](const std::string&) -> std::optional<std::string> {
        ADD_FAILURE() << "not sent";
        return std::nullopt;
    };
    const auto event = run_job(R::AddEvent{std::string("Lunch\0x", 7), kNow, kNow + 60, false}, s);
    EXPECT_EQ(event.notice,
              (commands::Notice{"Couldn't Add the Event", "nul byte found in provided data at position: 5"}));
    const auto reminder = run_job(R::CheckOffReminder{std::string("a\0b", 3), "x"}, s);
    EXPECT_EQ(reminder.notice,
              (commands::Notice{"Couldn't Check It Off", "nul byte found in provided data at position: 1"}));
}

// What adding a reminder says follows the service's answer: none is success,
// "denied" no service, anything else its reason; the due goes as asked.
TEST(RemindersJob, AddingSaysWhatTheServiceAnswered) {
    const std::int64_t five_pm = kNow + 9 * 3600;
    const auto now = fakes().now();
    struct Case {
        const char* name;
        R::AddReminder run;
        std::optional<std::string> service_says;
        bool timed;
        double due;
        commands::Notice notice;
    };
    const Case cases[] = {
        {"at a time",
         {"Call mom", five_pm, 1},
         std::nullopt,
         true,
         double(five_pm),
         {"Added to Reminders", "Call mom · " + reminders::when(five_pm, true, now)}},
        {"on a day",
         {"Pay rent", five_pm, 0},
         std::nullopt,
         false,
         double(five_pm),
         {"Added to Reminders", "Pay rent · " + reminders::when(five_pm, false, now)}},
        {"no date", {"Buy milk", 0, 2}, std::nullopt, false, -1.0, {"Added to Reminders", "Buy milk"}},
        {"no data server",
         {"Call mom", five_pm, 1},
         "denied",
         true,
         double(five_pm),
         {"Reminders Is Off Limits", "This system has no reminders service Tolvane can use (Evolution Data Server)."}},
        {"refused by the list",
         {"Call mom", five_pm, 1},
         "There's no list in Reminders to add it to.",
         true,
         double(five_pm),
         {"Couldn't Add the Reminder", "There's no list in Reminders to add it to."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobServices s = fakes();
        int calls = 0;
        s.add_reminder = [&](const std::string& title, bool timed, double due) {
            ++calls;
            EXPECT_EQ(title, c.run.title);
            EXPECT_EQ(timed, c.timed);
            EXPECT_EQ(due, c.due);
            return c.service_says;
        };
        ASSERT_TRUE(job_handles(c.run));
        EXPECT_EQ(run_job(c.run, s), (JobOutcome{c.notice, std::nullopt}));
        EXPECT_EQ(calls, 1);
    }
    JobServices s = fakes();
    s.add_reminder = [](const std::string&, bool, double) -> std::optional<std::string> {
        ADD_FAILURE() << "not sent";
        return std::nullopt;
    };
    EXPECT_EQ(run_job(R::AddReminder{std::string("Call\0mom", 8), five_pm, 1}, s).notice,
              (commands::Notice{"Couldn't Add the Reminder", "nul byte found in provided data at position: 4"}));
}

TEST(RemindersJob, GrantedWhenTheDataServerAnswersElseNotAvailable) {
    JobServices s = fakes();
    EXPECT_EQ(run_job(R::AllowReminders{}, s).notice,
              (commands::Notice{"Reminders Allowed", "Type “todo” to see what's due."}));
    s.reminders_access = [] { return -2; };
    const auto none = run_job(R::AllowReminders{}, s).notice;
    ASSERT_TRUE(none);
    EXPECT_EQ(none->title, "Reminders Aren't Available");
    EXPECT_EQ(none->detail.find("System Settings"), std::string::npos);
}

TEST(NotesJob, OutcomesOfAddingANote) {
    const std::string typed = "Buy <milk> & \"bread\"\nat Tom's";
    struct Case {
        const char* name;
        std::optional<std::string> service_says;
        commands::Notice notice;
    };
    const Case cases[] = {
        {"added", std::nullopt, {"Added to Notes", typed}},
        {"no data server",
         "denied",
         {"Notes Aren't Available", "Tolvane adds notes through Evolution Data Server, which isn't running."}},
        {"no memo list",
         "no memo list",
         {"Notes Aren't Available", "Evolution Data Server keeps no memo list to add it to: make one in Evolution."}},
        {"memo list error", "Backend is offline", {"Couldn't Add the Note", "Backend is offline"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobServices s = fakes();
        std::vector<std::string> sent;
        s.add_note = [&](const std::string& text) {
            sent.push_back(text);
            return c.service_says;
        };
        ASSERT_TRUE(job_handles(R::AddNote{typed}));
        EXPECT_EQ(run_job(R::AddNote{typed}, s), (JobOutcome{c.notice, std::nullopt}));
        // Plain text: nothing escaped on the way.
        EXPECT_EQ(sent, std::vector<std::string>{typed});
    }
}

TEST(NotesJob, ATextHoldingNulNeverReachesTheService) {
    JobServices s = fakes();
    s.add_note = [](const std::string&) -> std::optional<std::string> {
        ADD_FAILURE() << "not sent";
        return std::nullopt;
    };
    EXPECT_EQ(run_job(R::AddNote{std::string("milk\0eggs", 9)}, s).notice,
              (commands::Notice{"Couldn't Add the Note", "nul byte found in provided data at position: 4"}));
}

TEST(WifiPasswordJob, FoundPasswordIsKnownAndReopensTheLauncher) {
    JobServices s = fakes();
    s.wifi_secret = [](const std::string& name) {
        if (name == "Home")
            return net::Secret{std::string("correct horse"), {}};
        return net::Secret{std::nullopt, "This computer doesn't keep a password for “" + name + "”."};
    };
    EXPECT_EQ(net::known("Home"), std::nullopt);
    EXPECT_EQ(run_job(R::WifiPassword{"Home"}, s), (JobOutcome{std::nullopt, std::string("wifi password")}));
    EXPECT_EQ(net::known("Home"), "correct horse");

    const auto missing = run_job(R::WifiPassword{"Café"}, s);
    EXPECT_EQ(missing.reopen, std::nullopt);
    EXPECT_EQ(missing.notice,
              (commands::Notice{"No Password for “Café”", "This computer doesn't keep a password for “Café”."}));
    EXPECT_EQ(net::known("Café"), std::nullopt);
}

TEST(JoinWifiJob, ThePasswordGoesToTheServiceOnlyWhenAskedFor) {
    struct Case {
        const char* name;
        R::JoinWifi join;
        std::optional<std::string> typed;
        std::optional<std::optional<std::string>> sent;  // none: the service isn't called
        std::optional<std::string> service_says;
        commands::Notice notice;
    };
    const Case cases[] = {
        {"saved",
         {"Office", false},
         std::nullopt,
         std::optional<std::string>(),
         std::nullopt,
         {"Joining “Office”", "NetworkManager is connecting."}},
        {"secured, typed",
         {"Lab", true},
         "pa55word",
         std::optional<std::string>("pa55word"),
         std::nullopt,
         {"Joining “Lab”", "NetworkManager is connecting."}},
        {"secured, nothing typed",
         {"Lab", true},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"Couldn't Join “Lab”", "It needs its password."}},
        {"open network ignores a stray text",
         {"Café", false},
         "stray",
         std::optional<std::string>(),
         std::nullopt,
         {"Joining “Café”", "NetworkManager is connecting."}},
        {"refused",
         {"Lab", true},
         "short",
         std::optional<std::string>("short"),
         "NetworkManager didn't join it: 802-11-wireless-security.psk: property is invalid",
         {"Couldn't Join “Lab”", "NetworkManager didn't join it: 802-11-wireless-security.psk: property is invalid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobServices s = fakes();
        std::optional<std::optional<std::string>> sent;
        s.join = [&](const std::string& network, const std::optional<std::string>& password) {
            EXPECT_EQ(network, c.join.network);
            sent = password;
            return c.service_says;
        };
        EXPECT_EQ(run_job(c.join, s, c.typed), (JobOutcome{c.notice, std::nullopt}));
        EXPECT_EQ(sent, c.sent);
    }
}

TEST(SpeedTestJob, ResultIsKeptAndTheFlagAlwaysCleared) {
    JobServices s = fakes();
    ASSERT_FALSE(net::TESTING.load());
    EXPECT_EQ(job_started(R::SpeedTest{}),
              (commands::Notice{"Testing Your Internet", "About 20 seconds: it says when it's done."}));

    const auto failed = run_job(R::SpeedTest{}, s).notice;
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->title, "The Speed Test Didn't Finish");
    EXPECT_FALSE(net::TESTING.load());
    EXPECT_EQ(net::last(), std::nullopt);

    s.measure = [] { return std::optional<net::Speed>(net::Speed{250, 40, 900}); };
    EXPECT_EQ(run_job(R::SpeedTest{}, s).notice, (commands::Notice{net::said(250, 40), net::about(250, 900)}));
    EXPECT_FALSE(net::TESTING.load());
    ASSERT_TRUE(net::last());
    EXPECT_EQ(net::last()->first, (net::Speed{250, 40, 900}));
}

TEST(SpeedTestJob, ASecondTestWhileOneRunsLeavesItAlone) {
    std::atomic<bool> release{false};
    std::atomic<bool> inside{false};
    JobServices s = fakes();
    s.measure = [&] {
        inside = true;
        while (!release)
            std::this_thread::yield();
        return std::optional<net::Speed>(net::Speed{10, 5, 100});
    };
    std::optional<commands::Notice> first;
    std::thread running([&] { first = run_job(R::SpeedTest{}, s).notice; });
    ASSERT_TRUE(testing_support::wait_for([&] { return inside.load(); }));
    EXPECT_EQ(job_started(R::SpeedTest{}), std::nullopt) << "no second announcement";
    EXPECT_EQ(run_job(R::SpeedTest{}, s).notice,
              (commands::Notice{"A Speed Test Is Running", "It says when it's done."}));
    EXPECT_TRUE(net::TESTING.load()) << "the running test keeps its flag";
    release = true;
    running.join();
    EXPECT_EQ(first, (commands::Notice{net::said(10, 5), net::about(10, 100)}));
    EXPECT_FALSE(net::TESTING.load());
}

}  // namespace
}  // namespace quick_panel
