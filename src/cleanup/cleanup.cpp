#include "cleanup/cleanup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "finder/places.h"
#include "finder/places/virtual_listing.h"
#include "kestrin/engine/engine.h"
#include "native/tl_mounts.h"
#include "native/user_dirs.h"
#include "search/search.h"
#include "usage/usage.h"

namespace cleanup {

namespace {

using usage::components;

bool inside(std::string_view path, std::string_view folder) {
    auto p = components(path), f = components(folder);
    return p.size() > f.size() && std::equal(f.begin(), f.end(), p.begin());
}

std::string joined(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

std::string env_folder(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v == '/' ? std::string(v) : fallback;
}

// The direct entries of a folder, hidden ones left out.
std::vector<std::string> listed(const std::string& folder) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    while (struct dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        out.push_back(joined(folder, e->d_name));
    }
    ::closedir(dir);
    return out;
}

std::uint64_t file_size(const struct stat& st) {
    return usage::counted_size(static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_blocks));
}

void largest_first(std::vector<Found>& items) {
    std::stable_sort(items.begin(), items.end(), [](const Found& a, const Found& b) { return a.bytes > b.bytes; });
}

std::optional<std::int64_t> opened_at(const Opened& opened, const std::string& path) {
    auto it = opened.find(path);
    if (it == opened.end() || it->second <= 0)
        return std::nullopt;
    return it->second;
}

// The mount points of this process's mounts. A bind mount keeps the device
// of what it shows, so only the mount table tells one apart.
std::vector<std::string> mount_points() {
    std::vector<std::string> out;
    for (auto& m : tl_internal::read_mounts())
        out.push_back(std::move(m.point));
    return out;
}

// Whether a mount lies at or below the entry `path` of a folder whose
// resolved path (as the mount table has it) is `real`: what is there belongs
// to another place or volume, which moving or erasing the entry would take
// along.
bool holds_mount(const std::string& real, std::string_view path, const std::vector<std::string>& points) {
    auto parts = components(real);
    parts.push_back(components(path).back());
    return std::any_of(points.begin(), points.end(), [&](const std::string& point) {
        const auto p = components(point);
        return p.size() >= parts.size() && std::equal(parts.begin(), parts.end(), p.begin());
    });
}

constexpr std::array<std::string_view, 7> kInstallers = {"dmg", "pkg", "mpkg", "iso", "xip", "deb", "rpm"};

bool is_installer(std::string_view path) {
    auto ext = extension(path);
    return ext && std::find(kInstallers.begin(), kInstallers.end(), *ext) != kInstallers.end();
}

}  // namespace

std::string_view name(Kind kind) {
    switch (kind) {
        case Kind::Installers:
            return "Installers";
        case Kind::OldDownloads:
            return "OldDownloads";
        case Kind::Backups:
            return "Backups";
        case Kind::Caches:
            return "Caches";
    }
    return "";
}

Index Index::of(std::shared_ptr<const search::Search> search) {
    Index index;
    index.files_at_least = [search](const std::string& folder,
                                    std::uint64_t minimum) -> std::optional<std::vector<File>> {
        if (!search)
            return std::nullopt;
        auto found = search->files_at_least(folder, minimum);
        if (!found)
            return std::nullopt;
        std::vector<File> out;
        out.reserve(found->size());
        for (auto& f : *found)
            out.push_back({std::move(f.path), f.size, f.modified});
        return out;
    };
    index.folder_size = [search](const std::string& folder) -> std::optional<std::uint64_t> {
        if (!search)
            return std::nullopt;
        auto sizes = search->folder_sizes({folder});
        if (sizes.empty() || !sizes[0])
            return std::nullopt;
        return sizes[0]->first;
    };
    if (search)
        index.loading = [search] { return search->engine && !search->engine->status().index_ready; };
    return index;
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
}

std::pair<std::string, std::string> roots() {
    const char* root = std::getenv("TOLVANE_CLEANUP_ROOT");
    const char* settings = std::getenv("TOLVANE_SETTINGS");
    if (root && *root && settings && *settings)
        return {root, root};
    return {"/", home_folder()};
}

Opened recently_opened() {
    Opened out;
    std::ifstream in(finder::places::recently_used_file());
    if (!in)
        return out;
    std::stringstream text;
    text << in.rdbuf();
    for (auto& f : finder::places::read_recently_used(text.str()))
        out[f.path] = std::max(out[f.path], f.opened);
    return out;
}

std::optional<std::string> extension(std::string_view path) {
    auto parts = components(path);
    if (parts.empty())
        return std::nullopt;
    std::string_view last = parts.back();
    auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size())
        return std::nullopt;
    std::string ext(last.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::uint64_t folder_bytes(const Index& index, const std::string& folder) {
    if (index.folder_size)
        if (auto known = index.folder_size(folder))
            return *known;
    usage::Progress progress;
    auto tree = usage::walk(folder, progress);
    return tree ? tree->bytes : 0;
}

std::optional<Found> item(const Index& index, const std::string& path, const std::string& home) {
    struct stat st {};
    if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    Found f;
    f.path = path;
    f.bytes = S_ISDIR(st.st_mode) ? folder_bytes(index, path) : file_size(st);
    f.frees = f.bytes;
    f.modified = static_cast<std::int64_t>(st.st_mtime);
    f.app_data = app_data(path, home);
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.stamp = stamp_of(st);
    return f;
}

std::int64_t stamp_of(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

bool app_data(std::string_view path, std::string_view home) {
    if (!inside(path, home))
        return false;
    auto rest = components(path);
    const std::size_t depth = components(home).size();
    return rest.size() > depth && rest[depth].front() == '.';
}

bool active_swap(std::string_view path, std::string_view swaps) {
    bool heading = true;
    while (!swaps.empty()) {
        const auto end = swaps.find('\n');
        const std::string_view line = swaps.substr(0, end);
        swaps = end == std::string_view::npos ? std::string_view{} : swaps.substr(end + 1);
        if (std::exchange(heading, false))
            continue;
        // The first field, with blanks and backslashes written as \ooo.
        std::string file;
        for (std::size_t i = 0; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) {
            if (line[i] == '\\' && i + 3 < line.size() &&
                std::all_of(line.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                            line.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                            [](char c) { return c >= '0' && c <= '7'; })) {
                file += static_cast<char>((line[i + 1] - '0') * 64 + (line[i + 2] - '0') * 8 + (line[i + 3] - '0'));
                i += 3;
            } else {
                file += line[i];
            }
        }
        if (!file.empty() && file == path)
            return true;
    }
    return false;
}

bool active_swap(std::string_view path) {
    std::ifstream in("/proc/swaps");
    std::stringstream text;
    text << in.rdbuf();
    return active_swap(path, text.str());
}

bool left_out(std::string_view path, std::string_view home, bool strict) {
    static constexpr std::string_view kSystem[] = {"proc", "sys", "dev",  "run", "boot", "etc", "usr",
                                                   "var",  "opt", "snap", "nix", "bin",  "sbin"};
    auto parts = components(path);
    if (parts.empty())
        return true;
    const std::string_view top = parts.front();
    if (std::find(std::begin(kSystem), std::end(kSystem), top) != std::end(kSystem) || top.rfind("lib", 0) == 0)
        return true;
    const std::string h(home);
    for (const std::string& data : {h + "/.local/share", env_folder("XDG_DATA_HOME", h + "/.local/share")})
        for (const std::string& kept : {data + "/Trash", data + "/flatpak", data + "/containers"})
            if (inside(path, kept))
                return true;
    if (inside(path, h + "/.var"))
        return true;
    if (strict) {
        for (const std::string& kept : {env_folder("XDG_CONFIG_HOME", h + "/.config"), h + "/.local",
                                        env_folder("XDG_CACHE_HOME", h + "/.cache")})
            if (inside(path, kept))
                return true;
    }

    static constexpr std::string_view kBundles[] = {
        "app",          "xpc",          "pkg",           "kext",         "dsym",      "band",
        "mpkg",         "appex",        "bundle",        "plugin",       "logicx",    "framework",
        "tvlibrary",    "fcpbundle",    "xcarchive",     "lrlibrary",    "aplibrary", "photolibrary",
        "musiclibrary", "sparsebundle", "photoslibrary", "imovielibrary"};
    static constexpr std::string_view kTools[] = {".git",        ".svn",         ".hg",          ".m2",  ".venv",
                                                  ".cargo",      ".rustup",      ".gradle",      "venv", "Pods",
                                                  "DerivedData", "node_modules", "site-packages"};
    std::string ancestor = "/";
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string_view n = parts[i];
        ancestor = joined(ancestor == "/" ? "" : ancestor, n);
        if (n.rfind(".Trash", 0) == 0)
            return true;  // a top-directory Trash (.Trash, .Trash-1000)
        if (auto ext = extension(n);
            ext && std::find(std::begin(kBundles), std::end(kBundles), *ext) != std::end(kBundles))
            return true;
        if (!strict)
            continue;
        if (std::find(std::begin(kTools), std::end(kTools), n) != std::end(kTools))
            return true;
        if (n.size() > 1 && n.front() == '.')
            return true;
        if (n == "target") {
            const std::string cargo = joined(ancestor.substr(0, ancestor.size() - n.size()), "Cargo.toml");
            struct stat st {};
            if (::lstat(cargo.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                return true;
        }
    }
    return false;
}

std::vector<Found> category(Kind kind, const Index& index, const std::string& home, std::int64_t now,
                            const Opened& opened) {
    std::vector<Found> out;
    const std::string downloads = user_dirs::folder("DOWNLOAD", "Downloads", home);
    switch (kind) {
        case Kind::Installers: {
            auto files = index.files_at_least ? index.files_at_least(downloads, 1) : std::nullopt;
            for (const auto& f : files.value_or(std::vector<Index::File>{})) {
                if (!is_installer(f.path) || !inside(f.path, downloads))
                    continue;
                if (auto found = item(index, f.path, home)) {
                    found->last_opened = opened_at(opened, f.path);
                    out.push_back(std::move(*found));
                }
            }
            break;
        }
        case Kind::OldDownloads: {
            const auto points = mount_points();
            const std::string real = finder::resolved_folder(downloads);
            for (const auto& path : listed(downloads)) {
                if (is_installer(path) || holds_mount(real, path, points))
                    continue;
                struct stat st {};
                const std::int64_t added = ::lstat(path.c_str(), &st) == 0 ? st.st_mtime : now;
                const auto last = opened_at(opened, path);
                if (now - added <= kOld || (last && now - *last <= kOld))
                    continue;
                if (auto found = item(index, path, home)) {
                    found->last_opened = last;
                    out.push_back(std::move(*found));
                }
            }
            break;
        }
        case Kind::Backups:
            break;  // no device backups are kept on this system
        case Kind::Caches: {
            const std::string caches =
                home == home_folder() ? env_folder("XDG_CACHE_HOME", joined(home, ".cache")) : joined(home, ".cache");
            // This application's own cache and its search index: the running
            // application uses them, so they are never offered.
            const std::string own[] = {joined(caches, "tolvane"), kestrin::engine::default_index_dir()};
            const auto points = mount_points();
            const std::string real = finder::resolved_folder(caches);
            for (const auto& path : listed(caches)) {
                if (std::any_of(std::begin(own), std::end(own),
                                [&](const std::string& o) { return components(o) == components(path) || inside(o, path); }))
                    continue;
                if (holds_mount(real, path, points))
                    continue;
                if (auto found = item(index, path, home); found && found->bytes >= kCacheMinimum)
                    out.push_back(std::move(*found));
            }
            break;
        }
    }
    largest_first(out);
    return out;
}

std::vector<Found> large(const Index& index, const std::string& root, const Opened& opened) {
    std::vector<Found> out;
    const std::string home = home_folder();
    auto files = index.files_at_least ? index.files_at_least(root, kLarge) : std::nullopt;
    const std::string index_dir = kestrin::engine::default_index_dir();
    for (const auto& f : files.value_or(std::vector<Index::File>{})) {
        if (left_out(f.path, home, false) || active_swap(f.path) || inside(f.path, index_dir))
            continue;
        struct stat st {};
        if (::lstat(f.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::uint64_t bytes = file_size(st);
        if (bytes < kLarge)
            continue;
        // Only what the user may move: the folder must be writable.
        const std::string parent = f.path.substr(0, f.path.rfind('/') == 0 ? 1 : f.path.rfind('/'));
        if (::access(parent.c_str(), W_OK) != 0)
            continue;
        Found found;
        found.last_opened = opened_at(opened, f.path);
        found.path = f.path;
        found.bytes = found.frees = bytes;
        found.modified = f.modified;
        found.app_data = app_data(f.path, home);
        found.dev = st.st_dev;
        found.ino = st.st_ino;
        found.stamp = stamp_of(st);
        out.push_back(std::move(found));
    }
    largest_first(out);
    return out;
}

}  // namespace cleanup
