#include "listening/listening.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>

#include "support/temp_dir.h"
#include "support/wait_for.h"

extern char** environ;

namespace {

using listening::Listener;
using listening::Question;
using testing_support::TempDir;

TEST(Ports, Questions) {
    struct Case {
        std::string query;
        std::optional<Question> want;
    };
    const Case cases[] = {
        {"ports", Question{}},
        {"  Listening  ", Question{}},
        {"port", Question{}},
        {"listening ports", Question{}},
        {"kill port", Question{}},
        {":3000", Question{3000}},
        {"::3000", Question{3000}},
        {"port 8000", Question{8000}},
        {"port :8000", Question{8000}},
        {"PORT +80", Question{80}},
        {"kill 5432", Question{5432}},
        {"kill port 65535", Question{65535}},
        {"kill port : 22", Question{22}},
        {"port 0", std::nullopt},
        {"port 65536", std::nullopt},
        {"port 80a", std::nullopt},
        {":", std::nullopt},
        {":x", std::nullopt},
        {"kill port :", std::nullopt},
        {"stop port 80", std::nullopt},  // three words not starting "kill port"
        {"open port 80", std::nullopt},
        {"ports please", std::nullopt},
        {"kill port : 22 now", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listening::question(c.query), c.want) << c.query;
}

constexpr const char* kTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 111 1 0 100 0 0 10 0\n"
    "   1: 0100007F:1F91 0100007F:D2C4 01 00000000:00000000 00:00000000 00000000  1000        0 112 1 0 20 4 30 10 -1\n"
    "   2: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 113 1 0 100 0 0 10 0\n";
constexpr const char* kTcp6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  1000        0 211 1 0 100 0 0 10 0\n";

TEST(Ports, SocketTables) {
    EXPECT_EQ(listening::listening_sockets(kTcp),
              (std::vector<listening::Socket>{{8080, 111}, {22, 113}}));  // the connected socket is left out
    EXPECT_EQ(listening::listening_sockets(kTcp6), (std::vector<listening::Socket>{{8080, 211}}));
    EXPECT_TRUE(listening::listening_sockets("").empty());
}

TEST(Ports, WhatCountsAsAnApp) {
    const std::unordered_set<std::string> programs = {"/usr/bin/firefox-esr", "/usr/bin/python3.11"};
    struct Case {
        std::string exe;
        bool app;
    };
    const Case cases[] = {
        {"/usr/bin/firefox-esr", true},          // a desktop entry's program
        {"/usr/sbin/cupsd", true},               // a system daemon
        {"/usr/lib/postgresql/15/bin/postgres", true},
        {"/usr/libexec/gvfsd", true},
        {"/usr/bin/python3.11", false},          // an interpreter, even with an entry
        {"/usr/bin/node", false},
        {"/usr/local/bin/ruby3.1", false},
        {"/home/me/bin/myserver", false},
        {"/usr/bin/redis-server", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listening::is_app(c.exe, programs), c.app) << c.exe;
}

// A made-up /proc: two processes share port 8080 over IPv4 and IPv6, one
// daemon listens on 22, and one process of another user can't be read.
TEST(Ports, ReadsAFakeProcTree) {
    TempDir dir;
    dir.write("net/tcp", kTcp);
    dir.write("net/tcp6", kTcp6);
    namespace fs = std::filesystem;
    auto process = [&](const std::string& pid, const std::string& comm, const std::string& exe,
                       std::vector<std::string> sockets) {
        dir.write(pid + "/comm", comm + "\n");
        dir.mkdir(pid + "/fd");
        fs::create_symlink(exe, dir / (pid + "/exe"));
        int fd = 3;
        for (const auto& s : sockets)
            fs::create_symlink(s, dir / (pid + "/fd/" + std::to_string(fd++)));
    };
    process("900", "python3", "/usr/bin/python3.11", {"socket:[111]", "socket:[211]", "/dev/null", "pipe:[111]"});
    process("40", "sshd", "/usr/sbin/sshd", {"socket:[113]"});
    process("41", "bash", "/usr/bin/bash", {"socket:[999]"});
    dir.write("77/comm", "secret\n");  // no fd folder: another user's
    dir.mkdir("self");

    listening::Proc proc{dir.path(), [] { return std::unordered_set<std::string>{}; }};
    const auto all = listening::read(proc);
    EXPECT_EQ(all, (std::vector<Listener>{{"sshd", 40, 22, true}, {"python3", 900, 8080, false}}));

    EXPECT_EQ(listening::kept(Question{}, all), (std::vector<Listener>{{"python3", 900, 8080, false}}));
    EXPECT_EQ(listening::kept(Question{22}, all), (std::vector<Listener>{{"sshd", 40, 22, true}}));
    EXPECT_TRUE(listening::kept(Question{9}, all).empty());
}

pid_t start(std::vector<std::string> argv) {
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    EXPECT_EQ(posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::optional<Listener> listener_of(pid_t pid) {
    for (const auto& l : listening::read())
        if (l.pid == pid)
            return l;
    return std::nullopt;
}

// Two real servers: the ports list shows both with their pids as the user's
// own; stopping one checks it first and ends only that one.
TEST(Ports, StopsOnlyTheServerAsked) {
    const pid_t a = start({"/usr/bin/python3", "-m", "http.server", "0", "--bind", "127.0.0.1"});
    const pid_t b = start({"/usr/bin/python3", "-m", "http.server", "0", "--bind", "127.0.0.1"});
    std::optional<Listener> la, lb;
    ASSERT_TRUE(testing_support::wait_for([&] { return (la = listener_of(a)) && (lb = listener_of(b)); }));
    EXPECT_FALSE(la->is_app) << la->command;
    EXPECT_NE(la->port, lb->port);
    const auto ours = listening::kept(Question{}, listening::read());
    EXPECT_NE(std::find(ours.begin(), ours.end(), *la), ours.end());

    // A row whose process no longer matches (another command) is not stopped.
    Listener other = *la;
    other.command = "postgres";
    auto said = listening::stop(other);
    EXPECT_FALSE(said.stopping);
    EXPECT_EQ(said.title, "Not Stopped");
    EXPECT_EQ(kill(a, 0), 0);

    std::atomic<int> ended{-1};
    said = listening::stop(*la, {}, [&](bool e) { ended = e; });
    EXPECT_TRUE(said.stopping);
    EXPECT_EQ(said.title, "Stopped " + la->command);
    EXPECT_EQ(said.detail, "What was listening on port " + std::to_string(la->port) + " (pid " + std::to_string(a) +
                               ").");
    int status = 0;
    ASSERT_EQ(waitpid(a, &status, 0), a);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(testing_support::wait_for([&] { return ended.load() == 1; }));

    EXPECT_EQ(kill(b, 0), 0) << "the other server still runs";
    EXPECT_TRUE(listener_of(b));
    // Stopping what is already gone signals nothing.
    EXPECT_EQ(listening::stop(*la).title, "Already Stopped");
    kill(b, SIGKILL);
    waitpid(b, &status, 0);
}

}  // namespace
