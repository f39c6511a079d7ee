#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/disk_space.h"
#include "support/temp_dir.h"
#include "uninstall/uninstall.h"

namespace {

using testing_support::allocated;
using testing_support::du_bytes;
using testing_support::TempDir;
using uninstall::Leftover;

// A home folder for the uninstaller: TOLVANE_CLEANUP_ROOT points at it
// (TOLVANE_SETTINGS is set by the test environment).
class Home : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(::getenv("TOLVANE_SETTINGS"), nullptr);
        ::setenv("TOLVANE_CLEANUP_ROOT", home.path().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("TOLVANE_CLEANUP_ROOT"); }

    // A desktop entry in the home folder's applications folder.
    std::string entry(const std::string& id, const std::string& body) {
        return home.write(".local/share/applications/" + id + ".desktop", "[Desktop Entry]\n" + body);
    }
    // An application started from an executable in the home folder.
    std::string app(const std::string& id, const std::string& name) {
        const std::string program = home.write("Applications/" + id + ".AppImage", std::string(100, 'x'));
        ::chmod(program.c_str(), 0755);
        return entry(id, "Type=Application\nName=" + name + "\nExec=" + program + " %U\n");
    }
    std::vector<std::string> paths(const std::vector<Leftover>& list) {
        std::vector<std::string> out;
        for (const auto& l : list)
            out.push_back(l.path.substr(home.path().size()) + (l.maybe ? " (maybe)" : ""));
        return out;
    }

    TempDir home;
};

TEST(UninstallRules, IdentifiersAndNamesUsableAsOneComponent) {
    const struct {
        const char* text;
        bool id;
        bool name;
    } cases[] = {
        {"org.example.Editor", true, true},
        {"vlc", true, true},
        {"my-app_2", true, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"../etc", false, false},
        {"a/b", false, false},
        {"org..example", false, true},
        {".hidden", false, true},
        {"-rf", false, true},
        {"org.example.", false, true},
        {"Text Editor", false, true},
        {"Zürich", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(uninstall::valid_id(c.text), c.id);
        EXPECT_EQ(uninstall::valid_name(c.text), c.name);
    }
    EXPECT_FALSE(uninstall::valid_name(std::string("a\0b", 3)));
    EXPECT_FALSE(uninstall::valid_id(std::string(256, 'a')));
}

TEST(UninstallRules, SystemFoldersByWholeComponents) {
    const struct {
        const char* path;
        bool system;
    } cases[] = {
        {"/", true},
        {"/usr", true},
        {"/usr/share/applications/x.desktop", true},
        {"/usrlocal/x", false},
        {"/opt/app", true},
        {"/etc/xdg/autostart/x.desktop", true},
        {"/snap/bin/x", true},
        {"/var/lib/flatpak/exports/share/applications/x.desktop", true},
        {"/var/lib/flatpakx/y", false},
        {"/System/Applications/x", true},
        {"/SystemTools/x", false},
        {"/home/u/.config/x", false},
        {"/home/u/../../usr/x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(uninstall::system_path(c.path), c.system);
    }
}

TEST(UninstallRules, HomeFollowsTheCleanupRootOnlyWithSettings) {
    TempDir root;
    const std::string settings = ::getenv("TOLVANE_SETTINGS");
    ::setenv("TOLVANE_CLEANUP_ROOT", root.path().c_str(), 1);
    EXPECT_EQ(uninstall::home(), root.path());
    ::unsetenv("TOLVANE_SETTINGS");
    EXPECT_EQ(uninstall::home(), ::getenv("HOME"));
    ::setenv("TOLVANE_SETTINGS", "", 1);
    EXPECT_EQ(uninstall::home(), root.path());
    ::setenv("TOLVANE_SETTINGS", settings.c_str(), 1);
    ::unsetenv("TOLVANE_CLEANUP_ROOT");
}

TEST_F(Home, RefusalReasons) {
    TempDir elsewhere;
    // An exported Flatpak entry, and the app in the user's installation when `for_user`.
    auto flatpak_entry = [&](const std::string& id, bool for_user) {
        if (for_user)
            home.write(".local/share/flatpak/app/" + id + "/current/active/files/bin", "x");
        const std::string name = id.substr(id.rfind('.') + 1);
        return entry(id, "Type=Application\nName=" + name + "\nExec=/usr/bin/flatpak run " + id +
                             "\nX-Flatpak=" + id + "\n");
    };
    const std::string readable = "That isn't an app Tolvane can read.";
    const std::string system = " comes with the system: it can't be uninstalled. Remove it with the system's package manager.";
    const struct {
        std::string entry;
        std::optional<std::string> reason;
    } cases[] = {
        {app("org.example.Editor", "Editor"), std::nullopt},
        {entry("no-type", "Name=X\nExec=/bin/true\n"), readable},
        {entry("link", "Type=Link\nName=X\nURL=https://example.org\n"), readable},
        {home.write("notes.txt", "[Desktop Entry]\nType=Application\nName=N\n"), readable},
        {entry("org..bad", "Type=Application\nName=Bad\n"), readable},
        {entry("crafted", "Type=Application\nName=C\nX-Flatpak=../../..\n"), readable},
        // A launcher in the home folder for a program of the system.
        {entry("org.example.Shell", "Type=Application\nName=Shell\nExec=/bin/sh\n"), "Shell" + system},
        {elsewhere.write("org.example.Far.desktop", "[Desktop Entry]\nType=Application\nName=Far\n"),
         "Far" + system},
        {app("org.tolvane.Tolvane", "Tolvane"), "Tolvane can't uninstall itself: drag it to the Trash."},
        {app("org.tolvane.Helper", "Helper"), "Tolvane can't uninstall itself: drag it to the Trash."},
        {flatpak_entry("org.example.Flat", true), std::nullopt},
        // Installed for every user: the user's installation does not hold it.
        {flatpak_entry("org.example.Shared", false),
         "Shared is installed for every user: it can't be uninstalled. Remove it with \u201cflatpak uninstall "
         "--system\u201d."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(uninstall::refused(c.entry), c.reason);
    }
    for (const char* system_entry : {"/usr/share/applications/org.example.Nope.desktop", "/"})
        EXPECT_TRUE(uninstall::refused(system_entry).has_value()) << system_entry;
}

TEST_F(Home, LeftoversByIdAreTickedByNameOnlyMaybe) {
    const std::string e = app("org.example.Editor", "Editor");
    // Sizes a few blocks apart, so that the order is the same whatever the
    // file system's block and however much its folders take.
    home.write(".config/org.example.Editor/settings.ini", std::string(30'000, 's'));
    home.write(".cache/org.example.Editor/c", std::string(50'000, 'c'));
    home.write(".local/share/Editor/data", std::string(20'000, 'd'));
    home.write(".local/share/editor/other", std::string(15'000, 'd'));
    home.write(".local/state/org.example.Editor/state", "x");
    home.write(".config/autostart/org.example.Editor.desktop", "[Desktop Entry]\n" + std::string(9000, '#'));
    home.write(".var/app/org.example.Editor/x", "x");
    home.write(".config/org.example.EditorPlus/keep", "not ours");
    home.write(".config/EditorX/keep", "not ours");
    const uninstall::Found found = uninstall::search(e);

    ASSERT_EQ(found.app_files.size(), 2u);
    EXPECT_EQ(found.app_files[0].path, e);
    EXPECT_EQ(found.app_files[1].path, home / "Applications/org.example.Editor.AppImage");
    // What they take on the disk.
    EXPECT_EQ(found.app_files[0].bytes, allocated(e));
    EXPECT_EQ(found.app_bytes, allocated(e) + allocated(home / "Applications/org.example.Editor.AppImage"));
    EXPECT_TRUE(found.flatpak.empty());
    // Largest first; equal sizes keep the search order.
    EXPECT_EQ(paths(found.leftovers),
              (std::vector<std::string>{"/.cache/org.example.Editor", "/.config/org.example.Editor",
                                        "/.local/share/Editor (maybe)", "/.local/share/editor (maybe)",
                                        "/.config/autostart/org.example.Editor.desktop",
                                        "/.local/state/org.example.Editor", "/.var/app/org.example.Editor"}));
    EXPECT_EQ(found.leftovers[0].bytes, du_bytes(home / ".cache/org.example.Editor"));
}

TEST_F(Home, NameRulesAndDuplicates) {
    for (const char* place : {".config", ".local/share", ".cache"}) {
        home.write(std::string(place) + "/Abc/x", "x");
        home.write(std::string(place) + "/Ünïç/x", "x");
        home.write(std::string(place) + "/tool/x", "x");
    }
    // Three letters: no name matches.
    EXPECT_TRUE(uninstall::search(app("org.example.Abc", "Abc")).leftovers.empty());
    // Four letters written with multi-byte characters count as four.
    EXPECT_EQ(uninstall::search(app("org.example.Unic", "Ünïç")).leftovers.size(), 3u);
    // An identifier of one part may be another program's folder: listed, not
    // ticked; the same path found by id and by name is listed once.
    auto one = uninstall::search(app("tool", "tool"));
    EXPECT_EQ(paths(one.leftovers),
              (std::vector<std::string>{"/.config/tool (maybe)", "/.local/share/tool (maybe)", "/.cache/tool (maybe)"}));
}

TEST_F(Home, CraftedNamesNeverLeaveTheirPlace) {
    home.write(".config/x", "x");
    home.write("secret/file", "x");
    ::symlink("/usr", (home / ".cache").c_str());
    const std::vector<std::string> names = {"..", ".", "../secret", "/usr", "x/../../secret", "share", "bin"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto found = uninstall::search(app("org.example.Crafted", name));
        for (const auto& l : found.leftovers) {
            EXPECT_FALSE(uninstall::system_path(l.path)) << l.path;
            const std::string parent = l.path.substr(0, l.path.rfind('/'));
            EXPECT_TRUE(parent == home / ".config" || parent == home / ".local/share" ||
                        parent == home / ".local/state")
                << l.path;
        }
        EXPECT_TRUE(found.leftovers.empty()) << "nothing by these names lies in a place";
    }
}

TEST_F(Home, FlatpakAppsAreMeasuredInTheirInstallation) {
    const std::string e = entry("org.example.Flat", "Type=Application\nName=Flat\nExec=/usr/bin/flatpak run org.example.Flat\n"
                                                    "X-Flatpak=org.example.Flat\n");
    home.write(".local/share/flatpak/app/org.example.Flat/current/files/bin", std::string(4096, 'b'));
    home.write(".var/app/org.example.Flat/config/c", "c");
    auto found = uninstall::search(e);
    EXPECT_EQ(found.flatpak, "org.example.Flat");
    EXPECT_TRUE(found.app_files.empty()) << "flatpak uninstall removes the exported entry itself";
    EXPECT_GE(found.app_bytes, 4096u);
    EXPECT_EQ(paths(found.leftovers), (std::vector<std::string>{"/.var/app/org.example.Flat"}));
}

// Sizes are what moving an item away frees: the space it takes on the disk,
// a hard-linked file once; a link counts itself.
TEST_F(Home, SizesCountLinksThemselves) {
    home.write("big/a", std::string(100'000, 'a'));
    home.write("big/b", std::string(20'000, 'b'));
    ASSERT_EQ(::link((home / "big/a").c_str(), (home / "big/a-again").c_str()), 0);
    home.write("sparse", "data");
    ASSERT_EQ(::truncate((home / "sparse").c_str(), 1ll << 36), 0);  // 64 GiB long
    ::symlink((home / "big").c_str(), (home / "link").c_str());
    EXPECT_EQ(uninstall::bytes_of(home / "big"), du_bytes(home / "big"));
    EXPECT_LT(uninstall::bytes_of(home / "big"), 200'000u);
    EXPECT_EQ(uninstall::bytes_of(home / "sparse"), allocated(home / "sparse"));
    EXPECT_EQ(uninstall::bytes_of(home / "link"), allocated(home / "link"));
    EXPECT_EQ(uninstall::bytes_of(home / "missing"), 0u);
}

TEST(UninstallRules, DisplayNameLosesEveryTrailingApp) {
    EXPECT_EQ(uninstall::display_name("Editor.app.app"), "Editor");
    EXPECT_EQ(uninstall::display_name(".app.app"), "");
    EXPECT_EQ(uninstall::display_name("Apps"), "Apps");
}

}  // namespace
