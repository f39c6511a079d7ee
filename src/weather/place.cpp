#include "weather/place.h"

#include <fstream>
#include <vector>

namespace weather {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c == '_')
            c = ' ';
    }
    return out;
}

const std::vector<Place>& table() {
    static const std::vector<Place> places = [] {
        std::vector<Place> out;
        const char* file = std::getenv("TZDIR");
        std::ifstream in(std::string(file && *file ? file : "/usr/share/zoneinfo") + "/zone1970.tab");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            const auto a = line.find('\t');
            const auto b = a == std::string::npos ? a : line.find('\t', a + 1);
            if (b == std::string::npos)
                continue;
            const auto c = line.find('\t', b + 1);
            const std::string zone = line.substr(b + 1, c == std::string::npos ? c : c - b - 1);
            auto coords = coordinates(std::string_view(line).substr(a + 1, b - a - 1));
            if (!coords)
                continue;
            std::string label = zone.substr(zone.rfind('/') + 1);
            for (char& ch : label)
                if (ch == '_')
                    ch = ' ';
            out.push_back({std::move(label), coords->first, coords->second, zone});
        }
        return out;
    }();
    return places;
}

// "+DDMM[SS]" or "+DDDMM[SS]" with `degrees` digits of degrees.
std::optional<float> angle(std::string_view s, std::size_t degrees) {
    if (s.size() != degrees + 3 && s.size() != degrees + 5)
        return std::nullopt;
    if (s[0] != '+' && s[0] != '-')
        return std::nullopt;
    for (char c : s.substr(1))
        if (c < '0' || c > '9')
            return std::nullopt;
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = v * 10 + (s[at + i] - '0');
        return v;
    };
    const int d = num(1, degrees), m = num(1 + degrees, 2);
    const int sec = s.size() == degrees + 5 ? num(3 + degrees, 2) : 0;
    const float v = static_cast<float>(d) + static_cast<float>(m) / 60.0f + static_cast<float>(sec) / 3600.0f;
    return s[0] == '-' ? -v : v;
}

}  // namespace

std::optional<std::pair<float, float>> coordinates(std::string_view iso) {
    const auto split = iso.find_first_of("+-", 1);
    if (split == std::string_view::npos)
        return std::nullopt;
    auto lat = angle(iso.substr(0, split), 2);
    auto lon = angle(iso.substr(split), 3);
    if (!lat || !lon)
        return std::nullopt;
    return std::pair(*lat, *lon);
}

std::optional<Place> place_of_zone(std::string_view zone) {
    for (const auto& p : table())
        if (p.zone == zone)
            return p;
    return std::nullopt;
}

std::optional<Place> locate(std::string_view text) {
    const std::string want = lower(text);
    if (want.empty())
        return std::nullopt;
    for (const auto& p : table())
        if (lower(p.label) == want)
            return p;
    return std::nullopt;
}

}  // namespace weather
