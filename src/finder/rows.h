#pragma once
// Grouping of a folder's rows: the (rank, label) of an entry under each
// grouping, and the ordering of groups. Pure functions, any thread.

#include <cstdint>
#include <string>

#include "listing/entry.h"
#include "listing/sort.h"
#include "settings/enums.h"

namespace finder {

struct GroupKey {
    std::int64_t rank = 0;
    std::string label;

    bool operator==(const GroupKey&) const = default;
};

// A local calendar date.
struct CivilDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;
};

// The local calendar date of a Unix time; none outside the calendar range.
std::optional<CivilDate> local_date(std::int64_t secs);
// Today's local date.
CivilDate local_today();

// The group of `entry` under `by` (not None). A date of 0 or less (no date)
// falls under "Unknown".
GroupKey group_of(const listing::Entry& entry, settings::GroupBy by, const listing::FolderSizes& sizes,
                  const CivilDate& today);

// Groups order by rank, then label bytes.
bool group_before(const GroupKey& a, const GroupKey& b);

}  // namespace finder
