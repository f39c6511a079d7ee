#pragma once
// How the application writes sizes, dates and counts, and the natural order
// of names. Pure functions (the date labels also read the system time zone,
// loaded again only when TZ or /etc/localtime changed), safe on any thread.
// natural_cmp allocates nothing.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "listing/shared_text.h"

namespace listing {

// Decimal units: "Zero bytes", "999 bytes", "2 KB", "1.2 MB", "1.00 GB",
// "5.00 TB"; the unit is chosen before rounding, halves round to even.
std::string human_size(std::uint64_t bytes);

// "Today at 14:05", "Yesterday at 09:30" or "Mar 4, 2023 at 17:00" in local
// time, relative to now; "--" for instants outside the calendar.
SharedText date_label(std::int64_t secs);
// The same against a given "now" (Unix seconds), for tests and batches.
SharedText date_label_at(std::int64_t secs, std::int64_t now);

// "1 item", otherwise "N items".
std::string count(std::uint64_t items);
// 1234567 -> "1,234,567".
std::string thousands(std::uint64_t n);

// Case-insensitive order in which runs of ASCII digits compare as numbers
// (file2 < file10, 007 == 7); File == file.
std::weak_ordering natural_cmp(std::string_view a, std::string_view b);

// Appends to `out` a byte key of `name` for the same order: comparing two keys
// bytewise (as unsigned chars, a prefix first) gives natural_cmp of the names,
// and names natural_cmp calls equal get equal keys. Lets a sort compute the
// case folding and number parsing once per name instead of once per comparison.
void append_natural_key(std::string& out, std::string_view name);

}  // namespace listing
