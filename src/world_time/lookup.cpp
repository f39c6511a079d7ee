// Place lookup: fixed offsets, the user's place, zone abbreviations, city
// nicknames, cities, countries, states and the loose prefix search; the
// wrappers that locate a place, completion and the example-city hint.

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <map>

#include "world_time/world_time.h"

namespace world_time {
namespace {

using namespace std::string_view_literals;

struct Abbreviation {
    std::string_view zone, label;
    std::initializer_list<std::string_view> keys;
};
const Abbreviation kAbbreviations[] = {
    {"UTC", "UTC", {"utc", "zulu"}},
    {"UTC", "GMT", {"gmt"}},
    {"America/Los_Angeles", "Pacific Time", {"pst", "pdt", "pt", "pacific"}},
    {"America/Denver", "Mountain Time", {"mst", "mdt", "mt", "mountain"}},
    {"America/Chicago", "Central Time", {"cst", "cdt", "ct", "central"}},
    {"America/New_York", "Eastern Time", {"est", "edt", "et", "eastern"}},
    {"America/Anchorage", "Alaska Time", {"akst", "akdt"}},
    {"Pacific/Honolulu", "Hawaii Time", {"hst"}},
    {"America/Halifax", "Atlantic Time", {"ast"}},
    {"America/St_Johns", "Newfoundland Time", {"nst"}},
    {"Europe/London", "British Time", {"bst"}},
    {"Europe/Lisbon", "Western European Time", {"wet"}},
    {"Europe/Paris", "Central European Time", {"cet", "cest"}},
    {"Europe/Athens", "Eastern European Time", {"eet", "eest"}},
    {"Europe/Moscow", "Moscow Time", {"msk"}},
    {"Asia/Dubai", "Gulf Time", {"gst"}},
    {"Asia/Kolkata", "India Time", {"ist"}},
    {"Asia/Bangkok", "Indochina Time", {"ict"}},
    {"Asia/Jakarta", "Western Indonesia Time", {"wib"}},
    {"Asia/Singapore", "Singapore Time", {"sgt"}},
    {"Asia/Hong_Kong", "Hong Kong Time", {"hkt"}},
    {"Asia/Manila", "Philippine Time", {"pht"}},
    {"Asia/Tokyo", "Japan Time", {"jst"}},
    {"Asia/Seoul", "Korea Time", {"kst"}},
    {"Australia/Perth", "Australian Western Time", {"awst"}},
    {"Australia/Adelaide", "Australian Central Time", {"acst", "acdt"}},
    {"Australia/Sydney", "Australian Eastern Time", {"aest", "aedt"}},
    {"Pacific/Auckland", "New Zealand Time", {"nzst", "nzdt"}},
    {"Africa/Lagos", "West Africa Time", {"wat"}},
    {"Africa/Maputo", "Central Africa Time", {"cat"}},
    {"Africa/Nairobi", "East Africa Time", {"eat"}},
    {"Africa/Johannesburg", "South Africa Time", {"sast"}},
    {"America/Sao_Paulo", "Bras\u00edlia Time", {"brt"}},
    {"America/Argentina/Buenos_Aires", "Argentina Time", {"art"}},
};

struct Nickname {
    std::string_view city;
    std::initializer_list<std::string_view> keys;
};
const Nickname kNicknames[] = {
    {"new york city", {"nyc", "new york", "ny", "manhattan"}},
    {"san francisco", {"sf", "san fran", "bay area"}},
    {"san jose", {"silicon valley"}},
    {"los angeles", {"la", "hollywood"}},
    {"washington", {"dc", "washington dc", "washington d c"}},
    {"las vegas", {"vegas"}},
    {"philadelphia", {"philly"}},
    {"new orleans", {"nola"}},
    {"hong kong", {"hk"}},
    {"kuala lumpur", {"kl"}},
    {"mumbai", {"bombay"}},
    {"kolkata", {"calcutta"}},
    {"chennai", {"madras"}},
    {"bengaluru", {"bangalore"}},
    {"beijing", {"peking"}},
    {"guangzhou", {"canton"}},
    {"ho chi minh city", {"saigon", "hcmc"}},
    {"kyiv", {"kiev"}},
    {"yangon", {"rangoon"}},
    {"rio de janeiro", {"rio"}},
    {"mexico city", {"cdmx"}},
    {"the hague", {"den haag"}},
    {"munich", {"munchen"}},
    {"cologne", {"koln"}},
    {"vienna", {"wien"}},
    {"prague", {"praha"}},
    {"rome", {"roma"}},
    {"milan", {"milano"}},
    {"florence", {"firenze"}},
    {"naples", {"napoli"}},
    {"venice", {"venezia"}},
    {"turin", {"torino"}},
    {"lisbon", {"lisboa"}},
    {"moscow", {"moskva"}},
    {"copenhagen", {"kobenhavn"}},
    {"gothenburg", {"goteborg"}},
    {"warsaw", {"warszawa"}},
    {"brussels", {"bruxelles", "brussel"}},
    {"geneva", {"geneve"}},
    {"athens", {"athina"}},
    {"belgrade", {"beograd"}},
    {"bucharest", {"bucuresti"}},
    {"tokyo", {"tokio"}},
    {"seoul", {"seul"}},
    {"bangkok", {"bkk"}},
    {"reykjavik", {"rvk"}},
};

struct Alias {
    std::string_view code;
    std::initializer_list<std::string_view> keys;
};
const Alias kCountryAliases[] = {
    {"US", {"usa", "us", "america", "the us", "the usa", "united states of america", "\u30a2\u30e1\u30ea\u30ab",
            "\u7f8e\u56fd", "\u7f8e\u570b", "\ubbf8\uad6d"}},
    {"GB", {"uk", "the uk", "britain", "great britain", "\u30a4\u30ae\u30ea\u30b9", "\u82f1\u56fd", "\u82f1\u570b",
            "\uc601\uad6d"}},
    {"AE", {"uae", "emirates"}},
    {"NL", {"holland", "the netherlands"}},
    {"KR", {"korea", "\u97d3\u56fd", "\u97e9\u56fd", "\ud55c\uad6d"}},
    {"CZ", {"czech republic"}},
    {"TR", {"turkey"}},
    {"PH", {"the philippines"}},
    {"MM", {"burma"}},
    {"CI", {"ivory coast"}},
    {"VA", {"vatican"}},
    {"JP", {"\u65e5\u672c", "\uc77c\ubcf8"}},
    {"CN", {"\u4e2d\u56fd", "\u4e2d\u570b", "\uc911\uad6d"}},
    {"TW", {"\u53f0\u6e7e", "\u53f0\u7063", "\ub300\ub9cc"}},
    {"CA", {"\u30ab\u30ca\u30c0", "\uce90\ub098\ub2e4"}},
    {"AU", {"\u30aa\u30fc\u30b9\u30c8\u30e9\u30ea\u30a2", "\ud638\uc8fc"}},
    {"FR", {"\u30d5\u30e9\u30f3\u30b9", "\ud504\ub791\uc2a4"}},
    {"DE", {"\u30c9\u30a4\u30c4", "\ub3c5\uc77c"}},
    {"IS", {"\u30a2\u30a4\u30b9\u30e9\u30f3\u30c9", "\uc544\uc774\uc2ac\ub780\ub4dc"}},
    {"HK", {"\u9999\u6e2f", "\ud64d\ucf69"}},
    {"SG", {"\u30b7\u30f3\u30ac\u30dd\u30fc\u30eb", "\uc2f1\uac00\ud3ec\ub974"}},
    {"TH", {"\u30bf\u30a4", "\ud0dc\uad6d"}},
    {"VN", {"\u30d9\u30c8\u30ca\u30e0", "\ubca0\ud2b8\ub0a8"}},
    {"IN", {"\u30a4\u30f3\u30c9", "\uc778\ub3c4"}},
};

template <typename Table>
const auto* row_for(const Table& table, std::string_view k) {
    for (const auto& row : table)
        for (std::string_view key : row.keys)
            if (key == k)
                return &row;
    return static_cast<decltype(&table[0])>(nullptr);
}

std::optional<std::string_view> alias_code(std::string_view k) {
    if (const auto* row = row_for(kCountryAliases, k))
        return row->code;
    return std::nullopt;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return low(x) == low(y);
           });
}

std::vector<std::string_view> words(std::string_view k) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= k.size()) {
        auto end = k.find(' ', start);
        if (end == std::string_view::npos)
            end = k.size();
        if (end > start)
            out.push_back(k.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool named(const City& city, std::string_view k) {
    if (city.key == k || (city.ascii_key && *city.ascii_key == k))
        return true;
    return std::find(city.cjk.begin(), city.cjk.end(), k) != city.cjk.end();
}

// Current offsets of zones, asked once per zone text.
class Offsets {
public:
    explicit Offsets(const Env& env) : env_(env) {}
    std::optional<std::int32_t> of(std::string_view zone) {
        auto found = cache_.find(zone);
        if (found == cache_.end()) {
            std::optional<std::int32_t> offset;
            if (auto name = known(zone, env_))
                offset = env_.offset_of(*name, env_.now);
            found = cache_.emplace(zone, offset).first;
        }
        return found->second;
    }

private:
    const Env& env_;
    std::map<std::string_view, std::optional<std::int32_t>> cache_;
};

// One city per offset, at most six, in the given order; with their offsets.
template <typename Cities>
std::vector<std::pair<const City*, std::int32_t>> one_per_offset(const Cities& cities, Offsets& offsets) {
    std::vector<std::pair<const City*, std::int32_t>> kept;
    for (const City* city : cities) {
        const auto offset = offsets.of(city->zone);
        if (!offset)
            continue;
        if (std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.second == *offset; }))
            continue;
        kept.emplace_back(city, *offset);
        if (kept.size() == 6)
            break;
    }
    return kept;
}

Place city_place(const City& city, const Places& table) {
    return {city_label(city, table), std::string(city.zone), std::pair(city.lat, city.lon)};
}

// Reads a signed 32-bit decimal number (a leading "+" or "-" accepted).
std::optional<std::int32_t> read_int(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return negative ? -value : value;
}

std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::optional<Place> fixed_offset(std::string_view text) {
    std::string compact;
    for (char c : text)
        if (c != ' ')
            compact += c;
    if (!(compact.starts_with("utc") || compact.starts_with("gmt")) || compact.size() == 3)
        return std::nullopt;
    std::string_view rest = trim_ascii(std::string_view(compact).substr(3));
    if (rest.empty() || (rest.front() != '+' && rest.front() != '-'))
        return std::nullopt;
    const char sign = rest.front();
    rest = trim_ascii(rest.substr(1));
    std::string_view hours_text = rest, minutes_text = "0";
    if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        hours_text = rest.substr(0, colon);
        minutes_text = rest.substr(colon + 1);
    } else if (rest.size() == 4) {
        if ((static_cast<unsigned char>(rest[2]) & 0xc0) == 0x80)
            return std::nullopt;
        hours_text = rest.substr(0, 2);
        minutes_text = rest.substr(2);
    }
    const auto hours = read_int(hours_text), minutes = read_int(minutes_text);
    // Negative parts would make a label such as "UTC+-5": not an offset.
    if (!hours || !minutes || *hours < 0 || *minutes < 0 || *hours >= 15 || *minutes > 59)
        return std::nullopt;
    const std::int32_t seconds = (sign == '-' ? -1 : 1) * (*hours * 3600 + *minutes * 60);
    std::string label = "UTC" + std::string(1, sign) + std::to_string(*hours);
    if (*minutes != 0) {
        label += ':';
        if (*minutes < 10)
            label += '0';
        label += std::to_string(*minutes);
    }
    return Place{std::move(label), "offset:" + std::to_string(seconds), std::nullopt};
}

std::vector<Place> sorted_places(std::vector<std::pair<const City*, std::int32_t>> kept, std::string_view single,
                                 const Places& table) {
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<Place> out;
    if (kept.size() == 1 && !single.empty()) {
        const City& city = *kept.front().first;
        out.push_back({std::string(single), std::string(city.zone), std::pair(city.lat, city.lon)});
        return out;
    }
    for (const auto& [city, offset] : kept)
        out.push_back(city_place(*city, table));
    return out;
}

std::string lower(std::string_view s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::int32_t characters(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
        .countChar32();
}

}  // namespace

std::vector<Place> find(std::string_view text, bool loose, const Env& env, const Places& table) {
    if (auto offset = fixed_offset(text))
        return {*offset};
    std::string k = key(text);
    if (k.empty())
        return {};
    if (k == "here" || k == "local" || k == "my time" || k == "local time")
        return {Place{"Here", env.zone_or_utc(), std::nullopt}};
    if (const auto* row = row_for(kAbbreviations, k))
        return {Place{std::string(row->label), std::string(row->zone), std::nullopt}};
    bool nickname = false;
    if (const auto* row = row_for(kNicknames, k)) {
        k = std::string(row->city);
        nickname = true;
    }

    std::vector<Place> found;
    // Cities by name, then by name and a country or state.
    std::vector<const City*> candidates;
    for (const City& city : table.cities)
        if (named(city, k))
            candidates.push_back(&city);
    const auto all = words(k);
    for (std::size_t n = all.size() > 1 ? all.size() - 1 : 0; candidates.empty() && n >= 1; --n) {
        std::string place, qualifier;
        for (std::size_t i = 0; i < all.size(); ++i)
            (i < n ? place : qualifier) += std::string(i == 0 || i == n ? "" : " ") + std::string(all[i]);
        const auto code = alias_code(qualifier);
        for (const City& city : table.cities) {
            if (!named(city, place))
                continue;
            if (city.state_key == qualifier || (code && city.country == *code) ||
                key(table.country_name(city.country)) == qualifier || ascii_iequal(city.country, qualifier))
                candidates.push_back(&city);
        }
    }
    Offsets offsets(env);
    for (const auto& [city, offset] : one_per_offset(candidates, offsets))
        found.push_back(city_place(*city, table));
    const bool cities_found = !found.empty();

    if (!nickname) {
        std::optional<std::string_view> code = alias_code(k);
        if (!code)
            for (const auto& country : table.countries)
                if (country.key == k) {
                    code = country.code;
                    break;
                }
        if (!code && !cities_found && k.size() == 2)
            for (const auto& country : table.countries)
                if (ascii_iequal(country.code, k)) {
                    code = country.code;
                    break;
                }
        if (code) {
            std::vector<const City*> in_country;
            for (const City& city : table.cities)
                if (city.country == *code)
                    in_country.push_back(&city);
            auto kept = one_per_offset(in_country, offsets);
            for (auto& place : sorted_places(std::move(kept), table.country_name(*code), table))
                found.push_back(std::move(place));
        }
        std::vector<const City*> in_state;
        for (const City& city : table.cities)
            if (!city.state.empty() && city.state_key == k)
                in_state.push_back(&city);
        auto kept = one_per_offset(in_state, offsets);
        const std::string_view single =
            kept.size() == 1 && kept.front().first->country == "US" ? kept.front().first->state : std::string_view{};
        for (auto& place : sorted_places(std::move(kept), single, table))
            found.push_back(std::move(place));
    }

    if (loose && found.empty() && k.size() >= 3) {
        const auto prefix = by_zone(table.cities, k, env);
        for (std::size_t i = 0; i < prefix.size() && i < 3; ++i)
            found.push_back(city_place(*prefix[i], table));
    }

    std::vector<Place> out;
    for (auto& place : found) {
        if (std::any_of(out.begin(), out.end(),
                        [&](const Place& p) { return p.label == place.label && p.zone == place.zone; }))
            continue;
        out.push_back(place);
    }
    std::vector<Place> finished;
    for (auto& place : out) {
        if (!place.zone.starts_with("offset:")) {
            auto zone = known(place.zone, env);
            if (!zone)
                continue;
            place.zone = std::move(*zone);
        }
        finished.push_back(std::move(place));
        if (finished.size() == 6)
            break;
    }
    return finished;
}

std::optional<Located> locate_zoned(std::string_view text, const Env& env) {
    for (const auto& place : find(text, true, env))
        if (place.coords) {
            auto zone = known(place.zone, env);
            return Located{place.label, place.coords->first, place.coords->second, zone ? *zone : place.zone};
        }
    return std::nullopt;
}

std::optional<Located> locate(std::string_view text, const Env& env) {
    auto located = locate_zoned(text, env);
    if (located)
        located->zone.clear();
    return located;
}

std::optional<Located> here(const Env& env) {
    const std::string zone = env.zone_or_utc();
    std::string city = zone.substr(zone.rfind('/') == std::string::npos ? 0 : zone.rfind('/') + 1);
    std::replace(city.begin(), city.end(), '_', ' ');
    if (auto located = locate(city, env))
        return located;
    for (const City& c : places().cities)
        if (known(c.zone, env) == zone)
            return Located{city_label(c), c.lat, c.lon, {}};
    return std::nullopt;
}

std::optional<std::string_view> complete(std::string_view typed, const Places& table) {
    while (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t'))
        typed.remove_prefix(1);
    const std::string t = lower(typed);
    if (characters(t) < 2)
        return std::nullopt;
    for (const City& city : table.cities) {
        if (city.lower.starts_with(t))
            return city.name;
        for (const auto& country : table.countries)
            if (country.code == city.country) {
                if (country.lower.starts_with(t))
                    return country.name;
                break;
            }
        if (!city.state_lower.empty() && city.state_lower.starts_with(t))
            return city.state;
    }
    return std::nullopt;
}

std::optional<std::string> rest_of(std::string_view full, std::string_view typed) {
    if (!lower(full).starts_with(lower(typed)))
        return std::nullopt;
    const icu::UnicodeString f =
        icu::UnicodeString::fromUTF8(icu::StringPiece(full.data(), static_cast<std::int32_t>(full.size())));
    const std::int32_t start = f.moveIndex32(0, characters(typed));
    std::string out;
    f.tempSubString(start).toUTF8String(out);
    if (out.empty())
        return std::nullopt;
    return out;
}

std::optional<std::string_view> hint(std::string_view excluded, const Env& env) {
    const auto local = env.offset_of(env.zone_or_utc(), env.now);
    constexpr std::pair<std::string_view, std::string_view> kCandidates[] = {
        {"london", "Europe/London"}, {"new york", "America/New_York"}, {"tokyo", "Asia/Tokyo"}};
    for (const auto& [word, zone] : kCandidates) {
        if (word == excluded)
            continue;
        const auto offset = env.offset_of(zone, env.now);
        if (offset.has_value() != local.has_value() || (offset && *offset != *local))
            return word;
    }
    return std::nullopt;
}

}  // namespace world_time
