#include "info/info_model.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstring>
#include <vector>

#include "fileops/fileops.h"
#include "kestrin/fs.h"
#include "listing/format.h"
#include "macos/files.h"

namespace info {
namespace {

constexpr std::uint64_t kOnDiskFrom = 1'048'576;  // smaller files never show an on-disk size
constexpr std::uint64_t kBlock = 512;
constexpr const char* kBadName = "That name can't be used here.";

std::string lossy(const char* bytes) {
    return QString::fromUtf8(bytes).toUtf8().toStdString();
}

std::string user_name(unsigned uid) {
    struct passwd pw, *found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found)
        return lossy(found->pw_name);
    return std::to_string(uid);
}

std::string group_name(unsigned gid) {
    struct group gr, *found = nullptr;
    std::vector<char> buf(16384);
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found)
        return lossy(found->gr_name);
    return std::to_string(gid);
}

std::string items_text(std::uint64_t n) {
    return n == 1 ? "1 item" : std::to_string(n) + " items";
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

std::vector<std::vector<listing::Entry>> window_lists(const std::vector<listing::Entry>& entries) {
    std::vector<std::vector<listing::Entry>> out;
    if (entries.empty())
        return out;
    if (entries.size() >= kOneWindowFrom) {
        out.push_back(entries);
        return out;
    }
    for (const listing::Entry& e : entries)
        out.push_back({e});
    return out;
}

std::string window_title(const std::vector<listing::Entry>& entries, bool inspector) {
    if (inspector)
        return "Inspector";
    if (entries.size() == 1)
        return entries[0].name.str() + " Info";
    return std::to_string(entries.size()) + " items Info";
}

int window_origin(size_t open_windows) {
    return kCascadeOrigin + kCascadeStep * static_cast<int>(open_windows % kCascadeCount);
}

const char* access_text(bool read, bool write) {
    if (read && write)
        return "Read & Write";
    if (read)
        return "Read only";
    if (write)
        return "Write only";
    return "No Access";
}

std::vector<std::pair<std::string, std::string>> permission_rows(unsigned uid, unsigned gid, unsigned mode,
                                                                 unsigned me) {
    std::string owner = user_name(uid);
    if (uid == me)
        owner += " (Me)";
    return {
        {owner, access_text(mode & 0400, mode & 0200)},
        {group_name(gid), access_text(mode & 0040, mode & 0020)},
        {"everyone", access_text(mode & 0004, mode & 0002)},
    };
}

Facts single_item_facts(const listing::Entry& entry) {
    Facts f;
    f.name = entry.name.str();
    const std::string& path = entry.path;
    if (path.find('\0') != std::string::npos)
        return f;
    f.locked = macos::is_locked(path);
    f.extension_hidden = macos::has_hidden_extension(path);
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_DONT_SYNC, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        if ((sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec >= 0)
            f.created = static_cast<std::uint64_t>(sx.stx_btime.tv_sec);
        f.permissions = permission_rows(sx.stx_uid, sx.stx_gid, sx.stx_mode, ::geteuid());
    }
    f.comment = macos::comment(path).value_or("");
    return f;
}

std::string bytes_text(std::uint64_t bytes) {
    if (bytes < 1000)
        return listing::human_size(bytes);
    return listing::thousands(bytes) + " bytes (" + listing::human_size(bytes) + ")";
}

std::string size_text(const std::vector<listing::Entry>& entries,
                      const std::optional<std::pair<std::uint64_t, std::uint64_t>>& size,
                      std::optional<std::uint64_t> blocks) {
    if (entries.size() == 1 && !entries[0].is_dir) {
        const std::uint64_t bytes = entries[0].size;
        if (blocks) {
            const std::uint64_t on_disk = *blocks * kBlock;
            if (bytes >= kOnDiskFrom && on_disk < (bytes / 10) * 9)
                return bytes_text(bytes) + ", " + listing::human_size(on_disk) + " on disk";
        }
        return bytes_text(bytes);
    }
    if (!size)
        return "Calculating size\xe2\x80\xa6";
    return bytes_text(size->first) + " for " + items_text(size->second);
}

std::string size_text(const std::vector<listing::Entry>& entries,
                      const std::optional<std::pair<std::uint64_t, std::uint64_t>>& size) {
    std::optional<std::uint64_t> blocks;
    if (entries.size() == 1 && !entries[0].is_dir) {
        struct stat st;
        if (::lstat(entries[0].path.c_str(), &st) == 0)
            blocks = static_cast<std::uint64_t>(st.st_blocks);
    }
    return size_text(entries, size, blocks);
}

std::pair<std::uint64_t, std::uint64_t> folder_total(const std::string& folder, const std::atomic<bool>& stop) {
    std::uint64_t bytes = 0, items = 0;
    std::vector<std::string> work{folder};
    while (!work.empty()) {
        if (stop.load(std::memory_order_relaxed))
            break;
        std::string dir_path = std::move(work.back());
        work.pop_back();
        kestrin::fs::Fd fd(::open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid())
            continue;
        int dup_fd = ::dup(fd.get());
        DIR* dir = dup_fd >= 0 ? ::fdopendir(dup_fd) : nullptr;
        if (!dir) {
            if (dup_fd >= 0)
                ::close(dup_fd);
            continue;
        }
        while (struct dirent* d = ::readdir(dir)) {
            std::string_view name(d->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat st;
            if (::fstatat(fd.get(), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            ++items;
            if (S_ISDIR(st.st_mode))
                work.push_back(dir_path + "/" + d->d_name);
            else
                bytes += static_cast<std::uint64_t>(st.st_size);
        }
        ::closedir(dir);
    }
    return {bytes, items};
}

Loaded load(const std::vector<std::string>& paths, bool measure, const std::atomic<bool>& stop,
            const MoreInfo& more_info, const IndexedSize& indexed, const DefaultApp& default_app) {
    Loaded out;
    if (paths.size() == 1 && more_info)
        out.more_info = more_info(paths[0]);
    if (paths.size() == 1 && default_app)
        out.default_app = default_app(paths[0]);
    if (!measure)
        return out;
    auto total = [&](const std::string& folder) {
        if (indexed) {
            if (auto known = indexed(folder))
                return *known;
        }
        return folder_total(folder, stop);
    };
    if (paths.size() == 1) {
        out.size = total(paths[0]);
        return out;
    }
    std::pair<std::uint64_t, std::uint64_t> sum{0, 0};
    for (const std::string& p : paths) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            auto [b, n] = total(p);
            sum.first += b;
            sum.second += n + 1;
        } else {
            sum.first += static_cast<std::uint64_t>(st.st_size);
            sum.second += 1;
        }
    }
    out.size = sum;
    return out;
}

RenameResult rename_item(const listing::Entry& entry, const std::string& text) {
    RenameResult result;
    std::string name =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toUtf8().toStdString();
    if (name.empty() || name == entry.name.str())
        return result;
    if (name.find('/') != std::string::npos || name.find(':') != std::string::npos) {
        result.message = kBadName;
        return result;
    }
    std::string folder = kestrin::fs::parent_of(entry.path);
    if (auto too_long = fileops::name_too_long(folder.empty() ? "/" : folder, name)) {
        result.message = std::move(*too_long);
        return result;
    }
    std::string target = folder.empty() ? name : (folder == "/" ? "/" + name : folder + "/" + name);
    struct stat st;
    const bool taken = ::stat(target.c_str(), &st) == 0 || ::lstat(target.c_str(), &st) == 0;
    const bool itself = taken && same_file(entry.path, target);  // a case-only rename on a case-insensitive disk
    if (taken && !itself) {
        result.message = kBadName;
        return result;
    }
    int rc = itself ? ::rename(entry.path.c_str(), target.c_str())
                    : ::renameat2(AT_FDCWD, entry.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EEXIST) {
        result.message = kBadName;  // appeared in between: never replaced
        return result;
    }
    if (rc != 0) {
        char buf[256];
        result.message = std::string(::strerror_r(errno, buf, sizeof buf)) + ".";
        return result;
    }
    result.entry = listing::Entry::from_path(target);
    return result;
}

std::optional<std::string> commit_comment(const std::string& path, const std::string& text) {
    if (size_t nul = text.find('\0'); nul != std::string::npos)
        return "nul byte found in provided data at position: " + std::to_string(nul);
    if (path.find('\0') != std::string::npos)
        return "bad path";
    return macos::set_comment(path, text);
}

std::vector<listing::Entry> reload(const std::vector<listing::Entry>& entries) {
    std::vector<listing::Entry> out;
    for (const listing::Entry& e : entries) {
        if (auto fresh = listing::Entry::from_path(e.path))
            out.push_back(std::move(*fresh));
    }
    return out;
}

}  // namespace info
