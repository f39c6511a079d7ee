#include "quick_panel/jobs.h"

#include <atomic>

#include "dates/zone.h"
#include "macos/bridge.h"
#include "native/tl_calendar.h"
#include "native/tl_permissions.h"
#include "quick_panel/note_rows.h"
#include "style/texts.h"
#include "web_get/web_get.h"

namespace quick_panel {
namespace {

using R = commands::Run;

std::string quoted(const std::string& s) {
    return "“" + s + "”";
}

// The text a C string can't carry: the position of its first NUL byte.
std::optional<std::string> nul_at(const std::string& s) {
    const auto at = s.find('\0');
    if (at == std::string::npos)
        return std::nullopt;
    return "nul byte found in provided data at position: " + std::to_string(at);
}

commands::Notice add_event(const R::AddEvent& e, const JobServices& s) {
    if (auto bad = nul_at(e.title))
        return {"Couldn't Add the Event", *bad};
    const NewEvent event{e.title, e.start, e.end, e.all_day};
    const std::optional<std::string> failed = s.add_event(event);
    if (!failed)
        return {"Added to Calendar", e.title + " · " + calendar::when(e.start, e.end, e.all_day, s.now())};
    if (*failed == "denied")
        return {"No Calendar Here", "Tolvane adds events through Evolution Data Server, which isn't running."};
    return {"Couldn't Add the Event", *failed};
}

commands::Notice add_reminder(const R::AddReminder& r, const JobServices& s) {
    if (auto bad = nul_at(r.title))
        return {"Couldn't Add the Reminder", *bad};
    const bool dated = r.kind != static_cast<std::uint8_t>(reminders::Due::NoDate);
    const bool timed = r.kind == static_cast<std::uint8_t>(reminders::Due::At);
    const std::optional<std::string> failed = s.add_reminder(r.title, timed, dated ? static_cast<double>(r.due) : -1.0);
    if (!failed)
        return {"Added to Reminders", dated ? r.title + " · " + reminders::when(r.due, timed, s.now()) : r.title};
    if (*failed == "denied")
        return {"Reminders Is Off Limits",
                "This system has no reminders service Tolvane can use (Evolution Data Server)."};
    return {"Couldn't Add the Reminder", *failed};
}

commands::Notice check_off(const R::CheckOffReminder& r, const JobServices& s) {
    if (auto bad = nul_at(r.id))
        return {"Couldn't Check It Off", *bad};
    const std::optional<std::string> failed = s.check_off(r.id);
    if (!failed)
        return {"Checked Off", r.title};
    if (*failed == "denied")
        return {"Couldn't Check It Off", "Tolvane reads reminders through Evolution Data Server, which isn't running."};
    return {"Couldn't Check It Off", *failed};
}

// Evolution Data Server asks nobody: reminders are there when it answers.
commands::Notice allow_reminders(const JobServices& s) {
    if (s.reminders_access() == 1)
        return {"Reminders Allowed", "Type “todo” to see what's due."};
    return {"Reminders Aren't Available",
            "Tolvane reads reminders through Evolution Data Server, which isn't running."};
}

// The text goes in as typed: a memo is plain text.
commands::Notice add_note(const R::AddNote& n, const JobServices& s) {
    if (auto bad = nul_at(n.text))
        return {"Couldn't Add the Note", *bad};
    const std::optional<std::string> failed = s.add_note(n.text);
    if (!failed)
        return {"Added to Notes", n.text};
    if (*failed == "denied")
        return {"Notes Aren't Available", "Tolvane adds notes through Evolution Data Server, which isn't running."};
    if (*failed == "no memo list")
        return {"Notes Aren't Available", "Evolution Data Server keeps no memo list to add it to: make one in Evolution."};
    return {"Couldn't Add the Note", *failed};
}

JobOutcome wifi_password(const R::WifiPassword& w, const JobServices& s) {
    net::Secret secret = s.wifi_secret(w.network);
    if (secret.password) {
        net::remember(w.network, *secret.password);
        return {std::nullopt, std::string("wifi password")};
    }
    return {commands::Notice{"No Password for " + quoted(w.network), secret.error}, std::nullopt};
}

commands::Notice join_wifi(const R::JoinWifi& w, const std::optional<std::string>& password, const JobServices& s) {
    if (w.ask_password && !password)
        return {"Couldn't Join " + quoted(w.network), "It needs its password."};
    if (auto failed = s.join(w.network, w.ask_password ? password : std::nullopt))
        return {"Couldn't Join " + quoted(w.network), *failed};
    return {"Joining " + quoted(w.network), "NetworkManager is connecting."};
}

commands::Notice speed_test(const JobServices& s) {
    if (net::TESTING.exchange(true, std::memory_order_acq_rel))
        return {"A Speed Test Is Running", "It says when it's done."};
    std::optional<net::Speed> speed;
    try {
        speed = s.measure();
    } catch (...) {
        speed.reset();
    }
    net::TESTING.store(false, std::memory_order_release);
    if (!speed)
        return {"The Speed Test Didn't Finish", style::local_text("Is the Mac online?")};
    net::store(*speed);
    return {net::said(speed->down_mbps, speed->up_mbps), net::about(speed->down_mbps, speed->responsiveness)};
}

}  // namespace

JobServices JobServices::system() {
    JobServices s;
    s.add_event = [](const NewEvent& e) { return quick_panel::add_event(e); };
    s.check_off = [](const std::string& id) { return check_off_reminder(id); };
    s.add_reminder = [](const std::string& title, bool timed, double due) {
        return macos::take(tl_add_reminder(title.c_str(), timed ? 1 : 0, due));
    };
    s.reminders_access = [] { return tl_reminders_access(); };
    s.add_note = [](const std::string& text) { return quick_panel::add_note(text); };
    s.wifi_secret = [](const std::string& network) { return net::saved_password(network); };
    s.join = [](const std::string& network, const std::optional<std::string>& password) {
        return net::join(network, password);
    };
    s.measure = [] { return net::measure(web_get::base(web_get::Service::Speed)); };
    s.now = [] { return reminders::now(); };
    return s;
}

bool job_handles(const commands::Run& run) {
    return run.as<R::AddEvent>() || run.as<R::AddReminder>() || run.as<R::CheckOffReminder>() ||
           run.as<R::AllowReminders>() || run.as<R::AddNote>() || run.as<R::WifiPassword>() || run.as<R::SpeedTest>() ||
           run.as<R::JoinWifi>();
}

std::optional<commands::Notice> job_started(const commands::Run& run) {
    if (run.as<R::SpeedTest>() && !net::TESTING.load(std::memory_order_acquire))
        return commands::Notice{"Testing Your Internet", "About 20 seconds: it says when it's done."};
    return std::nullopt;
}

JobOutcome run_job(const commands::Run& run, const JobServices& s, const std::optional<std::string>& password) {
    if (const auto* e = run.as<R::AddEvent>())
        return {add_event(*e, s), std::nullopt};
    if (const auto* r = run.as<R::AddReminder>())
        return {add_reminder(*r, s), std::nullopt};
    if (const auto* r = run.as<R::CheckOffReminder>())
        return {check_off(*r, s), std::nullopt};
    if (run.as<R::AllowReminders>())
        return {allow_reminders(s), std::nullopt};
    if (const auto* n = run.as<R::AddNote>())
        return {add_note(*n, s), std::nullopt};
    if (const auto* w = run.as<R::WifiPassword>())
        return wifi_password(*w, s);
    if (run.as<R::SpeedTest>())
        return {speed_test(s), std::nullopt};
    if (const auto* w = run.as<R::JoinWifi>())
        return {join_wifi(*w, password, s), std::nullopt};
    return {};
}

}  // namespace quick_panel
