// Reminders, events, notes and contacts against the real Evolution Data Server,
// started by a private session bus inside the test's own home folder.
#include <gtest/gtest.h>
#include <libebook/libebook.h>
#include <libecal/libecal.h>

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <string>

#include "native/tl_calendar.h"
#include "native/tl_permissions.h"
#include "support/session_bus.h"

namespace {

std::string take(char* s) {
    std::string out = s ? s : "(null)";
    std::free(s);
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = line.find('\t', at);
        out.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return out;
        at = end + 1;
    }
}

double at(QDate day, int hour, int minute = 0) {
    return static_cast<double>(QDateTime(day, QTime(hour, minute)).toSecsSinceEpoch());
}

class DataServer : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& address = testing_support::private_session_bus();
        // The bus starts the data server with this process's private home.
        ASSERT_FALSE(address.empty()) << "dbus-daemon didn't start";
    }
};

TEST_F(DataServer, RemindersDueTodayThenUndatedAndCheckedOff) {
    EXPECT_EQ(tl_reminders_access(), 1);
    // Today is read here once, and again by the bridge when it lists what is
    // due before its tomorrow. The list is the same when midnight falls in
    // between: everything dated is due before the bridge's tomorrow from
    // either day, and the reminder two days ahead after it.
    const QDate today = QDate::currentDate();
    const double yesterday_noon = at(today.addDays(-1), 12);
    const double later_today = at(today, 23, 30);
    ASSERT_EQ(take(tl_add_reminder("call the plumber", 1, later_today)), "(null)");
    ASSERT_EQ(take(tl_add_reminder("water\nthe plants", 1, yesterday_noon)), "(null)");
    ASSERT_EQ(take(tl_add_reminder("pay rent", 0, at(today, 12))), "(null)");  // the whole day
    ASSERT_EQ(take(tl_add_reminder("next week", 1, at(today.addDays(2), 9))), "(null)");
    ASSERT_EQ(take(tl_add_reminder("someday", 0, -1)), "(null)");

    const auto due = lines(take(tl_reminders_due(10)));
    ASSERT_EQ(due.size(), 4u) << take(tl_reminders_due(10));
    struct Want {
        const char* title;
        std::string due, has_time;
    };
    const Want want[] = {
        {"water the plants", std::to_string(static_cast<long long>(yesterday_noon)), "1"},
        {"pay rent", std::to_string(static_cast<long long>(at(today, 0))), "0"},
        {"call the plumber", std::to_string(static_cast<long long>(later_today)), "1"},
        {"someday", "-1", "0"},
    };
    std::string plumber;
    for (std::size_t i = 0; i < due.size(); ++i) {
        const auto f = fields(due[i]);
        ASSERT_EQ(f.size(), 5u) << due[i];
        EXPECT_FALSE(f[0].empty());
        EXPECT_EQ(f[1], want[i].title);
        EXPECT_EQ(f[2], want[i].due) << f[1];
        EXPECT_EQ(f[3], want[i].has_time) << f[1];
        EXPECT_EQ(f[4], "Personal");
        if (f[1] == "call the plumber")
            plumber = f[0];
    }
    EXPECT_EQ(lines(take(tl_reminders_due(2))).size(), 2u);
    EXPECT_EQ(take(tl_reminders_due(0)), "");

    // Checked off, it is no longer due; twice, it is gone.
    EXPECT_EQ(take(tl_reminder_done(plumber.c_str())), "(null)");
    const std::string after = take(tl_reminders_due(10));
    EXPECT_EQ(lines(after).size(), 3u);
    EXPECT_EQ(after.find("plumber"), std::string::npos);
    EXPECT_EQ(take(tl_reminder_done("no-such-reminder")), "It's no longer in Reminders.");
}

TEST_F(DataServer, EventsOverlappingTheRangeWithTheirMeetingLinks) {
    EXPECT_EQ(tl_calendar_access(), 1);
    const QDate today = QDate::currentDate();
    const double midnight = at(today, 0);
    ASSERT_EQ(take(tl_add_event("late call", 0, at(today.addDays(-1), 23), at(today, 1))), "(null)");
    ASSERT_EQ(take(tl_add_event("ended at midnight", 0, at(today.addDays(-1), 22), midnight)), "(null)");
    ASSERT_EQ(take(tl_add_event("stand-up\tdaily", 0, at(today, 9), at(today, 9, 15))), "(null)");
    ASSERT_EQ(take(tl_add_event("holiday", 1, midnight, at(today.addDays(1), 0))), "(null)");
    ASSERT_EQ(take(tl_add_event("tomorrow", 0, at(today.addDays(1), 10), at(today.addDays(1), 11))), "(null)");

    {
        // One made elsewhere, with links in its location and notes.
        GError* error = nullptr;
        ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
        ASSERT_TRUE(registry) << (error ? error->message : "");
        ESource* source = e_source_registry_ref_default_calendar(registry);
        EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1),
                                                    nullptr, &error);
        ASSERT_TRUE(client) << (error ? error->message : "");
        ICalComponent* event = i_cal_component_new_vevent();
        i_cal_component_set_summary(event, "review");
        ICalTime* from = i_cal_time_new_from_timet_with_zone(static_cast<time_t>(at(today, 14)), FALSE,
                                                             i_cal_timezone_get_utc_timezone());
        ICalTime* to = i_cal_time_new_from_timet_with_zone(static_cast<time_t>(at(today, 15)), FALSE,
                                                           i_cal_timezone_get_utc_timezone());
        i_cal_component_set_dtstart(event, from);
        i_cal_component_set_dtend(event, to);
        i_cal_component_set_location(event, "Room 4, or https://acme.zoom.us/j/123");
        i_cal_component_set_description(event, "Notes: https://meet.google.com/abc-defg-hij");
        ASSERT_TRUE(e_cal_client_create_object_sync(E_CAL_CLIENT(client), event, E_CAL_OPERATION_FLAG_NONE, nullptr,
                                                    nullptr, &error))
            << (error ? error->message : "");
        for (GObject* o : {G_OBJECT(from), G_OBJECT(to), G_OBJECT(event), G_OBJECT(client), G_OBJECT(source),
                           G_OBJECT(registry)})
            g_object_unref(o);
    }

    const std::string text = take(tl_events(midnight, at(today.addDays(1), 0)));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto events = lines(text);
    ASSERT_EQ(events.size(), 4u) << text;
    const auto late = fields(events[0]);
    ASSERT_EQ(late.size(), 6u);
    EXPECT_EQ(late[3], "late call");
    EXPECT_EQ(late[0], std::to_string(static_cast<long long>(at(today.addDays(-1), 23))));
    const auto holiday = fields(events[1]);
    EXPECT_EQ(holiday[3], "holiday");
    EXPECT_EQ(holiday[2], "1");
    const auto standup = fields(events[2]);
    EXPECT_EQ(standup[3], "stand-up daily");
    EXPECT_EQ(standup[2], "0");
    EXPECT_EQ(standup[4], "Personal");
    EXPECT_EQ(standup[5], "");
    // The location's link comes before the notes'.
    const auto review = fields(events[3]);
    EXPECT_EQ(review[3], "review");
    EXPECT_EQ(review[5], "https://acme.zoom.us/j/123");
    EXPECT_EQ(take(tl_events(at(today.addDays(5), 0), at(today.addDays(6), 0))), "");
}

TEST_F(DataServer, ContactsGiveALinePerNumberAndAddress) {
    EXPECT_EQ(tl_contacts_access(), 1);
    // Contacts come in through the data server's own client.
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    ASSERT_TRUE(registry) << (error ? error->message : "");
    ESource* source = e_source_registry_ref_default_address_book(registry);
    ASSERT_TRUE(source);
    EClient* client = e_book_client_connect_sync(source, static_cast<guint32>(-1), nullptr, &error);
    ASSERT_TRUE(client) << (error ? error->message : "");
    for (const char* card : {
             "BEGIN:VCARD\nVERSION:3.0\nFN:Ada Lovelace\nN:Lovelace;Ada;;;\n"
             "TEL;TYPE=CELL:+44 20 7946 0000\nTEL;TYPE=WORK,VOICE:+44 20 7946 0001\n"
             "EMAIL;TYPE=HOME,INTERNET:ada@example.org\nEND:VCARD",
             "BEGIN:VCARD\nVERSION:3.0\nORG:Analytical Engines Ltd\nTEL:+44 20 7946 0999\nEND:VCARD",
         }) {
        EContact* contact = e_contact_new_from_vcard(card);
        gchar* uid = nullptr;
        ASSERT_TRUE(e_book_client_add_contact_sync(E_BOOK_CLIENT(client), contact, E_BOOK_OPERATION_FLAG_NONE, &uid,
                                                   nullptr, &error))
            << (error ? error->message : "");
        g_free(uid);
        g_object_unref(contact);
    }
    g_object_unref(client);
    g_object_unref(source);
    g_object_unref(registry);

    const auto ada = lines(take(tl_contacts_find("Ada", 5)));
    ASSERT_EQ(ada.size(), 3u);
    EXPECT_EQ(ada[0], "Ada Lovelace\tphone\tmobile\t+44 20 7946 0000");
    EXPECT_EQ(ada[1], "Ada Lovelace\tphone\twork\t+44 20 7946 0001");
    EXPECT_EQ(ada[2], "Ada Lovelace\temail\thome\tada@example.org");
    // Known only by the company's name.
    EXPECT_EQ(take(tl_contacts_find("Analytical", 5)), "Analytical Engines Ltd\tphone\t\t+44 20 7946 0999");
    EXPECT_EQ(take(tl_contacts_find("Ada", 0)), "");
    EXPECT_EQ(take(tl_contacts_find("Nobody", 5)), "");
}

struct Registry {
    ESourceRegistry* registry = nullptr;
    Registry() {
        GError* error = nullptr;
        registry = e_source_registry_new_sync(nullptr, &error);
        EXPECT_TRUE(registry) << (error ? error->message : "");
        if (error)
            g_error_free(error);
    }
    ~Registry() {
        if (registry)
            g_object_unref(registry);
    }
};

// The journal entries of the default memo list.
std::vector<ICalComponent*> memos(ESourceRegistry* registry) {
    std::vector<ICalComponent*> out;
    ESource* source = e_source_registry_ref_default_memo_list(registry);
    EXPECT_TRUE(source);
    if (!source)
        return out;
    GError* error = nullptr;
    EClient* client =
        e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_MEMOS, static_cast<guint32>(-1), nullptr, &error);
    EXPECT_TRUE(client) << (error ? error->message : "");
    GSList* objects = nullptr;
    if (client && e_cal_client_get_object_list_sync(E_CAL_CLIENT(client), "#t", &objects, nullptr, nullptr))
        for (GSList* l = objects; l; l = l->next)
            out.push_back(i_cal_component_clone(static_cast<ICalComponent*>(l->data)));
    g_slist_free_full(objects, g_object_unref);
    if (client)
        g_object_unref(client);
    g_object_unref(source);
    return out;
}

TEST_F(DataServer, NoteIsAMemoWithItsFirstLineAsSummary) {
    const std::string typed = "Buy milk\nand <eggs> & \"bread\" at Tom's";
    const auto before = static_cast<time_t>(QDateTime::currentSecsSinceEpoch());
    ASSERT_EQ(take(tl_add_note(typed.c_str())), "(null)");
    const auto after = static_cast<time_t>(QDateTime::currentSecsSinceEpoch());

    Registry r;
    ASSERT_TRUE(r.registry);
    const auto found = memos(r.registry);
    ASSERT_EQ(found.size(), 1u);
    ICalComponent* memo = found[0];
    EXPECT_EQ(i_cal_component_isa(memo), I_CAL_VJOURNAL_COMPONENT);
    EXPECT_STREQ(i_cal_component_get_summary(memo), "Buy milk");
    EXPECT_STREQ(i_cal_component_get_description(memo), typed.c_str());
    ICalTime* start = i_cal_component_get_dtstart(memo);
    ASSERT_TRUE(start);
    const time_t at = i_cal_time_as_timet_with_zone(start, i_cal_timezone_get_utc_timezone());
    EXPECT_GE(at, before);
    EXPECT_LE(at, after);
    g_object_unref(start);
    for (ICalComponent* c : found)
        g_object_unref(c);
}

TEST_F(DataServer, WithoutAnEnabledMemoListANoteHasNowhereToGo) {
    Registry r;
    ASSERT_TRUE(r.registry);
    GList* lists = e_source_registry_list_enabled(r.registry, E_SOURCE_EXTENSION_MEMO_LIST);
    ASSERT_TRUE(lists);
    for (GList* l = lists; l; l = l->next) {
        auto* source = static_cast<ESource*>(l->data);
        e_source_set_enabled(source, FALSE);
        GError* error = nullptr;
        EXPECT_TRUE(e_source_write_sync(source, nullptr, &error)) << (error ? error->message : "");
        if (error)
            g_error_free(error);
    }
    g_list_free_full(lists, g_object_unref);
    EXPECT_EQ(take(tl_add_note("lost")), "no memo list");
}

// CTest runs it in a process of its own, before any bus is connected.
TEST(NoDataServer, AddingIsDeniedAndListingIsNotAvailable) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    EXPECT_EQ(tl_calendar_access(), TL_NOT_AVAILABLE);
    EXPECT_EQ(take(tl_add_reminder("x", 0, -1)), "denied");
    EXPECT_EQ(take(tl_add_event("x", 0, 0, 60)), "denied");
    EXPECT_EQ(take(tl_add_note("x")), "denied");
    EXPECT_EQ(take(tl_reminders_due(5)), "(null)");
    EXPECT_EQ(take(tl_events(0, 60)), "(null)");
    EXPECT_EQ(take(tl_contacts_find("x", 5)), "(null)");
    EXPECT_EQ(take(tl_reminder_done("x")), "It's no longer in Reminders.");
}

}  // namespace
