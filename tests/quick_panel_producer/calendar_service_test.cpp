// The fetched agenda, to-do and contact rows, adding an event and checking a
// reminder off, against the real Evolution Data Server started by a private
// session bus inside the test's own home folder.

#include <gtest/gtest.h>
#include <libebook/libebook.h>

#include <QProcess>
#include <cstdlib>

#include "macos/bridge.h"
#include "native/tl_calendar.h"
#include "quick_panel/calendar_rows.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "support/session_bus.h"

namespace quick_panel {
namespace {

class DataServer : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& address = testing_support::private_session_bus();
        ASSERT_FALSE(address.empty()) << "dbus-daemon didn't start";
        set_producer_ports(ports);
    }
    Items fetch(Fetch f) { return ports.fetch(f); }
    Ports ports;
};

std::vector<std::string> titles(const Items& rows) {
    std::vector<std::string> v;
    for (const auto& r : rows)
        if (const auto* c = r.as<Item::Command>())
            v.push_back(c->command.title);
    return v;
}

const commands::Command* titled(const Items& rows, std::string_view title) {
    for (const auto& r : rows)
        if (const auto* c = r.as<Item::Command>(); c && c->command.title == title)
            return &c->command;
    return nullptr;
}

TEST_F(DataServer, AgendaListsAnAddedEventWithItsTimeToGo) {
    EXPECT_EQ(titles(fetch(Fetch{Fetch::Agenda{}})), std::vector<std::string>{"Nothing Coming Up"});
    const auto now = reminders::now();
    const NewEvent review{"Design review", now.unix_seconds + 100 * 60, now.unix_seconds + 130 * 60, false};
    ASSERT_EQ(add_event(review), std::nullopt);
    // Ended before now: not listed.
    ASSERT_EQ(add_event({"Over", now.unix_seconds - 7200, now.unix_seconds - 3600, false}), std::nullopt);
    const Items rows = fetch(Fetch{Fetch::Agenda{}});
    ASSERT_EQ(titles(rows), std::vector<std::string>{"Design review"});
    const auto* c = titled(rows, "Design review");
    EXPECT_EQ(c->subtitle.rfind(calendar::when(review.start, review.end, false, now) + " · in 2 h", 0), 0u)
        << c->subtitle;
    EXPECT_EQ(c->kind, "Event");
}

TEST_F(DataServer, DueRemindersAreCheckedOff) {
    const auto now = reminders::now();
    ASSERT_EQ(macos::take(tl_add_reminder("pay rent", 1, static_cast<double>(now.unix_seconds - 600))), std::nullopt);
    ASSERT_EQ(macos::take(tl_add_reminder("water plants", 0, -1)), std::nullopt);
    std::vector<Todo> seen;
    auto check_off = [&](const Todo& t) {
        seen.push_back(t);
        return commands::Run(commands::Run::Copy{t.id});
    };
    const Items rows = todo_rows(macos::take(tl_reminders_due(8)), now, check_off);
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"pay rent", "water plants", "Open Reminders"}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(titled(rows, "pay rent")->subtitle.rfind("Overdue · ", 0), 0u);
    EXPECT_EQ(titled(rows, "water plants")->subtitle.rfind("No date", 0), 0u);

    ASSERT_EQ(check_off_reminder(seen[0].id), std::nullopt);
    EXPECT_EQ(titles(todo_rows(macos::take(tl_reminders_due(8)), now, check_off)),
              (std::vector<std::string>{"water plants", "Open Reminders"}));
    EXPECT_EQ(check_off_reminder("no-such-reminder"), "It's no longer in Reminders.");
}

TEST_F(DataServer, ContactsFoundByNameAndWay) {
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    ASSERT_TRUE(registry) << (error ? error->message : "");
    ESource* source = e_source_registry_ref_default_address_book(registry);
    EClient* client = e_book_client_connect_sync(source, static_cast<guint32>(-1), nullptr, &error);
    ASSERT_TRUE(client) << (error ? error->message : "");
    EContact* contact = e_contact_new_from_vcard(
        "BEGIN:VCARD\nVERSION:3.0\nFN:Ada Lovelace\nN:Lovelace;Ada;;;\n"
        "TEL;TYPE=CELL:+44 20 7946 0000\nEMAIL;TYPE=HOME,INTERNET:ada@example.org\nEND:VCARD");
    gchar* uid = nullptr;
    ASSERT_TRUE(
        e_book_client_add_contact_sync(E_BOOK_CLIENT(client), contact, E_BOOK_OPERATION_FLAG_NONE, &uid, nullptr, &error));
    g_free(uid);
    g_object_unref(contact);
    g_object_unref(client);
    g_object_unref(source);
    g_object_unref(registry);

    // "at the office" finds nobody; fewer words find Ada.
    const Items call = fetch(Fetch{Fetch::Reach{0, "Ada at the office", false}});
    ASSERT_EQ(titles(call), std::vector<std::string>{"Call Ada Lovelace"});
    EXPECT_EQ(titled(call, "Call Ada Lovelace")->run, commands::Run(commands::Run::OpenUrl{"tel:+442079460000"}));
    EXPECT_EQ(titled(call, "Call Ada Lovelace")->subtitle, "mobile · +44 20 7946 0000");
    const Items mail = fetch(Fetch{Fetch::Reach{4, "ada", false}});
    ASSERT_EQ(titles(mail), std::vector<std::string>{"Email Ada Lovelace"});
    EXPECT_EQ(titled(mail, "Email Ada Lovelace")->run, commands::Run(commands::Run::OpenUrl{"mailto:ada@example.org"}));
    EXPECT_EQ(titles(fetch(Fetch{Fetch::Reach{0, "Nobody Here", false}})),
              std::vector<std::string>{"Nobody Called “Nobody Here” in Contacts"});
}

}  // namespace
}  // namespace quick_panel
