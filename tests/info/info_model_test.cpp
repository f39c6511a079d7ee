#include "info/info_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace {

listing::Entry entry(const std::string& name, bool dir = false, std::uint64_t size = 0) {
    listing::Entry e;
    e.name = listing::SharedText(name);
    e.path = "/x/" + name;
    e.is_dir = dir;
    e.size = size;
    return e;
}

std::unique_ptr<testing_support::TempDir> make_dir() {
    ::setenv("TMPDIR", std::getenv("HOME"), 1);  // the test main's private home
    return std::make_unique<testing_support::TempDir>();
}

TEST(InfoWindows, CountRuleTitlesAndCascade) {
    std::vector<listing::Entry> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(entry("f" + std::to_string(i)));
    auto lists = info::window_lists(five);
    ASSERT_EQ(lists.size(), 5u);
    EXPECT_EQ(info::window_title(lists[2], false), "f2 Info");
    auto six = five;
    six.push_back(entry("f5"));
    ASSERT_EQ(info::window_lists(six).size(), 1u);
    EXPECT_EQ(info::window_title(six, false), "6 items Info");
    EXPECT_EQ(info::window_title({}, false), "0 items Info");
    EXPECT_EQ(info::window_title(five, true), "Inspector");
    EXPECT_TRUE(info::window_lists({}).empty());
    EXPECT_EQ(info::window_origin(0), 120);
    EXPECT_EQ(info::window_origin(6), 120);
    EXPECT_EQ(info::window_origin(7), 150);
}

TEST(InfoSizes, Texts) {
    using Size = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
    struct Case {
        std::vector<listing::Entry> entries;
        Size size;
        std::optional<std::uint64_t> blocks;
        const char* text;
    } cases[] = {
        {{entry("a", false, 999)}, {}, 8, "999 bytes"},
        {{entry("a", false, 1000)}, {}, 8, "1,000 bytes (1 KB)"},
        {{entry("a", false, 2'000'000)}, {}, 500, "2,000,000 bytes (2.0 MB), 256 KB on disk"},
        {{entry("a", false, 2'000'000)}, {}, 3907, "2,000,000 bytes (2.0 MB)"},
        {{entry("a", false, 1'048'575)}, {}, 0, "1,048,575 bytes (1.0 MB)"},
        {{entry("a", false, 5000)}, {}, std::nullopt, "5,000 bytes (5 KB)"},
        {{entry("a"), entry("b")}, {}, {}, "Calculating size\xe2\x80\xa6"},
        {{entry("a"), entry("b")}, Size({30, 2}), {}, "30 bytes for 2 items"},
        {{entry("d", true)}, Size({0, 0}), {}, "Zero bytes for 0 items"},
        {{entry("d", true)}, Size({1, 1}), {}, "1 bytes for 1 item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(info::size_text(c.entries, c.size, c.blocks), c.text);
    }
}

TEST(InfoPermissions, RowsAndMe) {
    EXPECT_STREQ(info::access_text(true, true), "Read & Write");
    EXPECT_STREQ(info::access_text(true, false), "Read only");
    EXPECT_STREQ(info::access_text(false, true), "Write only");
    EXPECT_STREQ(info::access_text(false, false), "No Access");
    auto mine = info::permission_rows(0, 0, 0640, 0);
    ASSERT_EQ(mine.size(), 3u);
    EXPECT_EQ(mine[0].first, "root (Me)");
    EXPECT_EQ(mine[0].second, "Read & Write");
    EXPECT_EQ(mine[1].second, "Read only");
    EXPECT_EQ(mine[2], (std::pair<std::string, std::string>{"everyone", "No Access"}));
    auto other = info::permission_rows(0, 4242424, 0002, 1000);
    EXPECT_EQ(other[0].first, "root");  // not the current user: no " (Me)"
    EXPECT_EQ(other[1].first, "4242424");
    EXPECT_EQ(other[2].second, "Write only");
}

TEST(InfoLoad, SizesOfSeveralItemsAndStop) {
    auto dir = make_dir();
    std::string a = dir->write("a", std::string(10, 'x'));
    std::string folder = dir->mkdir("folder");
    for (int i = 0; i < 3; ++i)
        dir->write("folder/f" + std::to_string(i), std::string(100, 'y'));
    ASSERT_EQ(::symlink("/usr", (folder + "/link").c_str()), 0);  // counted, never followed
    std::atomic<bool> stop{false};
    std::vector<std::string> seen;
    auto more = [&](const std::string& p) {
        seen.push_back(p);
        return std::vector<std::pair<std::string, std::string>>{{"Pages", "1"}};
    };
    auto loaded = info::load({a, folder}, true, stop, more);
    ASSERT_TRUE(loaded.size);
    EXPECT_EQ(loaded.size->first, 310u + 4u);  // the link's own size is that of "/usr"
    EXPECT_EQ(loaded.size->second, 6u);
    EXPECT_TRUE(seen.empty()) << "extra facts only for one item";
    auto one = info::load({folder}, true, stop, more, [](const std::string&) {
        return std::optional<std::pair<std::uint64_t, std::uint64_t>>({7, 8});
    });
    EXPECT_EQ(one.size, (std::pair<std::uint64_t, std::uint64_t>{7, 8}));
    EXPECT_EQ(one.more_info.size(), 1u);
    stop = true;
    EXPECT_EQ(info::folder_total(folder, stop), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    EXPECT_FALSE(info::load({a}, false, stop, more).size);
    auto empty = info::load({dir->mkdir("empty")}, true, std::atomic<bool>{false}, {});
    EXPECT_EQ(empty.size, (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
}

TEST(InfoRename, RulesAndNoReplace) {
    auto dir = make_dir();
    dir->write("old.txt", "x");
    dir->write("sibling.txt", "y");
    auto e = listing::Entry::from_path(*dir / "old.txt");
    ASSERT_TRUE(e);
    for (const char* bad : {"a/b", "a:b", "sibling.txt"}) {
        SCOPED_TRACE(bad);
        auto r = info::rename_item(*e, bad);
        EXPECT_EQ(r.message, "That name can't be used here.");
        EXPECT_FALSE(r.entry);
    }
    EXPECT_FALSE(info::rename_item(*e, "   ").message);
    EXPECT_FALSE(info::rename_item(*e, "old.txt").entry);
    auto r = info::rename_item(*e, "  new name.txt \t");
    ASSERT_TRUE(r.entry) << r.message.value_or("");
    EXPECT_EQ(r.entry->path, *dir / "new name.txt");
    EXPECT_EQ(r.entry->name.str(), "new name.txt");
    struct stat st;
    EXPECT_NE(::stat((*dir / "old.txt").c_str(), &st), 0);
    EXPECT_EQ(::stat((*dir / "sibling.txt").c_str(), &st), 0);
}

TEST(InfoComment, CommitAndReload) {
    auto dir = make_dir();
    std::string p = dir->write("c.txt", "x");
    EXPECT_EQ(info::commit_comment(p, std::string("a\0b", 3)), "nul byte found in provided data at position: 1");
    EXPECT_EQ(info::commit_comment(std::string("a\0b", 3), "x"), "bad path");
    auto e = listing::Entry::from_path(p);
    ASSERT_TRUE(e);
    auto facts = info::single_item_facts(*e);
    EXPECT_EQ(facts.name, "c.txt");
    EXPECT_EQ(facts.permissions.size(), 3u);
    EXPECT_FALSE(facts.locked);
    auto written = info::commit_comment(p, "hello");
    if (written && written->find("not supported") != std::string::npos)
        GTEST_SKIP() << "no user xattrs here";
    EXPECT_EQ(written, std::nullopt);
    EXPECT_EQ(info::single_item_facts(*e).comment, "hello");
    EXPECT_EQ(info::commit_comment(p, ""), std::nullopt);
    EXPECT_EQ(info::single_item_facts(*e).comment, "");
    ASSERT_EQ(::unlink(p.c_str()), 0);
    EXPECT_TRUE(info::reload({*e}).empty());
}

}  // namespace
