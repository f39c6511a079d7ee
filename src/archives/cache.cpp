// The cache of browsed archives: keys, the cache folder, the background step
// of browsing, the map of sources and the start-up cleaning.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "archives/archives.h"
#include "archives/internal/common.h"
#include "fileops/fileops.h"
#include "kestrin/fs.h"
#include "kestrin/utf8.h"
#include "settings/store.h"

namespace archives {

namespace {

constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t fnv_prime = 0x100000001b3ULL;
constexpr std::string_view source_suffix = ".source";
constexpr std::string_view partial_suffix = ".partial";

struct Sources {
    std::mutex mutex;
    std::map<std::string, std::string> roots;  // cache/K -> archive path
};

Sources& sources() {
    static Sources s;
    return s;
}

// The path's components without empty and "." ones.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        if (!part.empty() && part != ".")
            out.push_back(part);
        pos = end + 1;
    }
    return out;
}

// A small file read without following a symbolic link at its name.
std::optional<std::string> read_plain_file(const std::string& path) {
    kestrin::fs::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string bytes;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(buf, static_cast<size_t>(n));
    }
}

bool is_folder_here(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file_here(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Removes whatever is at `path` (a folder with everything in it, a file or a
// link, never followed), ignoring errors.
void remove_any(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        (void)fileops::remove_tree(path);
}

}  // namespace

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = fnv_offset_basis;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= fnv_prime;
    }
    return hash;
}

std::string cache_key(std::string_view archive_path, std::uint64_t size, std::int64_t mtime_seconds) {
    std::string text = kestrin::utf8::lossy(archive_path) + "|" + std::to_string(size) + "|" +
                       std::to_string(mtime_seconds < 0 ? 0 : mtime_seconds);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, fnv1a64(text));
    return hex;
}

std::string cache_location() {
    if (std::getenv("TOLVANE_SETTINGS")) {
        std::string data = settings::data_dir();
        if (!data.empty())
            return data + "/Archives";
    }
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "") + "/.cache";
    }
    return base + "/tolvane/Archives";
}

const std::string& cache() {
    static const std::string folder = [] {
        std::string path = cache_location();
        (void)kestrin::fs::make_dirs(path, 0700);
        if (char* canonical = ::realpath(path.c_str(), nullptr)) {
            path = canonical;
            std::free(canonical);
        }
        return path;
    }();
    return folder;
}

void remember_source(const std::string& root, const std::string& archive_path) {
    Sources& s = sources();
    std::lock_guard guard(s.mutex);
    s.roots[root] = archive_path;
}

namespace {

// The first component of `path` below `cache_folder`: empty for the folder
// itself, nothing for a path elsewhere (or leaving it by a ".." right below).
std::optional<std::string_view> key_below(const std::string& cache_folder, const std::string& path) {
    auto base = components(cache_folder);
    auto parts = components(path);
    bool absolute = !path.empty() && path.front() == '/';
    bool cache_absolute = !cache_folder.empty() && cache_folder.front() == '/';
    if (absolute != cache_absolute || parts.size() < base.size() ||
        !std::equal(base.begin(), base.end(), parts.begin()))
        return std::nullopt;
    if (parts.size() == base.size())
        return std::string_view();
    if (parts[base.size()] == "..")
        return std::nullopt;
    return parts[base.size()];
}

}  // namespace

bool in_cache(const std::string& cache_folder, const std::string& path) {
    return key_below(cache_folder, path).has_value();
}

bool in_cache(const std::string& path) {
    return in_cache(cache(), path);
}

std::optional<Source> of(const std::string& cache_folder, const std::string& path) {
    const auto below = key_below(cache_folder, path);
    if (!below || below->empty())
        return std::nullopt;
    const std::string key(*below);
    std::string root = cache_folder + "/" + key;
    Sources& s = sources();
    std::lock_guard guard(s.mutex);
    if (auto it = s.roots.find(root); it != s.roots.end())
        return Source{it->second, root};
    auto bytes = read_plain_file(cache_folder + "/" + key + std::string(source_suffix));
    if (!bytes)
        return std::nullopt;
    s.roots[root] = *bytes;
    return Source{*bytes, root};
}

std::optional<Source> of(const std::string& path) {
    return of(cache(), path);
}

kestrin::Result<std::string> open_for_browsing(const std::string& cache_folder, const std::string& archive_path) {
    struct stat st {};
    if (::stat(archive_path.c_str(), &st) != 0)
        return fileops::sys_error(errno);
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > browse_size_limit)
        return kestrin::Error(kestrin::ErrorCode::InvalidInput, std::string(too_big_text));
    std::string key = cache_key(archive_path, size, st.st_mtim.tv_sec);
    std::string root = cache_folder + "/" + key;
    std::string source = root + std::string(source_suffix);
    {
        std::lock_guard key_guard(internal::key_lock(key));
        if (!(is_folder_here(root) && is_file_here(source))) {
            std::string partial = root + std::string(partial_suffix);
            remove_any(partial);
            if (auto unpacked = unpack(archive_path, partial, default_limits(size, cache_folder)); !unpacked)
                return unpacked.error();
            remove_any(root);
            if (auto moved = fileops::rename_noreplace(partial, root); !moved)
                return moved.error();
        }
        kestrin::fs::AtomicWriteOptions options;
        options.mode = 0600;
        options.tmp_suffix = std::string(partial_suffix);  // a leftover goes with the next cleaning
        if (auto written = kestrin::fs::write_file_atomic(source, archive_path, options); !written)
            return written.error().sys_errno ? fileops::sys_error(written.error().sys_errno) : written.error();
    }
    remember_source(root, archive_path);
    return root;
}

kestrin::Result<std::string> open_for_browsing(const std::string& archive_path) {
    return open_for_browsing(cache(), archive_path);
}

void clean_cache(const std::string& cache_folder, std::time_t now) {
    DIR* dir = ::opendir(cache_folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* d = ::readdir(dir))
        names.emplace_back(d->d_name);
    ::closedir(dir);
    for (const std::string& name : names) {
        std::string path = cache_folder + "/" + name;
        if (name.size() > partial_suffix.size() && name.ends_with(partial_suffix)) {
            std::string key = name.substr(0, name.size() - partial_suffix.size());
            if (key.ends_with(source_suffix))  // K.source.partial: a K.source being written
                key.resize(key.size() - source_suffix.size());
            std::lock_guard key_guard(internal::key_lock(key));
            remove_any(path);
            continue;
        }
        if (name.size() <= source_suffix.size() || !name.ends_with(source_suffix))
            continue;
        std::string key = name.substr(0, name.size() - source_suffix.size());
        if (key == "." || key == "..")
            continue;
        std::lock_guard key_guard(internal::key_lock(key));
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec > now)
            continue;
        if (now - st.st_mtim.tv_sec <= cache_lifetime_seconds)
            continue;
        remove_any(cache_folder + "/" + key);
        ::unlink(path.c_str());
    }
}

void clean_cache() {
    clean_cache(cache(), std::time(nullptr));
}

}  // namespace archives
