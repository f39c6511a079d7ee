// The file area of a tab on a real folder: its messages, the List view's
// rows, header and painting, and what clicks on rows do.
#include "item_views/list_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "archives/archive_maker.h"
#include "finder/finder.h"
#include "finder/items_model.h"
#include "finder/menu/command.h"
#include "item_views/airdrop_page.h"
#include "item_views/clicks.h"
#include "item_views/column_view.h"
#include "item_views/file_area.h"
#include "item_views/gallery_view.h"
#include "item_views/grid_view.h"
#include "item_views/look.h"
#include "item_views/opening_ports.h"
#include "item_views/pieces.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace item_views {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

class Area : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        dir_.mkdir("root/sub");
        dir_.write("root/sub/inner.txt", "x");
        dir_.write("root/a.txt", "a");
        dir_.write("root/b.txt", "bb");
        dir_.write("root/.secret", "s");
        program_ = dir_.write("root/c-run.sh", "#!/bin/sh\n");
        ::chmod(program_.c_str(), 0755);
        opening_ = std::make_unique<OpeningPorts>();
    }
    void TearDown() override {
        opening_.reset();
        settings::wait_for_saves();
    }

    // A file area on `folder`, listed and shown.
    std::unique_ptr<FileArea> open(finder::Finder& tab) {
        auto area = std::make_unique<FileArea>(&tab);
        area->set_focus_callbacks([this] { return focused_; }, [this] { ++focus_calls_; });
        area->resize(900, 400);
        area->show();
        EXPECT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
        return area;
    }
    static std::vector<std::string> names(const finder::Finder& tab) {
        std::vector<std::string> out;
        for (const auto& e : tab.items)
            out.push_back(e.name.str());
        return out;
    }
    static QPoint row_point(FileArea& area, int row, int x = -1) {
        RowList* rows = area.list()->rows();
        const QRect r = rows->visualRect(rows->model()->index(row, 0));
        return QPoint(x < 0 ? r.center().x() : x, r.center().y());
    }
    static void click(FileArea& area, int row, Qt::KeyboardModifiers mods = {},
                      Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(area.list()->rows()->viewport(), button, mods, row_point(area, row));
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_, program_;
    std::unique_ptr<OpeningPorts> opening_;
    bool focused_ = false;
    int focus_calls_ = 0;
};

TEST_F(Area, ListsTheFolderWithTheConfiguredColumns) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    EXPECT_EQ(names(tab), (std::vector<std::string>{"sub", "a.txt", "b.txt", "c-run.sh"}));
    EXPECT_TRUE(area->list()->isVisible());
    EXPECT_EQ(area->list()->rows()->model()->rowCount(), 4);
    EXPECT_EQ(area->objectName(), "space");
    EXPECT_EQ(area->list()->header()->objectName(), "header");
    EXPECT_EQ(area->list()->rows()->objectName(), "rows");
    const auto& columns = area->list()->layout_state().columns;
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front().column, settings::Column::DateModified);
    EXPECT_FALSE(area->list()->layout_state().location);
    EXPECT_TRUE(area->list()->layout_state().disclosure);
    EXPECT_EQ(area->list()->rows()->visualRect(area->list()->rows()->model()->index(0, 0)).height(), 20);

    // A narrow area keeps only the Name column.
    area->resize(300, 400);
    EXPECT_TRUE(area->list()->layout_state().columns.empty());
}

TEST_F(Area, ShowsTheMessageOfEachEmptyState) {
    const std::string empty = dir_.mkdir("empty");
    const std::string hidden = dir_.mkdir("hidden-only");
    dir_.write("hidden-only/.x", "x");
    const struct {
        std::string folder;
        const char* want;
    } cases[] = {{empty, "Folder is empty"}, {hidden, "Only hidden items here"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        finder::Finder tab(c.folder, std::nullopt, nullptr);
        EXPECT_EQ(area_message(tab), "Loading\u2026") << "before the listing arrives";
        auto area = open(tab);
        EXPECT_TRUE(area->message_label()->isVisible());
        EXPECT_EQ(area->message_label()->text().toStdString(), c.want);
        tab.view = settings::ViewKind::Columns;  // columns show, empty, instead
        EXPECT_EQ(area_message(tab), std::nullopt);
    }
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    tab.listing_note = "Can\u2019t read this folder.";
    Q_EMIT tab.changed();
    EXPECT_EQ(area->message_label()->text().toStdString(), "Can\u2019t read this folder.");
    tab.listing_note.reset();
    tab.searching = true;
    tab.items.clear();
    Q_EMIT tab.items_reset();
    EXPECT_EQ(area->message_label()->text().toStdString(), "No results");

    tab.searching = false;
    tab.place = finder::places::Virtual{finder::places::VirtualKind::AirDrop, {}};
    Q_EMIT tab.changed();
    EXPECT_EQ(area->shown(), area->airdrop_page());
    EXPECT_EQ(area->airdrop_page()->text_label()->text().toStdString(), "AirDrop isn\u2019t available here.");
    tab.place = finder::places::Virtual{finder::places::VirtualKind::Recents, {}};
    Q_EMIT tab.changed();
    EXPECT_EQ(area->message_label()->text().toStdString(), "Looking\u2026");
}

TEST_F(Area, SearchResultsShowTheLocationColumnAndNoDisclosure) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    tab.searching = true;
    Q_EMIT tab.items_reset();
    EXPECT_TRUE(area->list()->layout_state().location);
    EXPECT_FALSE(area->list()->layout_state().disclosure);
    EXPECT_TRUE(area->list()->rows()->disclosure_rect(0).isValid()) << "the box keeps its place";
    area->resize(600, 400);
    EXPECT_TRUE(area->list()->layout_state().columns.empty()) << "the Location column leaves no room at 600";
    // Narrower than the Location column (a pane of a split window at scale 2),
    // the name keeps its cell and Location gives way.
    area->resize(220, 400);
    ASSERT_TRUE(area->list()->layout_state().columns.empty());
    for (int x : {20, 100})
        EXPECT_EQ(area->list()->header()->cell_at(x), -1) << "the Name cell at " << x;
    tab.searching = false;
    tab.place = finder::places::Virtual{finder::places::VirtualKind::Trash, {}};
    Q_EMIT tab.changed();
    EXPECT_FALSE(area->list()->layout_state().location) << "the Trash never shows Location";
}

TEST_F(Area, PlainCommandAndShiftClicksSelect) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    click(*area, 1);
    EXPECT_EQ(tab.selection, (std::set<std::string>{root_ + "/a.txt"}));
    EXPECT_EQ(tab.cursor, 1u);
    EXPECT_GE(focus_calls_, 1) << "a click gives the tab the focus";

    click(*area, 3, Qt::ShiftModifier);
    EXPECT_EQ(tab.selection.size(), 3u) << "shift extends from the anchor";
    EXPECT_EQ(tab.cursor, 3u);

    click(*area, 1, Qt::ControlModifier);
    EXPECT_EQ(tab.selection, (std::set<std::string>{root_ + "/b.txt", program_}));
    EXPECT_EQ(tab.cursor, 2u) << "the cursor goes to the first item still selected";

    click(*area, 0, Qt::ControlModifier);
    EXPECT_EQ(tab.selection.size(), 3u);
    EXPECT_EQ(tab.cursor, 0u);
    click(*area, 2, Qt::ShiftModifier);
    EXPECT_EQ(tab.selection, (std::set<std::string>{root_ + "/sub", root_ + "/a.txt", root_ + "/b.txt"}))
        << "shift after a command click extends from the command-clicked item";

    click(*area, 2);
    EXPECT_EQ(tab.selection, (std::set<std::string>{root_ + "/b.txt"}));

    // A press below the last row clears the selection.
    QTest::mouseClick(area->list()->rows()->viewport(), Qt::LeftButton, {}, QPoint(200, 350));
    EXPECT_TRUE(tab.selection.empty());
}

TEST_F(Area, SelectionIsPaintedInTheActiveOrInactiveColour) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    click(*area, 1);
    auto colour_at_row = [&](int row) {
        RowList* rows = area->list()->rows();
        const QImage image = rows->viewport()->grab().toImage();
        const QPoint p = row_point(*area, row, 200);
        return QColor(image.pixel(p.x() * image.width() / rows->viewport()->width(),
                                  p.y() * image.height() / rows->viewport()->height()));
    };
    EXPECT_EQ(colour_at_row(1).rgb(), qcolor(palette().selection_inactive).rgb());
    focused_ = true;
    EXPECT_EQ(colour_at_row(1).rgb(), qcolor(palette().selection).rgb());
    EXPECT_NE(colour_at_row(2).rgb(), qcolor(palette().selection).rgb());
}

TEST_F(Area, DoubleClicksOpenFoldersAndFilesAndAskBeforeAProgram) {
    const std::string entry = dir_.write("root/d-launch.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    click(*area, 1);
    click(*area, 1);
    EXPECT_EQ(opening_->launched, (std::vector<std::string>{root_ + "/a.txt"}));
    click(*area, 1);
    EXPECT_EQ(opening_->launched.size(), 2u) << "the third click of a triple click opens again";

    click(*area, 2, Qt::ShiftModifier);
    click(*area, 2, Qt::ShiftModifier);
    EXPECT_EQ(opening_->launched.size(), 2u) << "shift-double-click only extends";

    // A program runs only when the user says yes, as with Open (Ctrl+O).
    click(*area, 3);
    click(*area, 3);
    EXPECT_EQ(opening_->asked, (std::vector<std::string>{"\u201cc-run.sh\u201d is a program. Run it?"}));
    EXPECT_TRUE(opening_->ran.empty());
    opening_->answer = true;
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // a new double click, not a triple one
    click(*area, 3);
    click(*area, 3);
    EXPECT_EQ(opening_->asked.size(), 2u);
    EXPECT_EQ(opening_->ran, (std::vector<std::string>{program_}));
    EXPECT_EQ(opening_->launched.size(), 2u) << "a program never goes to the default application";

    // A desktop entry without the executable bit is text to read.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    click(*area, 4);
    click(*area, 4);
    EXPECT_EQ(opening_->as_text, (std::vector<std::string>{entry}));
    EXPECT_EQ(opening_->asked.size(), 2u);

    click(*area, 0);
    click(*area, 0);
    EXPECT_TRUE(wait_for([&] { return tab.listed && *tab.listed == root_ + "/sub"; }));
    EXPECT_EQ(tab.folder, root_ + "/sub");
    EXPECT_EQ(names(tab), std::vector<std::string>{"inner.txt"});
}

// Double-clicking an archive browses into it, as Ctrl+Down does; nothing goes
// to the default application.
TEST_F(Area, DoubleClickOnAnArchiveBrowsesIntoIt) {
    archives_test::make_archive(root_ + "/d-pack.zip", archives_test::Format::Zip,
                                {{"inside.txt", archives_test::Kind::File, "x"}});
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    ASSERT_EQ(names(tab).back(), "d-pack.zip");
    const int row = static_cast<int>(tab.items.size()) - 1;
    click(*area, row);
    click(*area, row);
    ASSERT_TRUE(wait_for([&] { return tab.listed && *tab.listed != root_; })) << (tab.notice ? *tab.notice : "");
    EXPECT_EQ(names(tab), std::vector<std::string>{"inside.txt"});
    EXPECT_TRUE(opening_->launched.empty());
}

// An item cut to the clipboard is drawn at half strength, as a hidden one is,
// until the cut ends.
TEST_F(Area, CutItemsAreDrawnDimmed) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    RowList* rows = area->list()->rows();
    const int row = 1;
    ASSERT_EQ(tab.items[row].name.str(), "a.txt");
    const QRect cell = rows->visualRect(rows->model()->index(row, 0));
    auto darkest = [&] {
        const QImage image = rows->viewport()->grab(cell).toImage();
        int out = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                out = std::min(out, qGray(image.pixel(x, y)));
        return out;
    };
    const int plain = darkest();
    finder::menu::set_cut_items({root_ + "/a.txt"});
    EXPECT_GT(darkest(), plain + 40) << "the cut item's name is drawn as strongly as before";
    finder::menu::set_cut_items({});
    EXPECT_EQ(darkest(), plain);
}

// A name holding a line feed is drawn on its one line, the break shown as a
// space, in every view: it looks as the same name with a space does.
TEST_F(Area, ANameWithALineFeedIsDrawnOnOneLine) {
    // Folders: their icons are alike whatever their names.
    const auto when = std::filesystem::last_write_time(dir_ / "root/sub");
    const auto folder_with = [&](const std::string& folder, const std::string& name) {
        std::filesystem::last_write_time(dir_.mkdir(folder + "/" + name), when);
        return dir_ / folder;
    };
    const std::string broken = folder_with("broken", "new\nline"), spaced = folder_with("spaced", "new line");
    for (settings::ViewKind view : {settings::ViewKind::List, settings::ViewKind::Icons, settings::ViewKind::Columns,
                                    settings::ViewKind::Gallery}) {
        SCOPED_TRACE(static_cast<int>(view));
        const auto drawn = [&](const std::string& folder) {
            finder::Finder tab(folder, std::nullopt, nullptr);
            tab.set_view(view);
            auto area = open(tab);
            EXPECT_EQ(tab.items.size(), 1u);
            QWidget* shown = view == settings::ViewKind::List      ? area->list()->rows()->viewport()
                             : view == settings::ViewKind::Icons   ? static_cast<QWidget*>(area->grid())
                             : view == settings::ViewKind::Columns ? static_cast<QWidget*>(area->columns())
                                                                   : static_cast<QWidget*>(area->gallery());
            // Once its icon has come: two grabs in a row alike.
            QImage last;
            EXPECT_TRUE(wait_for([&] {
                QImage now = shown->grab().toImage();
                return std::exchange(last, std::move(now)) == last && !last.isNull();
            }));
            return last;
        };
        EXPECT_EQ(drawn(broken), drawn(spaced));
    }
}

TEST_F(Area, CommandDoubleClickOnAFolderAsksForATab) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    std::vector<std::string> asked;
    QObject::connect(&tab, &finder::Finder::open_tab_requested,
                     [&](const std::string& path, bool) { asked.push_back(path); });
    click(*area, 0, Qt::ControlModifier);
    click(*area, 0, Qt::ControlModifier);
    EXPECT_EQ(asked, std::vector<std::string>{root_ + "/sub"});
    EXPECT_EQ(tab.folder, root_);
}

TEST_F(Area, RightPressSelectsAnUnselectedItemAndKeepsASelection) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    click(*area, 1);
    click(*area, 2, Qt::ShiftModifier);
    QTest::mousePress(area->list()->rows()->viewport(), Qt::RightButton, {}, row_point(*area, 2));
    EXPECT_EQ(tab.selection.size(), 2u);
    QTest::mousePress(area->list()->rows()->viewport(), Qt::RightButton, {}, row_point(*area, 3));
    EXPECT_EQ(tab.selection, (std::set<std::string>{program_}));
}

TEST_F(Area, DisclosurePressExpandsWithoutSelecting) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    RowList* rows = area->list()->rows();
    const QRect box = rows->disclosure_rect(0);
    ASSERT_FALSE(box.isNull());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_TRUE(wait_for([&] { return tab.items.size() == 5; }));
    EXPECT_EQ(tab.items[1].name.str(), "inner.txt");
    EXPECT_EQ(tab.items[1].depth, 1u);
    EXPECT_TRUE(tab.selection.empty());
    EXPECT_EQ(rows->disclosure_rect(1).left(), box.left() + 16) << "children are indented 16 per level";
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_TRUE(wait_for([&] { return tab.items.size() == 4; }));
}

TEST_F(Area, ColumnsAreWideEnoughForTheirTextsInTheFontInUse) {
    // The configured 80 px cut "246 bytes" in DejaVu Sans; the widths come
    // from the font, whichever it is.
    dir_.write("root/246.bin", std::string(246, 'x'));
    dir_.write("root/big.bin", std::string(999, 'x'));
    const QFont saved = QApplication::font();
    for (const char* family : {"DejaVu Sans", "Noto Sans", "Liberation Sans", "Sans Serif"}) {
        SCOPED_TRACE(family);
        QFont font(family);
        QApplication::setFont(font);
        for (float text_size : {11.0f, 13.0f, 16.0f}) {
            SCOPED_TRACE(text_size);
            finder::Finder tab(root_, std::nullopt, nullptr);
            tab.text_size = text_size;
            auto area = open(tab);
            area->resize(1200, 400);
            // A folder without a worked-out size shows its item count.
            ASSERT_TRUE(wait_for([&] { return tab.item_counts.count(root_ + "/sub") > 0; }));
            EXPECT_EQ(cell_text(tab.items[0], settings::Column::Size, tab.sizes, tab.item_counts), "1 item");
            const QFontMetrics cells(text_font(text_size)), header(text_font(12, 500));
            const auto& columns = area->list()->layout_state().columns;
            ASSERT_EQ(columns.size(), 3u);
            for (const auto& c : columns) {
                const int room = cell_text_room(c.width);
                EXPECT_GE(room, header.horizontalAdvance(QString::fromStdString(column_title(c.column))));
                for (const auto& e : tab.items) {
                    const QString text = QString::fromStdString(cell_text(e, c.column, tab.sizes, tab.item_counts));
                    if (c.column != settings::Column::Kind) {
                        EXPECT_EQ(cells.elidedText(text, Qt::ElideRight, room), text) << text.toStdString();
                    }
                }
                // Folders of up to seven digits of items show their whole count.
                if (c.column == settings::Column::Size) {
                    for (std::uint64_t count : {5'000ull, 1'234'567ull, 4'444'444ull, 8'888'888ull, 9'999'999ull}) {
                        const QString text = QString::fromStdString(
                            cell_text(tab.items[0], c.column, tab.sizes, {{tab.items[0].path, count}}));
                        EXPECT_EQ(cells.elidedText(text, Qt::ElideRight, room).toStdString(), text.toStdString());
                    }
                }
            }
        }
    }
    QApplication::setFont(saved);
}

TEST_F(Area, HeaderClicksSortByNameOrColumn) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    ListHeader* header = area->list()->header();
    const int size_cell = header->column_left(1) + 20;
    ASSERT_EQ(header->cell_at(size_cell), 1);
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(size_cell, 14));
    EXPECT_EQ(tab.sort, listing::SortKey::Size);
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(100, 14));
    EXPECT_EQ(tab.sort, listing::SortKey::Name);
}

TEST_F(Area, TagDotsAndGitBadgesAreDrawnAfterTheName) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    tab.items[1].tags = {{"Red", 6}, {"plain", 0}, {"Blue", 4}};
    tab.git[tab.items[2].path] = 0x01;
    RowList* rows = area->list()->rows();
    rows->viewport()->update();
    QImage image = rows->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto row_has = [&](int row, QColor want, int from_x = 0) {
        const QRect r = rows->visualRect(rows->model()->index(row, 0));
        const qreal ratio = image.width() / static_cast<qreal>(rows->viewport()->width());
        for (int x = static_cast<int>(from_x * ratio); x < image.width(); ++x) {
            for (int y = static_cast<int>(r.top() * ratio); y < static_cast<int>(r.bottom() * ratio); ++y) {
                const QColor got(image.pixel(x, y));
                if (std::abs(got.red() - want.red()) < 12 && std::abs(got.green() - want.green()) < 12 &&
                    std::abs(got.blue() - want.blue()) < 12)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(row_has(1, QColor(0xFF, 0x3B, 0x30))) << "red tag dot";
    EXPECT_TRUE(row_has(1, QColor(0x0A, 0x84, 0xFF))) << "blue tag dot";
    EXPECT_FALSE(row_has(2, QColor(0xFF, 0x3B, 0x30)));
    EXPECT_TRUE(row_has(2, QColor(0xFF, 0x9F, 0x0A))) << "orange M badge";

    // A renamed row keeps its marks, after the rename field.
    tab.start_rename(tab.items[1].path);
    const QLineEdit* field = rows->rename_field();
    ASSERT_NE(field, nullptr);
    image = rows->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(row_has(1, QColor(0x0A, 0x84, 0xFF), field->geometry().right())) << "blue dot after the field";
}

TEST_F(Area, DroppingAHeaderOnAnotherMovesItBeforeThatColumn) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    ListHeader* header = area->list()->header();
    const auto& columns = area->list()->layout_state().columns;
    ASSERT_GE(columns.size(), 3u);
    const auto moved = columns[2].column, target = columns[0].column;
    const QPoint from(header->column_left(2) + 20, 14), to(header->column_left(0) + 20, 14);
    // The image under the pointer names the dragged column and follows it.
    auto drag_label = [] {
        dnd::DragLabel* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "column-drag" && w->isVisible())
                found = static_cast<dnd::DragLabel*>(w);
        return found;
    };
    QTest::mousePress(header, Qt::LeftButton, {}, from);
    EXPECT_FALSE(drag_label()) << "a press alone drags nothing";
    for (const QPoint& at : {from + QPoint(-10, 0), to}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), header->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(header, &move);
        dnd::DragLabel* label = drag_label();
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text().toStdString(), column_title(moved));
        EXPECT_LT((label->geometry().center() - header->mapToGlobal(at)).manhattanLength(), 12 + label->width());
    }
    QTest::mouseRelease(header, Qt::LeftButton, {}, to);
    EXPECT_FALSE(drag_label()) << "the image goes with the drop";
    const auto& saved = settings::current().columns;
    ASSERT_GE(saved.size(), 3u);
    EXPECT_EQ(saved[0].column, moved);
    EXPECT_EQ(saved[1].column, target);
    EXPECT_EQ(tab.sort, listing::SortKey::Name) << "a drag is not a click";
}

TEST_F(Area, GroupHeadersAndHiddenItemsAreDrawn) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    tab.set_group(settings::GroupBy::Kind);
    ASSERT_FALSE(tab.rows.empty());
    ASSERT_TRUE(tab.rows[0].is_header());
    RowList* rows = area->list()->rows();
    EXPECT_EQ(rows->model()->rowCount(), static_cast<int>(tab.rows.size()));
    EXPECT_EQ(rows->visualRect(rows->model()->index(0, 0)).height(), 20);
    // The header row carries a separator line at its bottom and no stripe.
    const QImage image = rows->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.width() / static_cast<qreal>(rows->viewport()->width());
    const QRect header_row = rows->visualRect(rows->model()->index(0, 0));
    const QColor line(image.pixel(static_cast<int>(200 * ratio), static_cast<int>((header_row.bottom()) * ratio)));
    const QColor above(image.pixel(static_cast<int>(200 * ratio), static_cast<int>((header_row.top() + 2) * ratio)));
    EXPECT_NE(line.rgb(), above.rgb());
    // A click on a header row selects nothing.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, header_row.center());
    EXPECT_TRUE(tab.selection.empty());
}

// Calls `seen` at each paint of a widget, before the widget paints.
class PaintProbe : public QObject {
public:
    PaintProbe(QWidget* widget, std::function<void()> seen) : seen_(std::move(seen)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            seen_();
        return false;
    }

private:
    std::function<void()> seen_;
};

TEST_F(Area, LargeFolderPaintsItsNamesBeforeTheFirstFactsComeIn) {
    // More than one batch of facts (4,096 items each): the worker states the
    // second only after it has posted the first.
    constexpr int kFiles = 4100;
    const std::string big = dir_.mkdir("big");
    for (int i = 0; i < kFiles; ++i)
        dir_.write("big/file-" + std::to_string(i) + ".txt", "xy");
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    std::atomic<int> batches{0};
    tab.facts_hold = [&] { ++batches; };
    std::vector<std::string> order;
    int sized_at_paint = -1;
    PaintProbe probe(area->list()->rows()->viewport(), [&] {
        if (sized_at_paint >= 0 || area->list()->rows()->model()->rowCount() < kFiles)
            return;
        sized_at_paint = static_cast<int>(
            std::count_if(tab.items.begin(), tab.items.end(), [](const listing::Entry& e) { return e.size > 0; }));
        order.push_back("painted");
    });
    QObject::connect(&tab, &finder::Finder::items_changed, [&] { order.push_back("facts"); });

    tab.navigate(big);
    // The main thread takes no events until the names and the first batch
    // of facts are both queued for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing_support::kPatienceMs);
    while (batches.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(batches.load(), 2);
    ASSERT_TRUE(wait_for([&] {
        return sized_at_paint >= 0 && !tab.facts_pending() && tab.items.size() == static_cast<std::size_t>(kFiles) &&
               std::all_of(tab.items.begin(), tab.items.end(), [](const listing::Entry& e) { return e.size == 2; });
    }));
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "painted");
    EXPECT_EQ(sized_at_paint, 0) << "rows painted with facts already in";
    EXPECT_NE(std::find(order.begin(), order.end(), "facts"), order.end());
    tab.facts_hold = nullptr;
}

// Items made or deleted on disk while the list is scrolled leave the scroll
// position and the selection as they were.
TEST_F(Area, ItemsMadeOrDeletedKeepTheScrollPositionAndSelection) {
    const std::string many = dir_.mkdir("many");
    for (int i = 0; i < 80; ++i)
        dir_.write("many/file-" + std::to_string(100 + i) + ".txt", "x");
    finder::Finder tab(many, std::nullopt, nullptr);
    auto area = open(tab);
    RowList* rows = area->list()->rows();
    ASSERT_TRUE(wait_for([&] { return rows->verticalScrollBar()->maximum() > 300; }));
    rows->verticalScrollBar()->setValue(300);
    tab.select_only(40);
    const std::string selected = tab.items[40].path;
    // What the rows' viewport painted.
    QRegion painted;
    class Probe : public QObject {
    public:
        explicit Probe(QRegion& out) : out_(out) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                out_ += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
        QRegion& out_;
    } probe(painted);
    rows->viewport()->installEventFilter(&probe);
    const struct {
        const char* name;
        std::string file;
        bool make;
        bool moves_shown_rows;  // the rows in view change
    } cases[] = {
        {"made above the visible rows", "file-000.txt", true, true},
        {"made below them", "file-999.txt", true, false},
        {"deleted above them", "file-100.txt", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Paints still coming from the case before (its facts, on a busy
        // machine) end before this one starts.
        for (int quiet = 0; quiet < 25; ++quiet) {
            painted = QRegion();
            wait_for([] { return false; }, 200);
            if (painted.isEmpty())
                break;
        }
        painted = QRegion();
        const std::string path = many + "/" + c.file;
        if (c.make)
            dir_.write("many/" + c.file, "new");
        else
            ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_TRUE(wait_for([&] {
            const bool shown = std::any_of(tab.items.begin(), tab.items.end(),
                                           [&](const listing::Entry& e) { return e.path == path; });
            return shown == c.make && rows->model()->rowCount() == static_cast<int>(tab.items.size());
        }));
        wait_for([] { return false; }, 200);  // the list lays its rows out again
        EXPECT_EQ(rows->verticalScrollBar()->value(), 300);
        // Rows in view are painted again only when they changed.
        EXPECT_EQ(painted.intersects(rows->viewport()->rect()), c.moves_shown_rows);
        EXPECT_EQ(tab.selection, (finder::PathSet{selected}));
        ASSERT_TRUE(tab.cursor);
        EXPECT_EQ(tab.items[*tab.cursor].path, selected);
    }
}

TEST_F(Area, DraggingAResizeHandleLeftWidensTheColumnWithinBounds) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    ListHeader* header = area->list()->header();
    const int edge = header->column_left(1);  // left border of the Size column
    // A drag starts from the width shown, which the font may have widened past the stored one.
    const float before = area->list()->layout_state().columns[1].width;
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(edge, 14));
    QMouseEvent move(QEvent::MouseMove, QPointF(edge - 30, 14), header->mapToGlobal(QPointF(edge - 30, 14)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(header, &move);
    EXPECT_FLOAT_EQ(settings::current().columns[1].width, before + 30);
    QMouseEvent far(QEvent::MouseMove, QPointF(edge + 400, 14), header->mapToGlobal(QPointF(edge + 400, 14)),
                    Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(header, &far);
    EXPECT_FLOAT_EQ(settings::current().columns[1].width, 60);
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(edge + 400, 14));
}

}  // namespace
}  // namespace item_views

namespace item_views {
namespace {

TEST(Look, FollowsTheApplicationPaletteBetweenLightAndDark) {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(25, 25, 25));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_LT(palette().background.l, 0.5f);
    QApplication::setPalette(before);
    QCoreApplication::processEvents();
    EXPECT_GT(palette().background.l, 0.5f);
}

TEST_F(Area, RenameFieldLiesOverTheRenamedRowOnly) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    area->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
    std::vector<std::pair<std::string, std::string>> committed;
    QObject::connect(&tab, &finder::Finder::rename_committed,
                     [&](const std::string& path, const std::string& name) { committed.emplace_back(path, name); });
    RowList* rows = area->list()->rows();
    const std::string b = root_ + "/b.txt";
    tab.start_rename(b);
    QLineEdit* field = rows->rename_field();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->objectName(), "rename-field");
    EXPECT_EQ(area->findChildren<QLineEdit*>().size(), 1);  // one field, not one per row
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), "b.txt");
    EXPECT_EQ(field->selectedText(), "b");
    const QRect row = rows->visualRect(rows->model()->index(2, 0));
    EXPECT_EQ(field->height(), row_height(13) - 2);
    EXPECT_EQ(field->geometry().center().y(), row.center().y());
    EXPECT_GE(field->width(), 120);
    area->resize(320, 400);  // no room for columns: still at least 120 px
    EXPECT_GE(rows->rename_field()->width(), 120);

    // A press inside the field places the caret and leaves the selection alone.
    const int clicks_before = focus_calls_;
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
    EXPECT_EQ(tab.selection_paths(), std::vector<std::string>{b});
    EXPECT_EQ(tab.cursor, 2u);
    EXPECT_EQ(focus_calls_, clicks_before);
    EXPECT_TRUE(tab.renaming);

    // A click on another row selects it; the field keeps the focus and the rename.
    click(*area, 1);
    EXPECT_EQ(tab.selection_paths(), std::vector<std::string>{root_ + "/a.txt"});
    EXPECT_EQ(focus_calls_, clicks_before);
    EXPECT_TRUE(field->hasFocus());

    field->selectAll();
    QTest::keyClicks(field, "new.txt");
    EXPECT_EQ(tab.renaming->text, "new.txt");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(tab.renaming);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0], std::make_pair(b, std::string("new.txt")));
    EXPECT_EQ(rows->rename_field(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(area->findChildren<QLineEdit*>().size(), 0);
    EXPECT_GT(focus_calls_, clicks_before);  // the focus goes back to the tab
}

TEST_F(Area, RenameFieldEscapesAndIgnoresWindowAndMenuFocusLoss) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    auto area = open(tab);
    area->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
    int commits = 0;
    QObject::connect(&tab, &finder::Finder::rename_committed, [&] { ++commits; });
    RowList* rows = area->list()->rows();

    tab.start_rename(root_ + "/sub");
    ASSERT_NE(rows->rename_field(), nullptr);
    EXPECT_EQ(rows->rename_field()->selectedText(), "sub");  // a folder: the whole name
    QTest::keyClicks(rows->rename_field(), "x");
    QTest::keyClick(rows->rename_field(), Qt::Key_Escape);
    EXPECT_FALSE(tab.renaming);
    EXPECT_EQ(commits, 0);

    tab.start_rename(root_ + "/a.txt");
    QLineEdit* field = rows->rename_field();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "z");
    for (auto reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(field, &out);
        QCoreApplication::processEvents();
        EXPECT_TRUE(tab.renaming) << reason;
    }
    EXPECT_EQ(commits, 0);
    // Any other focus loss commits.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(field, &out);
    EXPECT_TRUE(wait_for([&] { return !tab.renaming; }));
    EXPECT_EQ(commits, 1);
}

}  // namespace
}  // namespace item_views
