#include "main/hooks.h"

#include <sys/stat.h>

#include <cstdlib>

#include "settings/global.h"

namespace startup {

namespace {

bool is_folder(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Hooks& hooks() {
    static Hooks all;
    return all;
}

std::string new_window_folder() {
    if (settings::installed()) {
        const auto& chosen = settings::current().new_window_folder;
        if (chosen && is_folder(*chosen))
            return *chosen;
    }
    const char* home = std::getenv("HOME");
    if (home && is_folder(home))
        return home;
    return "/";
}

}  // namespace startup
