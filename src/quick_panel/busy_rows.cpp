#include "quick_panel/busy_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "apps/installed.h"
#include "apps/running.h"
#include "style/texts.h"

namespace quick_panel {
namespace {

std::string spoken_form(std::string_view query) {
    while (!query.empty() && (query.front() == ' ' || query.front() == '\t' || query.front() == '\n'))
        query.remove_prefix(1);
    while (!query.empty() && (query.back() == ' ' || query.back() == '\t' || query.back() == '\n'))
        query.remove_suffix(1);
    std::string out(query);
    while (!out.empty() && (out.back() == '?' || out.back() == '!' || out.back() == '.'))
        out.pop_back();
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const std::string_view curly = "\u2019";
    for (std::size_t at = out.find(curly); at != std::string::npos; at = out.find(curly, at + 1))
        out.replace(at, curly.size(), "'");
    return out;
}

std::string printed(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// Kind labels are static: the platform words applied once.
std::string_view this_computer() {
    static const std::string text = style::local_text("This Mac");
    return text;
}

struct Verdict {
    std::string_view title;
    std::string_view advice;
    std::string_view symbol;
    std::uint32_t tint;
};

Verdict verdict(const busy::Load& load) {
    constexpr std::string_view kFull = "gauge.with.dots.needle.100percent";
    constexpr std::string_view kHalf = "gauge.with.dots.needle.67percent";
    constexpr std::string_view kLow = "gauge.with.dots.needle.33percent";
    if (load.pressure == 2)
        return {"Out of memory", "Quit an app or two you're not using", kFull, 0xFF453A};
    if (load.cpu >= 80)
        return {"Very busy", "Something's working hard: quit what you don't need", kFull, 0xFF453A};
    if (load.pressure == 1)
        return {"Memory's tight", "Quitting an app you're not using frees some", kHalf, 0xFF9F0A};
    if (load.cpu >= 40)
        return {"Busy", "It's working on something", kHalf, 0xFF9F0A};
    const double total = load.total < 2 ? 1.0 : static_cast<double>(load.total);
    if (static_cast<double>(load.used) / total >= 0.9) {
        static const std::string nearly_full =
            style::local_text("The memory's nearly all used, but macOS makes room as it needs");
        return {"Not busy", nearly_full, kLow, 0x30D158};
    }
    return {"Not busy", "Nothing's slowing it down", kLow, 0x30D158};
}

commands::Command command(std::string title, std::string subtitle, commands::Icon icon, commands::Run run,
                          std::string_view kind) {
    return {std::move(title), std::move(subtitle), std::move(icon), std::move(run), std::nullopt, std::nullopt, kind};
}

}  // namespace

std::string memory_text(std::uint64_t bytes) {
    const double g = static_cast<double>(bytes) / static_cast<double>(1ull << 30);
    return g >= 1 ? printed("%.1f GB", g) : printed("%.0f MB", g * 1024);
}

Items busy_section(std::string_view query) {
    static constexpr std::string_view kPhrases[] = {
        "what's slowing my mac", "whats slowing my mac", "what is slowing my mac", "what's slowing down my mac",
        "what's slowing my mac down", "why is my mac slow", "why is my mac so slow", "my mac is slow", "mac is slow",
        "mac slow", "slow mac", "cpu", "cpu usage", "memory usage", "ram usage", "what's using my cpu",
        "what's using the cpu", "what's using cpu", "what's using memory", "what's using my memory",
        "what's using ram", "memory hogs", "cpu hogs", "task manager", "processes", "is my mac busy",
        "why is my fan loud", "why is my fan on", "why is my mac hot", "why is my mac so hot",
        // The same questions in this system's words.
        "what's slowing my computer", "why is my computer slow", "is my computer busy", "system monitor"};
    Items rows;
    const std::string q = spoken_form(query);
    if (std::find(std::begin(kPhrases), std::end(kPhrases), q) != std::end(kPhrases))
        rows.push_back(Item::Pending{"Measuring what each app uses", Fetch{Fetch::Busy{}}, this_computer(),
                                     "gauge.with.dots.needle.33percent", 0x8E8E93});
    return rows;
}

Items internet_section(std::string_view query) {
    static constexpr std::string_view kPhrases[] = {
        "is the internet down", "is internet down", "internet down", "is my internet down", "is my internet working",
        "is the internet working", "is internet working", "internet not working", "my internet is not working",
        "my internet isn't working", "no internet", "am i online", "am i connected", "am i offline",
        "is it me or the internet", "is wifi down", "is the wifi down", "is wi-fi down", "wifi not working",
        "wi-fi not working", "wifi down", "check internet", "check my internet", "check connection",
        "check my connection", "internet check", "connection check", "network check", "online", "offline",
        "인터넷", "인터넷 안됨", "인터넷 안 돼"};
    Items rows;
    const std::string q = spoken_form(query);
    if (std::find(std::begin(kPhrases), std::end(kPhrases), q) != std::end(kPhrases))
        rows.push_back(Item::Pending{"Checking Wi-Fi, the router and the internet", Fetch{Fetch::Online{}}, "Internet",
                                     "wifi", 0x0A84FF});
    return rows;
}

Items busy_rows(const busy::Load& load, const std::optional<std::string>& monitor) {
    Items rows;
    const Verdict v = verdict(load);
    std::string total = memory_text(load.total);
    if (total.ends_with(".0 GB"))
        total.replace(total.size() - 5, 5, " GB");
    const std::string summary =
        "Processor " + printed("%.0f", load.cpu) + "% · Memory " + memory_text(load.used) + " of " + total + " used";
    rows.push_back(Item::Answer{std::string(v.title), summary, summary + " · " + std::string(v.advice),
                                this_computer(), v.symbol, v.tint});

    // At most three busy ones, then the largest by memory, five in all.
    std::vector<const busy::Use*> chosen;
    for (const auto& use : load.apps)
        if (use.cpu >= 1 && chosen.size() < 3)
            chosen.push_back(&use);
    std::vector<const busy::Use*> by_memory;
    for (const auto& use : load.apps)
        by_memory.push_back(&use);
    std::stable_sort(by_memory.begin(), by_memory.end(),
                     [](const busy::Use* a, const busy::Use* b) { return a->memory > b->memory; });
    for (const busy::Use* use : by_memory) {
        if (chosen.size() >= 5)
            break;
        if (std::find(chosen.begin(), chosen.end(), use) == chosen.end())
            chosen.push_back(use);
    }
    for (const busy::Use* use : chosen) {
        std::string subtitle = use->cpu >= 1 ? printed("%.0f", use->cpu) + "% CPU · " : std::string();
        subtitle += memory_text(use->memory) + " memory";
        rows.push_back(Item::Command{command(use->name, std::move(subtitle), commands::Icon{commands::Icon::Path{use->path}},
                                             commands::Run::QuitApp{use->pid, false}, "Quit App")});
    }
    if (monitor) {
        static const std::string title = style::local_text("Open Activity Monitor");
        rows.push_back(Item::Command{command(title, "Everything running, in detail",
                                             commands::Icon{commands::Icon::Symbol{0xFF453A, "waveform.path.ecg"}},
                                             commands::Run::Open{*monitor}, "Application")});
    }
    return rows;
}

Items busy_rows_now() {
    busy::LoadReads reads = busy::LoadReads::system();
    reads.running = [] {
        std::vector<busy::RunningApp> out;
        for (auto& app : apps::running_apps())
            if (app.pid > 0 && app.pid <= 0x7fffffff)
                out.push_back({static_cast<std::int32_t>(app.pid), std::move(app.name), std::move(app.path)});
        return out;
    };
    return busy_rows(busy::sample(reads), system_monitor());
}

std::optional<std::string> system_monitor() {
    static constexpr std::string_view kIds[] = {
        "org.gnome.SystemMonitor.desktop", "gnome-system-monitor.desktop", "gnome-system-monitor-kde.desktop",
        "org.kde.plasma-systemmonitor.desktop", "org.kde.ksysguard.desktop", "mate-system-monitor.desktop",
        "xfce4-taskmanager.desktop", "lxtask.desktop"};
    const apps::List list = apps::installed();
    if (!list)
        return std::nullopt;
    for (std::string_view id : kIds)
        for (const apps::App& app : *list)
            if (app.id == id)
                return app.path;
    return std::nullopt;
}

}  // namespace quick_panel
