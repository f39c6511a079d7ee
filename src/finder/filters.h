#pragma once
// finder::filters: the three search filter chips of a tab (Kind, Date, Size).
// Each chip is unset ("any") or holds one value of a short fixed list. This
// module holds the chips' record, their labels and symbols, the query terms
// a name search adds, the content predicates of a search by contents, the
// items of a chip's menu and the chips' text form ("Images, Today") used by
// the window title and for naming a saved search.
//
// Pure values and functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace finder::filters {

enum class Chip : std::uint8_t { Kind = 0, Date = 1, Size = 2 };
inline constexpr Chip kChips[] = {Chip::Kind, Chip::Date, Chip::Size};

inline constexpr std::uint8_t kAnyKind = 12;
inline constexpr std::uint8_t kAnyDate = 5;
inline constexpr std::uint8_t kAnySize = 4;

// The search filter chips, one byte each: kind 0..11 (12 none), date 0..4
// (5 none), size 0..3 (4 none).
struct Filters {
    std::uint8_t kind = kAnyKind;
    std::uint8_t date = kAnyDate;
    std::uint8_t size = kAnySize;

    bool any() const { return kind < kAnyKind || date < kAnyDate || size < kAnySize; }
    void clear() { *this = Filters{}; }
    std::uint8_t value(Chip chip) const;
    // Sets a chip's member; a value past the chip's list means "any".
    void set(Chip chip, std::uint8_t value);
    bool is_set(Chip chip) const;
    // The labels of the set chips in the order kind, date, size, joined by ", ".
    std::string said() const;
    // The query terms of the set chips in the order kind, date, size, joined
    // by one space; `secs_since_midnight` is the local wall clock's seconds of
    // the day (the Today chip searches "mtime:<Ns" with N at least 1).
    std::string terms(std::int64_t secs_since_midnight) const;
    // The content-search predicates of the set chips (kind, date, size),
    // joined by " && "; empty when no chip is set. Kinds with several content
    // types join them by " || " inside parentheses.
    std::string predicates() const;
    bool operator==(const Filters&) const = default;
};

// Seconds since local midnight now (at least 1).
std::int64_t seconds_since_midnight();

// What a chip is called and shows.
struct ChipInfo {
    std::string_view id;         // element id ("filter-kind")
    std::string_view name;       // "Kind"
    std::string_view any_title;  // first menu entry ("Any Kind")
    std::uint8_t any;            // the "any" value
};
const ChipInfo& chip_info(Chip chip);

// The label of a chip's value ("Images", "Past 7 Days"); empty for "any".
std::string_view value_label(Chip chip, std::uint8_t value);
// The symbol a set chip shows: the kind's own, "calendar" or "internaldrive".
std::string_view value_symbol(Chip chip, std::uint8_t value);
// The content types a kind matches in a search by contents (empty for "any").
std::vector<std::string_view> kind_content_types(std::uint8_t kind);

// One entry of a chip's menu: a separator has an empty title.
struct MenuItem {
    std::string title;
    int tag = 0;
    bool checked = false;
    bool separator() const { return title.empty(); }
    bool operator==(const MenuItem&) const = default;
};
// The chip's menu: the "any" entry (tag 0), a separator, then one entry per
// value (tag value + 1); the Date menu has a separator before its last value.
std::vector<MenuItem> chip_menu(const Filters& filters, Chip chip);
// The chip's member after choosing the entry with `tag`: tag - 1 when that
// is a value of the chip, else "any".
std::uint8_t value_for_tag(Chip chip, int tag);

}  // namespace finder::filters
