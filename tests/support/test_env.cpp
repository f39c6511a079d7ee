#include "support/test_env.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

namespace {

std::string g_home;
pid_t g_owner = 0;

// Threads of the code under test may still run while the process exits (a
// thumbnail being written, say) and make folders in the home again after it
// was removed. A child waits until this process is gone, every thread with
// it, and removes what is left. Only async-signal-safe calls after fork.
void remove_after_exit() {
    const char* argv[] = {"rm", "-rf", "--", g_home.c_str(), nullptr};
    const pid_t owner = g_owner;
    const pid_t pid = ::fork();
    if (pid != 0) return;  // the parent, or no child
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    ::close_range(3, ~0U, 0);  // keeps no pipe of the test runner open
    const timespec step{0, 10'000'000};
    for (int i = 0; i < 6000 && ::getppid() == owner; ++i) ::nanosleep(&step, nullptr);
    if (::getppid() != owner && ::access(argv[3], F_OK) == 0)
        ::execv("/bin/rm", const_cast<char* const*>(argv));
    ::_exit(0);
}

void remove_home() {
    // Forked children that exit must not take the parent's folder with them.
    if (::getpid() != g_owner || g_home.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(g_home, ec);
    remove_after_exit();
}

// Removes the folders of earlier test processes in `base` that are gone
// ("home-PID-XXXXXX") without removing theirs, killed at a time limit say.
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

// What the desktop session the tests are started from would change: every
// test sees the same clock zone, language, desktop and system folders on any
// machine, and no child process meets the session's services.
void pin_session() {
    // Texts, numbers and dates in the C locale, times in UTC; a test of
    // another zone or language sets it (support/env_guard.h).
    ::setenv("TZ", "UTC", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    for (const char* name :
         {"LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES",
          "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
        ::unsetenv(name);
    // No desktop: Qt's theme, the desktop commands and the settings they
    // open follow these, and the session manager would take the program in.
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "XDG_SESSION_TYPE", "XDG_SESSION_ID",
          "XDG_SEAT", "XDG_VTNR", "SESSION_MANAGER", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION",
          "KDE_SESSION_VERSION", "GTK_THEME", "GDK_BACKEND", "GDK_SCALE", "GDK_DPI_SCALE"})
        ::unsetenv(name);
    // Qt as it starts without settings: no platform theme or style of the
    // user's, no scaling, and keys typed by the tests reach the widgets
    // without an input method in between.
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                             "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI",
                             "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"})
        ::unsetenv(name);
    // The system's folders only: a desktop adds those of Flatpak and Snap
    // (one of them in the real home folder).
    ::setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    ::setenv("XDG_CONFIG_DIRS", "/etc/xdg", 1);
    // The loopback servers of the tests are reached directly, and the
    // session's sound server is not reached at all.
    for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "FTP_PROXY", "ALL_PROXY", "PULSE_SERVER", "PIPEWIRE_REMOTE"})
        ::unsetenv(name);
    // The repositories the tests make are read as git finds them; nothing
    // of an outer repository or the system's git configuration counts.
    std::vector<std::string> git;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GIT_", 4) == 0)
            git.emplace_back(*e, std::strcspn(*e, "="));
    for (const std::string& name : git)
        ::unsetenv(name.c_str());
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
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
    // A program the test starts indexes and watches this folder only, never
    // the whole disk with the user's own home: the files it is to find lie
    // here (support/temp_dir.h, home_base).
    ::setenv("TOLVANE_INDEX_ROOT", home.c_str(), 1);
    std::string runtime = home + "/run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Desktop settings (GSettings) are kept in memory: neither the machine's
    // own values nor a write of a test reach or come from its settings store.
    ::setenv("GSETTINGS_BACKEND", "memory", 0);
    // Hot keys, synthetic input and grabs never reach the user's own display:
    // tests that need an X server start their own (support/x_server.h).
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // Nor the user's session bus, where a tray icon, a notice or a service
    // the test registers would reach the desktop: a test that needs a bus
    // starts its own (support/session_bus.h) or runs under
    // support/private-session.sh, which says so.
    if (!::getenv("TOLVANE_TEST_PRIVATE_BUS"))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    // Background walks at idle priority get no processor time while other
    // work keeps every core busy; tests wait for what they build.
    ::setenv("KESTRIN_BACKGROUND_PRIORITY", "normal", 1);
    // Web answers go to a closed loopback port unless a test serves them
    // itself (support/stub_http.h): no test reaches the internet.
    ::setenv("TOLVANE_WEB_BASE", "http://127.0.0.1:9", 1);
    pin_session();
}

}  // namespace testing_support
