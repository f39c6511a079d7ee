#include "log/log.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "kestrin/fs.h"
#include "support/env_guard.h"
#include "support/file_facts.h"
#include "support/temp_dir.h"

using testing_support::exists;
using testing_support::mode_of;
using testing_support::TempDir;

// Faulting functions with external linkage so the crash record can name them.
[[gnu::noinline]] void tolvane_test_crash_by_fault() {
    // A page that may not be touched: a real fault without undefined behaviour.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

[[gnu::noinline]] void tolvane_test_crash_by_throw() {
    throw std::runtime_error("disk on fire");
}

namespace {

std::string read_all(const std::string& path) {
    auto text = kestrin::fs::read_file(path);
    return text.ok() ? *text : std::string();
}

logging::Options quiet_options() {
    logging::Options o;
    o.version = "1.0";
    o.os_version = "Test OS";
    o.stderr_is_terminal = false;
    return o;
}

TEST(LogNames, FileAndRotatedFileSitInLogs) {
    EXPECT_EQ(logging::file("/data"), "/data/Logs/Tolvane.log");
    EXPECT_EQ(logging::rotated_file("/data"), "/data/Logs/Tolvane.1.log");
    // The log follows the data folder.
    testing_support::EnvGuard data("TOLVANE_SETTINGS", "/elsewhere/tolvane");
    EXPECT_EQ(logging::file(), "/elsewhere/tolvane/Logs/Tolvane.log");
}

TEST(LogHeader, VersionTextAndLayout) {
    EXPECT_EQ(logging::version_text("1.4.2", "318"), "1.4.2 (318)");
    EXPECT_EQ(logging::version_text("1.4.2", std::nullopt), "1.4.2");
    EXPECT_EQ(logging::version_text(std::nullopt, std::nullopt), "0.1.6");
    EXPECT_EQ(logging::version_text(std::nullopt, "7"), "0.1.6 (7)");

    testing_support::EnvGuard tz("TZ", "UTC");
    ::tzset();
    constexpr long long kJune3 = 1748943667;  // 2025-06-03 09:41:07 UTC
    EXPECT_EQ(logging::header("1.4.2 (318)", "Version Version Debian 12 (6.1.0)", kJune3),
              "\n--- Tolvane 1.4.2 (318), Linux Debian 12 (6.1.0), 2025-06-03 09:41:07 +0000 ---\n");
    EXPECT_EQ(logging::header("1.0", "", kJune3), "\n--- Tolvane 1.0, Linux , 2025-06-03 09:41:07 +0000 ---\n");
    EXPECT_FALSE(logging::os_version_text().empty());  // uname never fails on Linux
}

TEST(LogOpen, RotatesOnlyPastTheLimitAndKeepsOnePredecessor) {
    const struct {
        const char* name;
        long long size;
        bool rotated;
    } cases[] = {
        {"exactly the limit is appended to", logging::kRotateAbove, false},
        {"one byte over is rotated", logging::kRotateAbove + 1, true},
        {"small file", 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string data = tmp / "data";
        const std::string log = logging::file(data);
        const std::string old = logging::rotated_file(data);
        tmp.write("data/Logs/Tolvane.1.log", "previous rotation\n");
        tmp.write("data/Logs/Tolvane.log");
        ASSERT_EQ(::truncate(log.c_str(), c.size), 0);

        kestrin::fs::Fd fd = logging::open_log(data, quiet_options());
        ASSERT_TRUE(fd.valid());
        fd.reset();
        const long long header_size = static_cast<long long>(read_all(log).size());
        if (c.rotated) {
            EXPECT_EQ(read_all(old).size(), static_cast<size_t>(c.size));  // replaced, not kept beside
            EXPECT_LT(header_size, 200);
        } else {
            EXPECT_EQ(read_all(old), "previous rotation\n");
            EXPECT_GT(header_size, c.size);
        }
    }
}

TEST(LogOpen, CreatesMissingFoldersPrivately) {
    TempDir tmp;
    const std::string data = tmp / "new/data";
    kestrin::fs::Fd fd = logging::open_log(data, quiet_options());
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(mode_of(data + "/Logs"), 0700u);
    EXPECT_EQ(mode_of(logging::file(data)), 0600u);
    EXPECT_NE(read_all(logging::file(data)).find("--- Tolvane 1.0, Linux Test OS, "), std::string::npos);

    // A log that others could read is made private when it is opened again.
    ASSERT_EQ(::chmod(logging::file(data).c_str(), 0644), 0);
    fd = logging::open_log(data, quiet_options());
    EXPECT_EQ(mode_of(logging::file(data)), 0600u);
}

TEST(LogInit, LeavesEverythingAloneOnATerminal) {
    TempDir tmp;
    logging::Options o = quiet_options();
    o.stderr_is_terminal = true;
    EXPECT_FALSE(logging::init(tmp / "data", o));
    EXPECT_FALSE(exists(tmp / "data/Logs"));
}

// Runs `body` in a child whose standard error is redirected to the log, and
// returns the signal that ended it (0 when it exited).
int run_in_child(const std::string& data, const std::function<void()>& body) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        struct rlimit no_core {
            0, 0
        };
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (!logging::init(data, quiet_options()))
            ::_exit(3);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

void named_thread(const char* name, void (*fn)()) {
    std::thread t([name, fn] {
        if (name)
            ::pthread_setname_np(::pthread_self(), name);
        fn();
    });
    t.join();
}

TEST(LogCrash, RecordsThreadNameTimeAndBacktrace) {
    const struct {
        const char* name;
        std::function<void()> body;
        int signal;
        std::string record;    // start of the record line
        std::string in_trace;  // a frame that must be named
    } cases[] = {
        {"fault on a named thread", [] { named_thread("worker", &tolvane_test_crash_by_fault); }, SIGSEGV,
         "worker panicked at ", "tolvane_test_crash_by_fault"},
        {"fault on an unnamed thread", [] { named_thread(nullptr, &tolvane_test_crash_by_fault); }, SIGSEGV,
         "a thread panicked at ", "tolvane_test_crash_by_fault"},
        {"abort on the main thread", [] { std::abort(); }, SIGABRT, "main panicked at ", "abort"},
        {"uncaught exception", [] { named_thread("thrower", &tolvane_test_crash_by_throw); }, SIGABRT,
         "thrower panicked at ", "tolvane_test_crash_by_throw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string data = tmp / "data";
        int sig = run_in_child(data, [&] {
            std::printf("printed before the crash\n");
            std::fflush(stdout);
            c.body();
        });
        EXPECT_EQ(sig, c.signal);
        const std::string log = read_all(logging::file(data));
        EXPECT_NE(log.find("--- Tolvane 1.0, Linux Test OS, "), std::string::npos) << log;
        EXPECT_NE(log.find("printed before the crash\n"), std::string::npos) << log;
        size_t at = log.find(c.record);
        ASSERT_NE(at, std::string::npos) << log;
        // "<name> panicked at HH:MM:SS: "
        std::string when = log.substr(at + c.record.size(), 10);
        EXPECT_TRUE(when.size() == 10 && when[2] == ':' && when[5] == ':' && when.substr(8) == ": ") << when;
        EXPECT_NE(log.find("\n  0: ", at), std::string::npos) << log;
        EXPECT_NE(log.find(c.in_trace, at), std::string::npos) << log;
        // One record per crash, even when abort() follows the first.
        EXPECT_EQ(log.find(" panicked at ", at + c.record.size()), std::string::npos) << log;
    }
}

TEST(LogCrash, UncaughtExceptionNamesItsMessage) {
    TempDir tmp;
    const std::string data = tmp / "data";
    run_in_child(data, [] { named_thread("thrower", &tolvane_test_crash_by_throw); });
    EXPECT_NE(read_all(logging::file(data)).find("std::terminate called:\nexception: disk on fire\n"),
              std::string::npos);
}

}  // namespace
