// The Put Back records: where trash.json lies, its lenient reading and
// compact writing, and how the records follow the .trashinfo files that other
// programs remove or write.
#include "finder/places/trash_records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "finder/places/trash_can.h"
#include "finder/places/trash_empty.h"
#include "kestrin/fs.h"
#include "macos/files.h"
#include "native/tl_trash_info.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/unreadable.h"
#include "trash_fixture.h"

namespace finder::places {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using trash_fixture::exists;
using trash_fixture::info_of;
using trash_fixture::read;

TEST(TrashRecordsFormat, ReadsOneObjectOfStringsAndNothingElse) {
    struct Case {
        const char* text;
        Records want;
    };
    const Case cases[] = {
        {"{}", {}},
        {" \n{\"/t/a\":\"/d/a\",\"/t/b\":\"/d/b\"}\t", {{"/t/a", "/d/a"}, {"/t/b", "/d/b"}}},
        {"[]", {}},
        {"{\"a\":1}", {}},
        {"{\"/t/a\":\"/d/a\",\"a\":1}", {}},
        {"{\"/t/a\":\"/d/a\"},", {}},
        {"{\"/t/a\":\"/d/a\"} x", {}},
        {"\"/t/a\"", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_records(c.text), c.want);
    }
}

TEST(TrashRecordsFormat, WritesCompactUtf8AndLeavesOutPathsThatAreNotUtf8) {
    EXPECT_EQ(records_text({}), "{}");
    Records records{{"/t/caf\xc3\xa9", "/d/caf\xc3\xa9"}, {"/t/bad\xff", "/d/bad\xff"}, {"/t/q\"", "/d/q\""}};
    std::string text = records_text(records);
    EXPECT_EQ(text, "{\"/t/caf\xc3\xa9\":\"/d/caf\xc3\xa9\",\"/t/q\\\"\":\"/d/q\\\"\"}");
    records.erase("/t/bad\xff");
    EXPECT_EQ(parse_records(text), records);
}

class TrashRecords : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("XDG_DATA_HOME", dir_ / "data-home");
        env_.set("TOLVANE_SETTINGS", dir_ / "settings");
    }
    std::string trashed(const std::string& rel) {
        auto moved = macos::trash(dir_.write(rel, rel));
        EXPECT_TRUE(moved.ok()) << moved.error().text;
        return moved.ok() ? *moved : std::string();
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
};

TEST_F(TrashRecords, LiveInTheSettingsFolderAndReplaceOnRemember) {
    EXPECT_EQ(records_file(), dir_ / "settings/trash.json");
    remember_trashed({{"/d/b.txt", "/x/b.txt"}});
    remember_trashed({{"/e/b.txt", "/x/b.txt"}, {"/d/c.txt", "/x/c.txt"}});
    EXPECT_EQ(trash_records(), (Records{{"/x/b.txt", "/e/b.txt"}, {"/x/c.txt", "/d/c.txt"}}));

    // An empty list still rewrites the file with what it held.
    ASSERT_TRUE(kestrin::fs::write_file_atomic(records_file(), "{\"/x/b.txt\":\"/e/b.txt\"} ").ok());
    remember_trashed({});
    EXPECT_EQ(*kestrin::fs::read_file(records_file()), "{\"/x/b.txt\":\"/e/b.txt\"}");
    forget_trashed({"/x//b.txt/"});
    EXPECT_EQ(*kestrin::fs::read_file(records_file()), "{}");
}

// In a child: every operation that rewrites the records, where the file
// can't be read; exits 0 when they read as none, as they must.
int rewrite_where_unreadable(const testing_support::Unreadable& how) {
    if (!testing_support::read_as(how))
        return 2;
    if (!trash_records().empty())
        return 3;
    remember_trashed({{"/d/new.txt", "/x/new.txt"}});
    forget_trashed({"/x/a.txt"});
    save_records({});
    (void)erase_trash();
    return 0;
}

TEST_F(TrashRecords, AFileThatCantBeReadIsNeverWrittenOver) {
    // Forked, not run afresh: the child must see this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string original = "{\"/x/a.txt\":\"/d/a.txt\",\"/x/b.txt\":\"/d/b.txt\"}";
    for (const auto& how : testing_support::kUnreadable) {
        SCOPED_TRACE(how.name);
        const std::string file = dir_.write("settings/trash.json", original);
        ASSERT_TRUE(testing_support::make_unreadable(how, dir_.path(), dir_ / "settings", file));
        EXPECT_EXIT(_exit(rewrite_where_unreadable(how)), ::testing::ExitedWithCode(0), "");
        ::chmod(file.c_str(), 0600);
        EXPECT_EQ(read(file), original);
        // Once it can be read again, every item can be put back.
        EXPECT_EQ(trash_records(), (Records{{"/x/a.txt", "/d/a.txt"}, {"/x/b.txt", "/d/b.txt"}}));
    }
}

TEST_F(TrashRecords, AFileThatIsNotRecordsIsKeptAsideBeforeItIsReplaced) {
    const char* damaged[] = {"{\"/x/a.txt\":\"/d/a.txt\",}", "{\"/x/a.txt\":7}", "[\"/x/a.txt\"]"};
    for (const std::string text : damaged) {
        SCOPED_TRACE(text);
        TempDir settings;
        env_.set("TOLVANE_SETTINGS", settings.path());
        settings.write("trash.json", text);
        EXPECT_TRUE(trash_records().empty());
        remember_trashed({{"/d/new.txt", "/x/new.txt"}});
        EXPECT_EQ(read(records_file()), "{\"/x/new.txt\":\"/d/new.txt\"}");
        std::vector<std::string> kept;
        for (const auto& entry : fs::directory_iterator(settings.path())) {
            if (entry.path().filename().string().starts_with("trash.json.bad-"))
                kept.push_back(read(entry.path()));
        }
        EXPECT_EQ(kept, std::vector<std::string>{text});
    }
    // Nothing to keep from an empty file.
    TempDir settings;
    env_.set("TOLVANE_SETTINGS", settings.path());
    settings.write("trash.json", " \n");
    forget_trashed({});
    EXPECT_EQ(read(records_file()), "{}");
    EXPECT_EQ(std::distance(fs::directory_iterator(settings.path()), fs::directory_iterator()), 2)
        << "trash.json and its lock only";
}

TEST_F(TrashRecords, FollowTheTrashInfoFiles) {
    std::string kept = trashed("docs/kept.txt");
    std::string vanished = trashed("docs/vanished.txt");
    std::string retaken = trashed("docs/retaken.txt");
    std::string foreign = trashed("docs/foreign.txt");  // trashed by another program: no record
    remember_trashed({{dir_ / "docs/kept.txt", kept},
                      {dir_ / "docs/vanished.txt", vanished},
                      {dir_ / "docs/retaken.txt", retaken},
                      {"/elsewhere/x", "/not/in/a/trash/x"}});

    ASSERT_EQ(::unlink(info_of(vanished).c_str()), 0);  // restored by another program
    ASSERT_TRUE(
        kestrin::fs::write_file_atomic(info_of(retaken), "[Trash Info]\nPath=" + (dir_ / "other%20place/retaken.txt") +
                                                             "\nDeletionDate=2026-01-01T00:00:00\n")
            .ok());

    Records records = trash_records();
    EXPECT_EQ(records.count(vanished), 0u);
    EXPECT_EQ(records[kept], dir_ / "docs/kept.txt");
    EXPECT_EQ(records[retaken], dir_ / "other place/retaken.txt") << "the .trashinfo describes the item there now";
    EXPECT_EQ(records["/not/in/a/trash/x"], "/elsewhere/x");
    EXPECT_EQ(records.count(foreign), 0u);
    EXPECT_EQ(origin_of(records, foreign), dir_ / "docs/foreign.txt");
    EXPECT_EQ(origin_of(records, dir_ / "docs/nowhere"), std::nullopt);
}

TEST_F(TrashRecords, TrashFoldersAreRecognisedByPlaceNameAndOwner) {
    const std::string uid = std::to_string(::geteuid());
    std::string home_item = dir_.write("data-home/Trash/files/x", "x");
    dir_.write("top/.Trash-" + uid + "/files/x", "x");
    dir_.write("top/.Trash-" + uid + "/info/x.trashinfo",
               "[Trash Info]\nPath=sub/x%20y\nDeletionDate=2026-01-01T00:00:00\n");
    dir_.write("shared/.Trash/" + uid + "/files/x", "x");
    dir_.write("loose/.Trash/" + uid + "/files/x", "x");
    ASSERT_EQ(::chmod((dir_ / "shared/.Trash").c_str(), 01777), 0);
    dir_.write("elsewhere/files/x", "x");
    dir_.mkdir("linked");
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / ("linked/.Trash-" + uid));
    dir_.write("other/.Trash-99999/files/x", "x");
    struct Case {
        std::string path;
        bool in_trash;
    };
    const Case cases[] = {
        {home_item, true},
        {dir_ / "data-home/Trash/files", true},
        {dir_ / "data-home/Trash/info/x.trashinfo", false},
        {dir_ / ("top/.Trash-" + uid + "/files/x/deeper"), true},
        {dir_ / ("shared/.Trash/" + uid + "/files/x"), true},
        {dir_ / ("loose/.Trash/" + uid + "/files/x"), false},   // .Trash without the sticky bit
        {dir_ / ("linked/.Trash-" + uid + "/files/x"), false},  // a link is no Trash
        {dir_ / "other/.Trash-99999/files/x", false},
        {dir_ / "data-home/Trash/files/../../x", false},
        {"data-home/Trash/files/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(trash::contains(c.path), c.in_trash);
    }
    char* origin = tl_trash_origin((dir_ / ("top/.Trash-" + uid + "/files/x")).c_str());
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(std::string(origin), dir_ / "top/sub/x y");
    std::free(origin);
}

}  // namespace
}  // namespace finder::places
