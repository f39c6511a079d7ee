#include "finder/places/trash_records.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "finder/places.h"
#include "finder/selection.h"
#include "kestrin/fs.h"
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

Records read_unlocked() {
    auto text = kestrin::fs::read_file(records_file());
    Records records = text.ok() ? parse_records(*text) : Records{};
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
    return records;
}

void save_unlocked(const Records& records) {
    std::string file = records_file();
    std::string dir = kestrin::fs::parent_of(file);
    if (!dir.empty())
        (void)kestrin::fs::make_dirs(dir, 0700);
    (void)kestrin::fs::write_file_atomic(file, records_text(records));
}

}  // namespace

std::string records_file() {
    std::string dir = settings::data_dir();
    return dir.empty() ? std::string("trash.json") : dir + "/trash.json";
}

Records parse_records(std::string_view text) {
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return {};
    Records out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_string())
            return {};
        out[it.key()] = it.value().get<std::string>();
    }
    return out;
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
    return read_unlocked();
}

void save_records(Records records) {
    std::lock_guard lock(records_mutex());
    ProcessLock other_processes;
    save_unlocked(records);
}

void remember_trashed(const std::vector<TrashedPair>& pairs) {
    std::lock_guard lock(records_mutex());
    ProcessLock other_processes;
    Records records = read_unlocked();
    for (const auto& [former, trashed] : pairs)
        records[trashed] = former;
    save_unlocked(records);
}

void forget_trashed(const std::vector<std::string>& trashed) {
    std::lock_guard lock(records_mutex());
    ProcessLock other_processes;
    Records records = read_unlocked();
    const std::unordered_set<PathKey> keys = path_keys(trashed);
    std::erase_if(records, [&](const auto& record) { return keys.contains(PathKey(record.first)); });
    save_unlocked(records);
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
