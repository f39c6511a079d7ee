// The cities table: parsing, key folding, the zone check, labels and the
// one-city-per-offset prefix search.

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "dates/zone.h"
#include "world_time/world_time.h"

namespace world_time {
namespace {

std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(separator, start);
        out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return out;
        start = at + 1;
    }
}

float coordinate(std::string_view text) {
    const std::string s(text);
    char* end = nullptr;
    const float value = std::strtof(s.c_str(), &end);
    return end == s.c_str() ? 0.0f : value;
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

// Folded forms of lower-case letters with diacritics.
const char* folded_letter(UChar32 c) {
    switch (c) {
    case 0xe0: case 0xe1: case 0xe2: case 0xe3: case 0xe4: case 0xe5: case 0x101: case 0x103: case 0x105:
        return "a";
    case 0xe6: return "ae";
    case 0xe7: case 0x107: case 0x10d: return "c";
    case 0xf0: case 0x10f: case 0x111: return "d";
    case 0xe8: case 0xe9: case 0xea: case 0xeb: case 0x113: case 0x117: case 0x119: case 0x11b: return "e";
    case 0x11f: return "g";
    case 0xec: case 0xed: case 0xee: case 0xef: case 0x12b: case 0x12f: case 0x131: return "i";
    case 0x142: return "l";
    case 0xf1: case 0x144: case 0x148: return "n";
    case 0xf2: case 0xf3: case 0xf4: case 0xf5: case 0xf6: case 0xf8: case 0x14d: case 0x151: return "o";
    case 0x153: return "oe";
    case 0x159: return "r";
    case 0x15b: case 0x15f: case 0x161: case 0x219: return "s";
    case 0xdf: return "ss";
    case 0x163: case 0x165: case 0x21b: return "t";
    case 0xfe: return "th";
    case 0xf9: case 0xfa: case 0xfb: case 0xfc: case 0x16b: case 0x16f: case 0x171: case 0x173: return "u";
    case 0xfd: case 0xff: return "y";
    case 0x17a: case 0x17c: case 0x17e: return "z";
    default: return nullptr;
    }
}

bool letter_or_number(UChar32 c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
        return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Zones the table names by their newer names, with the older name a zone
// database may still use.
constexpr std::pair<std::string_view, std::string_view> kOlderZones[] = {
    {"Europe/Kyiv", "Europe/Kiev"},
    {"America/Nuuk", "America/Godthab"},
    {"Pacific/Kanton", "Pacific/Enderbury"},
    {"Asia/Yangon", "Asia/Rangoon"},
    {"America/Ciudad_Juarez", "America/Denver"},
};

}  // namespace

std::string key(std::string_view text) {
    icu::UnicodeString lowered = unicode(text);
    lowered.toLower(icu::Locale::getRoot());
    std::string mapped;
    for (std::int32_t i = 0; i < lowered.length();) {
        const UChar32 c = lowered.char32At(i);
        i += U16_LENGTH(c);
        if (const char* f = folded_letter(c))
            mapped += f;
        else if (c == '\'' || c == 0x2019)
            continue;
        else if (letter_or_number(c))
            mapped += utf8(icu::UnicodeString(c));
        else
            mapped += ' ';
    }
    std::string out;
    std::size_t start = 0;
    while (start < mapped.size()) {
        // Only ASCII spaces are produced above; other white space was mapped to them.
        const auto begin = mapped.find_first_not_of(' ', start);
        if (begin == std::string::npos)
            break;
        auto end = mapped.find(' ', begin);
        if (end == std::string::npos)
            end = mapped.size();
        std::string_view word(mapped.data() + begin, end - begin);
        if (!out.empty())
            out += ' ';
        out += word == "st" ? std::string_view("saint") : word;
        start = end;
    }
    return out;
}

std::string_view Places::country_name(std::string_view code) const {
    for (const auto& c : countries)
        if (c.code == code)
            return c.name;
    return {};
}

Places parse(std::string_view text) {
    Places out;
    for (std::string_view line : split(text, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with('#'))
            continue;
        if (line.starts_with('@')) {
            const auto tab = line.find('\t');
            if (tab == std::string_view::npos)
                continue;
            const std::string_view name = line.substr(tab + 1);
            icu::UnicodeString lower = unicode(name);
            lower.toLower(icu::Locale::getRoot());
            out.countries.push_back({key(name), line.substr(1, tab - 1), name, utf8(lower)});
            continue;
        }
        const auto columns = split(line, '\t');
        if (columns.size() < 8)
            continue;
        City city;
        city.name = columns[0];
        city.key = key(city.name);
        if (!columns[1].empty())
            if (std::string k = key(columns[1]); k != city.key)
                city.ascii_key = std::move(k);
        icu::UnicodeString lower = unicode(city.name);
        lower.toLower(icu::Locale::getRoot());
        city.lower = utf8(lower);
        city.country = columns[2];
        city.state = columns[3];
        city.state_key = city.state.empty() ? std::string() : key(city.state);
        icu::UnicodeString state = unicode(city.state);
        state.toLower(icu::Locale::getRoot());
        city.state_lower = utf8(state);
        city.zone = columns[5];
        city.lat = coordinate(columns[6]);
        city.lon = coordinate(columns[7]);
        if (columns.size() >= 9)
            for (std::string_view name : split(columns[8], ','))
                if (!name.empty())
                    city.cjk.push_back(name);
        out.cities.push_back(std::move(city));
    }
    return out;
}

Env Env::system() {
    Env env;
    env.now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    env.local_zone = dates::local_zone();
    env.locale = dates::local_locale();
    return env;
}

std::optional<std::int32_t> Env::offset_of(std::string_view zone, std::int64_t at) const {
    if (zone.find('\0') != std::string_view::npos)
        return std::nullopt;
    return offset ? offset(zone, at) : dates::offset_at(zone, at);
}

std::optional<std::string> known(std::string_view zone, const Env& env) {
    if (env.offset_of(zone, env.now))
        return std::string(zone);
    for (const auto& [newer, older] : kOlderZones)
        if (zone == newer && env.offset_of(older, env.now))
            return std::string(older);
    return std::nullopt;
}

std::string city_label(const City& city, const Places& table) {
    const std::string name(city.name);
    if (city.country == "US") {
        if (city.state == "District of Columbia")
            return name + ", D.C.";
        if (city.state.empty() || city.name.starts_with(city.state))
            return name;
        return name + ", " + std::string(city.state);
    }
    const std::string_view country = table.country_name(city.country);
    if (country.empty() || country == city.name)
        return name;
    return name + ", " + std::string(country);
}

std::vector<const City*> by_zone(std::span<const City> cities, std::string_view folded, const Env& env) {
    std::vector<const City*> chosen;
    std::vector<std::int32_t> offsets;
    std::map<std::string_view, std::optional<std::int32_t>> zones;
    for (const City& city : cities) {
        bool qualifies = city.key.starts_with(folded) || (city.ascii_key && city.ascii_key->starts_with(folded));
        for (std::string_view name : city.cjk)
            qualifies = qualifies || name.starts_with(folded);
        if (!qualifies)
            continue;
        auto found = zones.find(city.zone);
        if (found == zones.end()) {
            std::optional<std::int32_t> offset;
            if (auto name = known(city.zone, env))
                offset = env.offset_of(*name, env.now);
            found = zones.emplace(city.zone, offset).first;
        }
        if (!found->second || std::find(offsets.begin(), offsets.end(), *found->second) != offsets.end())
            continue;
        chosen.push_back(&city);
        offsets.push_back(*found->second);
        if (chosen.size() == 6)
            break;
    }
    return chosen;
}

}  // namespace world_time
