#pragma once
// The status item's model: its fixed menu rows, the title beside the icon,
// the live rows of what is running (a recording, the stopwatch, timers,
// keep-awake), the refresh that keeps both current, what a chosen row does,
// and the once-a-second tick loop that fires timers while something runs.
//
// What is running belongs to other modules (timers, keep-awake, screen
// recording); they hand it over through Sources and are called back through
// Actions. A module that doesn't exist leaves its source empty (nothing of
// it runs) and its action unset (a choice leaves a line in the log).
//
// Main thread only. QtCore.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace status_item {

struct Row {
    std::optional<std::string> title;  // none: separator
    std::optional<std::string> symbol;
    int32_t tag = 0;
    std::string folder;  // the place rows' folders
    bool operator==(const Row&) const = default;
};

// The fixed rows, in menu order, for the home folder `home` ("/" when HOME is
// unset); the place rows open the user's folders (native/user_dirs.h).
std::vector<Row> fixed_rows(const std::string& home);

struct Timer {
    std::string label;
    uint64_t id = 0;
    int64_t length = 0;  // seconds
    int64_t due = 0;     // Unix seconds
    int64_t repeat = 0;  // seconds; not 0: a break reminder
    bool alarm = false;
    int end_action = 0;  // 0 none, 1 sleep, 2 stop the music
    bool operator==(const Timer&) const = default;
};

struct Awake {
    enum Kind { None, UntilStopped, UntilTime, UntilDownloads } kind = None;
    int64_t until = 0;       // UntilTime: Unix seconds
    std::string till_words;  // "until stopped", "until 17:30", ...
};

// A live row's action.
struct Live {
    enum Kind { Recording, Stopwatch, Timer, Awake } kind = Recording;
    uint64_t timer_id = 0;
    bool operator==(const Live&) const = default;
};

// The running things as the refresh and the tick loop read them.
struct Running {
    std::vector<Timer> timers;  // soonest first
    Awake awake;
    std::optional<int64_t> recording;  // elapsed seconds
    std::optional<int64_t> stopwatch;  // reading in seconds
    bool anything() const { return !timers.empty() || awake.kind != Awake::None || recording || stopwatch; }
};

// "4:59", "1:02:05".
std::string clock_text(int64_t seconds);
// "jmm" in the local zone.
std::string hour_minute(int64_t unix_seconds);
// "{} min", "{} h", "{} h {} min" of a repeat interval rounded up to minutes.
std::string interval_text(int64_t seconds);
// The text beside the icon; empty with nothing running.
std::string title(const Running& r, int64_t now);
// The live rows (tags 1001 + k) and their actions.
std::pair<std::vector<Row>, std::vector<Live>> live_rows(const Running& r);
// A timer's length in words: "10 minutes", "1 hour 30 seconds".
std::string spoken_length(int64_t seconds);
// The detail of a break reminder's notice, by the first keyword in its label;
// without a tip for the label, how to stop them: by the status icon when it
// is on screen, else in Quick Open.
std::string break_text(const std::string& label, bool icon_shown);

struct Sources {
    std::function<std::vector<Timer>()> timers;
    std::function<Awake()> awake;
    std::function<std::optional<int64_t>()> recording;
    std::function<std::optional<int64_t>()> stopwatch;
    // Under the timers list's lock: takes out the entries due at `now`,
    // re-arming break reminders; answers the fired ones in list order.
    std::function<std::vector<Timer>(int64_t now)> take_due;
    std::function<bool()> downloading;
    // Wall clock in milliseconds since 1970 (tests use a fake one).
    std::function<int64_t()> now_ms;
    // Whether the status icon is on screen (a desktop without a tray shows
    // nothing); unset: it is.
    std::function<bool()> icon_shown;
};
Sources& sources();
Running read_running();

struct Actions {
    std::function<void(int32_t tag, const std::string& folder)> fixed;  // rows 0..999
    std::function<void(uint64_t id)> cancel_timer;
    std::function<void(const std::optional<std::string>& reason)> stop_awake;
    std::function<void()> stop_recording;
    std::function<void()> stop_stopwatch;
    std::function<void(const std::string& title, const std::string& detail)> notice;
    std::function<void(const std::string& name, int count)> play_sound;
    std::function<void()> sleep;        // put the computer to sleep
    std::function<void()> pause_music;  // pause the player, or mute
    // The native menu and title (tests record them).
    std::function<void(const std::vector<Row>& rows)> set_live_rows;
    std::function<void(const std::string& title)> set_title;
    // Starts the tick loop's next wait.
    std::function<void(int wait_ms)> schedule_turn;
};
Actions& actions();

// Recomputes the title and live rows (live rows are sent only when their
// kinds or timer ids changed) and starts the tick loop when something runs.
void refresh();
// A chosen tag, resolved at once (a live row against the rows shown now).
void choose(int32_t tag);
// The wait before the next turn: to the next whole second, at least 50 ms.
int next_wait_ms(int64_t now_ms);
// One turn of the tick loop (fires due timers, ends keep-awake, updates the
// status item); schedules the next turn while something runs.
void turn();
bool ticking();
// The live actions shown now.
std::vector<Live> shown_live();
// Forgets the shown rows and the loop (tests).
void reset_for_tests();

}  // namespace status_item
