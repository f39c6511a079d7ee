// The Columns view on a temporary tree: the chain of columns from the tab's
// column root, the background listings of the other columns, the extra
// column and the preview card, clicks on rows and columns, and the left and
// right arrow moves between columns.
#include "item_views/column_view.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include "view_fixture.h"

namespace item_views {
namespace {

using testing_support::wait_for;

class Columns : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        root_ = dir_.mkdir("root");
        dir_.mkdir("root/a/b/c");
        dir_.write("root/a/b/c/deep.txt", "d");
        dir_.write("root/a/b/note.txt", "n");
        dir_.write("root/a/readme.md", "r");
        dir_.write("root/top.txt", "t");
        dir_.write("root/.hidden", "h");
    }

    // A Columns tab on `folder`, listed and shown.
    std::unique_ptr<FileArea> open_columns(finder::Finder& tab) {
        tab.view = settings::ViewKind::Columns;
        auto area = open(tab, 1000, 400);
        EXPECT_EQ(area->shown(), area->columns());
        view_ = area->columns();
        return area;
    }
    // Waits until the tab shows `folder`, listed, and the view's other
    // columns have their listings (no folder of the fixture but "void" is empty).
    bool settle(finder::Finder& tab, const std::string& folder) {
        return wait_for([&] {
            if (!tab.listed || !finder::same_path(*tab.listed, folder) || !view_)
                return false;
            const auto& cols = view_->strip().columns;
            for (std::size_t c = 0; c < cols.size(); ++c) {
                if (!cols[c].current && view_->row_count(c) == 0)
                    return false;
            }
            return true;
        });
    }
    static std::vector<std::string> folders(const ColumnView& view) {
        std::vector<std::string> out;
        for (const auto& col : view.strip().columns)
            out.push_back(col.folder);
        return out;
    }
    static std::vector<std::string> names(const std::vector<listing::Entry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.name.str());
        return out;
    }
    // The row of `name` in a column, by hit-testing each row's rectangle.
    static std::optional<std::size_t> row_named(const ColumnView& view, const finder::Finder& tab, std::size_t column,
                                                const std::string& name) {
        const Col& col = view.strip().columns[column];
        const auto& list = col.current ? tab.items : col.entries;
        for (std::size_t r = 0; r < list.size(); ++r) {
            if (list[r].name.str() == name) {
                auto h = view.hit(view.row_rect(column, r).center());
                if (h && h->column == column && h->row == r)
                    return r;
            }
        }
        return std::nullopt;
    }

    std::string root_;
    ColumnView* view_ = nullptr;
};

TEST_F(Columns, ChainRunsFromTheRootThroughNestedFolders) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open_columns(tab);
    ColumnView* view = area->columns();
    EXPECT_EQ(view->objectName(), "columns");
    EXPECT_EQ(folders(*view), std::vector<std::string>{root_});
    EXPECT_TRUE(view->strip().columns[0].current);

    tab.column_into(root_ + "/a", root_ + "/a/b");
    ASSERT_TRUE(settle(tab, root_ + "/a"));
    tab.column_into(root_ + "/a/b", root_ + "/a/b/c");
    ASSERT_TRUE(settle(tab, root_ + "/a/b"));
    ASSERT_TRUE(wait_for([&] { return view->strip().columns.size() == 4 && view->row_count(3) == 1; }));
    EXPECT_EQ(tab.column_root, root_);
    EXPECT_EQ(folders(*view), (std::vector<std::string>{root_, root_ + "/a", root_ + "/a/b", root_ + "/a/b/c"}));
    const auto& cols = view->strip().columns;
    EXPECT_EQ(names(cols[0].entries), (std::vector<std::string>{"a", "top.txt"})) << "hidden entries are left out";
    EXPECT_EQ(cols[0].chosen, root_ + "/a");
    EXPECT_EQ(cols[1].chosen, root_ + "/a/b");
    EXPECT_TRUE(cols[2].current);
    EXPECT_FALSE(cols[3].current) << "the selected folder's contents follow as an extra column";
    EXPECT_EQ(names(cols[3].entries), std::vector<std::string>{"deep.txt"});
    EXPECT_EQ(view->preview_rect(), QRect());
    EXPECT_EQ(column_id(root_ + "/a"), "column-" + root_ + "/a");
    EXPECT_EQ(row_id(root_ + "/a", 3), "col-" + root_ + "/a-3");

    // Columns sit side by side at 230 px; rows are 22 px under a 4-px padding.
    EXPECT_EQ(view->column_rect(1).left() - view->column_rect(0).left(), kColumnWidth);
    EXPECT_EQ(view->row_rect(0, 1), QRect(view->column_rect(0).left() + 4, 4 + 22, 222, 22));
    // The strip scrolled so that its newest column shows.
    EXPECT_LE(view->column_rect(3).right(), view->viewport()->width());

    // A folder outside the root becomes the only column.
    const std::string other = dir_.mkdir("other");
    tab.navigate(other);
    ASSERT_TRUE(settle(tab, other));
    EXPECT_EQ(tab.column_root, other);
    EXPECT_EQ(folders(*view), std::vector<std::string>{other});
}

TEST_F(Columns, ExtraColumnOrPreviewCardFollowTheSelection) {
    dir_.mkdir("root/a/Tool.app");
    finder::Finder tab(root_ + "/a", std::nullopt, nullptr);
    auto area = open_columns(tab);
    ColumnView* view = area->columns();
    auto index_of = [&](const std::string& name) {
        const auto all = names(tab.items);
        return static_cast<std::size_t>(std::find(all.begin(), all.end(), name) - all.begin());
    };
    ASSERT_EQ(tab.items.size(), 3u);
    const std::size_t folder = index_of("b"), file = index_of("readme.md"), package = index_of("Tool.app");
    const struct {
        std::vector<std::size_t> selected;
        std::size_t columns;
        bool preview;
    } cases[] = {
        {{folder}, 2, false}, {{file}, 1, true}, {{package}, 1, true}, {{folder, file}, 1, false}, {{}, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected.size() << " selected, first "
                                        << (c.selected.empty() ? "" : tab.items[c.selected[0]].name.str()));
        tab.selection.clear();
        tab.cursor.reset();
        for (std::size_t i : c.selected) {
            tab.selection.insert(tab.items[i].path);
            tab.cursor = i;
        }
        Q_EMIT tab.selection_changed();
        EXPECT_EQ(view->strip().columns.size(), c.columns);
        EXPECT_EQ(view->strip().preview.has_value(), c.preview);
        EXPECT_EQ(view->preview_rect().isEmpty(), !c.preview);
        if (c.preview) {
            EXPECT_EQ(view->preview_rect().width(), kPreviewCardWidth);
        }
    }
}

TEST_F(Columns, ClicksSelectInTheCurrentColumnAndMoveIntoOthers) {
    finder::Finder tab(root_ + "/a/b", std::nullopt, nullptr);
    tab.column_root = root_;
    auto area = open_columns(tab);
    ColumnView* view = area->columns();
    ASSERT_TRUE(wait_for([&] { return view->row_count(0) == 2 && view->row_count(1) == 2; }));
    ASSERT_EQ(folders(*view), (std::vector<std::string>{root_, root_ + "/a", root_ + "/a/b"}));

    // A click in the current column selects the row; a second one opens it.
    auto note = row_named(*view, tab, 2, "note.txt");
    ASSERT_TRUE(note);
    click(view->viewport(), view->row_rect(2, *note).center());
    EXPECT_EQ(tab.selection_paths(), std::vector<std::string>{root_ + "/a/b/note.txt"});
    EXPECT_TRUE(view->strip().preview) << "a selected file gets the preview card";
    auto c = row_named(*view, tab, 2, "c");
    ASSERT_TRUE(c);
    click(view->viewport(), view->row_rect(2, *c).center());
    EXPECT_EQ(view->strip().columns.size(), 4u) << "a selected folder gets its contents as a column";
    double_click(view->viewport(), view->row_rect(2, *note).center());
    EXPECT_EQ(opening_->launched, std::vector<std::string>{root_ + "/a/b/note.txt"});

    // A double click in another column does not open: it makes that column
    // current with the row chosen, and the columns to its right go.
    auto top = row_named(*view, tab, 0, "top.txt");
    ASSERT_TRUE(top);
    double_click(view->viewport(), view->row_rect(0, *top).center());
    ASSERT_TRUE(settle(tab, root_));
    EXPECT_EQ(opening_->launched.size(), 1u);
    EXPECT_EQ(tab.selection_paths(), std::vector<std::string>{root_ + "/top.txt"});
    EXPECT_EQ(folders(*view), std::vector<std::string>{root_});
    EXPECT_EQ(tab.column_root, root_);

    // Clicking a folder in the leftmost column of three leaves one column
    // plus the clicked folder's contents.
    tab.column_into(root_ + "/a/b", std::nullopt);
    ASSERT_TRUE(settle(tab, root_ + "/a/b"));
    ASSERT_EQ(view->strip().columns.size(), 3u);
    auto a = row_named(*view, tab, 0, "a");
    ASSERT_TRUE(a);
    click(view->viewport(), view->row_rect(0, *a).center());
    ASSERT_TRUE(settle(tab, root_));
    ASSERT_TRUE(wait_for([&] { return view->strip().columns.size() == 2 && view->row_count(1) == 2; }));
    EXPECT_EQ(folders(*view), (std::vector<std::string>{root_, root_ + "/a"}));
    EXPECT_TRUE(view->strip().columns[0].current);

    // A press on another column's empty space makes it current, nothing chosen.
    click(view->viewport(), QPoint(view->column_rect(1).center().x(), view->viewport()->height() - 5));
    ASSERT_TRUE(settle(tab, root_ + "/a"));
    EXPECT_TRUE(tab.selection.empty());
    EXPECT_EQ(folders(*view), (std::vector<std::string>{root_, root_ + "/a"}));
    EXPECT_TRUE(view->strip().columns[1].current);

    // A press beside the columns clears the selection.
    tab.select_only(0);
    click(view->viewport(), QPoint(view->viewport()->width() - 5, 100));
    EXPECT_TRUE(tab.selection.empty());
}

TEST_F(Columns, ArrowKeysMoveBetweenColumns) {
    finder::Finder tab(root_ + "/a", std::nullopt, nullptr);
    auto area = open_columns(tab);
    ColumnView* view = area->columns();
    EXPECT_EQ(tab.column_root, root_ + "/a");

    // Left at the root: the parent becomes root and current, the folder chosen.
    tab.select_side(false);
    ASSERT_TRUE(settle(tab, root_));
    EXPECT_EQ(tab.column_root, root_);
    EXPECT_EQ(tab.selection_paths(), std::vector<std::string>{root_ + "/a"});
    ASSERT_TRUE(wait_for([&] { return view->strip().columns.size() == 2 && view->row_count(1) == 2; }));
    EXPECT_EQ(folders(*view), (std::vector<std::string>{root_, root_ + "/a"}));

    // Right into the chosen folder selects its first entry (listed already).
    tab.select_side(true);
    ASSERT_TRUE(settle(tab, root_ + "/a"));
    EXPECT_EQ(tab.selection_paths(), std::vector<std::string>{root_ + "/a/b"});
    ASSERT_TRUE(wait_for([&] { return view->strip().columns.size() == 3; }));
    EXPECT_EQ(folders(*view), (std::vector<std::string>{root_, root_ + "/a", root_ + "/a/b"}));

    // Right on a file does nothing; left steps back keeping the root.
    tab.select_only(1);
    tab.select_side(true);
    EXPECT_EQ(tab.folder, root_ + "/a");
    tab.select_side(false);
    ASSERT_TRUE(settle(tab, root_));
    EXPECT_EQ(tab.column_root, root_);
    EXPECT_EQ(tab.selection_paths(), std::vector<std::string>{root_ + "/a"});
}

TEST_F(Columns, EachColumnScrollsOnItsOwnAndHitsFollowTheScroll) {
    for (int i = 0; i < 60; ++i)
        dir_.write("root/a/many/f" + std::to_string(100 + i), "x");
    finder::Finder tab(root_ + "/a/many", std::nullopt, nullptr);
    tab.column_root = root_ + "/a";
    auto area = open_columns(tab);
    ColumnView* view = area->columns();
    ASSERT_TRUE(wait_for([&] { return view->row_count(0) == 3; }));
    QWheelEvent wheel(QPointF(view->column_rect(1).center().x(), 100), QPointF(), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_EQ(view->row_rect(1, 0).top(), 4 - 6 * kColumnRowHeight) << "two wheel steps of three rows";
    EXPECT_EQ(view->row_rect(0, 0).top(), 4) << "the other column stays";
    const auto h = view->hit(view->row_rect(1, 20).center());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->row, 20u);
    click(view->viewport(), view->row_rect(1, 20).center());
    EXPECT_EQ(tab.selection_paths(), std::vector<std::string>{root_ + "/a/many/f120"});
    // Revealing the cursor scrolls the current column to it.
    tab.select_only(59);
    tab.scroll_to(59);
    EXPECT_LE(view->row_rect(1, 59).bottom(), view->viewport()->height());
    EXPECT_GE(view->row_rect(1, 59).top(), 0);
    // Back to the first row: it stands below the column's padding again.
    tab.select_only(0);
    tab.scroll_to(0);
    EXPECT_EQ(view->row_rect(1, 0).top(), kColumnPad);
}

TEST_F(Columns, HiddenEntriesShowOnlyWithHiddenItemsAndEmptyColumnsSayEmpty) {
    const std::string empty = dir_.mkdir("root/a/b/c/void");
    finder::Finder tab(root_ + "/a", std::nullopt, nullptr);
    tab.column_root = root_;
    tab.show_hidden = true;
    auto area = open_columns(tab);
    ColumnView* view = area->columns();
    ASSERT_TRUE(wait_for([&] { return view->row_count(0) == 3; }));
    const auto shown = names(view->strip().columns[0].entries);
    EXPECT_NE(std::find(shown.begin(), shown.end(), ".hidden"), shown.end());

    tab.navigate(empty);
    ASSERT_TRUE(settle(tab, empty));
    EXPECT_EQ(area_message(tab), std::nullopt) << "an empty folder shows its empty column";
    EXPECT_EQ(view->row_count(0), 0u);
    EXPECT_EQ(view->hit(QPoint(100, 30))->row, std::nullopt);
}

}  // namespace
}  // namespace item_views
