// The data-server half of tl_calendar.h lives in a module of its own,
// loaded on the first call: Evolution Data Server's client libraries and the
// thirty-odd libraries below them would otherwise be loaded and relocated at
// every start of the program, before its first window. Without the module
// the functions answer as without the data server.
#include <cstdlib>
#include <cstring>

#include "native/tl_calendar.h"
#include "native/tl_modules.h"

namespace {

constexpr const char* kModule = "libtolvane-eds.so";

template <typename F>
F* find(const char* name) {
    return tl_internal::module_function<F>(kModule, name);
}

}  // namespace

extern "C" {

char* tl_add_reminder(const char* title, int32_t has_time, double due) {
    static auto* f = find<char*(const char*, int32_t, double)>("tl_eds_add_reminder");
    return f ? f(title, has_time, due) : ::strdup("denied");
}

char* tl_reminders_due(int32_t limit) {
    static auto* f = find<char*(int32_t)>("tl_eds_reminders_due");
    return f ? f(limit) : nullptr;
}

char* tl_reminder_done(const char* identifier) {
    static auto* f = find<char*(const char*)>("tl_eds_reminder_done");
    return f ? f(identifier) : ::strdup("It's no longer in Reminders.");
}

char* tl_add_event(const char* title, int32_t all_day, double start, double end) {
    static auto* f = find<char*(const char*, int32_t, double, double)>("tl_eds_add_event");
    return f ? f(title, all_day, start, end) : ::strdup("denied");
}

char* tl_add_note(const char* text) {
    static auto* f = find<char*(const char*)>("tl_eds_add_note");
    return f ? f(text) : ::strdup("denied");
}

char* tl_events(double range_start, double range_end) {
    static auto* f = find<char*(double, double)>("tl_eds_events");
    return f ? f(range_start, range_end) : nullptr;
}

char* tl_contacts_find(const char* name, int32_t limit) {
    static auto* f = find<char*(const char*, int32_t)>("tl_eds_contacts_find");
    return f ? f(name, limit) : nullptr;
}

}  // extern "C"
