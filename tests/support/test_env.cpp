#include "support/test_env.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

namespace {

std::string g_home;
pid_t g_owner = 0;

void remove_home() {
    // Forked children that exit must not take the parent's folder with them.
    if (::getpid() != g_owner || g_home.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(g_home, ec);
}

}  // namespace

void isolate_environment() {
    // One folder per process: CTest runs the tests of one executable as
    // parallel processes, which must not see each other's files.
    const char* base = ::getenv("TOLVANE_TEST_HOME");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/home-XXXXXX";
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
}

}  // namespace testing_support
