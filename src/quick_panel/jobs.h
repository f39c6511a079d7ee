#pragma once
// The launcher's background jobs for calendar events, reminders, notes, Wi-Fi
// passwords and the speed test: each blocks on a service (Evolution Data
// Server, NetworkManager, the network) and answers what to show afterwards.
//
// run_job(): any thread but the UI's; the application's command port runs it
// on the background pool and shows the notice (or reopens the launcher) on
// the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "commands/command.h"
#include "commands/run.h"
#include "net/net.h"
#include "quick_panel/calendar_rows.h"
#include "reminders/reminders.h"

namespace quick_panel {

// The services the jobs use; system() fills them with the real ones.
struct JobServices {
    std::function<std::optional<std::string>(const NewEvent&)> add_event;     // the error text; none on success
    std::function<std::optional<std::string>(const std::string&)> check_off;  // the same
    // Adds a reminder (title, whether the due has a time, due or -1); the same.
    std::function<std::optional<std::string>(const std::string&, bool, double)> add_reminder;
    std::function<std::int32_t()> reminders_access;
    // The error text, none on success; "denied" without the data server, "no memo list".
    std::function<std::optional<std::string>(const std::string&)> add_note;  // 1 the reminders service answers; else it doesn't run
    std::function<net::Secret(const std::string&)> wifi_secret;
    // Joins a network (with a password, for a secured one it doesn't keep); the error text.
    std::function<std::optional<std::string>(const std::string&, const std::optional<std::string>&)> join;
    std::function<std::optional<net::Speed>()> measure;
    std::function<reminders::Now()> now;

    static JobServices system();
};

// What a job asks to show.
struct JobOutcome {
    std::optional<commands::Notice> notice;
    std::optional<std::string> reopen;  // reopen the launcher on this query
    bool operator==(const JobOutcome&) const = default;
};

// Whether run_job carries this action out.
bool job_handles(const commands::Run& run);

// The notice shown at once when a job starts; none for most.
std::optional<commands::Notice> job_started(const commands::Run& run);

// `password`: what the user typed for a Run::JoinWifi that asks for it; it
// goes to the network service and nowhere else.
JobOutcome run_job(const commands::Run& run, const JobServices& services,
                   const std::optional<std::string>& password = std::nullopt);

}  // namespace quick_panel
