#include "finder/rows.h"

#include <array>
#include <ctime>
#include <limits>

namespace finder {

namespace {

constexpr std::array<const char*, 12> month_names{"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

GroupKey date_group(std::int64_t secs, const CivilDate& today) {
    auto date = secs > 0 ? local_date(secs) : std::nullopt;
    if (!date)
        return {std::numeric_limits<std::int64_t>::max(), "Unknown"};
    std::int64_t days =
        days_from_civil(today.year, today.month, today.day) - days_from_civil(date->year, date->month, date->day);
    if (days <= 0)
        return {0, "Today"};
    if (days == 1)
        return {1, "Yesterday"};
    if (days <= 7)
        return {2, "Previous 7 Days"};
    if (days <= 30)
        return {3, "Previous 30 Days"};
    if (date->year == today.year)
        return {100 - date->month, month_names[static_cast<std::size_t>(date->month - 1)]};
    return {10000 - date->year, std::to_string(date->year)};
}

struct SizeRow {
    std::uint64_t below;
    const char* label;
};
constexpr std::array<SizeRow, 6> size_rows{{
    {1, "Zero KB"},
    {100'000, "Less than 100 KB"},
    {1'000'000, "100 KB to 1 MB"},
    {100'000'000, "1 MB to 100 MB"},
    {1'000'000'000, "100 MB to 1 GB"},
    {5'000'000'000, "1 GB to 5 GB"},
}};

}  // namespace

std::optional<CivilDate> local_date(std::int64_t secs) {
    if (secs < std::numeric_limits<std::time_t>::min() || secs > std::numeric_limits<std::time_t>::max())
        return std::nullopt;
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return std::nullopt;
    return CivilDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

CivilDate local_today() {
    return local_date(std::time(nullptr)).value_or(CivilDate{});
}

GroupKey group_of(const listing::Entry& entry, settings::GroupBy by, const listing::FolderSizes& sizes,
                  const CivilDate& today) {
    switch (by) {
        case settings::GroupBy::None:
            return {0, ""};
        case settings::GroupBy::Kind:
            return {entry.is_dir && !listing::is_package(entry.path) ? 0 : 1, entry.kind_label().str()};
        case settings::GroupBy::DateModified:
            return date_group(entry.modified, today);
        case settings::GroupBy::DateAdded:
            return date_group(entry.added, today);
        case settings::GroupBy::Size: {
            std::uint64_t bytes = entry.size;
            if (entry.is_dir) {
                auto it = sizes.find(entry.path);
                if (it == sizes.end())
                    return {-1, "Folders"};
                bytes = it->second;
            }
            for (std::size_t i = 0; i < size_rows.size(); ++i) {
                if (bytes < size_rows[i].below)
                    return {static_cast<std::int64_t>(i), size_rows[i].label};
            }
            return {6, "5 GB and up"};
        }
        case settings::GroupBy::Tags:
            if (!entry.tags.empty())
                return {0, entry.tags.front().name.str()};
            return {1, "No Tags"};
    }
    return {0, ""};
}

bool group_before(const GroupKey& a, const GroupKey& b) {
    if (a.rank != b.rank)
        return a.rank < b.rank;
    return a.label < b.label;
}

}  // namespace finder
