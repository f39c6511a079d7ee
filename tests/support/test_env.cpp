#include "support/test_env.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace testing_support {

namespace {

std::string g_home;
pid_t g_owner = 0;

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void remove_home() {
    // Forked children that exit must not take the parent's folder with them.
    if (::getpid() != g_owner || g_home.empty()) return;
    // Threads of the code under test may still be writing (a thumbnail, say)
    // and make folders again while they are removed: remove until none is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        std::error_code ec;
        std::filesystem::remove_all(g_home, ec);
        if (!exists(g_home)) return;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < deadline);
}

// Removes the folders of earlier test processes in `base` that are gone
// ("home-PID-XXXXXX"), in case one still had a writer running at its end.
void sweep_leftovers(const std::string& base) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("home-", 0) != 0) continue;
        const size_t dash = name.find('-', 5);
        if (dash == std::string::npos) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + 5, &end, 10);
        if (end != name.c_str() + dash || pid <= 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;  // still running
        std::error_code rm;
        std::filesystem::remove_all(entry.path(), rm);
    }
}

}  // namespace

void isolate_environment() {
    // One folder per process: CTest runs the tests of one executable as
    // parallel processes, which must not see each other's files.
    const char* base = ::getenv("TOLVANE_TEST_HOME");
    if (base && *base) sweep_leftovers(base);
    std::string templ =
        std::string(base && *base ? base : "/tmp") + "/home-" + std::to_string(::getpid()) + "-XXXXXX";
    ::mkdir(base && *base ? base : "/tmp", 0700);
    if (!::mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        ::abort();
    }
    std::string home = templ;
    g_home = home;
    g_owner = ::getpid();
    std::atexit(remove_home);
    ::mkdir(home.c_str(), 0700);
    const struct {
        const char* name;
        const char* rel;
    } vars[] = {
        {"HOME", ""},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_STATE_HOME", "/.local/state"},
        {"XDG_RUNTIME_DIR", "/run"},
        {"TOLVANE_SETTINGS", "/data"},
        {"TOLVANE_INDEX_DIR", "/index"},
    };
    for (const auto& v : vars) ::setenv(v.name, (home + v.rel).c_str(), 1);
    std::string runtime = home + "/run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Hot keys, synthetic input and grabs never reach the user's own display:
    // tests that need an X server start their own (support/x_server.h).
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // Background walks at idle priority get no processor time while other
    // work keeps every core busy; tests wait for what they build.
    ::setenv("KESTRIN_BACKGROUND_PRIORITY", "normal", 1);
}

}  // namespace testing_support
