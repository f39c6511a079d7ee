// Where a path stands in the freedesktop Trash, read from the path's own
// components: the home trash by its place, top-directory trashes by their
// names (".Trash-UID/files", ".Trash/UID/files"), each checked to be a real
// folder of ours.

#include "native/tl_trash_info.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "kestrin/fs.h"
#include "native/tl_files.h"
#include "native/tl_mounts.h"
#include "native/tl_text.h"

using tl_internal::dup;

namespace {

std::vector<std::string> components(std::string_view path, bool& ok) {
    std::vector<std::string> out;
    ok = !path.empty() && path.front() == '/';
    while (ok && !path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (part == "..")
            ok = false;
        else if (!part.empty() && part != ".")
            out.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += "/" + parts[i];
    return out.empty() ? "/" : out;
}

std::string home_trash() {
    const char* data = ::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::string(data) + "/Trash";
    const char* home = ::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.local/share/Trash";
}

bool our_folder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// A path inside a Trash: the trash folder, the prefix its .trashinfo paths are
// relative to (empty: they are absolute), and what follows "files".
struct Place {
    std::string dir;
    std::string top;
    std::vector<std::string> rest;
};

bool locate(const char* path, Place& out) {
    bool ok = false;
    std::vector<std::string> parts = components(tl_internal::arg(path), ok);
    if (!ok)
        return false;
    auto take = [&](size_t dir_len, size_t files_at, std::string top) {
        out.dir = joined(parts, dir_len);
        out.top = std::move(top);
        out.rest.assign(parts.begin() + static_cast<long>(files_at) + 1, parts.end());
        return our_folder(out.dir);
    };
    bool home_ok = false;
    std::vector<std::string> home = components(home_trash(), home_ok);
    if (home_ok && parts.size() > home.size() && parts[home.size()] == "files" &&
        std::equal(home.begin(), home.end(), parts.begin()))
        return take(home.size(), home.size(), "");
    const std::string uid = std::to_string(::geteuid());
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == ".Trash-" + uid && parts[i + 1] == "files")
            return take(i + 1, i + 1, joined(parts, i));
        if (parts[i] == ".Trash" && i + 2 < parts.size() && parts[i + 1] == uid && parts[i + 2] == "files") {
            struct stat st;
            std::string shared = joined(parts, i + 1);
            if (::lstat(shared.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_ISVTX))
                return false;
            return take(i + 2, i + 2, joined(parts, i));
        }
    }
    return false;
}

// The .trashinfo of an item directly in "files"; false for anything else.
bool info_file(const char* path, Place& place, std::string& info) {
    if (!locate(path, place) || place.rest.size() != 1)
        return false;
    info = place.dir + "/info/" + place.rest[0] + ".trashinfo";
    return true;
}

// True when a relative path has a ".." component.
bool climbs(std::string_view rel) {
    for (;;) {
        size_t slash = rel.find('/');
        if (rel.substr(0, slash) == "..")
            return true;
        if (slash == std::string_view::npos)
            return false;
        rel.remove_prefix(slash + 1);
    }
}

enum class Origin { Found, None, Outside };

// The decoded origin of an item directly in a Trash's "files" folder. A
// relative path must stay below the top directory: Outside when it climbs.
Origin read_origin(const char* path, Place& place, std::string& origin) {
    std::string info;
    if (!info_file(path, place, info))
        return Origin::None;
    auto text = kestrin::fs::read_file(info);
    if (!text.ok())
        return Origin::None;
    bool in_group = false;
    for (const std::string& line : tl_internal::split_lines(*text)) {
        if (!line.empty() && line.front() == '[') {
            in_group = line == "[Trash Info]";
            continue;
        }
        if (!in_group || line.rfind("Path=", 0) != 0)
            continue;
        origin = tl_internal::percent_decode(std::string_view(line).substr(5));
        if (origin.empty() || origin.find('\0') != std::string::npos)
            return Origin::None;
        if (origin.front() != '/') {
            if (place.top.empty()) {
                // The home trash's relative paths start in the folder that
                // holds it; its absolute ones may name any place already.
                const std::string base = place.dir.substr(0, place.dir.rfind('/'));
                origin = base + "/" + origin;
                return Origin::Found;
            }
            if (climbs(origin))
                return Origin::Outside;
            origin = (place.top == "/" ? "" : place.top) + "/" + origin;
        }
        return Origin::Found;
    }
    return Origin::None;
}

}  // namespace

extern "C" int tl_trash_contains(const char* path) {
    Place place;
    return locate(path, place) ? 1 : 0;
}

extern "C" char* tl_trash_origin(const char* path) {
    Place place;
    std::string origin;
    return read_origin(path, place, origin) == Origin::Found ? dup(origin) : nullptr;
}

extern "C" int tl_trash_origin_outside(const char* path) {
    Place place;
    std::string origin;
    return read_origin(path, place, origin) == Origin::Outside ? 1 : 0;
}

extern "C" char* tl_trash_top(const char* path) {
    Place place;
    if (!locate(path, place) || place.top.empty())
        return nullptr;
    return dup(place.top);
}

extern "C" char* tl_trash_forget(const char* path) {
    Place place;
    std::string info;
    if (!info_file(path, place, info))
        return dup("This item isn't in the " + std::string(tl_trash_word()) + ".");
    if (::unlink(info.c_str()) != 0 && errno != ENOENT)
        return tl_internal::errno_text(errno);
    return nullptr;
}

extern "C" char* tl_trash_folders(void) {
    std::vector<std::string> found;
    auto add = [&](const std::string& dir) {
        std::string files = dir + "/files";
        if (!our_folder(dir) || !our_folder(files))
            return;
        for (const auto& f : found) {
            if (f == dir)
                return;
        }
        found.push_back(dir);
    };
    add(home_trash());
    const std::string uid = std::to_string(::geteuid());
    for (const auto& mount : tl_internal::read_mounts()) {
        std::string top = mount.point == "/" ? "" : mount.point;
        struct stat st;
        std::string shared = top + "/.Trash";
        if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
            add(shared + "/" + uid);
        add(top + "/.Trash-" + uid);
    }
    if (found.empty())
        return nullptr;
    std::string out;
    for (const auto& f : found)
        out += (out.empty() ? "" : "\n") + f;
    return dup(out);
}
