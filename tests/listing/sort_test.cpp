#include "listing/sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

listing::Entry make(const std::string& name, bool dir = false, std::uint64_t size = 0, std::int64_t modified = 0) {
    listing::Entry e;
    e.name = listing::SharedText(name);
    e.path = "/x/" + name;
    e.is_dir = dir;
    e.size = size;
    e.modified = modified;
    return e;
}

std::vector<std::string> names(const std::vector<listing::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name.str());
    return out;
}

using V = std::vector<std::string>;

TEST(SortEntries, NameNaturalAndStableOnCaseTies) {
    std::vector<listing::Entry> v = {make("file10"), make("file"), make("File"), make("file2")};
    listing::sort_entries(v, listing::SortKey::Name, true, {}, false);
    EXPECT_EQ(names(v), (V{"file", "File", "file2", "file10"}));
}

TEST(SortEntries, FoldersOnTopHoldInBothDirectionsForNameOnly) {
    std::vector<listing::Entry> v = {make("b"), make("A", true), make("c"), make("d", true)};
    listing::sort_entries(v, listing::SortKey::Name, false, {}, true);
    EXPECT_EQ(names(v), (V{"d", "A", "c", "b"}));
    listing::sort_entries(v, listing::SortKey::Name, true, {}, false);
    EXPECT_EQ(names(v), (V{"A", "b", "c", "d"}));
}

TEST(SortEntries, SizeUsesComputedFolderSizes) {
    std::vector<listing::Entry> v = {make("big", true), make("f", false, 10), make("none2", true), make("none1", true)};
    listing::FolderSizes sizes{{"/x/big", 1'000'000}};
    listing::sort_entries(v, listing::SortKey::Size, true, sizes, true);
    // Folders without a computed size count as 0 and fall back to the name.
    EXPECT_EQ(names(v), (V{"none1", "none2", "f", "big"}));
    // Descending reverses the name tie-break too.
    listing::sort_entries(v, listing::SortKey::Size, false, sizes, true);
    EXPECT_EQ(names(v), (V{"big", "f", "none2", "none1"}));
}

TEST(SortEntries, DatesCompareSignedAndTieOnName) {
    std::vector<listing::Entry> v = {make("b", false, 0, 5), make("a", false, 0, 5), make("old", false, 0, -10)};
    listing::sort_entries(v, listing::SortKey::Modified, true, {}, true);
    EXPECT_EQ(names(v), (V{"old", "a", "b"}));
}

TEST(SortEntries, KindDoesNotForceFoldersFirst) {
    ::setenv("LANG", "C", 1);
    std::vector<listing::Entry> v = {make("z", true), make("a.unknownextension")};
    listing::sort_entries(v, listing::SortKey::Kind, true, {}, true);
    // "Document" sorts before "Folder".
    EXPECT_EQ(names(v), (V{"a.unknownextension", "z"}));
}

}  // namespace
