#include "status_item/status_item.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "kestrin/log.h"
#include "native/tl_locale.h"
#include "native/user_dirs.h"
#include "style/texts.h"

namespace status_item {

namespace {

std::mutex live_mutex;
std::vector<Live> live;  // guarded by live_mutex
std::atomic<bool> ticking_flag{false};

std::string last_name(const std::string& path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return {};
    auto start = path.find_last_of('/', end);
    return path.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

int64_t now_ms() {
    return sources().now_ms ? sources().now_ms()
                            : std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
}

int64_t now_seconds() {
    const int64_t ms = now_ms();
    return ms < 0 ? 0 : ms / 1000;
}

void not_built(const char* what) {
    kestrin::log_line(std::string("status menu: ") + what + " isn't built yet");
}

std::string timer_name(const Timer& t) {
    const char* kind = t.alarm ? "Alarm" : "Timer";
    return t.label.empty() ? kind : "“" + t.label + "” " + kind;
}

bool contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

}  // namespace

std::vector<Row> fixed_rows(const std::string& home) {
    auto row = [](const char* title, const char* symbol, int32_t tag, std::string folder = {}) {
        return Row{style::local_text(title), symbol ? std::optional<std::string>(symbol) : std::nullopt, tag,
                   std::move(folder)};
    };
    const Row separator{std::nullopt, std::nullopt, 0, {}};
    std::string home_title = last_name(home);
    if (home_title.empty())
        home_title = "Home";
    return {
        row("New Tolvane Window", "macwindow", 0),
        row("Quick Open…", "bolt", 5),
        row("Search This Mac…", "magnifyingglass", 1),
        row("Disk Usage", "chart.pie", 4),
        separator,
        row("Capture Area", "rectangle.dashed", 30),
        row("Capture Window", "macwindow", 31),
        row("Capture Screen", "display", 32),
        row("Capture Text", "text.viewfinder", 33),
        row("Scan QR Code", "qrcode.viewfinder", 34),
        row("Pick Color", "eyedropper", 35),
        row("Record Screen", "record.circle", 36),
        row("Record Area", "rectangle.dashed.badge.record", 37),
        row("Screenshot History…", "photo.on.rectangle", 9),
        separator,
        row("Applications", "a.circle", 10, "/usr/share/applications"),
        row("Desktop", "menubar.dock.rectangle", 11, user_dirs::folder("DESKTOP", "Desktop", home)),
        row("Documents", "doc", 12, user_dirs::folder("DOCUMENTS", "Documents", home)),
        row("Downloads", "arrow.down.circle", 13, user_dirs::folder("DOWNLOAD", "Downloads", home)),
        Row{home_title, std::string("house"), 14, home},
        separator,
        row("Settings…", "gearshape", 2),
        row("Welcome to Tolvane…", "hand.wave", 6),
        row("About Tolvane", "info.circle", 7),
        row("Check for Updates…", "arrow.down.circle", 8),
        row("Open at Login", nullptr, -1),
        separator,
        row("Quit Tolvane", nullptr, 3),
    };
}

std::string clock_text(int64_t s) {
    if (s < 0)
        s = 0;
    char buf[32];
    if (s < 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return buf;
}

std::string hour_minute(int64_t unix_seconds) {
    char* zone = tl_local_zone();
    const std::string z = zone ? zone : "UTC";
    std::free(zone);
    char* text = tl_zone_format(static_cast<double>(unix_seconds), z.c_str(), "jmm");
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

std::string interval_text(int64_t seconds) {
    const int64_t minutes = (std::max<int64_t>(seconds, 0) + 59) / 60;
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    if (minutes % 60 == 0)
        return std::to_string(minutes / 60) + " h";
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

std::string title(const Running& r, int64_t now) {
    std::vector<std::string> parts;
    if (r.recording)
        parts.push_back("● " + clock_text(*r.recording));
    if (r.awake.kind != Awake::None)
        parts.push_back("☕");
    if (r.stopwatch)
        parts.push_back("⏱ " + clock_text(*r.stopwatch));
    auto countdown =
        std::find_if(r.timers.begin(), r.timers.end(), [](const Timer& t) { return !t.alarm && t.repeat == 0; });
    if (countdown != r.timers.end()) {
        parts.push_back(clock_text(std::max<int64_t>(0, countdown->due - now)));
    } else {
        auto alarm = std::find_if(r.timers.begin(), r.timers.end(), [](const Timer& t) { return t.alarm; });
        if (alarm != r.timers.end())
            parts.push_back("⏰ " + hour_minute(alarm->due));
    }
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : " ") + p;
    return out;
}

std::pair<std::vector<Row>, std::vector<Live>> live_rows(const Running& r) {
    std::vector<Row> rows;
    std::vector<Live> actions;
    auto add = [&](std::string title, const char* symbol, Live action) {
        rows.push_back(Row{std::move(title), std::string(symbol), 1001 + static_cast<int32_t>(rows.size()), {}});
        actions.push_back(action);
    };
    if (r.recording)
        add("Stop Recording", "stop.circle", {Live::Recording});
    if (r.stopwatch)
        add("Stop Stopwatch", "stopwatch", {Live::Stopwatch});
    for (const auto& t : r.timers) {
        std::string text;
        if (t.repeat != 0)
            text = "Stop “" + t.label + "” (Every " + interval_text(t.repeat) + ")";
        else if (t.alarm)
            text = "Cancel " + timer_name(t) + " (" + hour_minute(t.due) + ")";
        else
            text = "Cancel " + timer_name(t) + " (Ends " + hour_minute(t.due) + ")";
        add(text, t.repeat != 0 ? "figure.walk" : t.alarm ? "alarm" : "timer", {Live::Timer, t.id});
    }
    if (r.awake.kind != Awake::None)
        add("Stop Keeping Awake (" + r.awake.till_words + ")", "cup.and.saucer", {Live::Awake});
    return {rows, actions};
}

std::string spoken_length(int64_t seconds) {
    const int64_t h = seconds / 3600, m = seconds / 60 % 60, sec = seconds % 60;
    std::string out;
    auto part = [&](int64_t n, const char* one, const char* many) {
        if (n == 0)
            return;
        out += (out.empty() ? "" : " ") + std::to_string(n) + " " + (n == 1 ? one : many);
    };
    part(h, "hour", "hours");
    part(m, "minute", "minutes");
    part(sec, "second", "seconds");
    return out.empty() ? "0 seconds" : out;
}

std::string break_text(const std::string& label, bool icon_shown) {
    std::string l;
    for (char c : label)
        l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (contains(l, "eye"))
        return "Look at something 6 m (20 ft) away for 20 seconds.";
    if (contains(l, "stand") || contains(l, "stretch") || contains(l, "walk") || contains(l, "move"))
        return "Up you get: stretch, walk a little.";
    if (contains(l, "water") || contains(l, "drink"))
        return "Have a glass of water.";
    if (contains(l, "posture") || contains(l, "sit up"))
        return "Sit up straight, shoulders down.";
    return icon_shown ? style::local_text("The menu bar item stops these.") : "Quick Open stops these: type “breaks”.";
}

Sources& sources() {
    static Sources s;
    return s;
}

Actions& actions() {
    static Actions a;
    return a;
}

Running read_running() {
    const auto& s = sources();
    Running r;
    if (s.timers)
        r.timers = s.timers();
    if (s.awake)
        r.awake = s.awake();
    if (s.recording)
        r.recording = s.recording();
    if (s.stopwatch)
        r.stopwatch = s.stopwatch();
    return r;
}

void refresh() {
    const Running r = read_running();
    const int64_t now = now_seconds();
    if (actions().set_title)
        actions().set_title(title(r, now));
    auto [rows, kinds] = live_rows(r);
    bool differ = false;
    {
        std::lock_guard lock(live_mutex);
        differ = kinds != live;
        live = kinds;
    }
    if (differ && actions().set_live_rows)
        actions().set_live_rows(rows);
    if (r.anything() && !ticking_flag.exchange(true) && actions().schedule_turn)
        actions().schedule_turn(next_wait_ms(now_ms()));
}

void choose(int32_t tag) {
    auto& a = actions();
    if (tag >= 1001) {
        std::optional<Live> chosen;
        {
            std::lock_guard lock(live_mutex);
            const size_t k = static_cast<size_t>(tag - 1001);
            if (k < live.size())
                chosen = live[k];
        }
        if (!chosen)
            return;
        switch (chosen->kind) {
            case Live::Timer:
                a.cancel_timer ? a.cancel_timer(chosen->timer_id) : not_built("timers");
                break;
            case Live::Awake:
                a.stop_awake ? a.stop_awake(std::nullopt) : not_built("keep-awake");
                break;
            case Live::Recording:
                a.stop_recording ? a.stop_recording() : not_built("screen recording");
                break;
            case Live::Stopwatch:
                a.stop_stopwatch ? a.stop_stopwatch() : not_built("the stopwatch");
                break;
        }
        return;
    }
    if (!a.fixed)
        return;
    for (const Row& row : fixed_rows(std::getenv("HOME") && *std::getenv("HOME") ? std::getenv("HOME") : "/"))
        if (row.title && row.tag == tag && tag >= 0) {
            a.fixed(tag, row.folder);
            return;
        }
}

int next_wait_ms(int64_t now_ms) {
    if (now_ms < 0)
        return 1000;
    return std::max<int>(50, 1000 - static_cast<int>(now_ms % 1000));
}

void turn() {
    auto& a = actions();
    auto& s = sources();
    const int64_t now = now_seconds();
    const std::vector<Timer> fired = s.take_due ? s.take_due(now) : std::vector<Timer>{};
    for (const Timer& t : fired) {
        if (t.repeat != 0) {
            if (a.play_sound)
                a.play_sound("Purr", 1);
            if (a.notice)
                a.notice(t.label, break_text(t.label, !s.icon_shown || s.icon_shown()));
        } else if (t.end_action == 1) {
            if (a.sleep)
                a.sleep();
        } else if (t.end_action == 2) {
            if (a.pause_music)
                a.pause_music();
        } else if (t.alarm) {
            if (a.play_sound)
                a.play_sound("Hero", 6);
            if (a.notice)
                a.notice(t.label.empty() ? "Alarm" : t.label + ": Alarm", "It's " + hour_minute(t.due));
        } else {
            if (a.play_sound)
                a.play_sound("Glass", 3);
            if (a.notice)
                a.notice(t.label.empty() ? "Time's Up" : t.label + ": Time's Up", spoken_length(t.length) + " gone");
        }
    }
    const Awake awake = s.awake ? s.awake() : Awake{};
    if (awake.kind == Awake::UntilTime && now >= awake.until && a.stop_awake)
        a.stop_awake(std::nullopt);
    if (awake.kind == Awake::UntilDownloads && now % 5 == 0 && s.downloading && !s.downloading() && a.stop_awake)
        a.stop_awake(std::string("The downloads are done."));

    const Running r = read_running();
    size_t shown = 0;
    {
        std::lock_guard lock(live_mutex);
        shown = live.size();
    }
    const size_t count =
        r.timers.size() + (r.stopwatch ? 1 : 0) + (r.awake.kind != Awake::None ? 1 : 0) + (r.recording ? 1 : 0);
    if (count == shown) {
        if (a.set_title)
            a.set_title(title(r, now_seconds()));
    } else {
        refresh();
    }
    if (r.anything()) {
        if (a.schedule_turn)
            a.schedule_turn(next_wait_ms(now_ms()));
        return;
    }
    ticking_flag.store(false);
    refresh();
}

bool ticking() {
    return ticking_flag.load();
}

std::vector<Live> shown_live() {
    std::lock_guard lock(live_mutex);
    return live;
}

void reset_for_tests() {
    std::lock_guard lock(live_mutex);
    live.clear();
    ticking_flag.store(false);
}

}  // namespace status_item
