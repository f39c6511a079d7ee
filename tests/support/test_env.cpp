#include "support/test_env.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace testing_support {

void isolate_environment() {
    std::string home;
    if (const char* given = ::getenv("TOLVANE_TEST_HOME"); given && *given) {
        home = given;
    } else {
        std::string templ = "/tmp/tolvane-test-home-XXXXXX";
        if (!::mkdtemp(templ.data())) {
            std::perror("mkdtemp");
            ::abort();
        }
        home = templ;
    }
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
}

}  // namespace testing_support
