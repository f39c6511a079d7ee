#pragma once
// Per-file matching: finds the lines of one file that match a Grep and turns
// them into a FileMatches (line numbers, shown text, spans, context lines).
//
// Guarantees:
//  - `lines` and `hits` of a FileMatches have the same length, between 1 and
//    the Grep's `max_lines`; a file with no kept line gives no FileMatches.
//  - Files above 10 MiB are never read; a NUL byte in the first 8 KiB makes a
//    file binary (no result).
//  - A read watched by a `ReadWatch` asks it between blocks of 256 KiB and may
//    end early; only the whole lines read by then, within the first 1 MiB, are
//    searched.
//  - Nothing here produces an error text: every failure of one file (open,
//    status, type, read, map, size, binary, no match) is "no result".
//
// Threads: every function may run on many threads at once. The only per-thread
// state is a read buffer reused by `match_open` for files up to 1 MiB; files
// between 1 and 10 MiB get a temporary anonymous mapping.
//
//   if (auto f = open_sized(path))
//       if (auto m = match_open(grep, path, std::move(f->file), f->size, true)) use(*m);

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrin/fs.h"

namespace kestrin::content {

struct Grep;

// Files above this size are never searched (10 MiB).
inline constexpr uint64_t kMaxFileBytes = 10'485'760;
// Files up to this size are read into the thread's buffer; larger ones into a mapping (1 MiB).
inline constexpr uint64_t kBufferedBytes = 1'048'576;
// A NUL byte within this many leading bytes marks a file as binary.
inline constexpr uint64_t kBinaryProbeBytes = 8192;
// Shown text of a line keeps at most this many leading bytes.
inline constexpr uint64_t kShownBytes = 400;
// A watched read asks its watch after each block of this many bytes (256 KiB).
inline constexpr uint64_t kReadBlock = 262'144;
// A cut read searches the whole lines within this many leading bytes (1 MiB):
// it came after the budget, and its file counts as examined only when they
// give every line it may keep.
inline constexpr uint64_t kCutSearchBytes = 4 * kReadBlock;

// Details of one kept line.
struct Hit {
    // [start, end) byte offsets of each match in the line's shown text, in match
    // order; a match starting after the shown part adds none.
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    std::vector<std::string> before;  // up to context_before shown lines, earliest first
    std::vector<std::string> after;   // up to context_after shown lines, in file order
    uint64_t column = 0;              // raw byte offset of the line's first match from the line start
    bool definition = false;          // some match on the line is a symbol definition (only with Grep::defs)

    bool operator==(const Hit&) const = default;
};

// One file with matches.
struct FileMatches {
    std::string path;                                     // as the caller gave it
    std::vector<std::pair<uint64_t, std::string>> lines;  // 1-based line number and shown text, file order
    std::vector<Hit> hits;                                // one per entry of `lines`

    bool operator==(const FileMatches&) const = default;
};

// An open candidate file and its size in bytes when it was opened.
struct Opened {
    fs::Fd file;
    uint64_t size = 0;
};

// Opens a file read-only without waiting (O_NONBLOCK) and without following a
// symbolic link anywhere in the path; none when that fails or the file is not
// a regular file.
std::optional<Opened> open_sized(const std::string& path);
// The same through a component-by-component O_NOFOLLOW walk: what open_sized
// falls back to where openat2 is missing.
std::optional<Opened> open_sized_walk(const std::string& path);

// Watches the reading of one file. `spent` (with `context`) is asked after
// each block that leaves part of the file unread; true ends the read there.
// The bytes read are added to `bytes` when it is set.
struct ReadWatch {
    bool (*spent)(const void*) = nullptr;
    const void* context = nullptr;
    std::atomic<uint64_t>* bytes = nullptr;
    bool cut = false;  // set when `spent` ended a read before the file's end
    // Set by `spent` (returning true) when no one waits for the file's
    // matches any more: the read ends and nothing is matched.
    bool drop = false;
};

// Reads the open file (taking it over; it is closed before returning on every
// path) and runs `matches_in`. `size` is the size measured at open time. With
// a watch that cuts the read, the lines read in full within the first
// kCutSearchBytes are searched: a result
// then holds what they matched, and no result says nothing of the rest. A
// dropped read gives no result.
std::optional<FileMatches> match_open(const Grep& grep, std::string_view path, fs::Fd file, uint64_t size,
                                      bool check_text, ReadWatch* watch = nullptr);

// The search in the bytes of one file. With `check_text`, a file with matches
// whose bytes are not text gives none.
std::optional<FileMatches> matches_in(const Grep& grep, std::string_view path, std::string_view data, bool check_text);

// Whether the match [start, start + len) of `data` is a symbol definition: it
// ends at an ASCII word boundary and a definition keyword stands before it on its line.
bool defined_at(std::string_view data, uint64_t start, uint64_t len);

// Up to n shown lines before the line starting at `line_start`, earliest first.
std::vector<std::string> lines_before(std::string_view data, uint64_t line_start, uint64_t n);
// Up to n shown lines after the line ending at `line_end` (its line feed or the data end).
std::vector<std::string> lines_after(std::string_view data, uint64_t line_end, uint64_t n);

// Shown text of one line: its first 400 bytes, invalid UTF-8 replaced by
// U+FFFD, trailing Unicode white space removed (so a CRLF's "\r" goes).
std::string shown(std::string_view bytes);

// Frees the calling thread's read buffer when it has grown beyond 1 MiB.
void trim_read_buffer();
// Capacity of the calling thread's read buffer (tests).
size_t read_buffer_capacity();

}  // namespace kestrin::content
