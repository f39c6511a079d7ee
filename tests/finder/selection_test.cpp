// The selection of a tab: paths compared by components, select_only,
// extend_to and extend_by (shift moves over list and grid), the reports in
// display order, and the selection kept across a reload and a re-sort.
#include "finder/selection.h"

#include <gtest/gtest.h>

#include "finder/finder.h"
#include "finder/made_up_tab.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

TEST(PathKeys, RepeatedAndTrailingSeparatorsDoNotCount) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // sign of compare_paths(a, b)
    };
    const Case cases[] = {
        {"/a/b", "/a/b/", 0},  {"/a//b", "/a/b", 0},    {"/a/./b", "/a/b", 0}, {"//a///b//", "/a/b", 0},
        {"/", "///", 0},       {"a/b", "/a/b", 1},      {"/a/b", "/a/bc", -1}, {"/a/b", "/a/b/c", -1},
        {"/a/b c", "/a/b", 1}, {"/a/b/z", "/a/bc", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const auto got = compare_paths(c.a, c.b);
        EXPECT_EQ(got < 0 ? -1 : got > 0 ? 1 : 0, c.order);
        const auto back = compare_paths(c.b, c.a);
        EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.order);
        EXPECT_EQ(PathKey(c.a) == PathKey(c.b), c.order == 0);
    }
    EXPECT_EQ(PathKey("//a//b/").str(), "/a/b");
    EXPECT_EQ(PathKey("/").str(), "/");
    EXPECT_EQ(PathKey("a/./b/").str(), "a/b");

    PathSet set{"/x/y/"};
    EXPECT_TRUE(set.contains("/x/y"));
    EXPECT_TRUE(set.contains("/x//y"));
    EXPECT_FALSE(set.contains("/x/y/z"));
    set.insert("/x/y");
    EXPECT_EQ(set.size(), 1u) << "one path, however it is written";
    EXPECT_TRUE(set == (std::set<std::string>{"/x/y"}));
}

// The hashed lookup agrees with PathSet on paths however they are written,
// in the set and in the question.
TEST(PathKeys, LookupFindsWhatThePathSetFinds) {
    const std::vector<std::string> held = {"/x/y/", "/x//z", "/x/./w", "/", "rel/a", "/x/y"};
    const PathSet set(held.begin(), held.end());
    const PathLookup lookup(held.begin(), held.end());
    const char* asked[] = {"/x/y",  "/x/y/",   "//x/y",  "/x/z", "/x/z/",  "/x/w",  "/x/./w/", "///",
                           "rel/a", "./rel/a", "/rel/a", "/x",   "/x/y/z", "/x/yz", "",        "/x/w/."};
    for (const char* path : asked) {
        SCOPED_TRACE(path);
        EXPECT_EQ(lookup.contains(path), set.contains(path));
    }
    EXPECT_TRUE(lookup.contains("/x/z"));
    EXPECT_FALSE(lookup.contains("/x/yz"));
    EXPECT_FALSE(PathLookup().contains("/"));
}

class Selection : public MadeUpTab {
protected:
    // A tab whose shown items are n made-up entries "/v/i0", "/v/i1", ...
    std::unique_ptr<Finder> tab_with(std::size_t n) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < n; ++i)
            names.push_back("i" + std::to_string(i));
        return MadeUpTab::tab_with(names);
    }
    static std::vector<std::size_t> selected(const Finder& tab) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < tab.items.size(); ++i)
            if (tab.selection.contains(tab.items[i].path))
                out.push_back(i);
        return out;
    }
    static std::vector<std::size_t> range(std::size_t a, std::size_t b) {
        std::vector<std::size_t> out;
        for (std::size_t i = a; i <= b; ++i)
            out.push_back(i);
        return out;
    }
};

TEST_F(Selection, ShiftMovesTable) {
    struct Case {
        const char* name;
        settings::ViewKind view;
        std::size_t columns;
        std::optional<std::size_t> cursor;
        bool anchor_on_cursor;
        std::vector<long> moves;
        std::vector<std::size_t> want;
        std::optional<std::size_t> want_cursor;
    };
    using V = settings::ViewKind;
    const Case cases[] = {
        {"down once from 4", V::List, 1, 4, false, {1}, {4, 5}, 5},
        {"down twice", V::List, 1, 4, false, {1, 1}, {4, 5, 6}, 6},
        {"turns over the anchor", V::List, 1, 4, false, {1, 1, -1, -1, -1}, {3, 4}, 3},
        {"grid row down", V::Icons, 5, 2, false, {1}, range(2, 7), 7},
        {"grid row up from the first row clamps", V::Icons, 5, 3, false, {-1}, range(0, 3), 0},
        {"down at the end stays", V::List, 1, 9, false, {1, 1}, {9}, 9},
        {"from 7 past the end", V::List, 1, 7, true, {1, 1, 1, 1}, {7, 8, 9}, 9},
        {"up at the start stays", V::List, 1, 0, false, {-1}, {0}, 0},
        {"no cursor: like Down", V::List, 1, std::nullopt, false, {1}, {0}, 0},
        {"no cursor: like Up", V::List, 1, std::nullopt, false, {-1}, {9}, 9},
        {"columns view steps one", V::Columns, 5, 2, false, {1}, {2, 3}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tab = tab_with(10);
        tab->view = c.view;
        tab->grid_columns = c.columns;
        tab->cursor = c.cursor;
        if (c.cursor && c.anchor_on_cursor)
            tab->anchor = tab->items[*c.cursor].path;
        int scrolls = 0;
        QObject::connect(tab.get(), &Finder::scroll_requested, [&](int, Placement) { ++scrolls; });
        for (long m : c.moves)
            tab->extend_by(m);
        EXPECT_EQ(selected(*tab), c.want);
        EXPECT_EQ(tab->cursor, c.want_cursor);
        EXPECT_EQ(scrolls, static_cast<int>(c.moves.size())) << "every move brings its target into view";
    }
}

TEST_F(Selection, SelectOnlyAndExtendToEdges) {
    auto tab = tab_with(5);
    tab->select_only(2);
    EXPECT_EQ(selected(*tab), std::vector<std::size_t>{2});
    EXPECT_EQ(tab->anchor, "/v/i2");
    tab->select_only(5);  // equal to the count: clears everything
    EXPECT_TRUE(tab->selection.empty());
    EXPECT_FALSE(tab->cursor);
    EXPECT_FALSE(tab->anchor);

    tab->extend_to(3);  // no anchor, no cursor: just that item
    EXPECT_EQ(selected(*tab), std::vector<std::size_t>{3});
    EXPECT_EQ(tab->cursor, 3u);
    EXPECT_FALSE(tab->anchor) << "extend_to leaves the anchor alone";
    tab->extend_to(7);  // past the end: nothing changes
    EXPECT_EQ(selected(*tab), std::vector<std::size_t>{3});
    EXPECT_EQ(tab->cursor, 3u);

    // A range replaces what was selected, inside and outside it.
    tab->select_only(1);
    tab->selection.insert("/v/i4");
    tab->extend_to(0);
    EXPECT_EQ(selected(*tab), (std::vector<std::size_t>{0, 1}));
    // The anchor is found whichever way its path is written.
    tab->anchor = "/v//i3/";
    tab->extend_to(4);
    EXPECT_EQ(selected(*tab), (std::vector<std::size_t>{3, 4}));
}

TEST_F(Selection, AnchorGoneRangeStartsAtTheCursor) {
    auto tab = tab_with(6);
    tab->select_only(2);
    tab->anchor = "/v/gone";
    tab->extend_by(1);
    EXPECT_EQ(selected(*tab), (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(tab->anchor, "/v/gone");
}

TEST_F(Selection, GroupedRowsAndReportsInDisplayOrder) {
    auto tab = tab_with(4);
    // Header, i0, i1, header, i2, i3.
    auto header = [](const char* label) { return Line{listing::SharedText(label), 0}; };
    auto item = [](std::size_t i) { return Line{std::nullopt, i}; };
    tab->rows = {header("Folders"), item(0), item(1), header("Files"), item(2), item(3)};
    std::vector<int> scrolled;
    QObject::connect(tab.get(), &Finder::scroll_requested, [&](int row, Placement) { scrolled.push_back(row); });
    tab->select_only(1);
    tab->extend_by(1);
    EXPECT_EQ(selected(*tab), (std::vector<std::size_t>{1, 2})) << "across the header, items only";
    EXPECT_EQ(scrolled, std::vector<int>{4}) << "the row of item 2 counts the headers";

    // Selected in another order, plus a path that is not shown.
    tab->selection = {"/v/i3", "/v/i0", "/elsewhere/x"};
    EXPECT_EQ(tab->selection_paths(), (std::vector<std::string>{"/v/i0", "/v/i3"}));
    auto entries = tab->selected_entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].path, "/v/i3");
    tab->selection = {"/elsewhere/x"};
    EXPECT_TRUE(tab->selection_paths().empty());
}

TEST_F(Selection, KeptAcrossReloadAndResort) {
    const std::string root = dir_.mkdir("real");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        dir_.write(std::string("real/") + name, "x");
    auto tab = std::make_unique<Finder>(root, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab->listed.has_value() && tab->items.size() == 4; }));
    auto index_of = [&](const std::string& name) {
        for (std::size_t i = 0; i < tab->items.size(); ++i)
            if (tab->items[i].path == root + "/" + name)
                return i;
        return tab->items.size();
    };
    tab->select_only(index_of("b.txt"));
    tab->extend_by(1);  // b and c, cursor on c
    ASSERT_EQ(tab->selection_paths(), (std::vector<std::string>{root + "/b.txt", root + "/c.txt"}));

    tab->set_sort(listing::SortKey::Name);  // the same key again: descending
    EXPECT_EQ(tab->items.front().path, root + "/d.txt");
    EXPECT_EQ(tab->selection_paths(), (std::vector<std::string>{root + "/c.txt", root + "/b.txt"}));
    EXPECT_EQ(tab->cursor, index_of("c.txt")) << "the cursor follows its item";

    // A path written with extra separators names the same item.
    tab->selection.insert(root + "//a.txt/");
    int resets = 0;
    QObject::connect(tab.get(), &Finder::items_reset, [&] { ++resets; });
    tab->load(root + "/c.txt/");
    ASSERT_TRUE(wait_for([&] { return resets > 0; }));
    EXPECT_EQ(tab->selection_paths(), (std::vector<std::string>{root + "/c.txt", root + "/b.txt", root + "/a.txt"}));
    EXPECT_EQ(tab->cursor, index_of("c.txt"));
    // The anchor (b, where the range began) survives too: Shift-Up from c
    // makes the range d..b.
    tab->extend_by(-1);
    EXPECT_EQ(tab->selection_paths(), (std::vector<std::string>{root + "/d.txt", root + "/c.txt", root + "/b.txt"}));
}

}  // namespace
}  // namespace finder
