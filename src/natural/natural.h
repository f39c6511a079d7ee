#pragma once
// Plain-English file requests ("big photos from last week in documents",
// "pdfs named invoice", "screenshots today") rewritten as a query text of the
// file-name search language, a one-line explanation and a result order.
//
// It only rewrites text: nothing is searched and nothing outside the process
// is read except the local zone's rules (through dates/zone.h); the user's
// folders come in as an argument. Pure functions of their arguments: any
// thread, a few small allocations per call.
//
//   auto plain = natural::translate_at("huge videos from last month in downloads", natural::host_now());
//   // plain->query == "size:>1gb type:video mtime:<30d in:~/Downloads", plain->order == 0

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "dates/zone.h"

namespace natural {

struct Plain {
    std::string query;       // name words first, then the terms, joined by single spaces
    std::string said;        // what is being searched for, for people
    std::uint8_t order = 2;  // 0 newest first (a time phrase), 1 largest first (big or huge), 2 relevance
    bool operator==(const Plain&) const = default;
};

// The current instant and the local zone whose rules give calendar dates and midnights.
struct Now {
    std::chrono::system_clock::time_point at;
    std::string zone;  // IANA name or "offset:N"; empty or unknown: UTC
};

// The host's clock and zone.
Now host_now();

// The user's folders that place words name, by xdg-user-dirs key ("DOWNLOAD",
// "VIDEOS", ...) as user_dirs::read gives them for `home`. A key missing from
// `dirs` stands for its default name in the home folder ("~/Downloads").
struct Folders {
    std::string home;
    std::map<std::string, std::string> dirs;
};

// The session's: $HOME and its user-dirs.dirs, read on each call.
Folders host_folders();

// None when the text is no file request.
std::optional<Plain> translate_at(std::string_view text, const Now& now, const Folders& folders = {});
// With the host's clock, zone and folders.
std::optional<Plain> translate(std::string_view text);

// Whole seconds (truncated) from the local midnight that begins `day` to now, at
// least 1; 1 as well when that midnight is skipped by a daylight-saving change or
// lies after now. A midnight that occurs twice counts from the earlier one.
std::int64_t age_since(dates::Day day, const Now& now);

}  // namespace natural
