#include "listing/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "listing/format.h"
#include "support/env_guard.h"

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
    testing_support::EnvGuard lang("LANG", "C");
    std::vector<listing::Entry> v = {make("z", true), make("a.unknownextension")};
    listing::sort_entries(v, listing::SortKey::Kind, true, {}, true);
    // "Document" sorts before "Folder".
    EXPECT_EQ(names(v), (V{"a.unknownextension", "z"}));
}

// Sorts `listed` by name in both directions, with and without folders on
// top, and checks each order against a stable sort by natural_cmp.
void sort_both_ways(const std::vector<listing::Entry>& listed) {
    auto paths = [](const std::vector<listing::Entry>& v) {
        std::vector<std::string> out;
        for (const auto& e : v)
            out.push_back(e.path);
        return out;
    };
    for (bool ascending : {true, false}) {
        for (bool on_top : {false, true}) {
            SCOPED_TRACE(std::string(ascending ? "ascending" : "descending") + (on_top ? ", folders on top" : ""));
            std::vector<listing::Entry> want = listed;
            std::stable_sort(want.begin(), want.end(), [&](const listing::Entry& a, const listing::Entry& b) {
                if (on_top && a.is_dir != b.is_dir)
                    return a.is_dir;
                auto c = listing::natural_cmp(a.name.view(), b.name.view());
                return ascending ? c < 0 : c > 0;
            });
            std::vector<listing::Entry> got = listed;
            listing::sort_entries(got, listing::SortKey::Name, ascending, {}, on_top);
            EXPECT_EQ(paths(got), paths(want));
        }
    }
}

TEST(SortEntries, NameOrderMatchesNaturalCmpOnRandomNames) {
    // Many names equal under the order (case, leading zeros) so ties and the
    // listing's order matter; folders mixed in for the folders-first rule.
    // The longer list is sorted on the pool and must come out the same.
    const std::vector<std::string> pieces = {"0", "00", "1", "2", "10", "a", "A", "b", "B", ".", " ",
                                             "\xc3\xa9", "\xc3\x89", "\xc4\xb0", "i"};
    for (int total : {2000, 9000}) {
        SCOPED_TRACE(total);
        std::mt19937 rng(7);
        std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1), count(1, 4);
        std::bernoulli_distribution dir(0.3);
        std::vector<listing::Entry> listed;
        for (int n = 0; n < total; ++n) {
            std::string name;
            for (size_t k = count(rng); k > 0; --k)
                name += pieces[piece(rng)];
            listed.push_back(make(name, dir(rng)));
            listed.back().path += "#" + std::to_string(n);  // tells equal names apart
        }
        sort_both_ways(listed);
    }
}

}  // namespace
