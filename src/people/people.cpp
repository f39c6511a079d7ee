#include "people/people.h"

#include <QString>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "macos/bridge.h"
#include "native/tl_calendar.h"

namespace people {
namespace {

std::string trimmed(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed().toStdString();
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Whole decimal parts separated by `sep`, with the digit counts given.
std::optional<std::vector<int>> parts(std::string_view s, char sep, std::initializer_list<std::size_t> widths) {
    std::vector<int> out;
    for (std::size_t width : widths) {
        std::size_t n = 0;
        int v = 0;
        while (n < s.size() && digit(s[n])) {
            v = v * 10 + (s[n] - '0');
            ++n;
            if (n > 4)
                return std::nullopt;
        }
        if (n == 0 || (width != 0 && n != width))
            return std::nullopt;
        out.push_back(v);
        s.remove_prefix(n);
        if (out.size() < widths.size()) {
            if (s.empty() || s.front() != sep)
                return std::nullopt;
            s.remove_prefix(1);
        }
    }
    if (!s.empty())
        return std::nullopt;
    return out;
}

bool ipv4(std::string_view s) {
    auto p = parts(s, '.', {0, 0, 0, 0});
    return p && std::all_of(p->begin(), p->end(), [](int v) { return v <= 255; });
}

bool valid_date(int y, int m, int d) {
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1])
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(m == 2 && d == 29 && !leap);
}

bool date(std::string_view s) {
    for (char sep : {'-', '.'}) {
        if (auto p = parts(s, sep, {4, 2, 2}); p && valid_date((*p)[0], (*p)[1], (*p)[2]))
            return true;
        if (auto p = parts(s, sep, {2, 2, 4}); p && valid_date((*p)[2], (*p)[1], (*p)[0]))
            return true;
    }
    return false;
}

struct Detail {
    std::string name;
    bool is_email = false;
    std::string label;
    std::string value;
};

std::vector<Detail> details(std::string_view text) {
    std::vector<Detail> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(from, end - from);
        from = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        std::string_view f[3];
        bool whole = true;
        for (auto& field : f) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos) {
                whole = false;
                break;
            }
            field = line.substr(0, tab);
            line.remove_prefix(tab + 1);
        }
        if (!whole)
            continue;
        out.push_back({std::string(f[0]), f[1] == "email", std::string(f[2]), std::string(line)});
    }
    return out;
}

bool fits(Way way, bool is_email) {
    if (way == Way::Call)
        return !is_email;
    if (way == Way::Email)
        return is_email;
    return true;
}

}  // namespace

std::string_view label(Way way) {
    switch (way) {
        case Way::Call:
            return "Call";
        case Way::FaceTime:
            return "FaceTime";
        case Way::FaceTimeAudio:
            return "FaceTime Audio";
        case Way::Message:
            return "Message";
        case Way::Email:
            return "Email";
    }
    return "Call";
}

std::string_view symbol(Way way) {
    switch (way) {
        case Way::FaceTime:
            return "video.fill";
        case Way::Message:
            return "message.fill";
        case Way::Email:
            return "envelope.fill";
        case Way::Call:
        case Way::FaceTimeAudio:
            break;
    }
    return "phone.fill";
}

std::string link(Way way, std::string_view value, bool is_email) {
    std::string v;
    if (is_email) {
        v = trimmed(value);
    } else {
        for (char c : value)
            if (digit(c) || c == '+')
                v += c;
    }
    switch (way) {
        case Way::Call:
            return "tel:" + v;
        case Way::FaceTime:
            return "facetime:" + v;
        case Way::FaceTimeAudio:
            return "facetime-audio:" + v;
        case Way::Message:
            return (is_email ? "imessage:" : "sms:") + v;
        case Way::Email:
            return "mailto:" + v;
    }
    return "tel:" + v;
}

std::optional<std::pair<Way, std::string>> asked(std::string_view query) {
    const std::string q = trimmed(query);
    // The phrases are ASCII: only the query's first bytes are compared.
    std::string low = q.substr(0, 16);
    for (char& c : low)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::pair<std::string_view, Way> kPhrases[] = {
        {"facetime audio ", Way::FaceTimeAudio}, {"facetime ", Way::FaceTime}, {"video call ", Way::FaceTime},
        {"call ", Way::Call},                    {"phone ", Way::Call},        {"ring ", Way::Call},
        {"message ", Way::Message},              {"imessage ", Way::Message},  {"text ", Way::Message},
        {"sms ", Way::Message},                  {"email ", Way::Email},       {"e-mail ", Way::Email},
        {"mail ", Way::Email},                   {"write to ", Way::Email}};
    for (const auto& [phrase, way] : kPhrases) {
        if (!low.starts_with(phrase))
            continue;
        std::string rest = trimmed(std::string_view(q).substr(phrase.size()));
        if (rest.empty())
            return std::nullopt;
        return std::pair{way, std::move(rest)};
    }
    return std::nullopt;
}

std::optional<std::string> phone_number(std::string_view text) {
    std::string t = trimmed(text);
    if (t.empty() || !(digit(t[0]) || t[0] == '+' || t[0] == '('))
        return std::nullopt;
    int digits = 0, plus = 0;
    for (char c : t) {
        if (digit(c))
            ++digits;
        else if (c == '+')
            ++plus;
        else if (c != ' ' && c != '(' && c != ')' && c != '-' && c != '.')
            return std::nullopt;
    }
    if (digits < 7 || digits > 15 || plus > 1)
        return std::nullopt;
    return t;
}

std::optional<std::string> not_address_or_date(std::optional<std::string> number) {
    if (number && (ipv4(*number) || date(*number)))
        return std::nullopt;
    return number;
}

std::optional<std::vector<Reach>> find(Way way, std::string_view name, const Lookup& lookup) {
    const QStringList words = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
                                  .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    std::vector<Reach> out;
    if (words.isEmpty())
        return out;
    for (qsizetype h = std::min<qsizetype>(4, words.size()); h >= 1; --h) {
        const std::string search = words.mid(0, h).join(QChar(' ')).toStdString();
        if (search.find('\0') != std::string::npos)
            return std::nullopt;
        auto lines = lookup(search, 6);
        if (!lines)
            return std::nullopt;
        for (auto& d : details(*lines)) {
            if (out.size() >= 4)
                break;
            if (!fits(way, d.is_email))
                continue;
            out.push_back(Reach{std::string(label(way)) + " " + d.name,
                                d.label.empty() ? d.value : d.label + " · " + d.value, link(way, d.value, d.is_email)});
        }
        if (!out.empty())
            return out;
    }
    return out;
}

std::optional<std::vector<Reach>> find(Way way, std::string_view name) {
    return find(way, name, [](const std::string& search, int limit) {
        return macos::take(tl_contacts_find(search.c_str(), limit));
    });
}

}  // namespace people
