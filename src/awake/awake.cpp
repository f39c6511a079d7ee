#include "awake/awake.h"

#include <dirent.h>

#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "dates/zone.h"
#include "style/texts.h"

namespace awake {
namespace {

std::mutex awake_mutex;
Until current{NotAwake, 0};

std::string lower_trimmed(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed().toLower().toStdString();
}

std::string trim(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed().toStdString();
}

std::int64_t clock_now() {
    if (hooks().clock)
        return hooks().clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void notice(const std::string& title, const std::string& detail) {
    if (hooks().notice)
        hooks().notice(title, detail);
}

std::optional<std::uint64_t> hour_or_minute(std::string_view w) {
    static constexpr std::pair<std::string_view, std::uint64_t> kUnits[] = {
        {"h", 3600}, {"hr", 3600}, {"hrs", 3600}, {"hour", 3600}, {"hours", 3600},
        {"m", 60},   {"min", 60},  {"mins", 60},  {"minute", 60}, {"minutes", 60}};
    for (const auto& [name, secs] : kUnits)
        if (w == name)
            return secs;
    return std::nullopt;
}

std::optional<double> number(std::string_view run) {
    if (run.empty() || std::count(run.begin(), run.end(), '.') > 1 ||
        std::none_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    for (char c : run)
        if (!(c >= '0' && c <= '9') && c != '.')
            return std::nullopt;
    return std::strtod(std::string(run).c_str(), nullptr);
}

}  // namespace

Hooks& hooks() {
    static Hooks h;
    return h;
}

std::optional<Until> parse(std::string_view query, const reminders::Now& now) {
    const std::string q = lower_trimmed(query);
    static constexpr std::string_view kPhrases[] = {
        "keep my mac awake", "keep mac awake",      "keep the mac awake", "keep screen on", "keep the screen on",
        "keep computer awake", "keep awake",        "stay awake",         "caffeinate",     "dont sleep",
        "don't sleep",       "no sleep"};
    std::optional<std::string_view> hit;
    for (std::string_view p : kPhrases)
        if (q == p || (q.starts_with(p) && q.size() > p.size() && q[p.size()] == ' ')) {
            hit = p;
            break;
        }
    if (!hit)
        return std::nullopt;
    std::string arg = trim(std::string_view(q).substr(hit->size()));
    if (arg.empty())
        return Until{Stopped, 0};
    if (arg.size() >= 4 && arg.starts_with("for "))
        arg = arg.substr(4);
    static constexpr std::string_view kDownloads[] = {
        "until downloaded",         "while downloading",           "until downloads finish",
        "until downloads are done", "until the downloads finish",  "until the download finishes",
        "until downloads are finished"};
    for (std::string_view d : kDownloads)
        if (arg == d)
            return Until{Downloads, 0};
    for (std::string_view lead : {std::string_view("until "), std::string_view("till ")})
        if (arg.starts_with(lead)) {
            auto r = reminders::parse("remind me x at " + arg.substr(lead.size()), now);
            if (!r || r->kind != reminders::Due::At || r->due < 0)
                return std::nullopt;
            return Until{Time, static_cast<std::uint64_t>(r->due)};
        }
    const QStringList words = QString::fromStdString(arg).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::string amount, unit;
    if (words.size() == 1) {
        const std::string w = words[0].toStdString();
        std::size_t k = 0;
        while (k < w.size() && ((w[k] >= '0' && w[k] <= '9') || w[k] == '.'))
            ++k;
        amount = w.substr(0, k);
        unit = w.substr(k);
    } else if (words.size() == 2) {
        amount = words[0].toStdString();
        unit = words[1].toStdString();
    } else {
        return std::nullopt;
    }
    auto n = number(amount);
    auto u = hour_or_minute(unit);
    if (!n || !u)
        return std::nullopt;
    const double secs = std::trunc(*n * static_cast<double>(*u));
    // A year ahead is plenty; longer asks are not taken.
    if (!(secs >= 0) || secs > 366.0 * 86400)
        return std::nullopt;
    return Until{Time, static_cast<std::uint64_t>(std::max<std::int64_t>(now.unix_seconds, 0)) +
                           static_cast<std::uint64_t>(secs)};
}

std::optional<Until> parse(std::string_view query) {
    return awake::parse(query, reminders::now());
}

std::string till(std::uint64_t kind, std::uint64_t value) {
    const std::string zone = hooks().zone ? hooks().zone() : dates::local_zone();
    return till(kind, value, zone, {});
}

std::string till(std::uint64_t kind, std::uint64_t value, std::string_view zone, std::string_view locale) {
    if (kind == Stopped)
        return "until you stop it";
    if (kind == Time)
        return "until " +
               reminders::clock_time(static_cast<std::int64_t>(value), zone.empty() ? "UTC" : zone, locale);
    if (kind == Downloads)
        return "until downloads finish";
    return {};
}

std::optional<Until> state() {
    std::lock_guard lock(awake_mutex);
    if (current.kind == NotAwake)
        return std::nullopt;
    return current;
}

bool downloading() {
    // The desktop's download folder (xdg-user-dirs), $HOME/Downloads by default.
    const std::string folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0)
            continue;
        std::string ext(name.substr(dot + 1));
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (ext == "part" || ext == "partial" || ext == "download" || ext == "crdownload") {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

void start(std::uint64_t kind, std::uint64_t value) {
    if (kind > Downloads)
        return;
    if (kind == Downloads && !downloading()) {
        notice("Nothing's Downloading", "There's nothing coming into Downloads to stay awake for.");
        return;
    }
    if (!hooks().hold || !hooks().hold(true)) {
        notice(style::local_text("Couldn't Keep the Mac Awake"), style::local_text("macOS didn't let it."));
        return;
    }
    {
        std::lock_guard lock(awake_mutex);
        current = Until{kind, value};
    }
    notice(style::local_text("Keeping Your Mac Awake"), "And its screen on, " + till(kind, value) + ".");
    if (hooks().refresh)
        hooks().refresh();
}

void stop(const std::optional<std::string>& detail) {
    if (hooks().hold)
        hooks().hold(false);
    {
        std::lock_guard lock(awake_mutex);
        current = Until{NotAwake, 0};
    }
    notice(style::local_text("Your Mac Can Sleep Again"), detail.value_or(""));
    if (hooks().refresh)
        hooks().refresh();
}

void check() {
    const auto now_state = state();
    if (!now_state)
        return;
    const std::int64_t now = clock_now();
    if (now_state->kind == Time && now >= static_cast<std::int64_t>(now_state->value))
        stop(std::nullopt);
    else if (now_state->kind == Downloads && now % 5 == 0 && !downloading())
        stop(std::string("The downloads are done."));
}

void reset_for_tests() {
    std::lock_guard lock(awake_mutex);
    current = Until{NotAwake, 0};
}

}  // namespace awake
