#include "finder/places/sidebar_places.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "finder/places/gvfs.h"
#include "finder/places/network.h"
#include "kestrin/fs.h"
#include "macos/files.h"
#include "native/user_dirs.h"
#include "settings/global.h"
#include "style/texts.h"

namespace finder::places {

namespace {

// mountinfo escapes blanks, tabs, new lines and backslashes as \ooo.
std::string unescape_octal(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

constexpr std::string_view kSavedSearchExt = ".savedSearch";

// Network file systems show as volumes wherever they are mounted. The gvfs
// FUSE root is not one: it is there on most desktops with nothing mounted.
bool is_network_fs(std::string_view type) {
    static constexpr std::array<std::string_view, 12> kTypes = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph", "davfs", "fuse.sshfs", "fuse.rclone", "smb"};
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

bool is_saved_search(const std::string& path) {
    std::string last = last_component(path);
    // A leading "." does not start an extension: ".savedSearch" is a plain name.
    return last.size() > kSavedSearchExt.size() && last.ends_with(kSavedSearchExt);
}

std::string home_from_env() {
    const char* home = std::getenv("HOME");
    return home ? std::string(home) : std::string("/");
}

std::string user_name() {
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_name ? std::string(pw->pw_name) : std::string();
}

std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty() || dir.back() == '/')
        return dir + std::string(name);
    return dir + "/" + std::string(name);
}

// The xdg-user-dirs keys of the folders that have their own icons.
struct UserFolder {
    std::string_view key;
    std::string_view fallback;
    std::string_view icon;
};
constexpr std::array<UserFolder, 6> kUserFolders = {{
    {"DESKTOP", "Desktop", "menubar.dock.rectangle"},
    {"DOWNLOAD", "Downloads", "arrow.down.circle"},
    {"DOCUMENTS", "Documents", "doc"},
    {"PICTURES", "Pictures", "photo"},
    {"MUSIC", "Music", "music.note"},
    {"VIDEOS", "Videos", "film"},
}};

std::string icon_for(const std::string& path, const Environment& env, bool saved_search) {
    if (same_path(path, env.home))
        return "house";
    for (const auto& f : kUserFolders)
        if (same_path(path, user_dir(env, std::string(f.key), f.fallback)))
            return std::string(f.icon);
    return saved_search ? "gearshape" : "folder";
}

std::string name_for(const std::string& path, const Environment& env) {
    if (last_component(path).empty())
        return env.root_name;
    return display_name(path);
}

}  // namespace

std::vector<Mount> parse_mountinfo(std::string_view text) {
    std::vector<Mount> out;
    for (std::string_view line : split(text, '\n')) {
        // id parent major:minor root point options [optional...] - fstype source super-options
        std::vector<std::string_view> f;
        for (std::string_view part : split(line, ' '))
            if (!part.empty())
                f.push_back(part);
        auto dash = std::find(f.begin() + std::min<std::size_t>(f.size(), 6), f.end(), "-");
        if (f.size() < 10 || dash == f.end() || dash + 2 >= f.end())
            continue;
        out.push_back({unescape_octal(f[4]), std::string(*(dash + 1)), unescape_octal(*(dash + 2))});
    }
    return out;
}

std::map<std::string, std::string> parse_user_dirs(std::string_view text, std::string_view home) {
    return user_dirs::parse(text, home);
}

Environment Environment::current() {
    Environment env;
    env.home = home_from_env();
    env.user = user_name();
    env.user_dirs = user_dirs::read(env.home);
    if (auto text = kestrin::fs::read_file("/proc/self/mountinfo"); text.ok())
        env.mounts = parse_mountinfo(*text);
    env.root_name = style::root_volume_name();
    env.ejectable = [](const Mount& m) { return (macos::volume_flags(m.point) & 2) != 0; };
    env.gvfs_root = gvfs::fuse_root();
    env.gvfs_mounts = gvfs::mount_entries(env.gvfs_root);
    env.network = network_note().empty();
    return env;
}

bool Environment::is_folder_on_disk(const std::string& path) {
    struct stat st {};
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string user_dir(const Environment& env, const std::string& key, std::string_view fallback) {
    auto it = env.user_dirs.find(key);
    return it != env.user_dirs.end() ? it->second : join(env.home, fallback);
}

std::vector<settings::Favorite> favorite_list(const settings::Settings& s, const Environment& env) {
    if (s.favorites)
        return *s.favorites;
    std::vector<settings::Favorite> out;
    // Every user folder that exists, as Linux file managers list them.
    for (const auto& f : kUserFolders) {
        // xdg-user-dirs points a folder the user turned off at the home folder.
        std::string path = user_dir(env, std::string(f.key), f.fallback);
        if (!same_path(path, env.home) && env.folder_exists && env.folder_exists(path))
            out.push_back({path, std::nullopt});
    }
    out.push_back({env.home, std::nullopt});
    return out;
}

std::vector<Place> favorites(const settings::Settings& s, const Environment& env) {
    std::vector<Place> out;
    if (s.sidebar.recents)
        out.push_back({std::nullopt, Loc::of_place({VirtualKind::Recents, {}}), "Recents", "clock"});
    auto list = favorite_list(s, env);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& fav = list[i];
        Place p;
        p.favorite = i;
        const bool saved = is_saved_search(fav.path);
        p.loc = saved ? Loc::of_place({VirtualKind::SavedSearch, fav.path}) : Loc::of_folder(fav.path);
        if (fav.name) {
            p.name = *fav.name;
        } else if (saved) {
            std::string last = last_component(fav.path);
            p.name = last.substr(0, last.size() - kSavedSearchExt.size());
        } else {
            p.name = name_for(fav.path, env);
        }
        p.icon = icon_for(fav.path, env, saved);
        out.push_back(std::move(p));
    }
    if (s.sidebar.trash)
        out.push_back({std::nullopt, Loc::of_place({VirtualKind::Trash, {}}), macos::trash_word(), "trash"});
    return out;
}

std::vector<Mount> user_volumes(const std::vector<Mount>& mounts, const std::string& user, const std::string& home) {
    std::vector<std::string> roots = {"/media", "/mnt"};
    if (!user.empty()) {
        roots.push_back("/media/" + user);
        roots.push_back("/run/media/" + user);
    }
    std::vector<Mount> out;
    for (const Mount& m : mounts) {
        auto parent = parent_of(m.point);
        bool shown = is_network_fs(m.fstype) && (home.empty() || !at_or_below(home, m.point));
        for (const auto& r : roots)
            shown = shown || (parent && same_path(*parent, r));
        if (!shown || same_path(m.point, "/"))
            continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const Mount& o) { return same_path(o.point, m.point); });
        if (it != out.end())
            *it = m;
        else
            out.push_back(m);
    }
    return out;
}

std::vector<Place> locations(const settings::Settings& s, const Environment& env) {
    std::vector<Place> out;
    out.push_back({std::nullopt, Loc::of_folder("/"), env.root_name, "internaldrive"});
    if (s.sidebar.external_disks) {
        for (const Mount& m : user_volumes(env.mounts, env.user, env.home)) {
            Place p;
            p.loc = Loc::of_folder(m.point);
            p.name = last_component(m.point);
            p.ejectable = env.ejectable && env.ejectable(m);
            p.icon = p.ejectable ? "externaldrive" : "internaldrive";
            out.push_back(std::move(p));
        }
        for (const std::string& entry : env.gvfs_mounts) {
            auto name = gvfs::mount_name(entry);
            if (!name || gvfs::cloud_name(entry))
                continue;
            Place p;
            p.loc = Loc::of_folder(join(env.gvfs_root, entry));
            p.name = *name;
            p.icon = "server.rack";
            p.ejectable = true;
            out.push_back(std::move(p));
        }
    }
    if (s.sidebar.cloud_storage) {
        for (const std::string& entry : env.gvfs_mounts) {
            auto name = gvfs::cloud_name(entry);
            if (!name)
                continue;
            Place p;
            p.loc = Loc::of_folder(join(env.gvfs_root, entry));
            p.name = std::move(*name);
            p.icon = "cloud";
            p.ejectable = true;
            out.push_back(std::move(p));
        }
    }
    if (s.sidebar.network && env.network)
        out.push_back({std::nullopt, Loc::of_place({VirtualKind::Network, {}}), "Network", "network"});
    return out;
}

std::vector<Place> tag_places() {
    static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 7> kTags = {{
        {"Red", 6},
        {"Orange", 7},
        {"Yellow", 5},
        {"Green", 2},
        {"Blue", 4},
        {"Purple", 3},
        {"Gray", 1},
    }};
    std::vector<Place> out;
    for (const auto& [name, color] : kTags)
        out.push_back({std::nullopt, Loc::of_place({VirtualKind::Tag, std::string(name)}), std::string(name), "circle",
                       false, color});
    return out;
}

std::vector<Section> sections(const settings::Settings& s, const Environment& env) {
    std::vector<Section> out;
    out.push_back({"Favorites", "favorite", favorites(s, env)});
    out.push_back({"Locations", "location", locations(s, env)});
    if (s.sidebar.tags)
        out.push_back({"Tags", "tag", tag_places()});
    return out;
}

bool same_loc(const Loc& a, const Loc& b) {
    if (a.is_folder() != b.is_folder())
        return false;
    if (a.is_folder())
        return same_path(a.folder, b.folder);
    if (a.place->kind != b.place->kind)
        return false;
    if (a.place->kind == VirtualKind::SavedSearch)
        return same_path(a.place->arg, b.place->arg);
    return a.place->arg == b.place->arg;
}

bool is_current(const Place& row, const Loc& here, bool searching) {
    return !searching && same_loc(row.loc, here);
}

std::optional<std::vector<settings::Favorite>> moved(std::vector<settings::Favorite> list, std::size_t from,
                                                     std::size_t to) {
    if (from >= list.size() || to >= list.size() || from == to)
        return std::nullopt;
    settings::Favorite fav = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(fav));
    return list;
}

std::vector<settings::Favorite> with_added(std::vector<settings::Favorite> list,
                                           const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        bool known = std::any_of(list.begin(), list.end(), [&](const auto& f) { return same_path(f.path, path); });
        if (!known)
            list.push_back({path, std::nullopt});
    }
    return list;
}

std::vector<std::string> folders_among(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) {
        struct stat st {};
        if (path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            out.push_back(path);
    }
    return out;
}

void move_favorite(std::size_t from, std::size_t to, const Environment& env) {
    auto list = moved(favorite_list(settings::current(), env), from, to);
    if (!list)
        return;
    settings::update([&](settings::Settings& s) { s.favorites = std::move(*list); });
}

void add_to_sidebar(const std::vector<std::string>& paths, const Environment& env) {
    auto list = with_added(favorite_list(settings::current(), env), paths);
    settings::update([&](settings::Settings& s) { s.favorites = std::move(list); });
}

}  // namespace finder::places

namespace finder {

std::vector<std::string> volume_names() {
    std::vector<std::string> out;
    auto text = kestrin::fs::read_file("/proc/self/mountinfo");
    if (!text.ok())
        return out;
    for (const auto& m :
         places::user_volumes(places::parse_mountinfo(*text), places::user_name(), places::home_from_env()))
        out.push_back(m.point);
    // Servers GVfs mounts and unmounts show up as folders of its FUSE root.
    const std::string root = gvfs::fuse_root();
    for (const auto& entry : gvfs::mount_entries(root))
        out.push_back(root + "/" + entry);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace finder
