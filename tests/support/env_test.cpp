// The environment every test program starts in (support/test_env.cpp) and
// the guard tests change it with (support/env_guard.h).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

namespace {

using testing_support::EnvGuard;

std::string value_of(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "(unset)";
}

TEST(EnvGuard, PutsBackWhatEachVariableWasWhenItsScopeEnds) {
    constexpr const char* kWasSet = "TOLVANE_GUARD_WAS_SET";
    constexpr const char* kWasUnset = "TOLVANE_GUARD_WAS_UNSET";
    ::setenv(kWasSet, "before", 1);
    ::unsetenv(kWasUnset);
    {
        EnvGuard env;
        env.set(kWasSet, "one");
        env.set(kWasSet, "two");  // changed twice: the value found first comes back
        env.set(kWasUnset, "x");
        env.unset(kWasSet);
        EXPECT_EQ(value_of(kWasSet), "(unset)");
        EXPECT_EQ(value_of(kWasUnset), "x");
        // Put back early, and used again after.
        env.restore();
        EXPECT_EQ(value_of(kWasSet), "before");
        EXPECT_EQ(value_of(kWasUnset), "(unset)");
        env.set(kWasUnset, "y");
        EXPECT_EQ(value_of(kWasUnset), "y");
    }
    EXPECT_EQ(value_of(kWasSet), "before");
    EXPECT_EQ(value_of(kWasUnset), "(unset)");
    {
        EnvGuard one(kWasSet, "scoped");
        EXPECT_EQ(value_of(kWasSet), "scoped");
    }
    EXPECT_EQ(value_of(kWasSet), "before");
    ::unsetenv(kWasSet);
}

// Started from a desktop session, a test program sees what it sees on a
// build machine: none of the session's language, clock zone, desktop, Qt
// settings, extra system folders, proxies, sound server or git variables.
TEST(TestEnvironment, TheDesktopSessionItIsStartedFromIsOutOfSight) {
    const testing_support::TempDir base;
    const struct {
        const char* name;
        const char* session;  // what a desktop session has set
        const char* seen;     // what a test sees; null: unset
    } vars[] = {
        {"TZ", "Europe/Berlin", "UTC"},
        {"LANG", "de_DE.UTF-8", "C.UTF-8"},
        {"LANGUAGE", "de:en", nullptr},
        {"LC_ALL", "de_DE.UTF-8", nullptr},
        {"LC_TIME", "en_GB.UTF-8", nullptr},
        {"LC_NUMERIC", "fr_FR.UTF-8", nullptr},
        {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME", nullptr},
        {"XDG_SESSION_TYPE", "wayland", nullptr},
        {"XDG_SESSION_ID", "2", nullptr},
        {"SESSION_MANAGER", "local/desk:@/tmp/.ICE-unix/1234,unix/desk:/tmp/.ICE-unix/1234", nullptr},
        {"QT_QPA_PLATFORMTHEME", "gtk3", nullptr},
        {"QT_SCALE_FACTOR", "2", nullptr},
        {"QT_IM_MODULE", "ibus", nullptr},
        {"XMODIFIERS", "@im=ibus", nullptr},
        {"XDG_DATA_DIRS", "/home/u/.local/share/flatpak/exports/share:/var/lib/flatpak/exports/share:/usr/share",
         "/usr/local/share:/usr/share"},
        {"XDG_CONFIG_DIRS", "/etc/xdg/xdg-ubuntu:/etc/xdg", "/etc/xdg"},
        {"http_proxy", "http://proxy.example:3128", nullptr},
        {"HTTPS_PROXY", "http://proxy.example:3128", nullptr},
        {"PULSE_SERVER", "unix:/run/user/1000/pulse/native", nullptr},
        {"GIT_DIR", "/home/u/project/.git", nullptr},
        {"GIT_CONFIG_GLOBAL", "/home/u/.gitconfig", nullptr},
        {"GIT_CONFIG_NOSYSTEM", nullptr, "1"},
        {"DISPLAY", ":0", nullptr},
        {"WAYLAND_DISPLAY", "wayland-0", nullptr},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", "disabled:"},
        {"TOLVANE_WEB_BASE", "https://example.org", "http://127.0.0.1:9"},
    };
    // In a child, which then ends without running the test program's exit
    // handlers: its folder below `base` goes with `base`.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (const auto& v : vars)
            v.session ? ::setenv(v.name, v.session, 1) : ::unsetenv(v.name);
        ::setenv("TOLVANE_TEST_HOME", base.path().c_str(), 1);
        ::unsetenv("TOLVANE_TEST_PRIVATE_BUS");
        ::setenv("HOME", "/home/u", 1);
        testing_support::isolate_environment();
        std::ofstream out(base / "seen");
        for (const auto& v : vars)
            out << v.name << '=' << value_of(v.name) << '\n';
        out << "HOME=" << value_of("HOME") << '\n';
        out.close();
        ::_exit(out ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::map<std::string, std::string> seen;
    std::ifstream in(base / "seen");
    for (std::string line; std::getline(in, line);)
        seen[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    for (const auto& v : vars)
        EXPECT_EQ(seen[v.name], v.seen ? v.seen : "(unset)") << v.name;
    EXPECT_EQ(seen["HOME"].rfind(base.path() + "/home-", 0), 0u) << seen["HOME"];
}

}  // namespace
