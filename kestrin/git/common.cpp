#include "kestrin/git/internal/common.h"

#include <cstdio>

#include "kestrin/log.h"

namespace kestrin::git::internal {

std::string format_duration(uint64_t ns) {
    struct Unit {
        uint64_t size;
        const char* symbol;
    };
    static constexpr Unit kUnits[] = {{1'000'000'000, "s"}, {1'000'000, "ms"}, {1'000, "\xC2\xB5s"}, {1, "ns"}};
    Unit unit = kUnits[3];
    for (const Unit& u : kUnits) {
        if (ns >= u.size) {
            unit = u;
            break;
        }
    }
    // Hundredths of the unit, rounded half up.
    unsigned __int128 hundredths = (static_cast<unsigned __int128>(ns) * 100 + unit.size / 2) / unit.size;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%llu.%02u%s", static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned>(hundredths % 100), unit.symbol);
    return buf;
}

void log_git(uint32_t unix_now, std::string_view message) {
    std::string line = std::to_string(unix_now);
    line += " git: ";
    line += message;
    log_line(line);
}

bool relative_to(std::string_view root, std::string_view path, std::string_view& rel) {
    if (!path.starts_with(root))
        return false;
    if (path.size() == root.size()) {
        rel = {};
        return true;
    }
    if (path[root.size()] != '/')
        return false;
    rel = path.substr(root.size() + 1);
    return true;
}

}  // namespace kestrin::git::internal
