#include "busy/busy.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace busy {

namespace {

// Reads a small /proc file whole; false when it can't be opened or read.
bool read_small(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool number(std::string_view text, std::uint64_t& out) {
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The space-separated fields of `text`.
std::vector<std::string_view> fields(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n'))
            ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\n')
            ++j;
        if (j > i)
            out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

}  // namespace

bool parse_stat(std::string_view stat, std::uint64_t& cpu) {
    // "PID (COMM) STATE ..." where COMM may hold spaces and parentheses: the
    // fields after the last ')' start at field 3; utime and stime are 14 and 15.
    std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos)
        return false;
    auto rest = fields(stat.substr(close + 1));
    std::uint64_t utime = 0, stime = 0;
    if (rest.size() < 13 || !number(rest[11], utime) || !number(rest[12], stime))
        return false;
    cpu = utime + stime;
    return true;
}

bool parse_statm(std::string_view statm, std::uint64_t page_size, std::uint64_t& memory) {
    auto parts = fields(statm);
    std::uint64_t resident = 0;
    if (parts.size() < 2 || !number(parts[1], resident))
        return false;
    memory = resident * page_size;
    return true;
}

Snapshot processes_at(const std::string& proc, std::uint64_t page_size) {
    Snapshot out;
    DIR* dir = ::opendir(proc.c_str());
    if (!dir)
        return out;
    std::string stat, statm;
    while (dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        std::uint64_t pid = 0;
        if (!number(name, pid) || pid < 1 || pid > 0x7fffffff)
            continue;
        std::string base = proc + "/" + std::string(name);
        Usage usage;
        if (!read_small(base + "/stat", stat) || !parse_stat(stat, usage.cpu))
            continue;
        if (!read_small(base + "/statm", statm) || !parse_statm(statm, page_size, usage.memory))
            continue;
        out[static_cast<std::int32_t>(pid)] = usage;
    }
    ::closedir(dir);
    return out;
}

Snapshot processes() {
    long page = ::sysconf(_SC_PAGESIZE);
    return processes_at("/proc", page > 0 ? static_cast<std::uint64_t>(page) : 4096);
}

std::vector<BusyApp> join(const std::unordered_map<std::int32_t, Sample>& samples,
                          const std::vector<RunningApp>& running) {
    std::unordered_map<std::int32_t, const RunningApp*> by_pid;
    for (const auto& app : running)
        by_pid.emplace(app.pid, &app);
    std::vector<BusyApp> out;
    for (const auto& [pid, sample] : samples) {
        auto it = by_pid.find(pid);
        if (it == by_pid.end() || pid < 0)
            continue;
        out.push_back(
            {it->second->name, it->second->path, sample.share, sample.memory, static_cast<std::uint32_t>(pid)});
    }
    return out;
}

void sort(std::vector<BusyApp>& apps) {
    std::stable_sort(apps.begin(), apps.end(), [](const BusyApp& a, const BusyApp& b) {
        if (a.share != b.share)
            return a.share > b.share;
        return a.memory > b.memory;
    });
}

std::vector<BusyApp> pick(const std::vector<BusyApp>& sorted) {
    std::vector<BusyApp> out;
    for (const auto& app : sorted) {
        if (out.size() == 3)
            break;
        if (app.share >= 1.0)
            out.push_back(app);
    }
    return out;
}

}  // namespace busy
