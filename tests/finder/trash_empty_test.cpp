// Emptying the Trash and deleting at once: what goes (items, their .trashinfo
// files, orphans, the size cache), what stays (whatever a link in the Trash
// points to), and what happens to the Put Back records.
#include "finder/places/trash_empty.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>

#include "finder/finder.h"
#include "finder/places/trash_can.h"
#include "finder/places/trash_records.h"
#include "kestrin/fs.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "trash_fixture.h"

namespace finder::places {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::wait_for;
using trash_fixture::exists;
using trash_fixture::info_of;
using trash_fixture::read;

class TrashEmpty : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_DATA_HOME", dir_ / "data-home");
        env_.set("TOLVANE_SETTINGS", dir_ / "settings");
        settings::install(settings::Settings{});
        set_trash_folders([dir = trash_dir()] { return std::vector<std::string>{dir}; });
    }
    void TearDown() override {
        set_trash_folders({});
        settings::wait_for_saves();
        QCoreApplication::processEvents();
    }
    std::string trashed(const std::string& path) {
        auto moved = trash::put(path);
        EXPECT_TRUE(moved.ok()) << moved.error().text;
        if (moved.ok())
            remember_trashed({{path, *moved}});
        return moved.ok() ? *moved : std::string();
    }
    std::string trash_dir() const { return dir_ / "data-home/Trash"; }

    testing_support::EnvGuard env_;
    TempDir dir_;
};

TEST_F(TrashEmpty, RemovesItemsInfoFilesAndRecordsButNothingALinkPointsTo) {
    std::string outside = dir_.write("outside/keep.txt", "k");
    dir_.write("folder/inner.txt", "i");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "folder/link");
    std::string file = trashed(dir_.write("a.txt", "a"));
    std::string folder = trashed(dir_ / "folder");
    ASSERT_TRUE(kestrin::fs::write_file_atomic(trash_dir() + "/info/orphan.trashinfo", "[Trash Info]\nPath=/x\n").ok());
    ASSERT_TRUE(kestrin::fs::write_file_atomic(trash_dir() + "/directorysizes", "").ok());
    remember_trashed({{"/gone/b", "/not/there/b"}});

    EXPECT_EQ(erase_trash(), std::nullopt);
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(exists(folder));
    EXPECT_TRUE(fs::is_empty(trash_dir() + "/files"));
    EXPECT_TRUE(fs::is_empty(trash_dir() + "/info"));
    EXPECT_FALSE(exists(trash_dir() + "/directorysizes"));
    EXPECT_EQ(*kestrin::fs::read_file(outside), "k");
    EXPECT_EQ(*kestrin::fs::read_file(records_file()), "{}");
}

TEST_F(TrashEmpty, DeleteNowTriesEveryPathShowsTheLastErrorAndDropsRecords) {
    std::string in_trash = trashed(dir_.write("t.txt", "t"));
    std::string info = trash_dir() + "/info/" + fs::path(in_trash).filename().string() + ".trashinfo";
    std::string plain = dir_.write("root/p.txt", "p");
    std::string sub = dir_.write("root/sub/q.txt", "q");
    std::string missing = dir_ / "root/missing";

    Finder tab(dir_ / "root", std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == 2; }));
    tab.delete_now({missing, in_trash, plain, dir_ / "root/sub"});
    EXPECT_FALSE(exists(in_trash));
    EXPECT_FALSE(exists(info));
    EXPECT_FALSE(exists(plain));
    EXPECT_FALSE(exists(sub));
    ASSERT_TRUE(tab.notice);
    EXPECT_EQ(*tab.notice, "No such file or directory (os error 2)");
    EXPECT_TRUE(trash_records().empty());
    EXPECT_TRUE(wait_for([&] { return tab.items.empty(); })) << "the folder is listed again";
}

TEST_F(TrashEmpty, TheTabShowingTheTrashListsItAgainAfterEmptying) {
    std::string file = trashed(dir_.write("x.txt", "x"));
    Finder tab(trash_dir() + "/files", std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == 1; }));
    ASSERT_TRUE(tab.in_trash());
    tab.empty_trash();
    EXPECT_TRUE(wait_for([&] { return tab.items.empty(); }));
    EXPECT_FALSE(exists(file));
    EXPECT_FALSE(tab.notice);
}

TEST_F(TrashEmpty, ATabIsInTheTrashOnlyInARealTrashFolderOfOurs) {
    const std::string uid = std::to_string(::geteuid());
    struct Case {
        std::string folder;
        bool in_trash;
        bool takes_drops;
    };
    const Case cases[] = {
        {dir_.mkdir("data-home/Trash/files"), true, false},
        {dir_.mkdir("data-home/Trash/files/old folder/files"), false, false},  // a trashed folder, not the Trash
        {dir_.mkdir("top/.Trash-" + uid + "/files"), true, false},
        {dir_.mkdir("top/.Trash-" + uid + "/files/sub"), false, false},
        {dir_.mkdir("top/.Trash-" + uid + "x/files"), false, true},
        {dir_.mkdir("plain/.Trash/" + uid + "/files"), false, true},  // no sticky bit: no shared Trash
        {dir_.mkdir("plain/folder"), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Finder tab(c.folder, std::nullopt, nullptr);
        EXPECT_EQ(tab.in_trash(), c.in_trash);
        EXPECT_EQ(tab.drop_folder().has_value(), c.takes_drops);
    }
}

}  // namespace
}  // namespace finder::places
