// Installed applications from desktop entries in a fixture of data folders:
// which entries count, which folder wins an id, names and aliases, and the
// watcher that picks up changes without being asked.
#include "apps/installed.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "apps/names.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace apps {
namespace {

std::string entry(std::string_view name, std::string_view more = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\nExec=/bin/true %U\n" + std::string(more);
}

struct Data {
    testing_support::TempDir tmp;
    Folders folders;
    Data() {
        folders.data_dirs = {tmp / "user", tmp / "system"};
        folders.locale = "de_DE.UTF-8";
        folders.desktops = {"XFCE"};
    }
    std::string write(std::string_view dir, std::string_view rel, std::string_view text) const {
        return tmp.write(std::string(dir) + "/applications/" + std::string(rel), text);
    }
};

std::vector<std::string> ids(const std::vector<App>& list) {
    std::vector<std::string> out;
    for (const auto& a : list)
        out.push_back(a.id);
    return out;
}

const App* by_id(const std::vector<App>& list, std::string_view id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const App& a) { return a.id == id; });
    return it == list.end() ? nullptr : &*it;
}

TEST(Scan, KeepsShownApplicationsOnly) {
    Data d;
    d.write("system", "plain.desktop", entry("Plain"));
    d.write("system", "hidden.desktop", entry("Hidden", "Hidden=true\n"));
    d.write("system", "nodisplay.desktop", entry("NoDisplay", "NoDisplay=true\n"));
    d.write("system", "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.com\n");
    d.write("system", "only-kde.desktop", entry("OnlyKde", "OnlyShowIn=KDE;\n"));
    d.write("system", "only-xfce.desktop", entry("OnlyXfce", "OnlyShowIn=GNOME;XFCE;\n"));
    d.write("system", "not-xfce.desktop", entry("NotXfce", "NotShowIn=XFCE;\n"));
    d.write("system", "tryexec-missing.desktop", entry("Gone", "TryExec=/nonexistent/program\n"));
    d.write("system", "tryexec-there.desktop", entry("There", "TryExec=/bin/true\n"));
    d.write("system", "broken.desktop", "no group here\n");
    d.write("system", "readme.txt", entry("NotADesktopFile"));
    d.write("system", "kde4/sub.desktop", entry("Sub"));  // id kde4-sub.desktop

    EXPECT_EQ(ids(scan(d.folders)), (std::vector<std::string>{"kde4-sub.desktop", "only-xfce.desktop", "plain.desktop",
                                                              "tryexec-there.desktop"}));
}

TEST(Scan, EarlierFoldersWinAnIdEvenWhenTheyHideIt) {
    Data d;
    d.write("user", "editor.desktop", entry("My Editor"));
    d.write("system", "editor.desktop", entry("System Editor"));
    d.write("user", "masked.desktop", entry("Masked", "Hidden=true\n"));
    d.write("system", "masked.desktop", entry("Masked"));
    d.write("system", "Editor.desktop", entry("Other Case"));  // same lowercased key: first found stays

    const auto list = scan(d.folders);
    ASSERT_EQ(ids(list), (std::vector<std::string>{"editor.desktop"}));
    EXPECT_EQ(list[0].name, "My Editor");
    EXPECT_TRUE(list[0].user);
    EXPECT_EQ(list[0].path, d.tmp / "user/applications/editor.desktop");
}

TEST(Scan, NamesAndAliases) {
    Data d;
    d.write("system", "org.example.Files.desktop",
            entry("Files", "Name[de]=Dateien\nStartupWMClass=Example-files\nIcon=system-file-manager\n"));
    d.write("system", "same.desktop", entry("Same"));  // Name equals the stem once folded
    d.write("system", "nameless.desktop", "[Desktop Entry]\nType=Application\nExec=nameless\n");

    const auto list = scan(d.folders);
    const App* files = by_id(list, "org.example.Files.desktop");
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->name, "Dateien");
    EXPECT_EQ(files->lower, "org.example.files");
    EXPECT_EQ(files->wm_class, "Example-files");
    EXPECT_EQ(files->icon, "system-file-manager");
    EXPECT_EQ(files->program, "/bin/true");
    EXPECT_EQ(files->aliases, (std::vector<Alias>{{"dateien", "d"}, {"files", "f"}, {"org.example.files", "oef"}}));

    const App* same = by_id(list, "same.desktop");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->aliases, (std::vector<Alias>{{"same", "s"}}));

    const App* nameless = by_id(list, "nameless.desktop");
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(nameless->name, "nameless");
}

TEST(Scan, SortedByLowerAndMissingFoldersGiveNothing) {
    Data d;
    d.folders.data_dirs.insert(d.folders.data_dirs.begin() + 1, d.tmp / "missing");
    d.write("system", "zeta.desktop", entry("Zeta"));
    d.write("user", "Alpha.desktop", entry("Alpha"));
    d.write("system", "mid.desktop", entry("Mid"));
    EXPECT_EQ(ids(scan(d.folders)), (std::vector<std::string>{"Alpha.desktop", "mid.desktop", "zeta.desktop"}));
}

// The first list of a watching Installed, once its scan has ended.
List first_list(Installed& installed) {
    EXPECT_TRUE(testing_support::wait_for([&] { return installed.generation() > 0; }));
    return installed.list();
}

// Entries that aren't regular files or are too large are skipped; the rest
// of the folder still counts.
TEST(Scan, SkipsEntriesThatArentSmallRegularFiles) {
    Data d;
    d.write("user", "good.desktop", entry("Good"));
    d.write("user", "huge.desktop", entry("Huge", "Comment=" + std::string(2 << 20, 'x') + "\n"));
    ASSERT_EQ(::mkfifo((d.tmp / "user/applications/stuck.desktop").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", d.tmp / "user/applications/zero.desktop");
    std::filesystem::create_symlink(d.tmp / "user/applications/good.desktop", d.tmp / "user/applications/linked.desktop");
    EXPECT_EQ(ids(scan(d.folders)), (std::vector<std::string>{"good.desktop", "linked.desktop"}));
}

// The first scan runs on the watcher thread: the main thread never waits for
// it, another thread does and gets the whole list.
TEST(Installed, FirstListComesFromTheWatcherThread) {
    Data d;
    for (int i = 0; i < 200; ++i)
        d.write("system", "app" + std::to_string(i) + ".desktop", entry("App " + std::to_string(i)));
    Installed installed(d.folders);
    const List now = installed.list();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->empty() || now->size() == 200u);
    std::size_t seen_elsewhere = 0;
    std::thread([&] { seen_elsewhere = installed.list()->size(); }).join();
    EXPECT_EQ(seen_elsewhere, 200u);
    EXPECT_EQ(installed.list()->size(), 200u);
}

TEST(Installed, FollowsChangesInTheFoldersWithoutBeingAsked) {
    Data d;
    d.write("system", "first.desktop", entry("First"));
    d.tmp.mkdir("user");  // the user's data folder exists, its applications folder not yet
    Installed installed(d.folders);
    const List before = first_list(installed);
    ASSERT_EQ(ids(*before), (std::vector<std::string>{"first.desktop"}));

    // A new entry, an entry in a new sub-folder, and the user's folder created late.
    d.write("system", "second.desktop", entry("Second"));
    EXPECT_TRUE(testing_support::wait_for([&] { return installed.list()->size() == 2; }));
    d.write("system", "vendor/third.desktop", entry("Third"));
    EXPECT_TRUE(testing_support::wait_for([&] { return installed.list()->size() == 3; }));
    d.write("user", "mine.desktop", entry("Mine"));
    EXPECT_TRUE(testing_support::wait_for([&] { return installed.list()->size() == 4; }));
    EXPECT_NE(by_id(*installed.list(), "vendor-third.desktop"), nullptr);

    // Hiding and removing.
    d.write("system", "second.desktop", entry("Second", "NoDisplay=true\n"));
    std::filesystem::remove(d.tmp / "system/applications/first.desktop");
    EXPECT_TRUE(testing_support::wait_for([&] {
        return ids(*installed.list()) == std::vector<std::string>{"mine.desktop", "vendor-third.desktop"};
    }));

    // A list handed out earlier never changes.
    EXPECT_EQ(ids(*before), (std::vector<std::string>{"first.desktop"}));
}

TEST(Installed, UnrelatedFilesInADataFolderDontRebuild) {
    Data d;
    d.write("user", "app.desktop", entry("App"));
    Installed installed(d.folders);
    ASSERT_EQ(first_list(installed)->size(), 1u);
    const auto generation = installed.generation();
    d.tmp.write("user/recently-used.xbel", "<xbel/>");
    // A later real change shows the watcher is alive; the unrelated one made no list of its own.
    d.write("user", "two.desktop", entry("Two"));
    ASSERT_TRUE(testing_support::wait_for([&] { return installed.list()->size() == 2; }));
    EXPECT_EQ(installed.generation(), generation + 1);
}

TEST(Installed, WithoutWatchingARefreshRebuildsOnTheNextCall) {
    Data d;
    d.write("system", "one.desktop", entry("One"));
    Installed installed(d.folders, /*watch=*/false);
    ASSERT_EQ(installed.list()->size(), 1u);
    d.write("system", "two.desktop", entry("Two"));
    EXPECT_EQ(installed.list()->size(), 1u);  // within 30 s the list is kept
    installed.refresh();
    EXPECT_EQ(installed.list()->size(), 2u);
}

}  // namespace
}  // namespace apps
