#include "people/people.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

#include "native/tl_calendar.h"
#include "style/texts.h"

namespace people {

namespace {

struct WayInfo {
    std::string_view label, symbol, scheme;
};

constexpr WayInfo kWays[] = {
    {"Call", "phone.fill", "tel:"},
    {"FaceTime", "video.fill", "facetime:"},
    {"FaceTime Audio", "phone.fill", "facetime-audio:"},
    {"Message", "message.fill", "sms:"},
    {"Email", "envelope.fill", "mailto:"},
};

constexpr std::pair<std::string_view, Way> kPhrases[] = {
    {"facetime audio ", Way::FaceTimeAudio},
    {"facetime ", Way::FaceTime},
    {"video call ", Way::FaceTime},
    {"call ", Way::Call},
    {"phone ", Way::Call},
    {"ring ", Way::Call},
    {"message ", Way::Message},
    {"imessage ", Way::Message},
    {"text ", Way::Message},
    {"sms ", Way::Message},
    {"email ", Way::Email},
    {"e-mail ", Way::Email},
    {"mail ", Way::Email},
    {"write to ", Way::Email},
};

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0;;) {
        const std::size_t next = s.find(sep, at);
        out.push_back(s.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos)
            return out;
        at = next + 1;
    }
}

bool ipv4(std::string_view s) {
    const auto parts = split(s, '.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view p) {
               return digits(p) && p.size() <= 3 && std::atoi(std::string(p).c_str()) <= 255;
           });
}

// "%Y-%m-%d", "%d-%m-%Y", "%Y.%m.%d" or "%d.%m.%Y" with a real day.
bool date(std::string_view s) {
    for (char sep : {'-', '.'}) {
        const auto parts = split(s, sep);
        if (parts.size() != 3 || !std::all_of(parts.begin(), parts.end(), digits))
            continue;
        for (bool year_first : {true, false}) {
            const std::string_view y = year_first ? parts[0] : parts[2], d = year_first ? parts[2] : parts[0];
            const std::string_view m = parts[1];
            if (y.size() > 4 || m.size() > 2 || d.size() > 2)
                continue;
            std::tm t{};
            t.tm_year = std::atoi(std::string(y).c_str()) - 1900;
            t.tm_mon = std::atoi(std::string(m).c_str()) - 1;
            t.tm_mday = std::atoi(std::string(d).c_str());
            t.tm_hour = 12;
            if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31)
                continue;
            std::tm check = t;
            timegm(&check);
            if (check.tm_mday == t.tm_mday && check.tm_mon == t.tm_mon)
                return true;
        }
    }
    return false;
}

}  // namespace

std::string_view label(Way way) {
    return kWays[static_cast<std::size_t>(way)].label;
}

std::string_view symbol(Way way) {
    return kWays[static_cast<std::size_t>(way)].symbol;
}

std::string link(Way way, std::string_view value, bool is_email) {
    if (is_email)
        return std::string(way == Way::Message ? "imessage:" : kWays[static_cast<std::size_t>(way)].scheme) +
               std::string(trim(value));
    std::string number;
    for (char c : value)
        if (c == '+' || (c >= '0' && c <= '9'))
            number += c;
    return std::string(kWays[static_cast<std::size_t>(way)].scheme) + number;
}

std::optional<std::pair<Way, std::string>> asked(std::string_view query) {
    const std::string_view q = trim(query);
    std::string lower(q);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [phrase, way] : kPhrases) {
        if (!lower.starts_with(phrase))
            continue;
        const std::string_view rest = trim(q.substr(phrase.size()));
        if (rest.empty())
            return std::nullopt;
        return std::pair(way, std::string(rest));
    }
    return std::nullopt;
}

std::optional<std::string> phone_number(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty())
        return std::nullopt;
    const char first = t.front();
    if (!(first == '+' || first == '(' || (first >= '0' && first <= '9')))
        return std::nullopt;
    int count = 0, plus = 0;
    for (char c : t) {
        if (c >= '0' && c <= '9')
            ++count;
        else if (c == '+')
            ++plus;
        else if (!(c == ' ' || c == '(' || c == ')' || c == '-' || c == '.'))
            return std::nullopt;
    }
    if (count < 7 || count > 15 || plus > 1)
        return std::nullopt;
    return std::string(t);
}

std::optional<std::string> number_filter(std::optional<std::string> number) {
    if (number && (ipv4(*number) || date(*number)))
        return std::nullopt;
    return number;
}

std::optional<std::vector<Reach>> find(Way way, std::string_view name, const Lookup& lookup) {
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < name.size();) {
        while (i < name.size() && space(name[i]))
            ++i;
        const std::size_t start = i;
        while (i < name.size() && !space(name[i]))
            ++i;
        if (i > start)
            words.push_back(name.substr(start, i - start));
    }
    std::vector<Reach> out;
    if (words.empty())
        return out;
    for (std::size_t h = std::min<std::size_t>(4, words.size()); h >= 1; --h) {
        std::string search;
        for (std::size_t i = 0; i < h; ++i)
            search += (i ? " " : "") + std::string(words[i]);
        if (search.find('\0') != std::string::npos)
            return std::nullopt;
        const std::optional<std::string> lines = lookup ? lookup(search, 6) : std::nullopt;
        if (!lines)
            return std::nullopt;
        for (std::string_view line : split(*lines, '\n')) {
            if (out.size() == 4)
                break;
            const auto t1 = line.find('\t');
            const auto t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
            const auto t3 = t2 == std::string_view::npos ? t2 : line.find('\t', t2 + 1);
            if (t3 == std::string_view::npos)
                continue;
            const std::string_view who = line.substr(0, t1), kind = line.substr(t1 + 1, t2 - t1 - 1);
            const std::string_view tag = line.substr(t2 + 1, t3 - t2 - 1), value = line.substr(t3 + 1);
            const bool is_email = kind == "email";
            if ((way == Way::Call && is_email) || (way == Way::Email && !is_email))
                continue;
            Reach r;
            r.title = std::string(label(way)) + " " + std::string(who);
            r.subtitle = tag.empty() ? std::string(value) : std::string(tag) + " · " + std::string(value);
            r.link = link(way, value, is_email);
            out.push_back(std::move(r));
        }
        if (!out.empty() || h == 1)
            return out;
    }
    return out;
}

std::optional<std::string> system_lookup(const std::string& search, int limit) {
    char* raw = tl_contacts_find(search.c_str(), limit);
    if (!raw)
        return std::nullopt;
    std::string out(raw);
    std::free(raw);
    return out;
}

std::vector<commands::Command> number_rows(const std::vector<Way>& ways, const std::string& number) {
    std::vector<commands::Command> out;
    for (Way way : ways) {
        commands::Command c;
        c.title = std::string(label(way)) + " " + number;
        c.subtitle = style::local_text("Through your iPhone, or FaceTime");
        c.icon.value = commands::Icon::Symbol{0x34C759, symbol(way)};
        c.run.value = commands::Run::OpenUrl{link(way, number, false)};
        c.kind = label(way);
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace people
