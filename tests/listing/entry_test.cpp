#include "listing/entry.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Fixtures live under the test's HOME (inside the build tree) when CTest runs
// us, so xattrs work even where /tmp is a tmpfs without user xattrs.
std::unique_ptr<TempDir> make_dir() {
    ::setenv("TMPDIR", std::getenv("HOME"), 1);
    return std::make_unique<TempDir>();
}

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        dir_ = make_dir();
    }
    const TempDir& dir() const { return *dir_; }

private:
    std::unique_ptr<TempDir> dir_;
};

TEST_F(EntryTest, RegularSparseFile) {
    std::string p = dir().write("data.bin");
    ASSERT_EQ(::truncate(p.c_str(), 5'000'000), 0);
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 123}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    auto e = listing::Entry::from_path(p);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name.str(), "data.bin");
    EXPECT_EQ(e->path, p);
    EXPECT_EQ(e->size, 5'000'000u);
    EXPECT_EQ(e->modified, 1'600'000'000);
    EXPECT_FALSE(e->is_dir);
    EXPECT_FALSE(e->is_alias);
    EXPECT_FALSE(e->hidden);
    EXPECT_EQ(e->added, 0);
    EXPECT_EQ(e->last_opened, 0);
    EXPECT_FALSE(e->cloud);
    EXPECT_EQ(e->size_label().str(), "5.0 MB");
    struct statx sx;
    ASSERT_EQ(::statx(AT_FDCWD, p.c_str(), 0, STATX_BTIME, &sx), 0);
    EXPECT_EQ(e->created, (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : 0);
}

TEST_F(EntryTest, LinksAreAliases) {
    std::string folder = dir().mkdir("folder");
    std::string link = dir() / "to-folder";
    ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
    auto e = listing::Entry::from_path(link);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->is_dir);
    EXPECT_TRUE(e->is_alias);
    EXPECT_EQ(e->kind_label().str(), "Alias");

    std::string dangling = dir() / "dangling";
    const std::string target = "/nonexistent/target/for/this/test";
    ASSERT_EQ(::symlink(target.c_str(), dangling.c_str()), 0);
    auto d = listing::Entry::from_path(dangling);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->is_dir);
    EXPECT_TRUE(d->is_alias);
    EXPECT_EQ(d->size, target.size());  // the link's own size
}

TEST_F(EntryTest, PathsWithoutANormalLastComponent) {
    dir().mkdir("sub");
    for (std::string p :
         {std::string("/"), std::string(""), dir() / "sub/..", dir() / "missing", std::string("a\0b", 3)}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(listing::Entry::from_path(p));
    }
    auto trailing = listing::Entry::from_path(dir() / "sub/");
    ASSERT_TRUE(trailing);
    EXPECT_EQ(trailing->name.str(), "sub");
}

TEST_F(EntryTest, HiddenByDotOrDotHiddenFile) {
    dir().write(".profile", "x");
    dir().write("secret.txt", "x");
    dir().write("plain.txt", "x");
    dir().write(".hidden", "secret.txt\r\n\nnot-there\n");
    auto dot = listing::Entry::from_path(dir() / ".profile");
    ASSERT_TRUE(dot);
    EXPECT_TRUE(dot->hidden);
    EXPECT_EQ(dot->kind_label().str(), "Document");
    EXPECT_TRUE(listing::Entry::from_path(dir() / "secret.txt")->hidden);
    EXPECT_FALSE(listing::Entry::from_path(dir() / "plain.txt")->hidden);

    auto listed = listing::list_dir(dir().path());
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 4u);
    for (const auto& e : *listed) {
        SCOPED_TRACE(e.name.str());
        EXPECT_EQ(e.hidden, e.name.str() != "plain.txt");
    }
    // A changed .hidden file is read again.
    dir().write(".hidden", "plain.txt\n");
    EXPECT_TRUE(listing::Entry::from_path(dir() / "plain.txt")->hidden);
    EXPECT_FALSE(listing::Entry::from_path(dir() / "secret.txt")->hidden);
}

TEST_F(EntryTest, NonUtf8NamesKeepTheirBytes) {
    const std::string raw = "caf\xe9.txt";
    dir().write(raw, "abc");
    auto listed = listing::list_dir(dir().path());
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 1u);
    const auto& e = listed->front();
    EXPECT_EQ(e.path, dir() / raw);
    EXPECT_EQ(e.name.str(), "caf\xef\xbf\xbd.txt");
    EXPECT_EQ(e.size, 3u);
    EXPECT_TRUE(listing::Entry::from_path(e.path));
}

TEST_F(EntryTest, LargeFolderListsEveryItemOnceInDirectoryOrder) {
    // Large enough for the items to be stated on the pool.
    const std::string folder = dir().mkdir("many");
    dir().write("many/.hidden", "item-0007\n");
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "item-%04d", i);
        if (i % 100 == 0)
            dir().mkdir(std::string("many/") + name);
        else
            dir().write(std::string("many/") + name, std::string(static_cast<size_t>(i % 13), 'x'));
    }
    ASSERT_EQ(::symlink("item-0001", (folder + "/link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (folder + "/dangling").c_str()), 0);

    std::vector<std::string> order;  // the directory's own order
    DIR* d = ::opendir(folder.c_str());
    ASSERT_NE(d, nullptr);
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            order.push_back(name);
    }
    ::closedir(d);

    auto listed = listing::list_dir(folder);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const listing::Entry& e = (*listed)[i];
        ASSERT_EQ(e.path, folder + "/" + order[i]) << "item " << i;
        auto alone = listing::Entry::from_path(e.path);
        ASSERT_TRUE(alone) << e.path;
        EXPECT_EQ(e.name.str(), alone->name.str());
        EXPECT_EQ(e.is_dir, alone->is_dir) << e.path;
        EXPECT_EQ(e.is_alias, alone->is_alias) << e.path;
        EXPECT_EQ(e.size, alone->size) << e.path;
        EXPECT_EQ(e.modified, alone->modified) << e.path;
        EXPECT_EQ(e.hidden, alone->hidden) << e.path;
    }
    auto at = [&](const std::string& name) {
        return std::find_if(listed->begin(), listed->end(),
                            [&](const listing::Entry& e) { return e.name.str() == name; });
    };
    EXPECT_EQ(at("item-0012")->size, 12u);
    EXPECT_TRUE(at("item-0100")->is_dir);
    EXPECT_TRUE(at("item-0007")->hidden);
    EXPECT_TRUE(at("link")->is_alias);
    EXPECT_EQ(at("link")->size, 1u) << "a link shows its target's facts";
}

TEST_F(EntryTest, NamesThenFactsGiveTheWholeListing) {
    // A short folder is stated in place, a long one on the pool; stated in
    // batches from the light names, every item has the facts list_dir gives.
    for (int count : {6, 2100}) {
        SCOPED_TRACE(count);
        const std::string folder = dir().mkdir("f" + std::to_string(count));
        const std::string sub = "f" + std::to_string(count) + "/";
        dir().write(sub + ".hidden", "item-3\n");
        dir().write(sub + ".dot", "xy");
        dir().write(sub + "caf\xe9", "abc");
        dir().mkdir(sub + "a folder");
        ASSERT_EQ(::symlink("item-1", (folder + "/link").c_str()), 0);
        for (int i = 0; i < count; ++i)
            dir().write(sub + "item-" + std::to_string(i), std::string(static_cast<size_t>(i % 7), 'x'));
        dir().write(sub + "soon-gone", "x");

        auto names = listing::list_names(folder);
        ASSERT_TRUE(names.ok());
        std::vector<listing::Named> named = listing::names_of(folder, *names);
        ASSERT_EQ(named.size(), names->size());
        ASSERT_EQ(::unlink((folder + "/soon-gone").c_str()), 0);
        auto whole = listing::list_dir(folder);
        ASSERT_TRUE(whole.ok());

        std::vector<std::optional<listing::Entry>> stated;
        for (size_t from = 0; from < named.size(); from += 1500) {
            auto batch = listing::state_named(folder, named, from, from + 1500);
            for (auto& e : batch)
                stated.push_back(std::move(e));
        }
        ASSERT_EQ(stated.size(), names->size());
        size_t next = 0;
        for (size_t i = 0; i < stated.size(); ++i) {
            const listing::Entry& name = (*names)[i];
            SCOPED_TRACE(name.path);
            EXPECT_EQ(folder + "/" + named[i].name, name.path);
            EXPECT_EQ(named[i].hidden, name.hidden);
            // The names alone (made on the pool for a long folder) already
            // carry the name shown and the hidden flag of the whole listing.
            const listing::Entry* listed = nullptr;
            for (const listing::Entry& w : *whole) {
                if (w.path == name.path)
                    listed = &w;
            }
            if (listed) {
                EXPECT_EQ(name.name.str(), listed->name.str());
                EXPECT_EQ(name.hidden, listed->hidden);
            }
            if (name.path == folder + "/soon-gone") {
                EXPECT_FALSE(stated[i]) << "an item gone since its name was read has no facts";
                continue;
            }
            ASSERT_TRUE(stated[i]);
            ASSERT_LT(next, whole->size());
            const listing::Entry& want = (*whole)[next++];
            EXPECT_EQ(stated[i]->path, want.path);
            EXPECT_EQ(stated[i]->name.str(), want.name.str());
            EXPECT_EQ(stated[i]->is_dir, want.is_dir);
            EXPECT_EQ(stated[i]->is_alias, want.is_alias);
            EXPECT_EQ(stated[i]->size, want.size);
            EXPECT_EQ(stated[i]->modified, want.modified);
            EXPECT_EQ(stated[i]->hidden, want.hidden);
        }
        EXPECT_EQ(next, whole->size());
    }

    // An item that is not directly in the folder keeps its place with an
    // empty name and is never stated, even when its path exists.
    const std::string folder = dir().mkdir("outer");
    dir().mkdir("outer/inner");
    dir().write("outer/inner/deep", "x");
    dir().write("outer/top", "x");
    std::vector<listing::Entry> items(3);
    items[0].path = folder + "/inner/deep";
    items[1].path = dir().path() + "/elsewhere";
    items[2].path = folder + "/top";
    std::vector<listing::Named> named = listing::names_of(folder, items);
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0].name, "");
    EXPECT_EQ(named[1].name, "");
    EXPECT_EQ(named[2].name, "top");
    auto stated = listing::state_named(folder, named, 0, 3);
    ASSERT_EQ(stated.size(), 3u);
    EXPECT_FALSE(stated[0]);
    EXPECT_FALSE(stated[1]);
    ASSERT_TRUE(stated[2]);
    EXPECT_EQ(stated[2]->path, folder + "/top");
    // Names that would step out of the folder are never stated.
    std::vector<listing::Named> stepping{{"..", false}, {"inner/deep", false}, {".", false}};
    for (const auto& e : listing::state_named(folder, stepping, 0, stepping.size()))
        EXPECT_FALSE(e);
}

TEST(CopyEntries, KeepsOrderAndFactsAndLeavesOutHiddenOnesWhenAsked) {
    // Short lists are copied in place, long ones on the pool: both keep the order.
    for (size_t count : {size_t{9}, size_t{5000}}) {
        std::vector<listing::Entry> items(count);
        for (size_t i = 0; i < count; ++i) {
            items[i].path = "/f/item-" + std::to_string(i);
            items[i].size = i * 7 + 1;
            items[i].hidden = i % 3 == 1;
            items[i].tags = {listing::EntryTag{listing::SharedText("t" + std::to_string(i % 5)), 2}};
        }
        for (bool with_hidden : {true, false}) {
            SCOPED_TRACE(std::to_string(count) + (with_hidden ? " with hidden" : " without hidden"));
            std::vector<listing::Entry> copy = listing::copy_entries(items, with_hidden);
            size_t next = 0;
            for (const listing::Entry& want : items) {
                if (want.hidden && !with_hidden)
                    continue;
                ASSERT_LT(next, copy.size());
                const listing::Entry& got = copy[next++];
                ASSERT_EQ(got.path, want.path);
                EXPECT_EQ(got.size, want.size);
                EXPECT_EQ(got.hidden, want.hidden);
                EXPECT_EQ(got.tags, want.tags);
            }
            EXPECT_EQ(next, copy.size());
            EXPECT_EQ(copy.size(), with_hidden ? count : count - (count + 1) / 3);
        }
        EXPECT_EQ(items[count - 1].path, "/f/item-" + std::to_string(count - 1)) << "the source stays as it was";
    }
}

TEST_F(EntryTest, ListDirErrorsAndEmpty) {
    auto missing = listing::list_dir(dir() / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, kestrin::ErrorCode::NotFound);
    auto empty = listing::list_dir(dir().mkdir("empty"));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST_F(EntryTest, DisplayNameAndPackages) {
    dir().mkdir("Safari.app");
    dir().mkdir("Notes.APP");
    dir().mkdir("Photo Library.photoslibrary");
    dir().mkdir("plain.d");
    dir().write("file.app", "");
    struct Case {
        const char* name;
        bool extension_hidden;
        const char* shown;
    } cases[] = {
        {"Safari.app", false, "Safari"}, {"Notes.APP", false, "Notes.APP"},
        {"Notes.APP", true, "Notes"},    {"Photo Library.photoslibrary", false, "Photo Library.photoslibrary"},
        {"plain.d", false, "plain.d"},   {"file.app", false, "file.app"},  // a file is no package
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = listing::Entry::from_path(dir() / c.name);
        ASSERT_TRUE(e);
        e->extension_hidden = c.extension_hidden;
        EXPECT_EQ(e->display_name(false).str(), c.shown);
        EXPECT_EQ(e->display_name(true).str(), c.name);
    }
    EXPECT_TRUE(listing::is_package(dir() / "Safari.app"));
    EXPECT_TRUE(listing::is_package(dir() / "Notes.APP"));
    EXPECT_FALSE(listing::is_package(dir() / "file.app"));
    EXPECT_FALSE(listing::is_package(dir() / "plain.d"));

    listing::Entry dot;
    dot.name = listing::SharedText(".profile");
    dot.path = "/x/.profile";
    dot.extension_hidden = true;
    EXPECT_EQ(dot.display_name(false).str(), ".profile");
    dot.name = listing::SharedText("README");
    EXPECT_EQ(dot.display_name(false).str(), "README");
}

TEST_F(EntryTest, KindsAndSizeLabels) {
    dir().write("a.png", "");
    dir().write("empty.txt", "");
    dir().mkdir("folder");
    dir().mkdir("Safari.app");
    auto png = listing::Entry::from_path(dir() / "a.png");
    EXPECT_EQ(png->kind_label().str(), "PNG image");
    auto folder = listing::Entry::from_path(dir() / "folder");
    EXPECT_EQ(folder->kind_label().str(), "Folder");
    EXPECT_EQ(folder->size_label().str(), "--");
    EXPECT_EQ(listing::Entry::from_path(dir() / "Safari.app")->kind_label().str(), "Application");
    EXPECT_EQ(listing::Entry::from_path(dir() / "empty.txt")->size_label().str(), "Zero bytes");
    listing::Entry server;
    server.server = listing::SharedText("smb://host.local");
    EXPECT_EQ(server.kind_label().str(), "Server");
}

TEST_F(EntryTest, TagsFromXattrs) {
    std::string p = dir().write("tagged.txt", "x");
    const std::string tags = "Red,work,Blue";
    if (::setxattr(p.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) != 0) {
        if (errno == ENOTSUP)
            GTEST_SKIP() << "this file system has no user xattrs";
        FAIL() << "setxattr: " << errno;
    }
    const std::string colors = "work\t3\nBlue\t2\n";
    ASSERT_EQ(::setxattr(p.c_str(), "user.tolvane.tag-colors", colors.data(), colors.size(), 0), 0);
    auto e = listing::Entry::from_path(p);
    ASSERT_TRUE(e);
    std::vector<listing::EntryTag> expected = {{"Red", 6}, {"work", 3}, {"Blue", 2}};
    EXPECT_EQ(e->tags, expected);
    EXPECT_TRUE(listing::Entry::from_path(dir().write("plain.txt"))->tags.empty());
}

TEST(CloudState, PlatformNumbersMap) {
    EXPECT_FALSE(listing::cloud_state_from(0));
    EXPECT_EQ(listing::cloud_state_from(1), listing::CloudState::Downloaded);
    EXPECT_EQ(listing::cloud_state_from(2), listing::CloudState::NotDownloaded);
    EXPECT_EQ(listing::cloud_state_from(3), listing::CloudState::Downloading);
    EXPECT_EQ(listing::cloud_state_from(4), listing::CloudState::Uploading);
    EXPECT_FALSE(listing::cloud_state_from(5));
}

}  // namespace
