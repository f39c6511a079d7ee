#pragma once
// Sets or clears environment variables for one scope and puts back what was
// there before, in the reverse order, when the scope ends: however a test
// ends (a failed ASSERT returns early), the tests after it in the same
// process see the environment it found, never a folder it has removed.
//
//   testing_support::EnvGuard env;
//   env.set("TZ", "UTC");
//   env.unset("LANGUAGE");
//
// One variable for a scope: testing_support::EnvGuard tz("TZ", "UTC");

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const std::string& name, const std::string& value) { set(name, value); }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() { restore(); }

    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }

    // Puts every variable back now; the guard can be used again after.
    void restore() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        saved_.clear();
    }

private:
    void remember(const std::string& name) {
        const char* old = ::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testing_support
