#include "busy/load.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

namespace busy {

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\n')
            ++j;
        if (j > i)
            out.push_back(line.substr(i, j - i));
        i = j;
        if (i < line.size() && line[i] == '\n')
            break;
    }
    return out;
}

bool whole(std::string_view text, std::uint64_t& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The line of `text` starting with `key`, without the key.
std::string_view line_after(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (line.starts_with(key))
            return line.substr(key.size());
        at = end + 1;
    }
    return {};
}

// "avg10=12.50" of a PSI line.
double avg10(std::string_view line) {
    for (auto w : words(line))
        if (w.starts_with("avg10=")) {
            w.remove_prefix(6);
            double v = 0;
            auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
            if (ec == std::errc())
                return v;
        }
    return 0;
}

Ticks ticks_now(const std::string& proc) {
    Ticks t;
    parse_cpu_ticks(read_text(proc + "/stat"), t);
    return t;
}

std::unordered_map<std::int32_t, std::int32_t> parents_at(const std::string& proc) {
    std::unordered_map<std::int32_t, std::int32_t> out;
    DIR* dir = ::opendir(proc.c_str());
    if (!dir)
        return out;
    while (dirent* d = ::readdir(dir)) {
        std::uint64_t pid = 0;
        if (!whole(d->d_name, pid) || pid < 1 || pid > 0x7fffffff)
            continue;
        if (std::int32_t parent = parse_parent(read_text(proc + "/" + d->d_name + "/stat")); parent > 0)
            out[static_cast<std::int32_t>(pid)] = parent;
    }
    ::closedir(dir);
    return out;
}

}  // namespace

bool parse_cpu_ticks(std::string_view proc_stat, Ticks& out) {
    auto w = words(line_after(proc_stat, "cpu "));
    // user nice system idle iowait irq softirq steal
    std::uint64_t v[8] = {};
    if (w.size() < 4)
        return false;
    for (std::size_t i = 0; i < 8 && i < w.size(); ++i)
        if (!whole(w[i], v[i]))
            return false;
    out.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
    out.total = out.busy + v[3] + v[4];
    return true;
}

bool parse_meminfo(std::string_view meminfo, std::uint64_t& used, std::uint64_t& total) {
    auto kib = [&](std::string_view key, std::uint64_t& out) {
        auto w = words(line_after(meminfo, key));
        return !w.empty() && whole(w[0], out);
    };
    std::uint64_t t = 0, available = 0;
    if (!kib("MemTotal:", t))
        return false;
    if (!kib("MemAvailable:", available))
        available = 0;
    total = t * 1024;
    used = available < t ? (t - available) * 1024 : 0;
    return true;
}

std::uint8_t parse_pressure(std::string_view psi) {
    if (avg10(line_after(psi, "full ")) >= 10)
        return 2;
    if (avg10(line_after(psi, "some ")) >= 10)
        return 1;
    return 0;
}

std::int32_t parse_parent(std::string_view stat) {
    std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos)
        return 0;
    auto w = words(stat.substr(close + 1));
    std::uint64_t parent = 0;
    if (w.size() < 2 || !whole(w[1], parent) || parent > 0x7fffffff)
        return 0;
    return static_cast<std::int32_t>(parent);
}

LoadReads LoadReads::system() {
    LoadReads r;
    const long page = ::sysconf(_SC_PAGESIZE);
    r.page_size = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
    const long hz = ::sysconf(_SC_CLK_TCK);
    r.ticks_per_second = hz > 0 ? static_cast<double>(hz) : 100;
    r.self = static_cast<std::int32_t>(::getpid());
    r.wait = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    return r;
}

Load sample(const LoadReads& reads) {
    using Clock = std::chrono::steady_clock;
    const Snapshot first = processes_at(reads.proc, reads.page_size);
    const Ticks ticks1 = ticks_now(reads.proc);
    const auto t1 = Clock::now();
    if (reads.wait)
        reads.wait(reads.interval);
    const Snapshot second = processes_at(reads.proc, reads.page_size);
    const Ticks ticks2 = ticks_now(reads.proc);
    // A fixture's wait takes no time: the interval stands for it then.
    double elapsed = std::chrono::duration<double>(Clock::now() - t1).count();
    elapsed = std::max(elapsed, std::chrono::duration<double>(reads.interval).count());

    Load load;
    if (ticks1.total < ticks2.total) {
        const std::uint64_t busy = ticks2.busy > ticks1.busy ? ticks2.busy - ticks1.busy : 0;
        load.cpu = std::min(100.0, static_cast<double>(busy) / static_cast<double>(ticks2.total - ticks1.total) * 100);
    }
    parse_meminfo(read_text(reads.proc + "/meminfo"), load.used, load.total);
    load.used = std::min(load.used, load.total);
    load.pressure = parse_pressure(read_text(reads.proc + "/pressure/memory"));

    std::unordered_map<std::int32_t, const RunningApp*> apps;
    const std::vector<RunningApp> running = reads.running ? reads.running() : std::vector<RunningApp>{};
    for (const auto& app : running)
        if (app.pid > 0 && app.pid != reads.self)
            apps[app.pid] = &app;
    const auto parents = parents_at(reads.proc);

    std::unordered_map<std::int32_t, Use> uses;
    for (const auto& [pid, now] : second) {
        // The application found first on the parent chain (at most 64 steps).
        std::int32_t at = pid;
        const RunningApp* owner = nullptr;
        for (int step = 0; step < 64 && at > 1 && at != reads.self; ++step) {
            if (auto it = apps.find(at); it != apps.end()) {
                owner = it->second;
                break;
            }
            auto up = parents.find(at);
            if (up == parents.end())
                break;
            at = up->second;
        }
        if (!owner)
            continue;
        Use& use = uses[owner->pid];
        use.name = owner->name;
        use.path = owner->path;
        use.pid = owner->pid;
        if (auto before = first.find(pid); before != first.end() && now.cpu > before->second.cpu)
            use.cpu += static_cast<double>(now.cpu - before->second.cpu) / reads.ticks_per_second / elapsed * 100;
        use.memory += now.memory;
    }
    for (auto& [pid, use] : uses)
        load.apps.push_back(std::move(use));
    std::sort(load.apps.begin(), load.apps.end(), [](const Use& a, const Use& b) {
        if (a.cpu != b.cpu)
            return a.cpu > b.cpu;
        if (a.memory != b.memory)
            return a.memory > b.memory;
        return a.pid < b.pid;
    });
    return load;
}

}  // namespace busy
