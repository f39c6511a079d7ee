// Sidebar places built from a fake user-dirs.dirs and a fake mountinfo:
// localised and missing user folders, removable, network and system mounts,
// section order and switches, the current place and the favourite edits.
#include "finder/places/sidebar_places.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "macos/files.h"
#include "support/temp_dir.h"

namespace finder::places {
namespace {

using testing_support::TempDir;

constexpr const char* kHome = "/home/ana";

// A user-dirs.dirs as a German desktop writes it: comments, localised names,
// one folder turned off (set to the home folder), one absolute path, and no
// line for the documents folder.
constexpr const char* kUserDirs =
    "# This file is written by xdg-user-dirs-update\n"
    "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
    "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
    "XDG_TEMPLATES_DIR=\"$HOME/\"\n"
    "XDG_PICTURES_DIR=\"/data/Bilder\"\n"
    "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
    "XDG_VIDEOS_DIR=\"$HOME/Vid\\\"eos\"\n"
    "XDG_BROKEN_DIR=no quotes\n";

// Root, pseudo and system mounts, two user volumes (one with a space in its
// name, one mounted twice), a folder under /mnt, a network share elsewhere,
// the network share holding the home folder and the gvfs FUSE root.
constexpr const char* kMountinfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:5 / /proc rw shared:2 - proc proc rw\n"
    "24 22 0:6 / /sys rw shared:3 - sysfs sysfs rw\n"
    "25 22 8:2 / /boot rw shared:4 - ext4 /dev/sda2 rw\n"
    "26 22 0:30 / /run/user/1000 rw shared:5 - tmpfs tmpfs rw\n"
    "40 22 8:17 / /media/ana/USB\\040Stick rw shared:6 - vfat /dev/sdb1 rw\n"
    "41 22 8:33 / /mnt/data rw shared:7 - ext4 /dev/sdc1 rw\n"
    "42 22 0:50 / /srv/share rw shared:8 - nfs4 server:/export rw\n"
    "43 22 8:49 / /run/media/ana/Camera rw shared:9 - exfat /dev/sdd1 rw\n"
    "44 22 8:50 / /run/media/ana/Camera rw shared:10 - exfat /dev/sdd2 rw\n"
    "45 22 0:51 / /home rw shared:11 - nfs4 server:/homes rw\n"
    "46 26 0:52 / /run/user/1000/gvfs rw shared:12 - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "garbage line\n";

Environment fake_env() {
    Environment env;
    env.home = kHome;
    env.user = "ana";
    env.user_dirs = parse_user_dirs(kUserDirs, kHome);
    env.mounts = parse_mountinfo(kMountinfo);
    env.root_name = "System";
    env.ejectable = [](const Mount& m) { return m.source.starts_with("/dev/sdb") || m.fstype == "nfs4"; };
    env.folder_exists = [](const std::string&) { return true; };  // the fake home's folders all exist
    return env;
}

std::vector<std::string> paths_of(const std::vector<settings::Favorite>& list) {
    std::vector<std::string> out;
    for (const auto& f : list)
        out.push_back(f.path);
    return out;
}

TEST(SidebarPlaces, ReadsUserDirsWithLocalisedNames) {
    auto dirs = parse_user_dirs(kUserDirs, kHome);
    const std::map<std::string, std::string> want = {
        {"DESKTOP", "/home/ana/Schreibtisch"}, {"DOWNLOAD", "/home/ana/Downloads"}, {"TEMPLATES", "/home/ana/"},
        {"PICTURES", "/data/Bilder"},          {"MUSIC", "/home/ana/Musik"},        {"VIDEOS", "/home/ana/Vid\"eos"},
    };
    EXPECT_EQ(dirs, want) << "BROKEN is unquoted";
}

TEST(SidebarPlaces, BuiltInFavoritesFollowTheUserDirs) {
    settings::Settings s;
    Environment env = fake_env();
    auto list = favorite_list(s, env);
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0].path, "/home/ana/Schreibtisch");
    EXPECT_EQ(list[1].path, "/home/ana/Downloads");
    EXPECT_EQ(list[2].path, "/home/ana/Documents") << "no line: the xdg-user-dirs default";
    EXPECT_EQ(list[3].path, "/data/Bilder");
    EXPECT_EQ(list[4].path, "/home/ana/Musik");
    EXPECT_EQ(list[5].path, "/home/ana/Vid\"eos");
    EXPECT_EQ(list[6].path, kHome);

    struct Row {
        std::string name, icon;
        std::optional<std::size_t> favorite;
    };
    const std::vector<Row> want = {
        {"Recents", "clock", std::nullopt},
        {"Schreibtisch", "menubar.dock.rectangle", 0},
        {"Downloads", "arrow.down.circle", 1},
        {"Documents", "doc", 2},
        {"Bilder", "photo", 3},
        {"Musik", "music.note", 4},
        {"Vid\"eos", "film", 5},
        {"ana", "house", 6},
        {macos::trash_word(), "trash", std::nullopt},
    };
    auto rows = favorites(s, env);
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(rows[i].name, want[i].name);
        EXPECT_EQ(rows[i].icon, want[i].icon);
        EXPECT_EQ(rows[i].favorite, want[i].favorite);
        EXPECT_FALSE(rows[i].ejectable);
        EXPECT_EQ(rows[i].tag_color, 0);
    }
    EXPECT_TRUE(rows[0].loc.place && rows[0].loc.place->kind == VirtualKind::Recents);
    EXPECT_TRUE(rows.back().loc.place && rows.back().loc.place->kind == VirtualKind::Trash);

    // Turned-off folders leave the built-in list; the home folder is listed once.
    env.user_dirs = parse_user_dirs(
        "XDG_DESKTOP_DIR=\"$HOME\"\nXDG_DOCUMENTS_DIR=\"$HOME/\"\n"
        "XDG_PICTURES_DIR=\"$HOME\"\nXDG_MUSIC_DIR=\"$HOME\"\nXDG_VIDEOS_DIR=\"$HOME\"\n",
        kHome);
    EXPECT_EQ(paths_of(favorite_list(s, env)), (std::vector<std::string>{"/home/ana/Downloads", kHome}));
}

TEST(SidebarPlaces, BuiltInFavoritesLeaveOutMissingFolders) {
    // A real home folder holding some of the user folders: a missing one (or a
    // file in its place) is not listed; stored favourites are never checked.
    struct Case {
        const char* name;
        std::vector<std::string> folders, files;
        std::vector<std::string> want;  // relative to the home folder; "" is the home folder
    };
    const std::vector<Case> cases = {
        {"none of them", {}, {}, {""}},
        {"downloads only", {"Downloads"}, {}, {"Downloads", ""}},
        {"all three", {"Desktop", "Downloads", "Documents"}, {}, {"Desktop", "Downloads", "Documents", ""}},
        {"music, pictures and videos that exist",
         {"Videos", "Music", "Pictures"},
         {},
         {"Pictures", "Music", "Videos", ""}},
        {"a file named Desktop", {"Documents"}, {"Desktop"}, {"Documents", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        for (const auto& f : c.folders)
            home.mkdir(f);
        for (const auto& f : c.files)
            home.write(f, "x");
        Environment env;  // the disk's own answer
        env.home = home.path();
        std::vector<std::string> want;
        for (const auto& w : c.want)
            want.push_back(w.empty() ? home.path() : home / w);
        EXPECT_EQ(paths_of(favorite_list(settings::Settings{}, env)), want);
        std::vector<std::string> rows;
        for (const auto& row : favorites(settings::Settings{}, env))
            if (row.favorite)
                rows.push_back(row.loc.folder);
        EXPECT_EQ(rows, want);
    }
    settings::Settings stored;
    stored.favorites = std::vector<settings::Favorite>{{"/gone/away", std::nullopt}};
    EXPECT_EQ(paths_of(favorite_list(stored, Environment{})), std::vector<std::string>{"/gone/away"});
}

TEST(SidebarPlaces, StoredFavoritesNamesAndIcons) {
    settings::Settings s;
    s.favorites = std::vector<settings::Favorite>{
        {"/home/ana/Schreibtisch/", std::nullopt},                // trailing slash
        {"/data/Bilder", std::nullopt},                           // absolute user dir
        {"/home/ana/Musik", std::nullopt},                        // localised music
        {"/home/ana/Saved/Big files.savedSearch", std::nullopt},  // saved search
        {"/home/ana/Saved/.savedSearch", std::nullopt},           // plain name
        {"/home/ana", std::string("Mine")},                       // stored name
        {"/gone/away", std::nullopt},                             // never checked
        {"/", std::nullopt},                                      // the root
    };
    s.sidebar.recents = false;
    s.sidebar.trash = false;
    struct Row {
        std::string name, icon;
        bool saved;
    };
    const std::vector<Row> want = {
        {"Schreibtisch", "menubar.dock.rectangle", false},
        {"Bilder", "photo", false},
        {"Musik", "music.note", false},
        {"Big files", "gearshape", true},
        {".savedSearch", "folder", false},
        {"Mine", "house", false},
        {"away", "folder", false},
        {"System", "folder", false},
    };
    auto rows = favorites(s, fake_env());
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(rows[i].name, want[i].name);
        EXPECT_EQ(rows[i].icon, want[i].icon);
        EXPECT_EQ(rows[i].favorite, i);
        EXPECT_EQ(rows[i].loc.place.has_value(), want[i].saved);
    }
    EXPECT_EQ(rows[3].loc.place->kind, VirtualKind::SavedSearch);
    EXPECT_EQ(rows[3].loc.place->arg, "/home/ana/Saved/Big files.savedSearch");
}

TEST(SidebarPlaces, LocationsFromMountinfo) {
    auto mounts = parse_mountinfo(kMountinfo);
    ASSERT_EQ(mounts.size(), 12u) << "the garbage line is skipped";
    EXPECT_EQ(mounts[5], (Mount{"/media/ana/USB Stick", "vfat", "/dev/sdb1"}));

    settings::Settings s;
    auto rows = locations(s, fake_env());
    struct Row {
        std::string name, icon, folder;
        bool ejectable;
    };
    const std::vector<Row> want = {
        {"System", "internaldrive", "/", false},
        {"USB Stick", "externaldrive", "/media/ana/USB Stick", true},
        {"data", "internaldrive", "/mnt/data", false},
        {"share", "externaldrive", "/srv/share", true},
        {"Camera", "internaldrive", "/run/media/ana/Camera", false},
        {"Network", "network", "", false},
    };
    ASSERT_EQ(rows.size(), want.size()) << "proc, sys, boot, run/user, the home share and gvfs are no volumes";
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(rows[i].name, want[i].name);
        EXPECT_EQ(rows[i].icon, want[i].icon);
        EXPECT_EQ(rows[i].loc.folder, want[i].folder);
        EXPECT_EQ(rows[i].ejectable, want[i].ejectable);
        EXPECT_FALSE(rows[i].favorite.has_value());
    }

    // Another user's mounts are not this user's volumes.
    Environment other = fake_env();
    other.user = "bo";
    auto names = user_volumes(other.mounts, other.user, other.home);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].point, "/mnt/data");
    EXPECT_EQ(names[1].point, "/srv/share");
}

// Servers mounted through GVfs follow the volumes, ejectable, named after
// their share and host; the disks switch hides them with the volumes.
TEST(SidebarPlaces, GvfsServersAmongTheLocations) {
    Environment env = fake_env();
    env.gvfs_root = "/run/user/1000/gvfs";
    env.gvfs_mounts = {"sftp:host=box,user=me", "smb-share:server=nas,share=photos"};
    settings::Settings s;
    auto rows = locations(s, env);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[4].name, "Camera") << "after the volumes";
    const struct {
        std::string name, folder;
    } want[] = {{"box", "/run/user/1000/gvfs/sftp:host=box,user=me"},
                {"photos on nas", "/run/user/1000/gvfs/smb-share:server=nas,share=photos"}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[5 + i].name, want[i].name);
        EXPECT_EQ(rows[5 + i].loc.folder, want[i].folder);
        EXPECT_TRUE(rows[5 + i].ejectable);
        EXPECT_EQ(rows[5 + i].icon, "server.rack");
    }
    EXPECT_EQ(rows[7].name, "Network");
    s.sidebar.external_disks = false;
    EXPECT_EQ(locations(s, env).size(), 2u);
}

// Cloud storage mounted through GVfs (an online account's drive) comes after
// the servers under its own switch, named after its provider; the disks
// switch leaves it alone.
TEST(SidebarPlaces, GvfsCloudStorageHasItsOwnSwitch) {
    Environment env = fake_env();
    env.gvfs_root = "/run/user/1000/gvfs";
    env.gvfs_mounts = {"google-drive:host=gmail.com,user=me", "onedrive:host=example.org,user=me",
                       "sftp:host=box,user=me"};
    const std::size_t volumes = locations(settings::Settings{}, fake_env()).size() - 2;
    const struct {
        bool disks, cloud;
        std::vector<std::string> gvfs_rows;  // in order, after the volumes when they show
    } cases[] = {
        {true, true, {"box", "Google Drive", "OneDrive"}},
        {true, false, {"box"}},
        {false, true, {"Google Drive", "OneDrive"}},
        {false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "disks " << c.disks << " cloud " << c.cloud);
        settings::Settings s;
        s.sidebar.external_disks = c.disks;
        s.sidebar.cloud_storage = c.cloud;
        const auto rows = locations(s, env);
        ASSERT_EQ(rows.size(), 2 + (c.disks ? volumes : 0) + c.gvfs_rows.size());
        EXPECT_EQ(rows.back().name, "Network");
        std::vector<std::string> gvfs_rows;
        for (std::size_t i = 1 + (c.disks ? volumes : 0); i + 1 < rows.size(); ++i) {
            const Place& p = rows[i];
            EXPECT_TRUE(p.loc.folder.starts_with("/run/user/1000/gvfs/")) << p.loc.folder;
            EXPECT_TRUE(p.ejectable);
            EXPECT_EQ(p.icon, p.name == "box" ? "server.rack" : "cloud") << p.name;
            gvfs_rows.push_back(p.name);
        }
        EXPECT_EQ(gvfs_rows, c.gvfs_rows);
    }
}

// The Network row shows only where computers can be found (the Avahi
// service runs), as the Go menu's Network row does, and the setting wants it.
TEST(SidebarPlaces, NetworkOnlyWhereItCanBeBrowsed) {
    const struct {
        bool setting, browsable, shown;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "setting " << c.setting << " browsable " << c.browsable);
        settings::Settings s;
        s.sidebar.network = c.setting;
        Environment env = fake_env();
        env.network = c.browsable;
        const auto rows = locations(s, env);
        const bool shown = std::any_of(rows.begin(), rows.end(), [](const Place& p) {
            return p.loc.place && p.loc.place->kind == VirtualKind::Network;
        });
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(SidebarPlaces, SectionOrderAndSwitches) {
    struct Case {
        const char* label;
        std::function<void(settings::Settings&)> change;
        std::vector<std::string> titles;
        std::size_t favorite_rows;
        std::size_t location_rows;
    };
    const std::vector<Case> cases = {
        {"defaults", [](settings::Settings&) {}, {"Favorites", "Locations", "Tags"}, 9, 6},
        {"tags off", [](settings::Settings& s) { s.sidebar.tags = false; }, {"Favorites", "Locations"}, 9, 6},
        {"trash and recents off",
         [](settings::Settings& s) {
             s.sidebar.trash = false;
             s.sidebar.recents = false;
         },
         {"Favorites", "Locations", "Tags"},
         7,
         6},
        {"disks and network off",
         [](settings::Settings& s) {
             s.sidebar.external_disks = false;
             s.sidebar.network = false;
         },
         {"Favorites", "Locations", "Tags"},
         9,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        settings::Settings s;
        c.change(s);
        auto list = sections(s, fake_env());
        std::vector<std::string> titles;
        for (const auto& sec : list)
            titles.push_back(sec.title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(list[0].word, "favorite");
        EXPECT_EQ(list[0].rows.size(), c.favorite_rows);
        EXPECT_EQ(list[1].word, "location");
        EXPECT_EQ(list[1].rows.size(), c.location_rows);
        EXPECT_EQ(list[1].rows[0].loc.folder, "/") << "the root row has no switch";
    }

    auto tags = tag_places();
    const std::vector<std::pair<std::string, int>> want = {{"Red", 6},  {"Orange", 7}, {"Yellow", 5}, {"Green", 2},
                                                           {"Blue", 4}, {"Purple", 3}, {"Gray", 1}};
    ASSERT_EQ(tags.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(tags[i].name, want[i].first);
        EXPECT_EQ(tags[i].tag_color, want[i].second);
        EXPECT_EQ(tags[i].loc.place->kind, VirtualKind::Tag);
        EXPECT_EQ(tags[i].loc.place->arg, want[i].first);
    }
}

TEST(SidebarPlaces, CurrentPlace) {
    Place folder{0, Loc::of_folder("/home/ana/Musik/"), "Musik", "music.note"};
    Place red = tag_places()[0];
    Place saved{1, Loc::of_place({VirtualKind::SavedSearch, "/s/a.savedSearch"}), "a", "gearshape"};
    struct Case {
        const Place* row;
        Loc here;
        bool searching;
        bool current;
    };
    const std::vector<Case> cases = {
        {&folder, Loc::of_folder("/home/ana//Musik"), false, true},
        {&folder, Loc::of_folder("/home/ana/Musik"), true, false},
        {&folder, Loc::of_folder("/home/ana/Musik2"), false, false},
        {&folder, Loc::of_place({VirtualKind::Recents, {}}), false, false},
        {&red, Loc::of_place({VirtualKind::Tag, "Red"}), false, true},
        {&red, Loc::of_place({VirtualKind::Tag, "Blue"}), false, false},
        {&saved, Loc::of_place({VirtualKind::SavedSearch, "/s//a.savedSearch"}), false, true},
        {&saved, Loc::of_folder("/s/a.savedSearch"), false, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(is_current(*cases[i].row, cases[i].here, cases[i].searching), cases[i].current);
    }
}

TEST(SidebarPlaces, ReorderingFavorites) {
    std::vector<settings::Favorite> abcd = {{"A", {}}, {"B", {}}, {"C", {}}, {"D", {}}};
    struct Case {
        std::size_t from, to;
        std::optional<std::vector<std::string>> want;
    };
    const std::vector<Case> cases = {
        {0, 2, std::vector<std::string>{"B", "C", "A", "D"}},
        {3, 1, std::vector<std::string>{"A", "D", "B", "C"}},
        {0, 0, std::nullopt},
        {4, 0, std::nullopt},
        {0, 4, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " onto " + std::to_string(c.to));
        auto got = moved(abcd, c.from, c.to);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(paths_of(*got), *c.want);
        }
    }
}

TEST(SidebarPlaces, AddingFoldersFromADrop) {
    TempDir dir;
    std::string one = dir.mkdir("one");
    std::string two = dir.mkdir("two");
    std::string file = dir.write("file.txt", "x");
    std::string link = dir / "link";
    ASSERT_EQ(::symlink(two.c_str(), link.c_str()), 0);
    auto folders = folders_among({one, file, link, dir / "missing", two});
    EXPECT_EQ(folders, (std::vector<std::string>{one, link, two})) << "links followed, files and missing paths dropped";

    std::vector<settings::Favorite> list = {{one + "/", {}}};
    auto added = with_added(list, {one, two, two + "//"});
    EXPECT_EQ(paths_of(added), (std::vector<std::string>{one + "/", two}));
    EXPECT_FALSE(added[1].name.has_value());
}

}  // namespace
}  // namespace finder::places
