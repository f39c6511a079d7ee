#include "holidays/holidays.h"

#include <QLocale>
#include <QString>
#include <nlohmann/json.hpp>

#include "macos/bridge.h"
#include "native/tl_language.h"
#include "settings/store.h"
#include "web_get/cache_file.h"
#include "web_get/strict_json.h"
#include "web_get/web_get.h"

namespace holidays {
namespace {

struct Word {
    std::string_view text;
    std::string_view code;
};

constexpr Word kWords[] = {
    {"usa", "US"},     {"us", "US"},       {"america", "US"},   {"american", "US"},   {"uk", "GB"},
    {"britain", "GB"}, {"british", "GB"},  {"england", "GB"},   {"japanese", "JP"},   {"日本", "JP"},
    {"korean", "KR"},  {"한국", "KR"},     {"icelandic", "IS"}, {"german", "DE"},     {"french", "FR"},
    {"spanish", "ES"}, {"italian", "IT"},  {"canadian", "CA"},  {"australian", "AU"},
};

struct Country {
    std::string code, name, folded;
};

// Lower case, accents dropped, only letters and digits kept.
std::string fold(std::string_view text) {
    const QString decomposed =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).normalized(QString::NormalizationForm_KD);
    QString out;
    for (QChar c : decomposed)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out.toStdString();
}

// The countries Qt's locale data names, by ISO code.
const std::vector<Country>& countries() {
    static const std::vector<Country> list = [] {
        std::vector<Country> out;
        for (char a = 'A'; a <= 'Z'; ++a)
            for (char b = 'A'; b <= 'Z'; ++b) {
                const char code[3] = {a, b, 0};
                const QLocale::Territory t = QLocale::codeToTerritory(QString::fromLatin1(code, 2));
                if (t == QLocale::AnyTerritory)
                    continue;
                const std::string name = QLocale::territoryToString(t).toStdString();
                out.push_back({code, name, fold(name)});
            }
        return out;
    }();
    return list;
}

std::optional<std::chrono::year_month_day> day_of(std::string_view s) {
    // Exactly "%Y-%m-%d": four digits, two, two.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return std::nullopt;
    int v[3] = {0, 0, 0};
    const std::pair<int, int> parts[] = {{0, 4}, {5, 2}, {8, 2}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < parts[i].second; ++k) {
            const char c = s[static_cast<std::size_t>(parts[i].first + k)];
            if (c < '0' || c > '9')
                return std::nullopt;
            v[i] = v[i] * 10 + (c - '0');
        }
    const std::chrono::year_month_day d{std::chrono::year(v[0]), std::chrono::month(static_cast<unsigned>(v[1])),
                                        std::chrono::day(static_cast<unsigned>(v[2]))};
    return d.ok() ? std::optional(d) : std::nullopt;
}

}  // namespace

bool valid_code(std::string_view code) {
    return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

std::string file_of(std::string_view code, std::int32_t year) {
    const std::string dir = settings::data_dir();
    return (dir.empty() ? std::string() : dir + "/") + "Holidays/" + std::string(code) + "-" + std::to_string(year) +
           ".json";
}

std::optional<std::vector<Holiday>> read(std::string_view body) {
    auto json = web_get::strict_json(body);
    if (!json || !json->is_array())
        return std::nullopt;
    std::vector<Holiday> out;
    for (const auto& e : *json) {
        if (!e.is_object())
            continue;
        auto date = e.find("date");
        auto name = e.find("name");
        if (date == e.end() || !date->is_string() || name == e.end() || !name->is_string())
            continue;
        auto day = day_of(date->get<std::string>());
        if (!day)
            continue;
        if (auto global = e.find("global"); global != e.end() && global->is_boolean() && !global->get<bool>())
            continue;
        std::string local;
        if (auto l = e.find("localName"); l != e.end() && l->is_string())
            local = l->get<std::string>();
        if (!out.empty() && out.back().date == *day)
            continue;  // the first of a run of one date stands
        out.push_back({name->get<std::string>(), std::move(local), *day});
    }
    return out;
}

Year year(std::string_view code, std::int32_t y) {
    if (!valid_code(code) || y < 1 || y > 9999)
        return std::string(kFetchError);
    const std::string path = file_of(code, y);
    if (auto bytes = web_get::read_file(path))
        if (auto list = read(*bytes))
            return std::move(*list);
    const auto reply = web_get::get(web_get::Service::Holidays,
                                    "/api/v3/PublicHolidays/" + std::to_string(y) + "/" + std::string(code),
                                    std::chrono::seconds(5));
    if (!reply.ok || reply.body.empty())
        return std::string(kFetchError);
    auto list = read(reply.body);
    if (!list)
        return std::vector<Holiday>();  // not a list: nothing to show, nothing kept
    web_get::write_file(path, reply.body);
    return std::move(*list);
}

std::optional<std::pair<std::string, std::string>> country(std::optional<std::string_view> text,
                                                           std::optional<std::string> region) {
    std::string code;
    if (text) {
        for (const auto& w : kWords)
            if (*text == w.text)
                code = w.code;
        if (code.empty()) {
            const std::string folded = fold(*text);
            for (const auto& c : countries())
                if (!folded.empty() && c.folded == folded) {
                    code = c.code;
                    break;
                }
        }
        if (code.empty())
            return std::nullopt;
    } else {
        if (!region)
            region = macos::take(tl_region_code());
        if (!region || region->empty())
            return std::nullopt;
        code = *region;
    }
    for (const auto& c : countries())
        if (c.code == code && !c.name.empty())
            return std::pair(code, c.name);
    return std::pair(code, code);
}

}  // namespace holidays
