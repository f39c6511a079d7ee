#include "listing/entry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "kestrin/fs.h"
#include "listing/format.h"
#include "listing/fresh_memory.h"
#include "macos/files.h"
#include "macos/icons.h"

namespace listing {
namespace {

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
// Folders whose .hidden list is kept for single-item lookups.
constexpr size_t kHiddenCacheFolders = 256;

std::string lossy_utf8(std::string_view bytes) {
    // Plain ASCII is valid as it is; only other bytes need the decoder.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(bytes);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8().toStdString();
}

// The last normal component of a path, or none ("/", "", "x/..").
std::optional<std::string_view> last_component(std::string_view path) {
    for (;;) {
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
            path.remove_suffix(2);
            continue;
        }
        break;
    }
    if (path.empty() || path == "/" || path == ".")
        return std::nullopt;
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == ".." || name == ".")
        return std::nullopt;
    return name;
}

std::string folder_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

// Names listed in a folder's .hidden file, one per line.
std::set<std::string> read_hidden_file(const std::string& folder) {
    std::set<std::string> names;
    auto text = kestrin::fs::read_file(folder + "/.hidden");
    if (!text.ok())
        return names;
    size_t start = 0;
    const std::string& t = *text;
    while (start < t.size()) {
        size_t end = t.find('\n', start);
        if (end == std::string::npos)
            end = t.size();
        std::string line = t.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            names.insert(std::move(line));
        start = end + 1;
    }
    return names;
}

// .hidden lists of recently asked folders, re-read when the file changes.
class HiddenCache {
public:
    bool contains(const std::string& folder, const std::string& name) {
        struct stat st;
        bool exists = ::stat((folder + "/.hidden").c_str(), &st) == 0;
        if (!exists)
            return false;
        std::lock_guard lock(mutex_);
        auto it = folders_.find(folder);
        if (it == folders_.end() || it->second.mtime_sec != st.st_mtim.tv_sec ||
            it->second.mtime_nsec != st.st_mtim.tv_nsec || it->second.size != st.st_size) {
            if (folders_.size() >= kHiddenCacheFolders)
                folders_.clear();
            it = folders_
                     .insert_or_assign(
                         folder, Item{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size, read_hidden_file(folder)})
                     .first;
        }
        return it->second.names.count(name) > 0;
    }

private:
    struct Item {
        time_t mtime_sec;
        long mtime_nsec;
        off_t size;
        std::set<std::string> names;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Item> folders_;
};

HiddenCache& hidden_cache() {
    static HiddenCache cache;
    return cache;
}

// Which of the attributes entries show the item carries, from one listing
// of its names: most items have none, and then nothing more is read.
struct Listed {
    bool tags = false;
    bool hide_extension = false;
};

Listed listed_attributes(const std::string& path) {
    Listed out;
    ssize_t n = ::llistxattr(path.c_str(), nullptr, 0);
    if (n <= 0)
        return out;
    std::string names(static_cast<size_t>(n), '\0');
    n = ::llistxattr(path.c_str(), names.data(), names.size());
    if (n <= 0)
        return out;
    names.resize(static_cast<size_t>(n));
    for (size_t start = 0; start < names.size();) {
        size_t end = names.find('\0', start);
        if (end == std::string::npos)
            end = names.size();
        const std::string_view name = std::string_view(names).substr(start, end - start);
        out.tags = out.tags || name == "user.xdg.tags";
        out.hide_extension = out.hide_extension || name == "user.tolvane.hide-extension";
        start = end + 1;
    }
    return out;
}

bool in_cloud_folder(const std::string& path) {
    return path.find("/Library/Mobile Documents/") != std::string::npos ||
           path.find("/Library/CloudStorage/") != std::string::npos;
}

constexpr size_t kParallelItems = 1024;  // folders from this size state their items on the pool
constexpr size_t kItemsPerTask = 256;

// Builds the entry for `name` in the folder open at `dirfd` (AT_FDCWD with a
// full path works too). `hidden_listed` says the name is in the folder's .hidden.
std::optional<Entry> build(int dirfd, const char* stat_name, std::string path, std::string_view name,
                           bool hidden_listed) {
    struct statx sx;
    if (::statx(dirfd, stat_name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, kStatxMask, &sx) != 0)
        return std::nullopt;
    const bool is_link = S_ISLNK(sx.stx_mode);
    if (is_link) {
        struct statx target;
        if (::statx(dirfd, stat_name, AT_STATX_DONT_SYNC, kStatxMask, &target) == 0)
            sx = target;
    }
    Entry e;
    e.name = SharedText(lossy_utf8(name));
    e.path = std::move(path);
    e.is_dir = S_ISDIR(sx.stx_mode);
    e.is_alias = is_link;
    e.size = sx.stx_size;
    e.modified = sx.stx_mtime.tv_sec;
    e.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : 0;
    e.hidden = (!name.empty() && name[0] == '.') || hidden_listed;
    const Listed listed = listed_attributes(e.path);
    if (listed.tags) {
        for (macos::Tag& t : macos::tags(e.path))
            e.tags.push_back({SharedText(std::move(t.name)), t.color});
    }
    e.extension_hidden = listed.hide_extension && macos::has_hidden_extension(e.path);
    if (in_cloud_folder(e.path))
        e.cloud = cloud_state_from(macos::cloud_state(e.path));
    e.added = added_time(e.path).value_or(0);
    return e;
}

struct KindKey {
    std::string ext;
    bool is_dir;
    bool operator<(const KindKey& o) const { return std::tie(ext, is_dir) < std::tie(o.ext, o.is_dir); }
};

std::string unicode_lower(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toUtf8().toStdString();
}

// The folder's path with one trailing slash.
std::string folder_prefix(const std::string& folder) {
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    return prefix;
}

}  // namespace

std::optional<CloudState> cloud_state_from(int platform_state) {
    switch (platform_state) {
        case 1:
            return CloudState::Downloaded;
        case 2:
            return CloudState::NotDownloaded;
        case 3:
            return CloudState::Downloading;
        case 4:
            return CloudState::Uploading;
        default:
            return std::nullopt;
    }
}

std::optional<Entry> Entry::from_path(std::string path) {
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    auto name = last_component(path);
    if (!name)
        return std::nullopt;
    std::string name_copy(*name);
    bool listed = name_copy[0] != '.' && hidden_cache().contains(folder_of(path), name_copy);
    std::string stat_path = path;
    return build(AT_FDCWD, stat_path.c_str(), std::move(path), name_copy, listed);
}

kestrin::Result<std::vector<Entry>> list_names(const std::string& folder) {
    if (folder.find('\0') != std::string::npos)
        return kestrin::Error(kestrin::ErrorCode::InvalidInput, "The folder's path holds a NUL byte.");
    int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return kestrin::errno_error(errno, "couldn't open " + folder);
    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
        int err = errno;
        ::close(dir_fd);
        return kestrin::errno_error(err, "couldn't read " + folder);
    }
    std::set<std::string> hidden_names = read_hidden_file(folder);
    const std::string prefix = folder_prefix(folder);
    // The names are gathered first, so the entries (far larger) are made in
    // one array of the right size instead of one grown and copied as it fills;
    // the names go into one buffer, a few bytes each beside it.
    struct Read {
        std::uint32_t at;
        std::uint32_t size;
        unsigned char type;
    };
    std::string bytes;
    std::vector<Read> read;
    // Room guessed from the directory's size (about a name's bytes and a few
    // more per item on common file systems), so a large folder's names are
    // not copied from one doubled buffer to the next; room never written is
    // never touched.
    struct stat dir_stat {};
    if (::fstat(dir_fd, &dir_stat) == 0 && dir_stat.st_size > 0) {
        const auto guess = static_cast<size_t>(std::min<off_t>(dir_stat.st_size, off_t{16} << 20));
        bytes.reserve(guess);
        read.reserve(guess / sizeof(Read));
    }
    while (struct dirent* d = ::readdir(dir)) {
        std::string_view name(d->d_name);
        if (name == "." || name == "..")
            continue;
        read.push_back({static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(name.size()), d->d_type});
        bytes += name;
    }
    ::closedir(dir);
    std::vector<Entry> out = touched_vector<Entry>(read.size());
    auto make_range = [&](size_t a, size_t b) {
        for (size_t i = a; i < b; ++i) {
            const std::string_view name(bytes.data() + read[i].at, read[i].size);
            Entry& e = out[i];
            e.name = SharedText(lossy_utf8(name));
            e.path.reserve(prefix.size() + name.size());
            e.path = prefix;
            e.path += name;
            e.is_dir = read[i].type == DT_DIR;
            e.is_alias = read[i].type == DT_LNK;
            e.hidden = name[0] == '.' || (!hidden_names.empty() && hidden_names.count(std::string(name)) > 0);
        }
    };
    // A large folder's names and paths are new memory too: made on the pool.
    if (read.size() < kParallelItems) {
        make_range(0, read.size());
    } else {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, read.size(), kItemsPerTask),
                          [&](const tbb::blocked_range<size_t>& r) { make_range(r.begin(), r.end()); });
    }
    return out;
}

namespace {

// The name of `e` when it lies directly in the folder `prefix` (with its
// trailing slash); an empty name for anything else.
Named named_in(const std::string& prefix, const Entry& e) {
    if (e.path.size() <= prefix.size() || e.path.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::string name = e.path.substr(prefix.size());
    if (name.find('/') != std::string::npos)
        return {};
    return {std::move(name), e.hidden};
}

}  // namespace

std::vector<Named> names_of(const std::string& folder, const std::vector<Entry>& items) {
    const std::string prefix = folder_prefix(folder);
    std::vector<Named> out;
    reserve_touched(out, items.size());
    for (const Entry& e : items)
        out.push_back(named_in(prefix, e));
    return out;
}

std::vector<std::optional<Entry>> state_named(const std::string& folder, const std::vector<Named>& names, size_t from,
                                              size_t to) {
    to = std::min(to, names.size());
    from = std::min(from, to);
    std::vector<std::optional<Entry>> built(to - from);
    if (folder.find('\0') != std::string::npos)
        return built;
    kestrin::fs::Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return built;
    const std::string prefix = folder_prefix(folder);
    auto build_range = [&](size_t a, size_t b) {
        for (size_t i = a; i < b; ++i) {
            const Named& named = names[i];
            if (named.name.empty() || named.name.find('/') != std::string::npos || named.name == "." ||
                named.name == "..")
                continue;
            built[i - from] = build(fd.get(), named.name.c_str(), prefix + named.name, named.name, named.hidden);
        }
    };
    if (to - from < kParallelItems) {
        build_range(from, to);
    } else {
        tbb::parallel_for(tbb::blocked_range<size_t>(from, to, kItemsPerTask),
                          [&](const tbb::blocked_range<size_t>& r) { build_range(r.begin(), r.end()); });
    }
    return built;
}

std::vector<std::optional<Entry>> state_entries(const std::string& folder, const std::vector<Entry>& names, size_t from,
                                                size_t to) {
    to = std::min(to, names.size());
    from = std::min(from, to);
    const std::string prefix = folder_prefix(folder);
    std::vector<Named> named;
    named.reserve(to - from);
    for (size_t i = from; i < to; ++i)
        named.push_back(named_in(prefix, names[i]));
    return state_named(folder, named, 0, named.size());
}

kestrin::Result<std::vector<Entry>> list_dir(const std::string& folder) {
    // Names first (one directory read), then the items' facts: a statx or two
    // each, on the pool for a large folder. The order stays the directory's.
    auto names = list_names(folder);
    if (!names.ok())
        return names.error();
    std::vector<std::optional<Entry>> built = state_entries(folder, *names, 0, names->size());
    std::vector<Entry> out;
    out.reserve(built.size());
    for (std::optional<Entry>& e : built) {
        if (e)
            out.push_back(std::move(*e));
    }
    return out;
}

std::vector<Entry> copy_entries(const std::vector<Entry>& items, bool with_hidden) {
    std::vector<size_t> kept;
    reserve_touched(kept, items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (with_hidden || !items[i].hidden)
            kept.push_back(i);
    }
    std::vector<Entry> out = touched_vector<Entry>(kept.size());
    auto copy_range = [&](size_t a, size_t b) {
        for (size_t i = a; i < b; ++i)
            out[i] = items[kept[i]];
    };
    if (kept.size() < kParallelItems) {
        copy_range(0, kept.size());
    } else {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, kept.size(), kItemsPerTask),
                          [&](const tbb::blocked_range<size_t>& r) { copy_range(r.begin(), r.end()); });
    }
    return out;
}

std::optional<std::int64_t> added_time(const std::string&) {
    return std::nullopt;
}

std::optional<std::string> extension_of(std::string_view path) {
    auto name = last_component(path);
    if (!name)
        return std::nullopt;
    size_t dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return std::string(name->substr(dot + 1));
}

bool is_package(const std::string& path) {
    auto ext = extension_of(path);
    if (!ext)
        return false;
    std::string lower = unicode_lower(*ext);
    static std::mutex mutex;
    static std::map<std::string, bool> packages;
    bool package;
    {
        std::lock_guard lock(mutex);
        auto it = packages.find(lower);
        if (it == packages.end())
            it = packages.emplace(lower, macos::is_package_extension(lower)).first;
        package = it->second;
    }
    if (!package)
        return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

SharedText Entry::display_name(bool show_all_extensions) const {
    if (show_all_extensions)
        return name;
    bool drop = extension_hidden;
    if (!drop && is_dir) {
        auto ext = extension_of(path);
        drop = ext && *ext == "app" && is_package(path);
    }
    if (!drop)
        return name;
    size_t dot = name.view().rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return name;
    return SharedText(name.view().substr(0, dot));
}

SharedText Entry::kind_label() const {
    if (server)
        return SharedText("Server");
    if (is_alias)
        return SharedText("Alias");
    KindKey key{unicode_lower(extension_of(path).value_or("")), is_dir};
    static std::mutex mutex;
    static std::map<KindKey, SharedText> kinds;
    std::lock_guard lock(mutex);
    auto it = kinds.find(key);
    if (it != kinds.end())
        return it->second;
    auto text = macos::kind(key.ext, is_dir);
    SharedText kind(text ? *text : std::string(is_dir ? "Folder" : "Document"));
    kinds.emplace(std::move(key), kind);
    return kind;
}

SharedText Entry::size_label() const {
    if (is_dir)
        return SharedText("--");
    return SharedText(human_size(size));
}

void fill_last_opened(std::vector<Entry>& entries) {
    for (Entry& e : entries)
        e.last_opened = macos::last_opened(e.path);
}

}  // namespace listing
