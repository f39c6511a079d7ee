#include "finder/places/trash_records.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "finder/places.h"
#include "finder/selection.h"
#include "kestrin/fs.h"
#include "kestrin/log.h"
#include "kestrin/utf8.h"
#include "native/tl_trash_info.h"
#include "settings/store.h"

namespace finder::places {

namespace {

// One read-modify-write of trash.json at a time in this process.
std::mutex& records_mutex() {
    static std::mutex m;
    return m;
}

// The same, against other processes: an exclusive flock on "trash.json.lock"
// beside the file, held while the object lives (none when it can't be made).
class ProcessLock {
public:
    ProcessLock() {
        std::string file = records_file();
        std::string dir = kestrin::fs::parent_of(file);
        if (!dir.empty())
            (void)kestrin::fs::make_dirs(dir, 0700);
        fd_.reset(::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd_.valid())
            while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
    }

private:
    kestrin::fs::Fd fd_;  // closing it releases the lock
};

std::optional<std::string> trashinfo_origin(const std::string& trashed) {
    char* text = tl_trash_origin(trashed.c_str());
    if (!text)
        return std::nullopt;
    std::string out(text);
    std::free(text);
    return out;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// What was found at records_file() when it was last read.
enum class Stored {
    Usable,      // missing, empty or as this file writes it
    Damaged,     // read, but not one JSON object of strings
    Unreadable,  // there, but reading it failed
};

struct Read {
    Records records;
    Stored stored = Stored::Usable;
};

// Empty text or only white space: nothing worth keeping.
bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::optional<Records> parse_strict(std::string_view text) {
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    Records out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_string())
            return std::nullopt;
        out[it.key()] = it.value().get<std::string>();
    }
    return out;
}

Read read_unlocked() {
    Read read;
    auto text = kestrin::fs::read_file(records_file());
    if (!text.ok()) {
        const int err = text.error().sys_errno;
        if (err != ENOENT && err != ENOTDIR) {
            read.stored = Stored::Unreadable;
            kestrin::log_line("couldn't read the Put Back records, they are left as they are: " + text.error().text);
        }
        return read;
    }
    if (auto parsed = parse_strict(*text))
        read.records = std::move(*parsed);
    else if (!blank(*text))
        read.stored = Stored::Damaged;
    Records& records = read.records;
    for (auto it = records.begin(); it != records.end();) {
        if (!tl_trash_contains(it->first.c_str())) {
            ++it;
            continue;
        }
        auto origin = exists(it->first) ? trashinfo_origin(it->first) : std::nullopt;
        if (!origin) {
            it = records.erase(it);
            continue;
        }
        if (*origin != it->second)
            it->second = std::move(*origin);
        ++it;
    }
    return read;
}

// A damaged file is kept beside as "trash.json.bad-SECONDS" before it is
// replaced; false when it couldn't be kept.
bool keep_aside(const std::string& file) {
    const std::string aside = file + ".bad-" + std::to_string(std::time(nullptr));
    if (::link(file.c_str(), aside.c_str()) == 0 || errno == EEXIST || errno == ENOENT)
        return true;
    std::error_code ec;
    return std::filesystem::copy_file(file, aside, ec);
}

// Writes `records` over what read_unlocked found as `stored`: never over a
// file that couldn't be read, and a damaged one only once it is kept aside.
void save_unlocked(const Records& records, Stored stored) {
    if (stored == Stored::Unreadable)
        return;
    std::string file = records_file();
    std::string dir = kestrin::fs::parent_of(file);
    if (!dir.empty())
        (void)kestrin::fs::make_dirs(dir, 0700);
    if (stored == Stored::Damaged && !keep_aside(file)) {
        kestrin::log_line("couldn't keep the damaged Put Back records aside, they are left as they are");
        return;
    }
    (void)kestrin::fs::write_file_atomic(file, records_text(records));
}

}  // namespace

std::string records_file() {
    std::string dir = settings::data_dir();
    return dir.empty() ? std::string("trash.json") : dir + "/trash.json";
}

Records parse_records(std::string_view text) {
    return parse_strict(text).value_or(Records{});
}

std::string records_text(const Records& records) {
    nlohmann::json value = nlohmann::json::object();
    for (const auto& [trashed, former] : records) {
        if (kestrin::utf8::valid(trashed) && kestrin::utf8::valid(former))
            value[trashed] = former;
    }
    return value.dump();
}

Records trash_records() {
    std::lock_guard lock(records_mutex());
    return read_unlocked().records;
}

void save_records(Records records) {
    std::lock_guard lock(records_mutex());
    ProcessLock other_processes;
    save_unlocked(records, read_unlocked().stored);
}

void remember_trashed(const std::vector<TrashedPair>& pairs) {
    std::lock_guard lock(records_mutex());
    ProcessLock other_processes;
    Read read = read_unlocked();
    for (const auto& [former, trashed] : pairs)
        read.records[trashed] = former;
    save_unlocked(read.records, read.stored);
}

void forget_trashed(const std::vector<std::string>& trashed) {
    std::lock_guard lock(records_mutex());
    ProcessLock other_processes;
    Read read = read_unlocked();
    const std::unordered_set<PathKey> keys = path_keys(trashed);
    std::erase_if(read.records, [&](const auto& record) { return keys.contains(PathKey(record.first)); });
    save_unlocked(read.records, read.stored);
}

std::optional<std::string> origin_of(const Records& records, const std::string& trashed) {
    if (auto it = records.find(trashed); it != records.end())
        return it->second;
    for (const auto& [path, former] : records) {
        if (same_path(path, trashed))
            return former;
    }
    return trashinfo_origin(trashed);
}

}  // namespace finder::places
