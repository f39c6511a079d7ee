#include "timers/timers.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "dates/zone.h"
#include "style/texts.h"
#include "text/unicode.h"

namespace timers {
namespace {

std::string trimmed(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed().toStdString();
}

std::string upper_first(std::string_view s) {
    QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    if (q.isEmpty())
        return {};
    const qsizetype n = q.at(0).isHighSurrogate() && q.size() > 1 ? 2 : 1;
    return (q.left(n).toUpper() + q.mid(n)).toStdString();
}

std::string join(std::span<const std::string> words) {
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<std::uint64_t> unit(std::string_view w) {
    while (!w.empty() && (w.back() == '.' || w.back() == ','))
        w.remove_suffix(1);
    static constexpr std::pair<std::string_view, std::uint64_t> kUnits[] = {
        {"h", 3600}, {"hr", 3600}, {"hrs", 3600}, {"hour", 3600},  {"hours", 3600}, {"m", 60},      {"min", 60},
        {"mins", 60}, {"minute", 60}, {"minutes", 60}, {"s", 1}, {"sec", 1}, {"secs", 1}, {"second", 1},
        {"seconds", 1}};
    for (const auto& [name, secs] : kUnits)
        if (w == name)
            return secs;
    return std::nullopt;
}

// A run of digits and points read as a decimal fraction.
std::optional<double> number(std::string_view run) {
    if (run.empty() || std::count(run.begin(), run.end(), '.') > 1 ||
        std::none_of(run.begin(), run.end(), is_digit))
        return std::nullopt;
    return std::strtod(std::string(run).c_str(), nullptr);
}

// Products beyond any length a request allows saturate here, so they stay out of range.
constexpr double kHuge = 1e15;

std::uint64_t product(double amount, std::uint64_t per) {
    const double p = std::trunc(amount * static_cast<double>(per));
    if (!(p >= 0))
        return 0;
    return p > kHuge ? static_cast<std::uint64_t>(kHuge) : static_cast<std::uint64_t>(p);
}

std::optional<std::uint64_t> whole(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+')
        piece.remove_prefix(1);
    if (piece.empty() || piece.size() > 12 || !std::all_of(piece.begin(), piece.end(), is_digit))
        return std::nullopt;
    return std::stoull(std::string(piece));
}

bool phrase_at(std::span<const std::string> words, std::string_view phrase, std::size_t& used) {
    const auto parts = unicode::words(phrase);
    if (words.size() <= parts.size())
        return false;
    for (std::size_t k = 0; k < parts.size(); ++k)
        if (words[k] != parts[k])
            return false;
    used = parts.size();
    return true;
}

std::string label_of(std::span<const std::string> typed) {
    std::string text = join(typed);
    for (std::string_view lead : {std::string_view("for "), std::string_view("called ")})
        if (text.size() >= lead.size() && unicode::lower(text.substr(0, lead.size())) == lead) {
            text = text.substr(lead.size());
            break;
        }
    return upper_first(trimmed(text));
}

bool starts_with_ascii_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        char c = s[k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[k])
            return false;
    }
    return true;
}

std::string strip_end_marks(std::string s) {
    while (!s.empty() && (s.back() == '.' || s.back() == '!'))
        s.pop_back();
    return s;
}

// The list, the stopwatch and the id counter.
std::mutex list_mutex;
std::vector<Timer>& the_list() {
    static std::vector<Timer> list;
    return list;
}
std::atomic<std::uint64_t> next_id{1};

struct Stopwatch {
    std::optional<std::chrono::nanoseconds> started;
    std::chrono::nanoseconds total{0};
};
std::mutex stopwatch_mutex;
std::optional<Stopwatch> the_stopwatch;

std::chrono::nanoseconds mono() {
    if (hooks().monotonic)
        return hooks().monotonic();
    return std::chrono::steady_clock::now().time_since_epoch();
}

void notice(const std::string& title, const std::string& detail) {
    if (hooks().notice)
        hooks().notice(title, detail);
}

void refresh() {
    if (hooks().refresh)
        hooks().refresh();
}

void append(Timer t) {
    std::lock_guard lock(list_mutex);
    the_list().push_back(std::move(t));
}

std::string quoted(const std::string& label) {
    return "“" + label + "”";
}

}  // namespace

Hooks& hooks() {
    static Hooks h;
    return h;
}

std::string till(std::uint64_t seconds) {
    const std::uint64_t m = seconds / 60 + (seconds % 60 != 0 ? 1 : 0);
    if (m < 60)
        return std::to_string(m) + " min";
    if (m % 60 == 0)
        return std::to_string(m / 60) + " h";
    return std::to_string(m / 60) + " h " + std::to_string(m % 60) + " min";
}

std::string spoken(std::uint64_t seconds) {
    std::string out;
    auto part = [&](std::uint64_t n, const char* unit_word) {
        if (n == 0)
            return;
        out += (out.empty() ? "" : " ") + std::to_string(n) + " " + unit_word + (n == 1 ? "" : "s");
    };
    part(seconds / 3600, "hour");
    part(seconds % 3600 / 60, "minute");
    part(seconds % 60, "second");
    return out;
}

std::string left_clock(std::uint64_t s) {
    char buf[64];
    if (s < 3600)
        std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                      static_cast<unsigned long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                      static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    return buf;
}

std::string stopwatch_said(std::uint64_t seconds, std::uint32_t nanoseconds) {
    return left_clock(seconds) + "." + std::to_string(nanoseconds / 100'000'000 % 10);
}

std::string clock_time(std::int64_t unix_seconds) {
    std::string zone = hooks().zone ? hooks().zone() : dates::local_zone();
    return reminders::clock_time(unix_seconds, zone.empty() ? "UTC" : zone);
}

std::optional<std::pair<std::uint64_t, std::size_t>> duration(std::span<const std::string> words) {
    std::uint64_t total = 0;
    std::size_t i = 0;
    auto add = [&](std::uint64_t v) { total = std::min<std::uint64_t>(total + v, static_cast<std::uint64_t>(kHuge)); };
    while (i < words.size()) {
        std::string_view w = words[i];
        while (!w.empty() && w.back() == ',')
            w.remove_suffix(1);
        if (w.empty())
            break;
        if (w.find(':') != std::string_view::npos) {
            std::vector<std::uint64_t> pieces;
            std::size_t start = 0;
            while (true) {
                const std::size_t colon = w.find(':', start);
                auto piece = whole(w.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
                if (!piece)
                    return std::nullopt;
                pieces.push_back(*piece);
                if (colon == std::string_view::npos)
                    break;
                start = colon + 1;
            }
            if (pieces.size() == 2 && pieces[1] <= 59)
                add(pieces[0] * 60 + pieces[1]);
            else if (pieces.size() == 3 && pieces[1] <= 59 && pieces[2] <= 59)
                add(pieces[0] * 3600 + pieces[1] * 60 + pieces[2]);
            else
                return std::nullopt;
            i += 1;
            continue;
        }
        if (is_digit(w.front()) || w.front() == '.') {
            std::size_t k = 0;
            auto run_end = [&](std::size_t from) {
                std::size_t e = from;
                while (e < w.size() && (is_digit(w[e]) || w[e] == '.'))
                    ++e;
                return e;
            };
            std::size_t e = run_end(0);
            auto first = number(w.substr(0, e));
            if (!first)
                return std::nullopt;
            if (e == w.size()) {
                if (i + 1 < words.size())
                    if (auto u = unit(words[i + 1])) {
                        add(product(*first, *u));
                        i += 2;
                        continue;
                    }
                add(product(*first, 60));
                i += 1;
                continue;
            }
            double value = *first;
            k = e;
            while (true) {
                std::size_t t = k;
                while (t < w.size() && !is_digit(w[t]))
                    ++t;
                auto u = unit(w.substr(k, t - k));
                if (!u)
                    return std::nullopt;
                add(product(value, *u));
                if (t == w.size())
                    break;
                e = run_end(t);
                auto next = number(w.substr(t, e - t));
                if (!next)
                    return std::nullopt;
                if (e == w.size()) {
                    add(product(*next, 60));
                    break;
                }
                value = *next;
                k = e;
            }
            i += 1;
            continue;
        }
        if (w == "a" || w == "an" || w == "one") {
            if (i + 1 < words.size())
                if (auto u = unit(words[i + 1])) {
                    add(*u);
                    i += 2;
                    continue;
                }
            break;
        }
        if (w == "half") {
            if (i + 2 < words.size() && words[i + 1] == "an" && unit(words[i + 2]) == 3600) {
                add(1800);
                i += 3;
                continue;
            }
            break;
        }
        if (w == "and" && total != 0) {
            i += 1;
            continue;
        }
        break;
    }
    if (total == 0)
        return std::nullopt;
    return std::pair{total, i};
}

std::optional<TimerAsk> parse(std::string_view query) {
    const std::string typed_text = trimmed(query);
    const std::string l = unicode::lower(typed_text);
    if (l == "focus timer" || l == "pomodoro")
        return TimerAsk{"Pomodoro", 1500};
    const std::vector<std::string> words = unicode::words(l);
    const std::vector<std::string> typed = unicode::words(typed_text);
    if (words.size() != typed.size())
        return std::nullopt;
    const std::span<const std::string> all(words);
    std::size_t used = 0;
    for (std::string_view phrase :
         {"set a timer for", "set timer for", "start a timer for", "set a timer", "timer for", "timer"}) {
        if (!phrase_at(all, phrase, used))
            continue;
        auto d = duration(all.subspan(used));
        if (!d || d->first < 1 || d->first > 86400)
            return std::nullopt;
        return TimerAsk{label_of(std::span<const std::string>(typed).subspan(used + d->second)), d->first};
    }
    used = 0;
    for (std::string_view phrase : {"start a", "set a", "a"})
        if (phrase_at(all, phrase, used))
            break;
    auto d = duration(all.subspan(used));
    if (!d || d->first < 1 || d->first > 86400)
        return std::nullopt;
    const std::size_t at = used + d->second;
    if (at >= words.size() || words[at] != "timer")
        return std::nullopt;
    return TimerAsk{label_of(std::span<const std::string>(typed).subspan(at + 1)), d->first};
}

std::optional<AlarmAsk> alarm_asked(std::string_view query, const reminders::Now& now) {
    const std::string t = trimmed(query);
    static constexpr std::string_view kPrefixes[] = {
        "set an alarm for ", "set an alarm at ", "set alarm for ", "set alarm at ", "set an alarm ", "alarm for ",
        "alarm at ",         "alarm ",           "wake me up at ", "wake me at ",   "wake me up ",   "wake me "};
    for (std::string_view prefix : kPrefixes) {
        if (!starts_with_ascii_nocase(t, prefix))
            continue;
        const std::string rest = trimmed(std::string_view(t).substr(prefix.size()));
        auto split = reminders::split_when("Alarm at " + rest, now);
        if (!split || split->kind != reminders::Due::At)
            return std::nullopt;
        std::string label = split->title;
        if (label.starts_with("Alarm"))
            label = label.substr(5);
        label = upper_first(trimmed(label));
        if (split->due <= now.unix_seconds || split->due > now.unix_seconds + 604800)
            return std::nullopt;
        return AlarmAsk{split->due, std::move(label)};
    }
    return std::nullopt;
}

std::optional<SleepAsk> sleep_asked(std::string_view query, const reminders::Now& now) {
    const std::string l = unicode::lower(trimmed(query));
    static constexpr std::pair<std::string_view, AtEnd> kPrefixes[] = {
        {"sleep timer ", AtEnd::SleepMac},    {"go to sleep ", AtEnd::SleepMac},      {"sleep mac ", AtEnd::SleepMac},
        {"mac sleep ", AtEnd::SleepMac},      {"sleep ", AtEnd::SleepMac},            {"stop music ", AtEnd::StopMusic},
        {"pause music ", AtEnd::StopMusic},   {"music off ", AtEnd::StopMusic},       {"stop the music ", AtEnd::StopMusic},
        {"stop playing ", AtEnd::StopMusic}};
    for (const auto& [prefix, at_end] : kPrefixes) {
        if (!l.starts_with(prefix))
            continue;
        const std::string rest = trimmed(std::string_view(l).substr(prefix.size()));
        std::vector<std::string> words = unicode::words(rest);
        if (!words.empty() && (words[0] == "in" || words[0] == "for" || words[0] == "after"))
            words.erase(words.begin());
        if (auto d = duration(words); d && d->second == words.size() && d->first >= 60 && d->first <= 43200)
            return SleepAsk{at_end, d->first};
        if (rest.starts_with("at ")) {
            auto split = reminders::split_when("Sleep " + rest, now);
            if (split && split->kind == reminders::Due::At) {
                const std::int64_t delay = split->due - now.unix_seconds;
                if (delay >= 60 && delay <= 86400)
                    return SleepAsk{at_end, static_cast<std::uint64_t>(delay)};
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<BreaksAsk> breaks_asked(std::string_view query) {
    const std::string s = unicode::lower(strip_end_marks(trimmed(query)));
    static constexpr std::string_view kEyes[] = {"20-20-20",     "20 20 20",           "eye break",          "eye breaks",
                                                 "rest my eyes", "eye break reminder", "eye break reminders"};
    for (std::string_view eye : kEyes)
        if (s == eye)
            return BreaksAsk{"Eye break", 1200};
    const std::size_t every = s.rfind(" every ");
    if (every == std::string::npos)
        return std::nullopt;
    const std::vector<std::string> words = unicode::words(std::string_view(s).substr(every + 7));
    const std::string interval = join(words);
    std::uint64_t secs = 0;
    if (interval == "hour") {
        secs = 3600;
    } else if (interval == "half hour" || interval == "half an hour") {
        secs = 1800;
    } else {
        auto d = duration(words);
        if (!d || d->second != words.size() || d->first < 300 || d->first > 14400)
            return std::nullopt;
        secs = d->first;
    }
    std::string name = s.substr(0, every);
    for (std::string_view lead : {"remind me to ", "reminder to ", "remind me ", "reminders to ", "remember to "})
        if (name.starts_with(lead)) {
            name = name.substr(lead.size());
            break;
        }
    while (name.ends_with(" reminders"))
        name.resize(name.size() - 10);
    while (name.ends_with(" reminder"))
        name.resize(name.size() - 9);
    name = trimmed(name);
    const std::size_t count = unicode::words(name).size();
    if (count == 0 || count > 6)
        return std::nullopt;
    return BreaksAsk{upper_first(name), secs};
}

bool stopwatch_asked(std::string_view query) {
    const std::string l = unicode::lower(trimmed(query));
    static constexpr std::string_view kPhrases[] = {
        "stopwatch",        "count up",          "stop watch",         "stop stopwatch",
        "start stopwatch",  "stopwatch start",   "pause stopwatch",    "resume stopwatch",
        "start a stopwatch", "stop the stopwatch", "start the stopwatch"};
    return std::find(std::begin(kPhrases), std::end(kPhrases), l) != std::end(kPhrases);
}

std::optional<std::string_view> list_asked(std::string_view query) {
    const std::string l = unicode::lower(trimmed(query));
    static constexpr std::string_view kPhrases[] = {
        "timer",        "timers",        "alarms",        "breaks",          "my timers",      "my alarms",
        "my breaks",    "stop timer",    "stop timers",   "stop breaks",     "cancel timer",   "cancel alarm",
        "cancel timers", "cancel alarms", "cancel breaks", "stop eye breaks", "break reminders"};
    if (std::find(std::begin(kPhrases), std::end(kPhrases), l) == std::end(kPhrases))
        return std::nullopt;
    if (l.find("alarm") != std::string::npos)
        return "Alarms";
    if (l.find("break") != std::string::npos)
        return "Breaks";
    return "Timers";
}

std::optional<std::uint64_t> clean_asked(std::string_view query) {
    const std::string text = unicode::lower(strip_end_marks(trimmed(query)));
    static constexpr std::string_view kPhrases[] = {
        "clean keyboard",     "clean my keyboard", "clean the keyboard", "keyboard cleaning", "keyboard cleaning mode",
        "cleaning mode",      "wipe keyboard",     "wipe my keyboard",   "wipe the keyboard", "lock keyboard",
        "lock the keyboard",  "disable keyboard",  "clean screen",       "clean my screen",   "clean the screen",
        "clean trackpad",     "clean my trackpad", "clean the trackpad"};
    std::size_t best = 0;
    for (std::string_view p : kPhrases)
        if (p.size() > best && (text == p || (text.starts_with(p) && text.size() > p.size() && text[p.size()] == ' ')))
            best = p.size();
    if (best == 0)
        return std::nullopt;
    std::string rest = trimmed(std::string_view(text).substr(best));
    if (rest.starts_with("for "))
        rest = trimmed(std::string_view(rest).substr(4));
    if (rest.empty())
        return 30;
    const QString rest_text = QString::fromStdString(rest);
    if (std::none_of(rest_text.begin(), rest_text.end(), [](QChar c) { return c.isLetter(); }))
        return std::nullopt;
    const std::vector<std::string> words = unicode::words(rest);
    auto d = duration(words);
    if (!d || d->second != words.size())
        return std::nullopt;
    return std::clamp<std::uint64_t>(d->first, 10, 300);
}

std::int64_t now() {
    if (hooks().clock)
        return std::max<std::int64_t>(hooks().clock(), 0);
    const auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return s > 0 ? s : 0;
}

void start(std::uint64_t secs, std::string label) {
    const std::uint64_t id = next_id.fetch_add(1);
    const std::int64_t due = now() + static_cast<std::int64_t>(secs);
    const std::string at = clock_time(due);
    notice(label.empty() ? "Timer Started" : quoted(label) + " Started", spoken(secs) + ", till " + at);
    append(Timer{std::move(label), id, secs, due, 0, false, AtEnd::Nothing});
    refresh();
}

void set_alarm(std::int64_t at, std::string label) {
    const std::uint64_t id = next_id.fetch_add(1);
    const std::string time = clock_time(at);
    const std::uint64_t left = static_cast<std::uint64_t>(std::max<std::int64_t>(at - now(), 0));
    notice(label.empty() ? "Alarm Set" : quoted(label) + " Alarm Set",
           "For " + time + ", in " + till(left) + style::local_text(". Keep the Mac awake for it to ring."));
    append(Timer{std::move(label), id, left, at, 0, true, AtEnd::Nothing});
    refresh();
}

namespace {

// Where no tray shows the status icon, its texts send the user to Quick Open.
bool icon_shown() {
    return !hooks().icon_shown || hooks().icon_shown();
}

}  // namespace

void start_breaks(std::uint64_t every, std::string label) {
    const std::uint64_t id = next_id.fetch_add(1);
    notice(quoted(label) + " every " + till(every),
           icon_shown() ? style::local_text("The menu bar item stops them.") : "Quick Open stops them: type “breaks”.");
    append(Timer{std::move(label), id, every, now() + static_cast<std::int64_t>(every), every, false, AtEnd::Nothing});
    refresh();
}

void start_sleep(AtEnd at_end, std::uint64_t secs) {
    const std::uint64_t id = next_id.fetch_add(1);
    const bool sleep = at_end == AtEnd::SleepMac;
    const std::int64_t due = now() + static_cast<std::int64_t>(secs);
    notice(style::local_text(sleep ? "The Mac sleeps" : "The music stops") + " at " + clock_time(due),
           "In " + till(secs) +
               (icon_shown() ? style::local_text(". The menu bar item cancels it.")
                             : ". Quick Open cancels it: type “timers”."));
    append(Timer{sleep ? "Sleep" : "Stop Music", id, secs, due, 0, false, sleep ? AtEnd::SleepMac : AtEnd::StopMusic});
    refresh();
}

void cancel(std::uint64_t id) {
    {
        std::lock_guard lock(list_mutex);
        auto& l = the_list();
        l.erase(std::remove_if(l.begin(), l.end(), [id](const Timer& t) { return t.id == id; }), l.end());
    }
    refresh();
}

std::vector<Timer> list() {
    std::vector<Timer> copy;
    {
        std::lock_guard lock(list_mutex);
        copy = the_list();
    }
    std::stable_sort(copy.begin(), copy.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
    return copy;
}

std::vector<Timer> take_due(std::int64_t at) {
    std::lock_guard lock(list_mutex);
    auto& l = the_list();
    std::vector<Timer> pending, due;
    for (auto& t : l)
        (at < t.due ? pending : due).push_back(std::move(t));
    for (const Timer& t : due)
        if (t.every != 0) {
            Timer again = t;
            again.due = at + static_cast<std::int64_t>(t.every);
            pending.push_back(std::move(again));
        }
    l = std::move(pending);
    return due;
}

std::vector<commands::Command> rows(const std::vector<Timer>& timers, std::int64_t now, std::string_view zone,
                                   std::string_view locale) {
    std::vector<commands::Command> out;
    for (const Timer& t : timers) {
        commands::Command c;
        c.run = commands::Run::CancelTimer{t.id};
        const std::string at = reminders::clock_time(t.due, zone, locale);
        const auto left = static_cast<std::uint64_t>(std::max<std::int64_t>(t.due - now, 0));
        std::string_view symbol;
        if (t.every != 0) {
            c.title = "Stop " + quoted(t.label);
            c.subtitle = "Every " + till(t.every) + " · next at " + at;
            symbol = "figure.walk";
            c.kind = "Breaks";
        } else if (t.at_end == AtEnd::Nothing && t.alarm) {
            c.title = t.label.empty() ? "Cancel Alarm" : "Cancel " + quoted(t.label) + " Alarm";
            c.subtitle = "At " + at + " · in " + till(left);
            symbol = "alarm.fill";
            c.kind = "Alarm";
        } else {
            c.title = t.label.empty() ? "Cancel Timer" : "Cancel " + quoted(t.label) + " Timer";
            c.subtitle = left_clock(left) + " left · done at " + at;
            symbol = "timer";
            c.kind = "Timer";
        }
        // Cancelling loses what the user set, and the row comes first for a
        // query as short as "timer": it asks before it runs.
        if (t.every != 0)
            c.confirm = "Return again to stop " + (t.label.empty() ? "the break reminders" : quoted(t.label)) + ".";
        else if (c.kind == "Alarm")
            c.confirm = "Cancel the alarm at " + at + "? Return again to cancel it.";
        else
            c.confirm = "Cancel the timer with " + left_clock(left) + " left? Return again to cancel it.";
        c.icon.value = commands::Icon::Symbol{0xff9f0a, symbol};
        out.push_back(std::move(c));
    }
    return out;
}

void stopwatch_do(StopwatchAction action) {
    std::optional<std::chrono::nanoseconds> stopped;
    {
        std::lock_guard lock(stopwatch_mutex);
        const auto t = mono();
        switch (action) {
            case StopwatchAction::Start:
                the_stopwatch = Stopwatch{t, std::chrono::nanoseconds{0}};
                break;
            case StopwatchAction::Pause:
                if (the_stopwatch && the_stopwatch->started) {
                    the_stopwatch->total += t - *the_stopwatch->started;
                    the_stopwatch->started.reset();
                }
                break;
            case StopwatchAction::Resume:
                if (the_stopwatch && !the_stopwatch->started)
                    the_stopwatch->started = t;
                break;
            case StopwatchAction::Stop:
                if (the_stopwatch) {
                    stopped = the_stopwatch->total + (the_stopwatch->started ? t - *the_stopwatch->started
                                                                              : std::chrono::nanoseconds{0});
                    the_stopwatch.reset();
                }
                break;
        }
    }
    if (stopped) {
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(*stopped);
        notice("Stopwatch Stopped", stopwatch_said(static_cast<std::uint64_t>(std::max<std::int64_t>(secs.count(), 0)),
                                                   static_cast<std::uint32_t>((*stopped - secs).count())));
    }
    refresh();
}

std::optional<Reading> stopwatch() {
    std::lock_guard lock(stopwatch_mutex);
    if (!the_stopwatch)
        return std::nullopt;
    Reading r;
    r.running = the_stopwatch->started.has_value();
    r.elapsed = the_stopwatch->total + (r.running ? mono() - *the_stopwatch->started : std::chrono::nanoseconds{0});
    return r;
}

void reset_for_tests() {
    {
        std::lock_guard lock(list_mutex);
        the_list().clear();
    }
    {
        std::lock_guard lock(stopwatch_mutex);
        the_stopwatch.reset();
    }
    next_id.store(1);
}

}  // namespace timers
