// The Put Back records: where trash.json lies, its lenient reading and
// compact writing, and how the records follow the .trashinfo files that other
// programs remove or write.
#include "finder/places/trash_records.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "macos/files.h"
#include "kestrin/fs.h"
#include "settings/env_guard.h"
#include "support/temp_dir.h"

namespace finder::places {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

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
    static std::string info_of(const std::string& in_trash) {
        fs::path p(in_trash);
        return (p.parent_path().parent_path() / "info" / (p.filename().string() + ".trashinfo")).string();
    }

    EnvGuard env_;
    TempDir dir_;
};

TEST_F(TrashRecords, LiveInTheSettingsFolderAndReplaceOnRemember) {
    EXPECT_EQ(records_file(), dir_ / "settings/trash.json");
    remember_trashed({{"/d/b.txt", "/x/b.txt"}});
    remember_trashed({{"/e/b.txt", "/x/b.txt"}, {"/d/c.txt", "/x/c.txt"}});
    EXPECT_EQ(trash_records(), (Records{{"/x/b.txt", "/e/b.txt"}, {"/x/c.txt", "/d/c.txt"}}));

    // An empty list still rewrites the file with what it held.
    kestrin::fs::write_file_atomic(records_file(), "{\"/x/b.txt\":\"/e/b.txt\"} ");
    remember_trashed({});
    EXPECT_EQ(*kestrin::fs::read_file(records_file()), "{\"/x/b.txt\":\"/e/b.txt\"}");
    forget_trashed({"/x//b.txt/"});
    EXPECT_EQ(*kestrin::fs::read_file(records_file()), "{}");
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
    kestrin::fs::write_file_atomic(info_of(retaken), "[Trash Info]\nPath=" + (dir_ / "other%20place/retaken.txt") +
                                                         "\nDeletionDate=2026-01-01T00:00:00\n");

    Records records = trash_records();
    EXPECT_EQ(records.count(vanished), 0u);
    EXPECT_EQ(records[kept], dir_ / "docs/kept.txt");
    EXPECT_EQ(records[retaken], dir_ / "other place/retaken.txt") << "the .trashinfo describes the item there now";
    EXPECT_EQ(records["/not/in/a/trash/x"], "/elsewhere/x");
    EXPECT_EQ(records.count(foreign), 0u);
    EXPECT_EQ(origin_of(records, foreign), dir_ / "docs/foreign.txt");
    EXPECT_EQ(origin_of(records, dir_ / "docs/nowhere"), std::nullopt);
}

}  // namespace
}  // namespace finder::places
