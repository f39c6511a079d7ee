// The module libtolvane-eds.so (loaded on first use, tl_calendar_module.cpp):
// reminders, events, notes and contacts through Evolution Data Server: task
// lists hold the reminders (iCalendar tasks), calendars the events, memo
// lists the notes (journal entries), address books the contacts. Every call opens its own registry and clients and blocks its
// caller; without the registry service every function takes the "not
// available" path of tl_calendar.h.

#include <libebook/libebook.h>
#include <libecal/libecal.h>

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "native/tl_calendar.h"

// What the program calls through tl_calendar.h, under names of their own.
#define TL_EDS_EXPORT __attribute__((visibility("default")))

namespace {

char* dup_string(const std::string& s) {
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out)
        std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

template <typename T>
struct Unref {
    void operator()(T* p) const {
        if (p)
            g_object_unref(p);
    }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref<T>>;

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

// The text of an error, or `fallback` when it has none.
std::string error_text(GError* error, const char* fallback) {
    std::unique_ptr<GError, ErrorFree> owned(error);
    return error && error->message && *error->message ? error->message : fallback;
}

// Tabs and line breaks become single spaces: fields travel as tab-separated lines.
std::string one_line(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            c = ' ';
    return out;
}

std::string seconds(double t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", t);
    return buf;
}

Ref<ESourceRegistry> registry() {
    GError* error = nullptr;
    Ref<ESourceRegistry> r(e_source_registry_new_sync(nullptr, &error));
    if (error)
        g_error_free(error);
    return r;
}

// The enabled sources holding one kind of data (E_SOURCE_EXTENSION_*).
std::vector<Ref<ESource>> sources(ESourceRegistry* reg, const char* extension) {
    std::vector<Ref<ESource>> out;
    GList* list = e_source_registry_list_enabled(reg, extension);
    for (GList* l = list; l; l = l->next)
        out.emplace_back(static_cast<ESource*>(l->data));  // takes the list's reference
    g_list_free(list);
    return out;
}

// Opened without waiting for the backend to call itself connected: a
// local one never needs it, and the wait can last its whole time limit.
constexpr guint32 kNoWait = static_cast<guint32>(-1);

Ref<ECalClient> calendar_client(ESource* source, ECalClientSourceType type) {
    GError* error = nullptr;
    Ref<ECalClient> c(E_CAL_CLIENT(e_cal_client_connect_sync(source, type, kNoWait, nullptr, &error)));
    if (error)
        g_error_free(error);
    return c;
}

// A moment as iCalendar time: the local day alone, or the exact moment in UTC.
ICalTime* ical_time(double t, bool date_only) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::llround(t)));
    if (date_only) {
        const QDate d = local.date();
        ICalTime* day = i_cal_time_new_null_time();
        i_cal_time_set_date(day, d.year(), d.month(), d.day());
        i_cal_time_set_is_date(day, TRUE);
        return day;
    }
    return i_cal_time_new_from_timet_with_zone(static_cast<time_t>(std::llround(t)), FALSE,
                                               i_cal_timezone_get_utc_timezone());
}

// Seconds since 1970 of an iCalendar time; a day or a floating time is read
// in the local zone, a time with a zone id through the client's zones.
double seconds_of(ICalTime* t, ECalClient* client) {
    if (i_cal_time_is_date(t) || i_cal_time_is_utc(t) == FALSE) {
        ICalTimezone* zone = nullptr;
        const char* tzid = i_cal_time_get_tzid(t);
        if (tzid && client)
            e_cal_client_get_timezone_sync(client, tzid, &zone, nullptr, nullptr);
        if (!zone) {
            zone = i_cal_time_get_timezone(t);
        }
        if (!zone) {
            const QDateTime local(QDate(i_cal_time_get_year(t), i_cal_time_get_month(t), i_cal_time_get_day(t)),
                                  i_cal_time_is_date(t)
                                      ? QTime(0, 0)
                                      : QTime(i_cal_time_get_hour(t), i_cal_time_get_minute(t), i_cal_time_get_second(t)));
            return static_cast<double>(local.toSecsSinceEpoch());
        }
        return static_cast<double>(i_cal_time_as_timet_with_zone(t, zone));
    }
    return static_cast<double>(i_cal_time_as_timet(t));
}

std::string display_name(ESource* s) {
    const char* name = e_source_get_display_name(s);
    return name ? name : "";
}

// The task list and component a reminder identifier names.
struct Found {
    Ref<ECalClient> client;
    ICalComponent* component = nullptr;  // owned
};

Found find_reminder(ESourceRegistry* reg, const char* uid) {
    for (auto& source : sources(reg, E_SOURCE_EXTENSION_TASK_LIST)) {
        auto client = calendar_client(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS);
        if (!client)
            continue;
        ICalComponent* comp = nullptr;
        if (e_cal_client_get_object_sync(client.get(), uid, nullptr, &comp, nullptr, nullptr) && comp)
            return {std::move(client), comp};
    }
    return {};
}

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The label of a phone number or address: its first TYPE other than the
// kind itself ("voice", "internet", "pref"), lower case; "cell" is "mobile".
std::string label_of(EVCardAttribute* attr) {
    GList* types = e_vcard_attribute_get_param(attr, EVC_TYPE);
    for (GList* l = types; l; l = l->next) {
        std::string t = ascii_lower(static_cast<const char*>(l->data));
        if (t == "voice" || t == "internet" || t == "pref" || t == "x-evolution-ui-slot")
            continue;
        if (t == "cell")
            t = "mobile";
        return one_line(t.c_str());
    }
    return "";
}

}  // namespace

extern "C" {

TL_EDS_EXPORT char* tl_eds_add_reminder(const char* title, int32_t has_time, double due) {
    auto reg = registry();
    if (!reg)
        return dup_string("denied");
    Ref<ESource> list(e_source_registry_ref_default_task_list(reg.get()));
    if (!list)
        return dup_string("There's no list in Reminders to add it to.");
    auto client = calendar_client(list.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS);
    if (!client)
        return dup_string("Reminders couldn't save it.");
    ICalComponent* task = i_cal_component_new_vtodo();
    i_cal_component_set_summary(task, title ? title : "");
    ICalTime* now = i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone());
    i_cal_component_take_property(task, i_cal_property_new_created(now));
    g_object_unref(now);
    if (due >= 0) {
        ICalTime* when = ical_time(due, has_time != 1);
        i_cal_component_set_due(task, when);
        g_object_unref(when);
        if (has_time == 1) {
            ECalComponentAlarm* alarm = e_cal_component_alarm_new();
            e_cal_component_alarm_set_action(alarm, E_CAL_COMPONENT_ALARM_DISPLAY);
            ICalTime* at = ical_time(due, false);
            ECalComponentAlarmTrigger* trigger = e_cal_component_alarm_trigger_new_absolute(at);
            e_cal_component_alarm_take_trigger(alarm, trigger);
            g_object_unref(at);
            i_cal_component_take_component(task, e_cal_component_alarm_get_as_component(alarm));
            e_cal_component_alarm_free(alarm);
        }
    }
    GError* error = nullptr;
    gchar* uid = nullptr;
    const gboolean saved =
        e_cal_client_create_object_sync(client.get(), task, E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error);
    g_object_unref(task);
    g_free(uid);
    if (!saved)
        return dup_string(error_text(error, "Reminders couldn't save it."));
    return nullptr;
}

TL_EDS_EXPORT char* tl_eds_reminders_due(int32_t limit) {
    auto reg = registry();
    if (!reg)
        return nullptr;
    const QDateTime tomorrow(QDate::currentDate().addDays(1), QTime(0, 0));
    const double start_of_tomorrow = static_cast<double>(tomorrow.toSecsSinceEpoch());
    struct Reminder {
        std::string id, title, list;
        double due = -1;
        bool has_time = false;
        double created = -1e300;
    };
    std::vector<Reminder> dated, undated;
    for (auto& source : sources(reg.get(), E_SOURCE_EXTENSION_TASK_LIST)) {
        auto client = calendar_client(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS);
        if (!client)
            continue;
        GSList* objects = nullptr;
        if (!e_cal_client_get_object_list_sync(client.get(), "(not (is-completed?))", &objects, nullptr, nullptr))
            continue;
        for (GSList* l = objects; l; l = l->next) {
            auto* comp = static_cast<ICalComponent*>(l->data);
            if (i_cal_component_isa(comp) != I_CAL_VTODO_COMPONENT ||
                i_cal_component_get_status(comp) == I_CAL_STATUS_COMPLETED)
                continue;
            Reminder r;
            r.id = one_line(i_cal_component_get_uid(comp));
            r.title = one_line(i_cal_component_get_summary(comp));
            r.list = one_line(display_name(source.get()).c_str());
            if (ICalProperty* created = i_cal_component_get_first_property(comp, I_CAL_CREATED_PROPERTY)) {
                ICalTime* t = i_cal_property_get_created(created);
                r.created = seconds_of(t, client.get());
                g_object_unref(t);
                g_object_unref(created);
            }
            ICalProperty* due_prop = i_cal_component_get_first_property(comp, I_CAL_DUE_PROPERTY);
            if (!due_prop) {
                undated.push_back(std::move(r));
                continue;
            }
            g_object_unref(due_prop);
            ICalTime* due = i_cal_component_get_due(comp);
            if (!due || i_cal_time_is_null_time(due) || !i_cal_time_is_valid_time(due)) {
                if (due)
                    g_object_unref(due);
                undated.push_back(std::move(r));
                continue;
            }
            r.has_time = !i_cal_time_is_date(due);
            r.due = seconds_of(due, client.get());
            g_object_unref(due);
            if (r.due < start_of_tomorrow)
                dated.push_back(std::move(r));
        }
        g_slist_free_full(objects, g_object_unref);
    }
    std::stable_sort(dated.begin(), dated.end(), [](const Reminder& a, const Reminder& b) { return a.due < b.due; });
    std::stable_sort(undated.begin(), undated.end(),
                     [](const Reminder& a, const Reminder& b) { return a.created > b.created; });
    std::string out;
    int32_t made = 0;
    for (const auto* group : {&dated, &undated}) {
        for (const Reminder& r : *group) {
            if (made >= limit)
                break;
            if (made++)
                out += '\n';
            const bool in_due = group == &dated;
            out += r.id + '\t' + r.title + '\t' + (in_due ? seconds(r.due) : "-1") + '\t' +
                   (in_due && r.has_time ? "1" : "0") + '\t' + r.list;
        }
    }
    return dup_string(out);
}

TL_EDS_EXPORT char* tl_eds_reminder_done(const char* identifier) {
    auto reg = registry();
    Found found = reg && identifier && *identifier ? find_reminder(reg.get(), identifier) : Found{};
    if (!found.component)
        return dup_string("It's no longer in Reminders.");
    ICalComponent* comp = found.component;
    i_cal_component_set_status(comp, I_CAL_STATUS_COMPLETED);
    ICalTime* now = i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone());
    if (ICalProperty* old = i_cal_component_get_first_property(comp, I_CAL_COMPLETED_PROPERTY)) {
        i_cal_component_remove_property(comp, old);
        g_object_unref(old);
    }
    i_cal_component_take_property(comp, i_cal_property_new_completed(now));
    g_object_unref(now);
    if (ICalProperty* old = i_cal_component_get_first_property(comp, I_CAL_PERCENTCOMPLETE_PROPERTY)) {
        i_cal_component_remove_property(comp, old);
        g_object_unref(old);
    }
    i_cal_component_take_property(comp, i_cal_property_new_percentcomplete(100));
    GError* error = nullptr;
    const gboolean saved = e_cal_client_modify_object_sync(found.client.get(), comp, E_CAL_OBJ_MOD_THIS,
                                                           E_CAL_OPERATION_FLAG_NONE, nullptr, &error);
    g_object_unref(comp);
    if (!saved)
        return dup_string(error_text(error, "Reminders couldn't save it."));
    return nullptr;
}

TL_EDS_EXPORT char* tl_eds_add_event(const char* title, int32_t all_day, double start, double end) {
    auto reg = registry();
    if (!reg)
        return dup_string("denied");
    Ref<ESource> calendar(e_source_registry_ref_default_calendar(reg.get()));
    if (!calendar)
        return dup_string("There's no calendar to add it to.");
    auto client = calendar_client(calendar.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS);
    if (!client)
        return dup_string("Calendar couldn't save it.");
    ICalComponent* event = i_cal_component_new_vevent();
    i_cal_component_set_summary(event, title ? title : "");
    ICalTime* from = ical_time(start, all_day != 0);
    ICalTime* to = ical_time(end, all_day != 0);
    i_cal_component_set_dtstart(event, from);
    i_cal_component_set_dtend(event, to);
    g_object_unref(from);
    g_object_unref(to);
    GError* error = nullptr;
    gchar* uid = nullptr;
    const gboolean saved =
        e_cal_client_create_object_sync(client.get(), event, E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error);
    g_object_unref(event);
    g_free(uid);
    if (!saved)
        return dup_string(error_text(error, "Calendar couldn't save it."));
    return nullptr;
}

TL_EDS_EXPORT char* tl_eds_add_note(const char* text) {
    auto reg = registry();
    if (!reg)
        return dup_string("denied");
    Ref<ESource> list(e_source_registry_ref_default_memo_list(reg.get()));
    if (list && (!e_source_get_enabled(list.get()) || !e_source_has_extension(list.get(), E_SOURCE_EXTENSION_MEMO_LIST)))
        list.reset();
    if (!list) {
        auto lists = sources(reg.get(), E_SOURCE_EXTENSION_MEMO_LIST);
        if (lists.empty())
            return dup_string("no memo list");
        list = std::move(lists.front());
    }
    auto client = calendar_client(list.get(), E_CAL_CLIENT_SOURCE_TYPE_MEMOS);
    if (!client)
        return dup_string("The memo list couldn't be opened.");
    const std::string body = text ? text : "";
    const std::string first_line = body.substr(0, body.find_first_of("\r\n"));
    ICalComponent* memo = i_cal_component_new_vjournal();
    i_cal_component_set_summary(memo, first_line.c_str());
    i_cal_component_set_description(memo, body.c_str());
    ICalTime* now = i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone());
    i_cal_component_set_dtstart(memo, now);
    i_cal_component_take_property(memo, i_cal_property_new_created(now));
    g_object_unref(now);
    GError* error = nullptr;
    gchar* uid = nullptr;
    const gboolean saved =
        e_cal_client_create_object_sync(client.get(), memo, E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error);
    g_object_unref(memo);
    g_free(uid);
    if (!saved)
        return dup_string(error_text(error, "The memo list couldn't save it."));
    return nullptr;
}

TL_EDS_EXPORT char* tl_eds_events(double range_start, double range_end) {
    auto reg = registry();
    if (!reg)
        return nullptr;
    struct Event {
        double start = 0, end = 0;
        bool all_day = false;
        std::string title, calendar, link;
    };
    std::vector<Event> events;
    struct Gather {
        std::vector<Event>* events;
        ECalClient* client;
        std::string calendar;
    };
    for (auto& source : sources(reg.get(), E_SOURCE_EXTENSION_CALENDAR)) {
        auto client = calendar_client(source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS);
        if (!client)
            continue;
        Gather gather{&events, client.get(), display_name(source.get())};
        // An event that began up to a day before the range and still runs is found too.
        e_cal_client_generate_instances_sync(
            client.get(), static_cast<time_t>(range_start - 86400), static_cast<time_t>(range_end),
            nullptr,
            [](ICalComponent* comp, ICalTime* from, ICalTime* to, gpointer data, GCancellable*, GError**) -> gboolean {
                auto* g = static_cast<Gather*>(data);
                Event e;
                e.all_day = i_cal_time_is_date(from);
                e.start = seconds_of(from, g->client);
                e.end = seconds_of(to, g->client);
                // Title: split at tabs and line breaks, joined with single spaces.
                std::string title;
                bool gap = false;
                for (const char* c = i_cal_component_get_summary(comp); c && *c; ++c) {
                    if (*c == '\t' || *c == '\n' || *c == '\r') {
                        gap = true;
                        continue;
                    }
                    if (gap && !title.empty())
                        title += ' ';
                    gap = false;
                    title += *c;
                }
                e.title = title;
                e.calendar = one_line(g->calendar.c_str());
                std::string url;
                if (ICalProperty* p = i_cal_component_get_first_property(comp, I_CAL_URL_PROPERTY)) {
                    url = i_cal_property_get_url(p) ? i_cal_property_get_url(p) : "";
                    g_object_unref(p);
                }
                const char* location = i_cal_component_get_location(comp);
                const char* notes = i_cal_component_get_description(comp);
                if (char* link = tl_meeting_link(url.empty() ? nullptr : url.c_str(), location, notes)) {
                    e.link = one_line(link);
                    std::free(link);
                }
                g->events->push_back(std::move(e));
                return TRUE;
            },
            &gather);
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
    std::string out;
    for (const Event& e : events) {
        if (!(e.end > range_start))
            continue;
        out += seconds(e.start) + '\t' + seconds(e.end) + '\t' + (e.all_day ? "1" : "0") + '\t' + e.title + '\t' +
               e.calendar + '\t' + e.link + '\n';
    }
    return dup_string(out);
}

TL_EDS_EXPORT char* tl_eds_contacts_find(const char* name, int32_t limit) {
    auto reg = registry();
    if (!reg)
        return nullptr;
    if (limit <= 0)
        return dup_string("");
    const char* text = name ? name : "";
    EBookQuery* tests[] = {
        e_book_query_field_test(E_CONTACT_FULL_NAME, E_BOOK_QUERY_CONTAINS, text),
        e_book_query_field_test(E_CONTACT_NICKNAME, E_BOOK_QUERY_CONTAINS, text),
        e_book_query_field_test(E_CONTACT_ORG, E_BOOK_QUERY_CONTAINS, text),
    };
    EBookQuery* query = e_book_query_or(3, tests, TRUE);
    gchar* sexp = e_book_query_to_string(query);
    e_book_query_unref(query);
    std::string out;
    int32_t seen = 0;
    for (auto& source : sources(reg.get(), E_SOURCE_EXTENSION_ADDRESS_BOOK)) {
        if (seen >= limit)
            break;
        GError* error = nullptr;
        Ref<EBookClient> book(E_BOOK_CLIENT(e_book_client_connect_sync(source.get(), kNoWait, nullptr, &error)));
        if (error)
            g_error_free(error);
        if (!book)
            continue;
        GSList* contacts = nullptr;
        if (!e_book_client_get_contacts_sync(book.get(), sexp, &contacts, nullptr, nullptr))
            continue;
        for (GSList* l = contacts; l && seen < limit; l = l->next, ++seen) {
            auto* contact = static_cast<EContact*>(l->data);
            std::string shown;
            for (EContactField field : {E_CONTACT_FULL_NAME, E_CONTACT_NICKNAME, E_CONTACT_ORG}) {
                const char* v = static_cast<const char*>(e_contact_get_const(contact, field));
                if (v && *v) {
                    shown = one_line(v);
                    break;
                }
            }
            if (shown.empty())
                continue;
            for (const auto& [attr_name, kind] : {std::pair{EVC_TEL, "phone"}, std::pair{EVC_EMAIL, "email"}}) {
                for (GList* a = e_vcard_get_attributes(E_VCARD(contact)); a; a = a->next) {
                    auto* attr = static_cast<EVCardAttribute*>(a->data);
                    if (g_ascii_strcasecmp(e_vcard_attribute_get_name(attr), attr_name) != 0)
                        continue;
                    gchar* value = e_vcard_attribute_get_value(attr);
                    if (!out.empty())
                        out += '\n';
                    out += shown + '\t' + kind + '\t' + label_of(attr) + '\t' + one_line(value);
                    g_free(value);
                }
            }
        }
        g_slist_free_full(contacts, g_object_unref);
    }
    g_free(sexp);
    return dup_string(out);
}

}  // extern "C"
