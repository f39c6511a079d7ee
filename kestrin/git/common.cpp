#include "kestrin/git/internal/common.h"

#include <cstdio>

#include "kestrin/log.h"

namespace kestrin::git::internal {

std::string lossy_utf8(std::string_view s) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        uint32_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b < 0x80) {
            len = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        }
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        size_t ok = 1;
        while (ok < len && i + ok < s.size()) {
            auto c = static_cast<unsigned char>(s[i + ok]);
            uint32_t l = ok == 1 ? lo : 0x80, h = ok == 1 ? hi : 0xBF;
            if (c < l || c > h)
                break;
            ++ok;
        }
        if (ok == len) {
            out.append(s.substr(i, len));
        } else {
            out += kReplacement;  // one replacement for the maximal invalid prefix
        }
        i += ok;
    }
    return out;
}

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
