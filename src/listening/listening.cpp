#include "listening/listening.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "apps/installed.h"
#include "dev/stop.h"
#include "dev/text.h"

namespace listening {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::optional<std::uint16_t> port_word(std::string_view w) {
    while (w.starts_with(':'))
        w.remove_prefix(1);
    if (w.starts_with('+'))
        w.remove_prefix(1);
    if (w.empty() || !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned v = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc{} || end != w.data() + w.size() || v == 0 || v > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

std::vector<std::string> split_words(std::string_view s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            if (!cur.empty())
                out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    if (!cur.empty())
        out.push_back(std::move(cur));
    return out;
}

std::string real(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::canonical(path, ec);
    return ec ? path : p.string();
}

// The program of an Exec line as a path: absolute as written, else found on PATH.
std::optional<std::string> on_path(const std::string& program) {
    if (program.empty())
        return std::nullopt;
    if (program.front() == '/')
        return real(program);
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return real(candidate);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Question> question(std::string_view query) {
    const auto w = split_words(dev::trim(query));
    auto one = [&](const std::string& word) -> std::optional<Question> {
        if (auto p = port_word(word))
            return Question{*p};
        return std::nullopt;
    };
    switch (w.size()) {
    case 1:
        if (w[0] == "listening" || w[0] == "ports" || w[0] == "port")
            return Question{};
        if (w[0].starts_with(':'))
            return one(w[0]);
        return std::nullopt;
    case 2:
        if (w[0] == "listening" && w[1] == "ports")
            return Question{};
        if (w[0] == "kill" && w[1] == "port")
            return Question{};
        if (w[0] == "kill" || w[0] == "port")
            return one(w[1]);
        return std::nullopt;
    case 3:
        if (w[0] == "kill" && w[1] == "port")
            return one(w[2]);
        return std::nullopt;
    case 4:
        if (w[0] == "kill" && w[1] == "port" && w[2] == ":")
            return one(w[3]);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::vector<Socket> listening_sockets(std::string_view table) {
    std::vector<Socket> out;
    bool header = true;
    while (!table.empty()) {
        const auto nl = table.find('\n');
        const std::string_view line = table.substr(0, nl);
        table = nl == std::string_view::npos ? std::string_view{} : table.substr(nl + 1);
        if (header) {  // "  sl  local_address rem_address   st ..."
            header = false;
            continue;
        }
        std::vector<std::string_view> f;
        std::size_t i = 0;
        while (i < line.size() && f.size() < 10) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ')
                ++i;
            if (i > start)
                f.push_back(line.substr(start, i - start));
        }
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (f.size() < 10 || f[3] != "0A")
            continue;
        const auto colon = f[1].rfind(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view hex = f[1].substr(colon + 1);
        unsigned port = 0;
        std::uint64_t inode = 0;
        auto [e1, c1] = std::from_chars(hex.data(), hex.data() + hex.size(), port, 16);
        auto [e2, c2] = std::from_chars(f[9].data(), f[9].data() + f[9].size(), inode);
        if (c1 != std::errc{} || c2 != std::errc{} || port == 0 || port > 65535 || inode == 0)
            continue;
        out.push_back({static_cast<std::uint16_t>(port), inode});
    }
    return out;
}

bool is_app(const std::string& exe, const std::unordered_set<std::string>& desktop_programs) {
    const std::string name = exe.substr(exe.rfind('/') + 1);
    // Interpreters run the user's own scripts, whatever entry starts them too.
    static constexpr std::string_view kInterpreters[] = {"python", "node", "nodejs", "ruby", "perl", "php", "java",
                                                         "deno", "bun", "sh", "bash", "dash", "zsh", "lua", "erl",
                                                         "beam.smp", "dotnet", "mono"};
    for (std::string_view i : kInterpreters) {
        if (name == i)
            return false;
        // python3, python3.11, ruby3.1, php8.2, ...
        if (name.starts_with(i) && name.size() > i.size() &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(i.size()), name.end(),
                        [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
            return false;
    }
    for (std::string_view dir : {"/usr/sbin/", "/sbin/", "/usr/libexec/", "/usr/lib/", "/usr/lib32/", "/usr/lib64/",
                                 "/usr/libx32/", "/lib/", "/lib64/"})
        if (exe.starts_with(dir))
            return true;
    return desktop_programs.count(exe) > 0;
}

std::unordered_set<std::string> desktop_programs() {
    std::unordered_set<std::string> out;
    if (auto list = apps::installed())
        for (const auto& app : *list)
            if (auto p = on_path(app.program))
                out.insert(*p);
    return out;
}

std::vector<Listener> read(const Proc& proc) {
    std::unordered_map<std::uint64_t, std::uint16_t> port_of;
    for (const char* table : {"/net/tcp", "/net/tcp6"})
        for (const Socket& s : listening_sockets(slurp(proc.root + table)))
            port_of.emplace(s.inode, s.port);
    std::vector<Listener> out;
    if (port_of.empty())
        return out;
    std::optional<std::unordered_set<std::string>> programs;
    DIR* dir = ::opendir(proc.root.c_str());
    if (!dir)
        return out;
    while (dirent* e = ::readdir(dir)) {
        std::int32_t pid = 0;
        const std::string_view name = e->d_name;
        auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (ec != std::errc{} || end != name.data() + name.size() || pid <= 0)
            continue;
        const std::string base = proc.root + "/" + std::string(name);
        DIR* fds = ::opendir((base + "/fd").c_str());
        if (!fds)
            continue;  // another user's process
        std::vector<std::uint16_t> ports;
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            char link[128];
            const ssize_t n = ::readlinkat(::dirfd(fds), f->d_name, link, sizeof link - 1);
            if (n <= 0)
                continue;
            const std::string_view target(link, static_cast<std::size_t>(n));
            if (!target.starts_with("socket:[") || !target.ends_with(']'))
                continue;
            std::uint64_t inode = 0;
            const std::string_view digits = target.substr(8, target.size() - 9);
            if (std::from_chars(digits.data(), digits.data() + digits.size(), inode).ec != std::errc{})
                continue;
            if (auto it = port_of.find(inode); it != port_of.end())
                ports.push_back(it->second);
        }
        ::closedir(fds);
        if (ports.empty())
            continue;
        std::string command = slurp(base + "/comm");
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        std::error_code err;
        const auto exe = std::filesystem::read_symlink(base + "/exe", err);
        bool app = false;
        if (!err) {
            if (!programs)
                programs = proc.programs ? proc.programs() : desktop_programs();
            app = is_app(exe.string(), *programs);
        }
        for (std::uint16_t port : ports) {
            Listener l{command, pid, port, app};
            if (std::find(out.begin(), out.end(), l) == out.end())
                out.push_back(std::move(l));
        }
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const Listener& a, const Listener& b) {
        return a.port != b.port ? a.port < b.port : a.pid < b.pid;
    });
    return out;
}

std::vector<Listener> cached() {
    static std::mutex mutex;
    static std::vector<Listener> last;
    static std::chrono::steady_clock::time_point at{};
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    if (at == std::chrono::steady_clock::time_point{} || now - at > std::chrono::seconds(2)) {
        last = read();
        at = now;
    }
    return last;
}

std::vector<Listener> kept(const Question& q, const std::vector<Listener>& all) {
    std::vector<Listener> out;
    for (const auto& l : all)
        if (q.port ? l.port == *q.port : !l.is_app)
            out.push_back(l);
    return out;
}

Said stop(const Listener& listener, const Proc& proc, std::function<void(bool ended)> done) {
    const std::string what = "What was listening on port " + std::to_string(listener.port) + " (pid " +
                             std::to_string(listener.pid) + ").";
    const int fd = dev::open_process(listener.pid);
    if (fd < 0)
        return {"Already Stopped", what, false};
    // The pidfd pins the process: from here on its pid can't be reused. Check
    // that it is still the listener the row showed.
    Proc fresh = proc;
    fresh.programs = [] { return std::unordered_set<std::string>{}; };
    const auto now = read(fresh);
    const bool same = std::any_of(now.begin(), now.end(), [&](const Listener& l) {
        return l.pid == listener.pid && l.port == listener.port && l.command == listener.command;
    });
    if (!same) {
        ::close(fd);
        return {"Not Stopped", listener.command + " no longer listens on port " + std::to_string(listener.port) +
                                   " (pid " + std::to_string(listener.pid) + ").", false};
    }
    dev::stop_fd(fd, std::move(done));
    return {"Stopped " + listener.command, what, true};
}

}  // namespace listening
