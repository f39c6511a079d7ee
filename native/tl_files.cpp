#include "native/tl_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/fs.h"
#include "native/tl_icons.h"
#include "native/tl_mounts.h"
#include "native/tl_text.h"

using tl_internal::arg;
using tl_internal::dup;
using tl_internal::errno_text;

namespace {

// The freedesktop names other file managers read, and our own colour list.
constexpr const char* kTagsAttr = "user.xdg.tags";
constexpr const char* kCommentAttr = "user.xdg.comment";
constexpr const char* kTagColorsAttr = "user.tolvane.tag-colors";
// Linux has no hidden-extension flag: the choice is kept beside the tags.
constexpr const char* kHideExtensionAttr = "user.tolvane.hide-extension";

// Reads one xattr of the item itself (never through a link). Missing or
// unreadable gives false.
bool read_attr(const char* path, const char* name, std::string& out) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t n = ::lgetxattr(path, name, nullptr, 0);
        if (n < 0)
            return false;
        out.assign(static_cast<size_t>(n), '\0');
        if (n == 0)
            return true;
        ssize_t got = ::lgetxattr(path, name, out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;  // grew in between: ask again
    }
    return false;
}

// Writes (or, for an empty value with remove_empty, removes) one xattr.
// Returns 0 or an errno; removing an attribute that isn't there is success.
int write_attr(const char* path, const char* name, std::string_view value, bool remove_empty) {
    if (value.empty() && remove_empty) {
        if (::lremovexattr(path, name) == 0 || errno == ENODATA)
            return 0;
        return errno;
    }
    if (::lsetxattr(path, name, value.data(), value.size(), 0) == 0)
        return 0;
    return errno;
}

std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string_view::npos)
            end = text.size();
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Colour numbers of the seven standard tag names.
int standard_color(std::string_view name) {
    static constexpr std::pair<std::string_view, int> kTable[] = {
        {"gray", 1}, {"grey", 1}, {"green", 2}, {"purple", 3}, {"blue", 4}, {"yellow", 5}, {"red", 6}, {"orange", 7},
    };
    std::string lower = ascii_lower(name);
    for (const auto& [n, c] : kTable)
        if (lower == n)
            return c;
    return 0;
}

// "name\tnumber" lines of the colour attribute; bad lines are skipped.
std::vector<std::pair<std::string, int>> parse_colors(std::string_view text) {
    std::vector<std::pair<std::string, int>> out;
    for (const std::string& line : split(text, '\n')) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;
        std::string num = line.substr(tab + 1);
        if (num.empty() || num.size() > 3 || !std::all_of(num.begin(), num.end(), ::isdigit))
            continue;
        int value = std::stoi(num);
        if (value > 7)
            continue;
        out.emplace_back(line.substr(0, tab), value);
    }
    return out;
}

int color_of(const std::string& name, const std::vector<std::pair<std::string, int>>& colors) {
    for (const auto& [n, c] : colors)
        if (n == name)
            return c;
    return standard_color(name);
}

bool is_network_fs(std::string_view type) {
    static constexpr std::string_view kTypes[] = {
        "nfs", "nfs4", "cifs",  "smb3",       "smbfs",           "9p",
        "afs", "ceph", "davfs", "fuse.sshfs", "fuse.gvfsd-fuse", "fuse.rclone"};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// The sysfs "removable" bit of a block device node, or of its disk for a partition.
bool is_removable_device(const std::string& source) {
    if (source.rfind("/dev/", 0) != 0)
        return false;
    char* real = ::realpath(source.c_str(), nullptr);
    if (!real)
        return false;
    std::string dev(real);
    ::free(real);
    std::string name = dev.substr(dev.rfind('/') + 1);
    char* sys = ::realpath(("/sys/class/block/" + name).c_str(), nullptr);
    if (!sys)
        return false;
    std::string block(sys);
    ::free(sys);
    struct stat st;
    if (::stat((block + "/partition").c_str(), &st) == 0)
        block = kestrin::fs::parent_of(block);
    auto flag = kestrin::fs::read_file(block + "/removable");
    return flag.ok() && !flag->empty() && (*flag)[0] == '1';
}

// Undoes mountinfo's octal escapes (\040 for a space and so on).
std::string unescape_octal(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3') {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

namespace tl_internal {

std::vector<Mount> read_mounts() {
    std::vector<Mount> out;
    auto text = kestrin::fs::read_file("/proc/self/mountinfo");
    if (!text.ok())
        return out;
    for (const std::string& line : split(*text, '\n')) {
        // id parent major:minor root point options [optional...] - fstype source super-options
        std::vector<std::string> f = split(line, ' ');
        auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 10 || dash == f.end() || dash + 2 >= f.end())
            continue;
        out.push_back({unescape_octal(f[4]), *(dash + 1), unescape_octal(*(dash + 2))});
    }
    return out;
}

}  // namespace tl_internal

extern "C" {

int tl_volume_flags(const char* path) {
    if (!path)
        return 0;
    std::string p(path);
    int flags = 0;
    for (const tl_internal::Mount& m : tl_internal::read_mounts()) {  // the last mount on a point is the one in effect
        if (m.point != p)
            continue;
        flags = 1;
        if (is_network_fs(m.fstype) || is_removable_device(m.source))
            flags = 3;
    }
    return flags;
}

char* tl_tags(const char* path) {
    std::string raw;
    if (!path || !read_attr(path, kTagsAttr, raw) || raw.empty())
        return nullptr;
    std::string colors_raw;
    std::vector<std::pair<std::string, int>> colors;
    if (read_attr(path, kTagColorsAttr, colors_raw))
        colors = parse_colors(colors_raw);
    std::string out;
    for (const std::string& name : split(raw, ',')) {
        if (name.empty())
            continue;
        if (!out.empty())
            out += '\n';
        out += name;
        out += '\t';
        out += std::to_string(color_of(name, colors));
    }
    if (out.empty())
        return nullptr;
    return dup(out);
}

char* tl_set_tags(const char* path, const char* names) {
    if (!path)
        return dup("bad path");
    std::vector<std::string> wanted;
    for (std::string& name : split(arg(names), '\n')) {
        if (name.empty())
            continue;
        if (name.find(',') != std::string::npos)
            return dup("A tag name can't contain a comma (\xe2\x80\x9c" + name + "\xe2\x80\x9d).");
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end())
            wanted.push_back(std::move(name));
    }
    std::string joined;
    for (const std::string& name : wanted) {
        if (!joined.empty())
            joined += ',';
        joined += name;
    }
    if (int err = write_attr(path, kTagsAttr, joined, true))
        return errno_text(err);

    // Keep the stored colours of the names that stay; drop the rest.
    std::string colors_raw;
    if (read_attr(path, kTagColorsAttr, colors_raw)) {
        std::string kept;
        for (const auto& [name, color] : parse_colors(colors_raw)) {
            if (std::find(wanted.begin(), wanted.end(), name) == wanted.end())
                continue;
            kept += name + "\t" + std::to_string(color) + "\n";
        }
        if (kept != colors_raw) {
            if (int err = write_attr(path, kTagColorsAttr, kept, true))
                return errno_text(err);
        }
    }
    return nullptr;
}

char* tl_comment(const char* path) {
    std::string raw;
    if (!path || !read_attr(path, kCommentAttr, raw) || raw.empty())
        return nullptr;
    return dup(raw);
}

char* tl_set_comment(const char* path, const char* comment) {
    if (!path)
        return dup("bad path");
    if (int err = write_attr(path, kCommentAttr, arg(comment), true))
        return errno_text(err);
    return nullptr;
}

int tl_is_locked(const char* path) {
    if (!path)
        return 0;
    kestrin::fs::Fd fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return 0;
    int flags = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return 0;
    return (flags & FS_IMMUTABLE_FL) ? 1 : 0;
}

char* tl_set_locked(const char* path, int locked) {
    if (!path)
        return dup("bad path");
    kestrin::fs::Fd fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return errno_text(errno);
    int flags = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) {
        if (errno == ENOTTY || errno == EOPNOTSUPP)
            return dup("This disk can't lock items.");
        return errno_text(errno);
    }
    int next = locked ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    if (next == flags)
        return nullptr;
    if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &next) != 0) {
        if (errno == EPERM)
            return dup("Locking needs administrator rights here.");
        return errno_text(errno);
    }
    return nullptr;
}

int tl_has_hidden_extension(const char* path) {
    std::string raw;
    return path && read_attr(path, kHideExtensionAttr, raw) && raw == "1" ? 1 : 0;
}

char* tl_set_hidden_extension(const char* path, int hidden) {
    if (!path)
        return dup("bad path");
    if (int err = write_attr(path, kHideExtensionAttr, hidden ? "1" : "", true))
        return errno_text(err);
    return nullptr;
}

int tl_cloud_state(const char*) {
    return 0;
}

char* tl_download(const char*) {
    return dup("iCloud Drive isn't available on Linux.");
}

char* tl_evict(const char*) {
    return dup("iCloud Drive isn't available on Linux.");
}

char* tl_resolve_alias(const char* path) {
    if (!path)
        return nullptr;
    struct stat st;
    if (::lstat(path, &st) != 0)
        return nullptr;
    if (!S_ISLNK(st.st_mode))
        return dup(path);
    char* real = ::realpath(path, nullptr);
    if (!real)
        return nullptr;
    return real;  // malloc'ed by realpath
}

char* tl_make_alias(const char* target, const char* alias_path) {
    if (!target || !alias_path || !*target)
        return dup("bad path");
    std::string absolute(target);
    if (absolute[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return errno_text(errno);
        absolute = std::string(cwd) + "/" + absolute;
        ::free(cwd);
    }
    if (::symlink(absolute.c_str(), alias_path) != 0)
        return errno_text(errno);
    return nullptr;
}

const char* tl_trash_word(void) {
    static const char* const word = tl_prefers_british() ? "Rubbish" : "Trash";
    return word;
}

}  // extern "C"
