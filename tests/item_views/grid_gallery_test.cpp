// The Icons view's grid (geometry, the virtual ungrouped grid, the grouped
// grid and its item cap, clicks on cells) and the Gallery view (the strip's
// window and scrolling, the caption, selecting the first item), and the name
// editor of the shown view (every view, only the shown one).
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "item_views/column_view.h"
#include "item_views/file_area.h"
#include "item_views/gallery_view.h"
#include "item_views/grid_view.h"
#include "item_views/list_view.h"
#include "item_views/look.h"
#include "listing/format.h"
#include "view_fixture.h"

namespace item_views {
namespace {

using testing_support::wait_for;

class Views : public ViewTest {
protected:
    // A folder of `count` files f0000.txt… (and the given subfolders).
    std::string folder_of(const std::string& name, int count, const std::vector<std::string>& subfolders = {}) {
        const std::string folder = dir_.mkdir(name);
        for (int i = 0; i < count; ++i) {
            char file[32];
            std::snprintf(file, sizeof file, "/f%04d.txt", i);
            dir_.write(name + file, std::string(static_cast<std::size_t>(i % 7), 'x'));
        }
        for (const auto& sub : subfolders)
            dir_.mkdir(name + "/" + sub);
        return folder;
    }
    static std::vector<std::size_t> expected_painted(const IconGrid& grid, std::size_t count) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < count; ++i) {
            if (grid.item_rect(i).intersects(grid.viewport()->rect()))
                out.push_back(i);
        }
        return out;
    }
};

TEST(GridGeometry, CellsAndColumnsFollowTheWidthAndIconSize) {
    EXPECT_EQ(grid_cell_width(64), 108);
    EXPECT_EQ(grid_cell_width(32), 90) << "cells are at least 90 px wide";
    EXPECT_EQ(grid_row_height(64), 112);
    const struct {
        float width, icon;
        std::size_t columns;
    } cases[] = {
        {452, 64, 4}, {232, 64, 2}, {231, 64, 1},  {100, 64, 1},   {0, 64, 1},
        {196, 32, 2}, {195, 32, 1}, {360, 128, 2}, {1016, 16, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " px, icon " << c.icon);
        EXPECT_EQ(grid_column_count(c.width, c.icon), c.columns);
    }
}

// A white page on a white view must show where it ends: the pixels just
// around the drawn image are darker than the background.
TEST(FileImages, WhitePagesStayVisibleOnWhite) {
    QImage thumbnail(60, 80, QImage::Format_RGB32);  // a PDF's first page
    thumbnail.fill(Qt::white);
    QImage icon(64, 64, QImage::Format_ARGB32);  // a generic document icon: a page with see-through margins
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.fillRect(QRect(12, 4, 40, 56), Qt::white);
    }
    const struct {
        const char* name;
        QImage image;
        float size;
        QRect page;  // where the white page lands in the 100 x 100 canvas
    } cases[] = {
        {"thumbnail", thumbnail, 64, QRect(26, 18, 48, 64)},
        {"generic icon", icon, 64, QRect(30, 22, 40, 56)},
        {"small generic icon", icon.scaled(32, 32), 32, QRect(40, 36, 20, 28)},
    };
    listing::Entry file;
    file.path = "/x/report.pdf";
    file.name = listing::SharedText("report.pdf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage canvas(100, 100, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);
            draw_file_image(p, QRectF(0, 0, 100, 100), c.image, file, Qt::blue, c.size, 1);
        }
        auto darkest = [&](const QRect& band) {
            int out = 255;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    out = std::min(out, qGray(canvas.pixel(x, y)));
            return out;
        };
        // Each side of the page has an edge within two pixels outside it.
        const QRect& r = c.page;
        const QRect sides[] = {
            QRect(r.left() - 2, r.top() + 4, 2, r.height() - 8), QRect(r.right() + 1, r.top() + 4, 2, r.height() - 8),
            QRect(r.left() + 4, r.top() - 2, r.width() - 8, 2), QRect(r.left() + 4, r.bottom() + 1, r.width() - 8, 2)};
        for (const QRect& side : sides)
            EXPECT_LE(darkest(side), 235) << side.x() << "," << side.y();
        EXPECT_EQ(qGray(canvas.pixel(r.center())), 255) << "the page itself stays white";
        EXPECT_EQ(darkest(QRect(0, 0, 100, 10)), 255) << "nothing far from the page";
    }
}

TEST(GridGroups, GroupsKeepTopLevelItemsAndStopAtTheCap) {
    testing_support::TempDir dir;
    finder::Finder tab(dir.path(), std::nullopt, nullptr);
    auto entry = [](const std::string& name, std::size_t depth) {
        listing::Entry e;
        e.name = name;
        e.path = "/x/" + name;
        e.depth = depth;
        return e;
    };
    tab.items = {entry("a", 0), entry("a-child", 1), entry("b", 0)};
    tab.rows = {finder::Line{listing::SharedText("Folders"), 0},
                finder::Line{std::nullopt, 0},
                finder::Line{std::nullopt, 1},
                finder::Line{listing::SharedText("Documents"), 0},
                finder::Line{std::nullopt, 2},
                finder::Line{listing::SharedText("Empty"), 0}};
    const auto groups = grid_groups(tab);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, "Folders");
    EXPECT_EQ(groups[0].items, std::vector<std::size_t>{0}) << "nested items are left out";
    EXPECT_EQ(groups[1].items, std::vector<std::size_t>{2});
    EXPECT_TRUE(groups[2].items.empty()) << "a group without items keeps its header";

    const struct {
        std::size_t items;
        bool rows, grouped;
    } cases[] = {{3000, true, true}, {3001, true, false}, {5, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        tab.items.assign(c.items, entry("f", 0));
        tab.rows.clear();
        if (c.rows)
            tab.rows.push_back(finder::Line{listing::SharedText("All"), 0});
        EXPECT_EQ(grid_is_grouped(tab), c.grouped);
    }
}

TEST_F(Views, UngroupedGridPaintsOnlyVisibleRowsAndFollowsTheCursor) {
    const std::string folder = folder_of("many", 203);
    finder::Finder tab(folder, std::nullopt, nullptr);
    tab.view = settings::ViewKind::Icons;
    auto area = open(tab, 900, 300);
    IconGrid* grid = area->grid();
    ASSERT_EQ(area->shown(), grid);
    EXPECT_EQ(grid->objectName(), "grid");
    EXPECT_FALSE(grid->grouped());
    const std::size_t n = grid->columns();
    EXPECT_EQ(n, grid_column_count(static_cast<float>(grid->viewport()->width()), tab.icon_size));
    EXPECT_EQ(tab.grid_columns, n);
    ASSERT_EQ(tab.grid_rows.size(), 203u);
    for (std::size_t i = 0; i < 203; ++i)
        ASSERT_EQ(tab.grid_rows[i], i / n) << i;

    paint(grid->viewport());
    EXPECT_EQ(grid->painted(), expected_painted(*grid, 203));
    EXPECT_LT(grid->painted().size(), 203u / 2);

    // Hit tests by cell rectangles; the space after the last cell is empty.
    for (std::size_t i : {std::size_t{0}, n - 1, n, 2 * n + 1}) {
        SCOPED_TRACE(i);
        const QRect r = grid->item_rect(i);
        EXPECT_EQ(r.size(), QSize(grid_cell_width(tab.icon_size), grid_row_height(tab.icon_size)));
        EXPECT_EQ(grid->item_at(r.center()), i);
        EXPECT_EQ(grid->item_at(r.topLeft()), i);
    }
    EXPECT_EQ(grid->item_at(QPoint(2, 40)), std::nullopt) << "row padding";

    // Revealing an item far down scrolls its row into view.
    tab.select_only(200);
    tab.scroll_to(200);
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->item_rect(200)));
    paint(grid->viewport());
    EXPECT_EQ(grid->painted(), expected_painted(*grid, 203));
    EXPECT_NE(std::find(grid->painted().begin(), grid->painted().end(), 200u), grid->painted().end());
    const QRect last = grid->item_rect(202);
    EXPECT_EQ(grid->item_at(last.center() + QPoint(last.width(), 0)), std::nullopt) << "past the last cell";
}

TEST_F(Views, GroupedGridShowsEveryGroupAndIgnoresScrollRequests) {
    const std::string folder = folder_of("kinds", 4, {"sub1", "sub2"});
    finder::Finder tab(folder, std::nullopt, nullptr);
    tab.view = settings::ViewKind::Icons;
    auto area = open(tab, 900, 200);
    tab.set_group(settings::GroupBy::Kind);
    ASSERT_FALSE(tab.rows.empty());
    IconGrid* grid = area->grid();
    EXPECT_TRUE(grid->grouped());
    EXPECT_EQ(grid->objectName(), "grouped-icons");
    const auto groups = grid_groups(tab);
    ASSERT_GE(groups.size(), 2u);
    // Each group starts a new row of cells.
    const QRect first = grid->item_rect(groups[0].items.front());
    const QRect second = grid->item_rect(groups[1].items.front());
    EXPECT_EQ(first.left(), second.left());
    EXPECT_GT(second.top(), first.bottom());
    EXPECT_EQ(grid->item_at(second.center()), groups[1].items.front());
    const int before = grid->verticalScrollBar()->value();
    tab.scroll_to(groups.back().items.back());
    EXPECT_EQ(grid->verticalScrollBar()->value(), before);
}

TEST_F(Views, ClicksOnCellsSelectToggleOpenAndClear) {
    const std::string folder = folder_of("clicks", 5, {"dir"});
    finder::Finder tab(folder, std::nullopt, nullptr);
    tab.view = settings::ViewKind::Icons;
    auto area = open(tab);
    IconGrid* grid = area->grid();
    ASSERT_EQ(tab.items.front().name.str(), "dir");
    click(grid->viewport(), grid->item_rect(1).center());
    EXPECT_EQ(tab.selection_paths(), std::vector<std::string>{folder + "/f0000.txt"});
    click(grid->viewport(), grid->item_rect(3).center(), Qt::ControlModifier);
    EXPECT_EQ(tab.selection.size(), 2u);
    click(grid->viewport(), grid->item_rect(3).center(), Qt::ControlModifier);
    EXPECT_EQ(tab.selection.size(), 1u);
    click(grid->viewport(), grid->item_rect(4).center(), Qt::ShiftModifier);
    EXPECT_EQ(tab.selection_paths(), (std::vector<std::string>{folder + "/f0002.txt", folder + "/f0003.txt"}))
        << "a shift click extends from the anchor, the last toggled cell";
    click(grid->viewport(), QPoint(grid->viewport()->width() - 3, grid->viewport()->height() - 3));
    EXPECT_TRUE(tab.selection.empty()) << "a press on empty space clears the selection";

    double_click(grid->viewport(), grid->item_rect(2).center());
    EXPECT_EQ(opening_->launched, std::vector<std::string>{folder + "/f0001.txt"});
    double_click(grid->viewport(), grid->item_rect(0).center());
    EXPECT_TRUE(wait_for([&] { return tab.listed && *tab.listed == folder + "/dir"; }));
    EXPECT_GT(focus_calls_, 0);
}

TEST_F(Views, RenameFieldStandsInForTheCellNameAndCommitsOnReturn) {
    const std::string folder = folder_of("rename", 3);
    finder::Finder tab(folder, std::nullopt, nullptr);
    tab.view = settings::ViewKind::Icons;
    auto area = open(tab);
    IconGrid* grid = area->grid();
    std::vector<std::pair<std::string, std::string>> committed;
    QObject::connect(&tab, &finder::Finder::rename_committed,
                     [&](const std::string& path, const std::string& name) { committed.emplace_back(path, name); });
    tab.start_rename(folder + "/f0001.txt");
    QLineEdit* field = grid->rename_field();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->objectName(), "rename-field");
    EXPECT_EQ(field->text().toStdString(), "f0001.txt");
    EXPECT_EQ(field->selectedText().toStdString(), "f0001") << "the stem is preselected";
    const QRect cell = grid->item_rect(1);
    EXPECT_EQ(field->geometry(), QRect(cell.left() + 4, cell.top() + 8 + 64 + 12 + 4, cell.width() - 8, 20));
    QTest::keyClicks(field, "new");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(committed, (std::vector<std::pair<std::string, std::string>>{{folder + "/f0001.txt", "new.txt"}}));
    EXPECT_EQ(grid->rename_field(), nullptr);
}

// Every view edits names, and only the shown one: a field in a hidden view
// would take the focus from the shown view's field, and losing the focus
// commits the rename at once (the name editor seemed never to open).
TEST_F(Views, OnlyTheShownViewOpensTheNameEditorAndItCommits) {
    const std::string folder = folder_of("every-view", 3);
    finder::Finder tab(folder, std::nullopt, nullptr);
    auto area = open(tab);
    struct Case {
        settings::ViewKind view;
        const char* name;
    };
    const Case cases[] = {{settings::ViewKind::Icons, "icons"},
                          {settings::ViewKind::List, "list"},
                          {settings::ViewKind::Columns, "columns"},
                          {settings::ViewKind::Gallery, "gallery"}};
    std::string path = folder + "/f0001.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tab.set_view(c.view);
        area->refresh();
        ASSERT_TRUE(wait_for([&] {
            return std::any_of(tab.items.begin(), tab.items.end(), [&](const auto& e) { return e.path == path; });
        }));
        tab.start_rename(path);
        const std::pair<settings::ViewKind, QLineEdit*> fields[] = {
            {settings::ViewKind::Icons, area->grid()->rename_field()},
            {settings::ViewKind::List, area->list()->rows()->rename_field()},
            {settings::ViewKind::Columns, area->columns()->rename_field()},
            {settings::ViewKind::Gallery, area->gallery()->rename_field()},
        };
        QLineEdit* field = nullptr;
        for (const auto& [view, f] : fields) {
            if (view == c.view)
                field = f;
            else
                EXPECT_EQ(f, nullptr) << "a hidden view opened a name editor too";
        }
        ASSERT_NE(field, nullptr) << "the shown view opened no name editor";
        EXPECT_TRUE(field->isVisible());
        EXPECT_EQ(field->selectedText().toStdString(), std::filesystem::path(path).stem().string())
            << "the stem is preselected";
        QTest::keyClicks(field, QString("n-") + c.name);
        QTest::keyClick(field, Qt::Key_Return);
        path = folder + "/n-" + c.name + ".txt";
        EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(path); })) << "Return renamed it";
        EXPECT_FALSE(tab.renaming);
    }
}

TEST(GalleryStripMath, WindowStartsTwoBeforeTheFirstVisibleThumbnail) {
    const struct {
        int scrolled, width;
        std::size_t count;
        StripWindow want;
    } cases[] = {
        {0, 700, 500, {0, 14}},    // ceil(700 / 70) + 4
        {700, 700, 500, {8, 22}},  // thumbnail 10 is the first visible
        {769, 701, 500, {8, 23}},  // a partial thumbnail counts
        {0, 700, 5, {0, 5}},       // fewer items than the window
        {34500, 700, 500, {490, 500}}, {0, 0, 3, {0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scrolled << " " << c.width << " " << c.count);
        EXPECT_EQ(strip_window(c.scrolled, c.width, c.count), c.want);
    }
}

TEST(GalleryStripMath, OnlyAThumbnailOutOfViewMovesTheStrip) {
    const struct {
        std::size_t index;
        int scrolled, width;
        std::optional<int> want;
    } cases[] = {
        {3, 0, 700, std::nullopt},       // 218..288 lies inside 0..700
        {9, 0, 700, 9 * 70 + 43 - 350},  // 638..708 ends past the right edge
        {20, 0, 700, 20 * 70 + 43 - 350},
        {12, 700, 700, std::nullopt},
        {9, 700, 700, 9 * 70 + 43 - 350},  // starts before the left edge
        {1, 700, 700, 0},                  // near the start: back to the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(strip_scroll_for(c.index, c.scrolled, c.width), c.want);
    }
}

TEST_F(Views, GallerySelectsTheFirstItemAndBuildsOnlyItsWindow) {
    const std::string folder = folder_of("gallery", 500);
    finder::Finder tab(folder, std::nullopt, nullptr);
    tab.view = settings::ViewKind::Gallery;
    auto area = open(tab, 700, 500);
    GalleryView* gallery = area->gallery();
    ASSERT_EQ(area->shown(), gallery);
    EXPECT_EQ(tab.cursor, 0u) << "opening the gallery with no cursor selects the first item";
    EXPECT_EQ(tab.selection.size(), 1u);
    GalleryStrip* strip = gallery->strip();
    EXPECT_EQ(strip->objectName(), "gallery-strip");
    EXPECT_EQ(strip->height(), kStripHeight);
    const int width = strip->viewport()->width();
    EXPECT_EQ(strip->horizontalScrollBar()->maximum(), 500 * kStripPitch + 16 - width);
    paint(strip->viewport());
    const auto limit = static_cast<std::size_t>((width + kStripPitch - 1) / kStripPitch + 4);
    EXPECT_EQ(strip->painted().size(), limit);
    EXPECT_EQ(strip->painted().front(), 0u);

    // Thumbnails sit at the pitch; hits fall on thumbnails, not the gaps.
    EXPECT_EQ(strip->thumb_rect(3), QRect(3 * 70 + 8, 8, 66, 66));
    EXPECT_EQ(strip->item_at(strip->thumb_rect(3).center()), 3u);
    EXPECT_EQ(strip->item_at(QPoint(3 * 70 + 8 + 67, 30)), std::nullopt);

    // The cursor moved past the right edge: its thumbnail is centred.
    tab.select_only(300);
    EXPECT_EQ(strip->scrolled(), 300 * 70 + 43 - width / 2);
    EXPECT_EQ(strip->thumb_rect(300).left() + kStripPitch / 2, width / 2) << "its slot is centred";
    paint(strip->viewport());
    EXPECT_EQ(strip->painted().front(), static_cast<std::size_t>(strip->scrolled() / 70 - 2));
    EXPECT_LE(strip->painted().size(), limit);

    // A strip scrolled by hand stays while the cursor stays.
    QWheelEvent wheel(QPointF(50, 40), strip->viewport()->mapToGlobal(QPointF(50, 40)), QPoint(), QPoint(0, -1200),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &wheel);
    const int scrolled = strip->scrolled();
    EXPECT_EQ(scrolled, 300 * 70 + 43 - width / 2 + 700);
    Q_EMIT tab.changed();
    EXPECT_EQ(strip->scrolled(), scrolled);
    paint(strip->viewport());
    EXPECT_EQ(strip->painted().front(), static_cast<std::size_t>(scrolled / 70 - 2));

    const std::size_t visible = strip->painted()[3];
    click(strip->viewport(), strip->thumb_rect(visible).center());
    EXPECT_EQ(tab.cursor, visible);
    EXPECT_EQ(strip->scrolled(), scrolled) << "a click on a visible thumbnail keeps the strip";
}

TEST_F(Views, GalleryCaptionNamesTheItemWithItsKindSizeAndDate) {
    const std::string folder = folder_of("caption", 1, {"a-folder"});
    finder::Finder tab(folder, std::nullopt, nullptr);
    tab.view = settings::ViewKind::Gallery;
    auto area = open(tab, 700, 500);
    GalleryView* gallery = area->gallery();
    ASSERT_EQ(tab.items.front().name.str(), "a-folder");
    EXPECT_EQ(gallery->caption_name().toStdString(), "a-folder");
    const std::string folder_detail = gallery->caption_detail().toStdString();
    EXPECT_EQ(folder_detail,
              tab.items[0].kind_label().str() + " \u00b7 Modified " + listing::date_label(tab.items[0].modified).str())
        << "a folder shows no size";
    tab.select_only(1);
    EXPECT_EQ(gallery->caption_name().toStdString(), "f0000.txt");
    EXPECT_EQ(gallery->caption_detail().toStdString(), tab.items[1].kind_label().str() +
                                                           " \u00b7 Zero bytes \u00b7 Modified " +
                                                           listing::date_label(tab.items[1].modified).str());
    EXPECT_GT(gallery->preview_rect().height(), 100);
    EXPECT_LT(gallery->preview_rect().bottom() + 16, gallery->strip()->geometry().top());

    listing::Entry package = tab.items[0];
    package.path = dir_.mkdir("Tool.app");
    package.size = 2048;
    ASSERT_TRUE(listing::is_package(package.path));
    EXPECT_NE(gallery_detail(package).find(listing::human_size(2048)), std::string::npos) << "a package shows its size";

    listing::Entry unknown_time = tab.items[1];
    unknown_time.modified = 0;
    EXPECT_EQ(gallery_detail(unknown_time), tab.items[1].kind_label().str() + " \u00b7 Zero bytes");
}

}  // namespace
}  // namespace item_views
