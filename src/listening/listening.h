#pragma once
// Which processes listen on TCP ports, read from /proc (the socket tables of
// /proc/net/tcp and tcp6, matched to processes through /proc/PID/fd), the
// launcher's ports questions ("ports", "port 8000", "kill :3000") and
// stopping a listener safely.
//
// Reading /proc is model code (std only); any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace listening {

struct Listener {
    std::string command;  // the process's command name (/proc/PID/comm)
    std::int32_t pid = 0;
    std::uint16_t port = 0;
    bool is_app = false;  // an application or system daemon, not a server of the user's
    bool operator==(const Listener&) const = default;
};

// What a query asks: every listener (nullopt port) or the one port.
struct Question {
    std::optional<std::uint16_t> port;
    bool operator==(const Question&) const = default;
};

// The ports question a query makes; none when it is no ports question.
std::optional<Question> question(std::string_view query);

// The ports and socket inodes of the listening sockets in the text of
// /proc/net/tcp or /proc/net/tcp6.
struct Socket {
    std::uint16_t port = 0;
    std::uint64_t inode = 0;
    bool operator==(const Socket&) const = default;
};
std::vector<Socket> listening_sockets(std::string_view table);

// Whether a program counts as an application: its executable is the
// program of a desktop entry, or lies in a system daemon folder (/usr/sbin,
// /sbin, /usr/lib*, /usr/libexec). Interpreters (python, node, ruby, ...)
// always count as the user's servers.
bool is_app(const std::string& exe, const std::unordered_set<std::string>& desktop_programs);

// The programs of the installed desktop entries, resolved to real paths.
std::unordered_set<std::string> desktop_programs();

struct Proc {
    std::string root = "/proc";  // tests point it at a made-up tree
    // Programs of desktop entries; default desktop_programs() (read on use).
    std::function<std::unordered_set<std::string>()> programs;
};

// Every listening socket of the processes this user may look into, one per
// (pid, port, command), sorted by port then pid. Unreadable processes are
// left out: they could not be stopped from here anyway.
std::vector<Listener> read(const Proc& proc = {});

// read() kept for two seconds, for the launcher's keystrokes.
std::vector<Listener> cached();

// The rows a question keeps: for every listener only the user's own servers,
// for one port whatever listens on it.
std::vector<Listener> kept(const Question& q, const std::vector<Listener>& all);

// Stops the listener: opens the process (pidfd), checks that the same
// command still listens on the port, and sends SIGTERM, then SIGKILL after
// two seconds, through the pidfd. The notice's title and detail; on a
// mismatch nothing is signalled.
struct Said {
    std::string title;
    std::string detail;
    bool stopping = false;
};
Said stop(const Listener& listener, const Proc& proc = {}, std::function<void(bool ended)> done = {});

}  // namespace listening
