#pragma once
// Frecency store: scores paths by how often and how recently they were opened.
//
// Every use adds 1; a score halves every 14 days without use. Uses within 30 s
// of the last one (while the score is positive) count once. Above 4,096 paths
// the store keeps the 3,072 best at once.
//
// File: one line per path, "<score %.3f>\t<last use, Unix s>\t<path>\n"; the
// path is raw unless it holds a line feed or begins with '"', then it is a JSON
// string. A save runs on a short-lived thread 2 s after the use that scheduled
// it (at most one waiting at a time); it drops entries whose decayed score is
// below 0.06, writes a uniquely named sibling (mode 0600), syncs it and
// renames it over the file. Saves never overlap: one runs at a time.
//
// Thread-safe; one mutex guards the map and is never held while writing.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <absl/container/flat_hash_map.h>

#include "kestrin/result.h"

namespace kestrin::frecency {

inline constexpr uint32_t kHalfLife = 1'209'600;  // seconds (14 days)
inline constexpr uint32_t kRepeatWindow = 30;     // seconds
inline constexpr size_t kCap = 4096;
inline constexpr size_t kKeep = 3072;
inline constexpr float kPruneBelow = 0.06f;

// 2^(-elapsed / 14 days), in single precision.
float decay(uint32_t elapsed);

// JSON string form of UTF-8 text ('"', '\\' and control characters escaped);
// none when the text is not valid UTF-8.
std::optional<std::string> json_quote(std::string_view text);
// Parses one JSON string at the start of `text`; returns it and the bytes used.
std::optional<std::pair<std::string, size_t>> json_unquote(std::string_view text);

struct Options {
    std::chrono::milliseconds save_delay{2000};
    // Wall clock in Unix seconds (0 before 1970); used by the save thread.
    uint32_t (*unix_now)() = nullptr;
};

class Frecency : public std::enable_shared_from_this<Frecency> {
public:
    // Reads the file; a missing or unreadable file gives an empty store and
    // malformed lines are skipped. Never fails.
    static std::shared_ptr<Frecency> load(std::string path, Options options = {});

    // Records one use at `now` and returns the score after it.
    float open(std::string_view path, uint32_t now);
    // The decayed score at `now`; 0 for a path never used.
    float score(std::string_view path, uint32_t now) const;
    // Schedules a save unless one is already waiting.
    void save_soon();
    // Prunes and writes now, on the calling thread. A file that was there but
    // couldn't be read at load is never written over: uses stay in memory.
    Status save(uint32_t now);

    // Parses file contents into (path -> (score, last use)).
    static absl::flat_hash_map<std::string, std::pair<float, uint32_t>> parse(std::string_view text);
    // One line of the file; none when the path needs the JSON form but is not UTF-8.
    static std::optional<std::string> format_line(std::string_view path, float score, uint32_t last_use);

    const std::string& path() const { return path_; }
    size_t size() const;
    // Waits until no save is waiting or running (tests, orderly shutdown).
    void wait_saved();

private:
    Frecency(std::string path, Options options) : path_(std::move(path)), options_(options) {}
    uint32_t unix_now() const;

    std::string path_;
    Options options_;
    mutable std::mutex mutex_;
    absl::flat_hash_map<std::string, std::pair<float, uint32_t>> map_;
    std::atomic<bool> pending_{false};
    std::mutex save_mutex_;  // one writer at a time
    bool unreadable_ = false;  // the file is there but couldn't be read: never saved over

    std::mutex savers_mutex_;
    std::condition_variable savers_done_;
    int savers_ = 0;
};

}  // namespace kestrin::frecency
