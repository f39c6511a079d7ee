#include "quick_panel/command_rows.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "apps/names.h"
#include "awake/awake.h"
#include "commands/lookup.h"
#include "native/tl_devices.h"
#include "net/net.h"
#include "shots/cards.h"
#include "shots/record.h"
#include "text/ascii.h"
#include "timers/timers.h"
#include "uninstall/uninstall.h"

namespace quick_panel {
namespace {

using commands::Command;
using commands::Run;

constexpr std::size_t kCap = 4;
constexpr std::size_t kVerbCap = 9;
constexpr std::size_t kWithRepoCap = 5;
constexpr float kKeepAbove = 40;
constexpr float kVerbScore = 100;

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

void sort(std::vector<ScoredCommand>& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
}

Command app_command(std::string title, std::string subtitle, const apps::Running& app, Run run) {
    return Command{std::move(title), std::move(subtitle), commands::Icon{commands::Icon::Path{app.path}},
                   std::move(run),   std::nullopt,        std::nullopt,
                   "Command"};
}

// The running applications whose names match `rest` (all of them, at 0, when it is empty).
template <typename Make>
std::vector<ScoredCommand> per_app(const std::vector<apps::Running>& running, std::string_view rest, Make make) {
    std::vector<ScoredCommand> out;
    for (const auto& app : running) {
        std::optional<float> score = rest.empty() ? std::optional<float>(0) : apps::name_score(app.name, rest);
        if (score)
            out.push_back({*score, make(app)});
    }
    sort(out);
    return out;
}

// The verb lists; none when the query holds no application verb request.
std::optional<std::vector<ScoredCommand>> verb_list(std::string_view l, const CommandReads& reads) {
    for (std::string_view verb : {"force quit", "quit"}) {
        if (!l.starts_with(verb))
            continue;
        const std::string_view after = l.substr(verb.size());
        if (!after.empty() && after.front() != ' ')
            break;
        const bool force = verb == "force quit";
        const std::string_view rest = trim(after);
        const auto running = reads.running ? reads.running() : std::vector<apps::Running>{};
        const std::string said = force ? "Force Quit" : "Quit";
        auto list = per_app(running, rest, [&](const apps::Running& app) {
            return app_command(said + " " + app.name, "Running", app,
                               Run::QuitApp{static_cast<std::int32_t>(app.pid), force});
        });
        constexpr std::string_view kAll = "all apps";
        if (!force && !running.empty() && (rest.empty() || (rest.size() <= 8 && kAll.starts_with(rest)))) {
            const std::string n = std::to_string(running.size());
            Run::QuitApps all;
            for (const auto& app : running)
                all.pids.push_back(static_cast<std::int32_t>(app.pid));
            list.insert(list.begin(),
                        {0, Command{"Quit All Apps", n + " running",
                                    commands::Icon{commands::Icon::Symbol{0xff453a, "xmark"}}, std::move(all),
                                    "Quit all " + n + " apps (they may ask to save)? Return again to quit them.",
                                    std::nullopt, "Command"}});
        }
        for (auto& c : list)
            c.score = kVerbScore;
        return list;
    }
    for (std::string_view verb : {"restart ", "relaunch ", "reopen "}) {
        if (!l.starts_with(verb))
            continue;
        const std::string_view rest = trim(l.substr(verb.size()));
        if (rest.empty())
            break;
        auto list =
            per_app(reads.running ? reads.running() : std::vector<apps::Running>{}, rest, [](const apps::Running& app) {
                return app_command("Restart " + app.name, "Quit and opened again", app,
                                   Run::RestartApp{static_cast<std::int32_t>(app.pid), app.path, app.name});
            });
        if (list.size() > kVerbCap)
            list.resize(kVerbCap);
        for (auto& c : list)
            c.score = kVerbScore;
        return list;
    }
    constexpr std::string_view kUninstall = "uninstall";
    if (l.starts_with(kUninstall) && (l.size() == kUninstall.size() || l[kUninstall.size()] == ' ')) {
        const std::string_view rest = trim(l.substr(kUninstall.size()));
        const apps::List installed = reads.installed ? reads.installed() : nullptr;
        std::vector<ScoredCommand> list;
        for (std::size_t i = 0; installed && reads.uninstallable && i < installed->size(); ++i) {
            const apps::App& app = (*installed)[i];
            const std::optional<float> score =
                rest.empty() ? std::optional<float>(0) : apps::name_score(app.name, rest);
            if (!score || !reads.uninstallable(app.path))
                continue;
            list.push_back({*score, Command{"Uninstall " + app.name, "Its app and what it leaves",
                                            commands::Icon{commands::Icon::Path{app.path}}, Run::Uninstall{app.path},
                                            std::nullopt, std::nullopt, "Command"}});
        }
        sort(list);
        // Only a name after the word makes it a verb request.
        const std::size_t cap = rest.empty() ? kCap : kVerbCap;
        if (list.size() > cap)
            list.resize(cap);
        for (auto& c : list)
            c.score = kVerbScore;
        return list;
    }
    return std::nullopt;
}

std::string on_off(bool on, bool title) {
    return on ? (title ? "On" : "on") : (title ? "Off" : "off");
}

// Switch-like commands say what choosing them does now.
void live_title(Command& c, const CommandReads& reads, const media::Levels& levels) {
    if (c.run.as<Run::ToggleWifi>() && reads.wifi) {
        const std::int32_t state = reads.wifi();
        if (state == -1)
            return;
        c.title = "Turn Wi-Fi " + on_off(state != 1, true);
        c.subtitle = "Wi-Fi is " + on_off(state == 1, false);
    } else if (c.run.as<Run::ToggleBluetooth>() && reads.bluetooth_allowed && reads.bluetooth) {
        if (reads.bluetooth_allowed() != 1)
            return;
        const bool on = reads.bluetooth() == 1;
        c.title = "Turn Bluetooth " + on_off(!on, true);
        c.subtitle = "Bluetooth is " + on_off(on, false);
        // The row asks here, so the job need not warn again.
        c.run = Run::ToggleBluetooth{true};
        if (on && reads.bluetooth_inputs) {
            const auto inputs = reads.bluetooth_inputs();
            std::string names;
            for (const auto& n : inputs)
                names += (names.empty() ? "" : " and ") + n;
            if (!inputs.empty())
                c.confirm = names + " would stop working: Return again to turn it off.";
        }
    } else if (c.run.as<Run::KeepAwake>()) {
        const auto state = reads.awake ? reads.awake() : std::nullopt;
        if (!state)
            return;
        c.title = "Stop Keeping Awake";
        c.subtitle = "Kept awake " + awake::till(state->kind, state->value);
        c.run = Run::StopKeepAwake{};
    } else if (const auto* shot = c.run.as<Run::Screenshot>()) {
        if (shot->action != shots::Action::RecordScreen && shot->action != shots::Action::RecordArea)
            return;
        const auto seconds = reads.recording ? reads.recording() : std::nullopt;
        if (!seconds)
            return;
        // Either recording command stops the running recording.
        c.title = "Stop Recording";
        c.subtitle = "Recording for " + shots::length_label(*seconds);
    } else if (const auto* sound = c.run.as<Run::SetSound>()) {
        using Target = media::Change::Target;
        if (sound->change.target == Target::Mute) {
            if (sound->change.mute && levels.muted && levels.muted(-1) == 1) {
                c.title = "Unmute";
                c.run = Run::SetSound{media::Change::muting(false)};
            }
            return;
        }
        const auto& read = sound->change.target == Target::Volume ? levels.volume : levels.brightness;
        if (!read)
            return;
        const float level = read(-1);
        if (level >= 0)
            c.subtitle = "Now " + media::percent(level);
    }
}

// Whether the query already produced this command's answer.
bool repeats_answer(const Command& c, std::string_view q) {
    if (c.run.as<Run::SetSound>())
        return media::parse(q).has_value();
    if (c.run.as<Run::KeepAwake>() || c.run.as<Run::StopKeepAwake>())
        return awake::parse(q).has_value();
    if (c.run.as<Run::SpeedTest>())
        return net::speed_asked(q);
    if (c.run.as<Run::CleanKeyboard>())
        return timers::clean_asked(q).has_value();
    if (const auto* ask = c.run.as<Run::Ask>()) {
        const std::string_view prompt = trim(ask->prompt);
        return prompt.size() == q.size() && ascii::lower(prompt) == ascii::lower(q);
    }
    return false;
}

void repo_actions(std::vector<ScoredCommand>& list, std::string_view l, const dev::Repo& repo) {
    const std::string context = repo.name + (repo.branch ? " · " + *repo.branch : "");
    struct Action {
        std::string_view title, words, symbol;
        std::optional<Run> run;
    };
    const Action actions[] = {
        {"Open Repo on GitHub", "github repo open remote web origin", "arrow.up.forward.square",
         repo.web ? std::optional<Run>(Run::OpenUrl{*repo.web}) : std::nullopt},
        {"Open Pull Requests", "pull requests pr prs github", "arrow.triangle.pull",
         repo.web ? std::optional<Run>(Run::OpenUrl{*repo.web + "/pulls"}) : std::nullopt},
        {"Copy Branch Name", "branch copy git name", "arrow.triangle.branch",
         repo.branch ? std::optional<Run>(Run::Copy{*repo.branch}) : std::nullopt},
    };
    for (const auto& a : actions) {
        if (!a.run)
            continue;
        if (auto score = commands::matches(a.title, a.words, l))
            list.push_back({*score, Command{std::string(a.title), context,
                                            commands::Icon{commands::Icon::Symbol{0xa2845e, a.symbol}}, *a.run,
                                            std::nullopt, std::nullopt, "Command"}});
    }
    sort(list);
    if (list.size() > kWithRepoCap)
        list.resize(kWithRepoCap);
}

}  // namespace

CommandReads CommandReads::system() {
    CommandReads r;
    r.wifi = [] { return tl_wifi(-1); };
    r.bluetooth_allowed = [] { return tl_bluetooth_allowed(); };
    r.bluetooth = [] { return tl_bluetooth(-1); };
    r.bluetooth_inputs = [] {
        std::vector<std::string> out;
        char* raw = tl_bluetooth_inputs();
        if (!raw)
            return out;
        std::string text(raw);
        std::free(raw);
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return out;
    };
    r.running = [] { return apps::running_apps(); };
    r.installed = [] { return apps::installed(); };
    r.uninstallable = [](const std::string& entry) { return !uninstall::refused(entry); };
    r.recording = [] { return shots::record::recorder().elapsed(); };
    r.awake = [] { return awake::state(); };
    return r;
}

std::vector<ScoredCommand> command_list(std::string_view query, const std::vector<commands::Entry>& catalog,
                                        const CommandReads& reads, const media::Levels& levels,
                                        const std::optional<dev::Repo>& repo) {
    const std::string_view q = trim(query);
    const std::string l = ascii::lower(q);
    bool verb = false;
    for (std::string_view v : {"quit", "force quit", "uninstall ", "restart ", "relaunch ", "reopen "})
        verb = verb || l.starts_with(v);

    std::vector<ScoredCommand> list;
    if (auto verbs = verb_list(l, reads)) {
        list = std::move(*verbs);
    } else {
        std::vector<ScoredCommand> scored;
        for (const auto& e : catalog)
            if (auto s = commands::matches(e.command.title, e.words, l))
                scored.push_back({*s, e.command});
        sort(scored);
        const std::size_t cap = verb ? kVerbCap : kCap;
        const float best = scored.empty() ? 0 : scored.front().score;
        for (auto& s : scored) {
            if (list.size() >= cap)
                break;
            if (s.score >= kKeepAbove || s.score >= best - 1)
                list.push_back(std::move(s));
        }
    }
    for (auto& c : list)
        live_title(c.command, reads, levels);
    std::erase_if(list, [&](const ScoredCommand& c) { return repeats_answer(c.command, q); });
    // While recording, both recording commands stop it: one row says so.
    bool stop_shown = false;
    std::erase_if(list, [&](const ScoredCommand& c) {
        if (!c.command.run.as<Run::Screenshot>() || c.command.title != "Stop Recording")
            return false;
        return std::exchange(stop_shown, true);
    });
    if (!verb && repo)
        repo_actions(list, l, *repo);
    return list;
}

}  // namespace quick_panel
