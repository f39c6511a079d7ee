// Grouping ranks and labels, filter chips and path tests.
#include "finder/rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "finder/places.h"
#include "finder/selection.h"
#include "support/env_guard.h"

namespace finder {
namespace {

// Runs a test body under a fixed time zone.
class UtcZone : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TZ", "UTC");
        ::tzset();
    }
    void TearDown() override {
        env_.restore();
        ::tzset();
    }
    testing_support::EnvGuard env_;
};

listing::Entry file(std::string path, std::uint64_t size = 0, std::int64_t modified = 0) {
    listing::Entry e;
    e.path = std::move(path);
    e.size = size;
    e.modified = modified;
    return e;
}

TEST_F(UtcZone, DateGroupsFollowTheCalendar) {
    // Today is 2026-06-15 (UTC); the time of day must not matter.
    CivilDate today{2026, 6, 15};
    constexpr std::int64_t day = 86400;
    const std::int64_t noon = 1781524800;  // 2026-06-15 12:00 UTC
    struct Case {
        std::int64_t when;
        GroupKey want;
    } cases[] = {
        {noon + day, {0, "Today"}},
        {noon, {0, "Today"}},
        {noon - day, {1, "Yesterday"}},
        {noon - 7 * day, {2, "Previous 7 Days"}},
        {noon - 8 * day, {3, "Previous 30 Days"}},
        {noon - 30 * day, {3, "Previous 30 Days"}},
        {noon - 31 * day, {100 - 5, "May"}},
        {noon - 200 * day, {10000 - 2025, "2025"}},
        {0, {std::numeric_limits<std::int64_t>::max(), "Unknown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        EXPECT_EQ(group_of(file("/a", 0, c.when), settings::GroupBy::DateModified, {}, today), c.want);
    }
    // No date added on Linux: every item is "Unknown", not the year 1970.
    EXPECT_EQ(group_of(file("/a"), settings::GroupBy::DateAdded, {}, today).label, "Unknown");
}

TEST(Groups, SizeBoundaries) {
    struct Case {
        std::uint64_t bytes;
        std::int64_t rank;
        const char* label;
    } cases[] = {
        {0, 0, "Zero KB"},
        {99'999, 1, "Less than 100 KB"},
        {100'000, 2, "100 KB to 1 MB"},
        {99'999'999, 3, "1 MB to 100 MB"},
        {999'999'999, 4, "100 MB to 1 GB"},
        {4'999'999'999, 5, "1 GB to 5 GB"},
        {5'000'000'000, 6, "5 GB and up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto key = group_of(file("/f", c.bytes), settings::GroupBy::Size, {}, {});
        EXPECT_EQ(key.rank, c.rank);
        EXPECT_EQ(key.label, c.label);
    }
    listing::Entry dir = file("/d");
    dir.is_dir = true;
    EXPECT_EQ(group_of(dir, settings::GroupBy::Size, {}, {}), (GroupKey{-1, "Folders"}));
    listing::FolderSizes sizes{{"/d", 150'000}};
    EXPECT_EQ(group_of(dir, settings::GroupBy::Size, sizes, {}).label, "100 KB to 1 MB");
}

TEST(Groups, TagsUseTheFirstTagAndUntaggedGoLast) {
    listing::Entry tagged = file("/t");
    tagged.tags = {{listing::SharedText("Red"), 6}, {listing::SharedText("Blue"), 4}};
    EXPECT_EQ(group_of(tagged, settings::GroupBy::Tags, {}, {}), (GroupKey{0, "Red"}));
    GroupKey none = group_of(file("/u"), settings::GroupBy::Tags, {}, {});
    EXPECT_EQ(none, (GroupKey{1, "No Tags"}));
    EXPECT_TRUE(group_before(GroupKey{0, "Red"}, none));
    EXPECT_TRUE(group_before(GroupKey{0, "Blue"}, GroupKey{0, "Red"}));
    EXPECT_TRUE(group_before(GroupKey{0, "Re"}, GroupKey{0, "Red"}));
}

TEST(Filters, TermsAndLabels) {
    filters::Filters none;
    EXPECT_FALSE(none.any());
    EXPECT_EQ(none.said(), "");
    EXPECT_EQ(none.terms(100), "");
    filters::Filters f;
    f.kind = 1;
    f.date = 1;
    EXPECT_EQ(f.terms(100), "type:image mtime:<7d");
    EXPECT_EQ(f.said(), "Images, Past 7 Days");
    f.kind = 12;
    f.date = 0;
    f.size = 3;
    EXPECT_EQ(f.terms(0), "mtime:<1s size:>1gb");
    EXPECT_EQ(f.terms(3600), "mtime:<3600s size:>1gb");
    EXPECT_EQ(f.said(), "Today, Over 1 GB");
}

TEST(Paths, ComponentWiseTests) {
    EXPECT_TRUE(same_path("/a/b/", "/a//b"));
    EXPECT_TRUE(same_path("/a/./b", "/a/b"));
    EXPECT_FALSE(same_path("/a/b", "/a/bc"));
    // PathKey: equal keys exactly for the pairs same_path holds equal.
    const std::pair<const char*, const char*> pairs[] = {
        {"/a/b/", "/a//b"}, {"/a/./b", "/a/b"}, {"/a/b", "/a/bc"}, {"/a", "a"},
        {"a/b", "a//b/"},   {"/", "//"},        {"/ab", "/a/b"},
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " | " + b);
        EXPECT_EQ(PathKey(a) == PathKey(b), same_path(a, b));
    }
    EXPECT_TRUE(at_or_below("/a/b/c", "/a/b"));
    EXPECT_TRUE(at_or_below("/a/b", "/a/b/"));
    EXPECT_FALSE(at_or_below("/a/bc", "/a/b"));
    EXPECT_TRUE(at_or_below("/x", "/"));
    EXPECT_EQ(parent_of("/a/b"), "/a");
    EXPECT_EQ(parent_of("/a"), "/");
    EXPECT_EQ(parent_of("/"), std::nullopt);
    EXPECT_EQ(display_name("/"), "File System");
    EXPECT_EQ(display_name("/home/me/"), "me");
}

}  // namespace
}  // namespace finder
