// A tab on real folders: listing and order, navigation and history, the
// settings it writes (recent folders, per-folder views), expanded folders.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>

#include "finder/finder.h"
#include "settings/global.h"
#include "settings/store.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

class Tab : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        dir_.write("root/file10.txt", "1234567890");
        dir_.write("root/file2.txt", "12");
        dir_.write("root/File1.txt", "1");
        dir_.write("root/.hidden", "");
        dir_.mkdir("root/zeta");
        dir_.mkdir("root/alpha");
        dir_.write("root/alpha/inner.txt", "x");
        dir_.mkdir("root/alpha/deeper");
    }
    void TearDown() override {
        settings::wait_for_saves();
        QCoreApplication::processEvents();
    }

    // A tab whose first listing has been applied.
    std::unique_ptr<Finder> open(const std::string& folder, std::optional<std::string> select = std::nullopt) {
        auto tab = std::make_unique<Finder>(folder, std::move(select), nullptr);
        EXPECT_TRUE(wait_for([&] { return tab->listed.has_value(); }));
        return tab;
    }
    static void wait_listed(Finder& tab, const std::string& folder) {
        EXPECT_TRUE(wait_for([&] { return tab.listed && same_path(*tab.listed, folder); }));
    }
    static std::vector<std::string> names(const Finder& tab) {
        std::vector<std::string> out;
        for (const auto& e : tab.items)
            out.push_back(std::string(e.name.view()));
        return out;
    }
    settings::Settings saved() {
        settings::wait_for_saves();
        return settings::load();
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
};

TEST_F(Tab, ListsFoldersFirstInNaturalOrderWithoutHiddenItems) {
    auto tab = open(root_);
    EXPECT_EQ(names(*tab), (std::vector<std::string>{"alpha", "zeta", "File1.txt", "file2.txt", "file10.txt"}));
    EXPECT_EQ(tab->entries.size(), 6u);
    EXPECT_FALSE(tab->listing_note);
    EXPECT_EQ(tab->timing.rfind("listed in ", 0), 0u) << tab->timing;
    EXPECT_EQ(tab->index_status, "kestrin unavailable");
    EXPECT_EQ(tab->title(), "root");

    tab->show_hidden = true;
    tab->refresh_rows();
    EXPECT_EQ(tab->items.size(), 6u);

    // Name again flips the direction; folders stay on top.
    tab->show_hidden = false;
    tab->set_sort(listing::SortKey::Name);
    EXPECT_FALSE(tab->ascending);
    EXPECT_EQ(names(*tab), (std::vector<std::string>{"zeta", "alpha", "file10.txt", "file2.txt", "File1.txt"}));
    // Size starts descending and mixes folders with files.
    tab->set_sort(listing::SortKey::Size);
    EXPECT_FALSE(tab->ascending);
    EXPECT_EQ(names(*tab).front(), "file10.txt");
}

TEST_F(Tab, UnreadableFolderShowsItsErrorInPlaceOfItems) {
    auto tab = open(dir_ / "missing");
    EXPECT_TRUE(tab->items.empty());
    ASSERT_TRUE(tab->listing_note);
    EXPECT_NE(tab->listing_note->find("(os error 2)"), std::string::npos) << *tab->listing_note;
}

TEST_F(Tab, BackSelectsTheFolderLeftAndForwardSelectsNothing) {
    auto tab = open(root_);
    std::string alpha = root_ + "/alpha";
    tab->navigate(alpha);
    wait_listed(*tab, alpha);
    EXPECT_EQ(names(*tab), (std::vector<std::string>{"deeper", "inner.txt"}));
    ASSERT_EQ(tab->back.size(), 1u);
    EXPECT_TRUE(tab->forward.empty());

    tab->go_back();
    wait_listed(*tab, root_);
    EXPECT_EQ(tab->folder, root_);
    ASSERT_TRUE(tab->cursor);
    EXPECT_EQ(tab->items[*tab->cursor].path, alpha);
    EXPECT_EQ(tab->selection_paths(), std::vector<std::string>{alpha});
    EXPECT_TRUE(tab->back.empty());
    ASSERT_EQ(tab->forward.size(), 1u);

    tab->go_forward();
    wait_listed(*tab, alpha);
    EXPECT_EQ(tab->folder, alpha);
    EXPECT_FALSE(tab->cursor);
    EXPECT_TRUE(tab->selection.empty());
    EXPECT_EQ(tab->back.size(), 1u);
    EXPECT_TRUE(tab->forward.empty());

    // The shown folder again (spelled differently): no history entry.
    tab->navigate(alpha + "/");
    EXPECT_EQ(tab->back.size(), 1u);
}

TEST_F(Tab, VirtualPlaceGoesOnTheHistoryAndBackSelectsNothing) {
    auto tab = open(root_);
    places::Virtual trash{places::VirtualKind::Trash, {}};
    tab->go_virtual(trash);
    EXPECT_EQ(tab->place, trash);
    EXPECT_FALSE(tab->drop_folder());
    tab->go_virtual(trash);  // already shown: nothing
    EXPECT_EQ(tab->back.size(), 1u);
    std::string alpha = root_ + "/alpha";
    tab->navigate(alpha);
    wait_listed(*tab, alpha);
    ASSERT_EQ(tab->back.size(), 2u);
    EXPECT_TRUE(tab->back.back().place.has_value());
    tab->go_back();
    EXPECT_EQ(tab->place, trash);
    EXPECT_TRUE(tab->selection.empty());
}

TEST_F(Tab, RecentFoldersAreWrittenNewestFirstAndBounded) {
    auto tab = open(root_);
    std::vector<std::string> dirs;
    for (int i = 0; i < 11; ++i)
        dirs.push_back(dir_.mkdir("many/d" + std::to_string(i)));
    for (const auto& d : dirs)
        tab->navigate(d);
    tab->navigate(dirs[3]);
    auto s = saved();
    ASSERT_EQ(s.recent_folders.size(), 10u);
    EXPECT_EQ(s.recent_folders[0], dirs[3]);
    EXPECT_EQ(s.recent_folders[1], dirs[10]);
    EXPECT_EQ(std::count(s.recent_folders.begin(), s.recent_folders.end(), dirs[3]), 1);
    EXPECT_EQ(std::find(s.recent_folders.begin(), s.recent_folders.end(), dirs[0]), s.recent_folders.end());
}

TEST_F(Tab, ViewAndSortAreSavedPerFolderAndReadByTheNextTab) {
    {
        auto tab = open(root_);
        tab->set_view(settings::ViewKind::Icons);
        tab->set_sort(listing::SortKey::Modified);
    }
    auto s = saved();
    auto view = s.view_for(root_);
    EXPECT_EQ(view.view, settings::ViewKind::Icons);
    EXPECT_EQ(view.sort, listing::SortKey::Modified);
    EXPECT_FALSE(view.ascending);
    EXPECT_EQ(s.view_for(dir_ / "other").view, settings::ViewKind::List);

    auto again = open(root_);
    EXPECT_EQ(again->view, settings::ViewKind::Icons);
    EXPECT_EQ(again->sort, listing::SortKey::Modified);
    auto other = open(root_ + "/alpha");
    EXPECT_EQ(other->view, settings::ViewKind::List);
}

TEST_F(Tab, FolderViewsAreEmptiedBeyondTwoThousand) {
    settings::update([](settings::Settings& s) {
        for (int i = 0; i < 2001; ++i)
            s.folder_views["/nowhere/" + std::to_string(i)] = settings::FolderView{};
    });
    auto tab = open(root_);
    tab->set_view(settings::ViewKind::Gallery);
    auto s = saved();
    ASSERT_EQ(s.folder_views.size(), 1u);
    EXPECT_EQ(s.folder_views.begin()->first, root_);
    // Setting the view that is already set saves nothing.
    settings::update([](settings::Settings& s) { s.folder_views.clear(); });
    tab->set_view(settings::ViewKind::Gallery);
    EXPECT_TRUE(saved().folder_views.empty());
}

TEST_F(Tab, ExpandedFolderShowsItsChildrenBelowIt) {
    auto tab = open(root_);
    ASSERT_EQ(tab->items[0].name.view(), "alpha");
    tab->set_expanded(0, true);
    EXPECT_TRUE(wait_for([&] { return tab->items.size() == 7; }));
    EXPECT_EQ(names(*tab), (std::vector<std::string>{"alpha", "deeper", "inner.txt", "zeta", "File1.txt", "file2.txt",
                                                     "file10.txt"}));
    EXPECT_EQ(tab->items[1].depth, 1u);
    // Collapsing while the cursor lies inside moves it to a shown selection or none.
    tab->select_only(2);
    tab->select_side(false);  // Left on a child goes to its parent row
    EXPECT_EQ(tab->cursor, 0u);
    tab->set_expanded(0, false);
    EXPECT_EQ(tab->items.size(), 5u);
    // Other views show no children.
    tab->set_expanded(0, true);
    tab->set_view(settings::ViewKind::Icons);
    EXPECT_EQ(tab->items.size(), 5u);
}

TEST_F(Tab, GroupingByKindPutsFoldersFirstAndBuildsHeaders) {
    auto tab = open(root_);
    tab->set_group(settings::GroupBy::Kind);
    ASSERT_FALSE(tab->rows.empty());
    ASSERT_TRUE(tab->rows[0].is_header());
    EXPECT_EQ(tab->rows[0].header->view(), "Folder");
    EXPECT_EQ(tab->rows.size(), tab->items.size() + 2);  // folders and text files
    EXPECT_EQ(tab->row_of(0), 1u);
    // Columns view never groups.
    tab->set_view(settings::ViewKind::Columns);
    EXPECT_TRUE(tab->rows.empty());
}

TEST_F(Tab, ColumnArrowsWalkIntoAndOutOfFolders) {
    std::string alpha = root_ + "/alpha";
    auto tab = open(alpha);
    tab->set_view(settings::ViewKind::Columns);
    // Left: the parent becomes the current column with the folder left selected,
    // and the strip's root moves up with it.
    tab->select_side(false);
    wait_listed(*tab, root_);
    EXPECT_EQ(tab->folder, root_);
    EXPECT_EQ(tab->column_root, root_);
    ASSERT_TRUE(tab->cursor);
    EXPECT_EQ(tab->items[*tab->cursor].path, alpha);
    EXPECT_EQ(tab->columns.count(alpha), 1u);  // the column left keeps its listing
    // Right on a folder not cached yet: its listing starts, nothing chosen in it.
    tab->columns.erase(alpha);
    tab->select_side(true);
    wait_listed(*tab, alpha);
    EXPECT_EQ(tab->column_root, root_);
    EXPECT_TRUE(wait_for([&] { return tab->columns.count(alpha) && tab->columns[alpha].size() == 2; }));
    EXPECT_FALSE(tab->cursor);
    // Back and in again: now cached, its first entry is chosen.
    tab->select_side(false);
    wait_listed(*tab, root_);
    tab->select_side(true);
    wait_listed(*tab, alpha);
    ASSERT_TRUE(tab->cursor);
    EXPECT_EQ(tab->items[*tab->cursor].path, alpha + "/deeper");
}

TEST_F(Tab, SelectByClampsAndStartsAtTheEnds) {
    auto tab = open(root_);
    tab->select_by(-1);
    EXPECT_EQ(tab->cursor, 4u);
    tab->select_by(5);
    EXPECT_EQ(tab->cursor, 4u);
    tab->select_only(std::nullopt);
    tab->select_by(1);
    EXPECT_EQ(tab->cursor, 0u);
    tab->select_by(-3);
    EXPECT_EQ(tab->cursor, 0u);
}

TEST_F(Tab, QuickLookStartsAtTheCursorItem) {
    auto tab = open(root_);
    for (std::size_t i = 0; i < 4; ++i)
        tab->selection.insert(tab->items[i].path);
    tab->cursor = 2;
    auto list = tab->quicklook_items();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], tab->items[2].path);
    EXPECT_EQ(list[1], tab->items[3].path);
    EXPECT_EQ(list[2], tab->items[0].path);
    tab->cursor = 4;  // not selected: display order
    EXPECT_EQ(tab->quicklook_items().front(), tab->items[0].path);
}

// A preview panel that records what it was asked to do.
struct FakePreview : PreviewPort {
    bool shown = false;
    std::vector<std::string> paths;
    bool visible() const override { return shown; }
    void show(const std::vector<std::string>& p, std::size_t) override {
        shown = true;
        paths = p;
    }
    void close() override { shown = false; }
};

TEST_F(Tab, PreviewOpensOnTheSelectionAndEscapeClosesItFirst) {
    FakePreview preview;
    set_preview_port(&preview);
    auto tab = open(root_);
    tab->toggle_preview();  // nothing selected: stays closed
    QCoreApplication::processEvents();
    EXPECT_FALSE(preview.shown);
    tab->select_only(2);
    tab->toggle_preview();
    EXPECT_TRUE(tab->quicklook_opening);
    EXPECT_TRUE(wait_for([&] { return preview.shown; }));
    EXPECT_FALSE(tab->quicklook_opening);
    EXPECT_EQ(preview.paths, std::vector<std::string>{tab->items[2].path});
    tab->sheet = sheets::Sheet::ViewOptions;
    tab->escape();  // closes the preview only
    EXPECT_TRUE(wait_for([&] { return !preview.shown; }));
    EXPECT_TRUE(tab->sheet.has_value());
    EXPECT_TRUE(tab->quicklook_paths.empty());
    tab->escape();
    EXPECT_FALSE(tab->sheet.has_value());

    // A tab closed before the panel's show task runs: the panel still opens.
    tab->toggle_preview();
    tab.reset();
    EXPECT_TRUE(wait_for([&] { return preview.shown; }));
    set_preview_port(nullptr);
}

TEST_F(Tab, SelectionSurvivesAReloadOfTheSameFolder) {
    auto tab = open(root_);
    int resets = 0;
    QObject::connect(tab.get(), &Finder::items_reset, [&] { ++resets; });
    tab->select_only(3);
    std::string chosen = tab->items[3].path;
    tab->load(chosen);
    EXPECT_EQ(tab->items.size(), 5u);  // nothing is emptied while the listing runs
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(wait_for([&] { return resets > 0; }));
    ASSERT_TRUE(tab->cursor);
    EXPECT_EQ(tab->items[*tab->cursor].path, chosen);
    EXPECT_EQ(tab->selection_paths(), std::vector<std::string>{chosen});
}

}  // namespace
}  // namespace finder
