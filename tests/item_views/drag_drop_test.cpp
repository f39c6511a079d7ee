// Drag and drop without an X server: the transfer mode of a drop, the paths
// a uri-list carries (bytes kept, other hosts and schemes left out), which
// folders take a drag, what a drag carries, and drops delivered to the
// List view's rows.
#include "item_views/drag_drop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDropEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <filesystem>
#include <memory>

#include "finder/items_model.h"
#include "finder/transfer/registry.h"
#include "finder/transfer/transfer.h"
#include "item_views/column_view.h"
#include "item_views/gallery_view.h"
#include "item_views/list_view.h"
#include "view_fixture.h"

namespace item_views {
namespace {

using finder::transfer::kAutomatic;
using finder::transfer::kCopy;
using finder::transfer::kMove;

TEST(DropMode, KeysAndTheSourcesOffer) {
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    const struct {
        Qt::KeyboardModifiers keys;
        Qt::DropActions offered;
        std::uint8_t mode;
    } cases[] = {
        {{}, both, kAutomatic},
        {Qt::ControlModifier, both, kCopy},
        {Qt::ShiftModifier, both, kMove},
        {Qt::ControlModifier | Qt::ShiftModifier, both, kCopy},
        {Qt::AltModifier, both, kAutomatic},
        {{}, Qt::CopyAction, kCopy},
        {Qt::ShiftModifier, Qt::CopyAction, kCopy},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dnd::drop_mode(c.keys, c.offered), c.mode) << c.keys.toInt() << " " << c.offered.toInt();
}

TEST(DroppedFiles, LocalFileUrlsOnlyWithTheirBytes) {
    QMimeData mime;
    mime.setData("text/uri-list",
                 "# a comment\r\n"
                 "file:///tmp/a%20b.txt\r\n"
                 "file://localhost/tmp/host.txt\r\n"
                 "file://elsewhere/tmp/remote.txt\r\n"
                 "https://example.org/x.txt\r\n"
                 "file:///tmp/caf%E9\r\n"
                 "file:///tmp/nul%00.txt\r\n"
                 "file:relative.txt\n"
                 "file:/tmp/short.txt\n");
    EXPECT_EQ(dnd::local_paths(&mime),
              (std::vector<std::string>{"/tmp/a b.txt", "/tmp/host.txt", "/tmp/caf\xE9", "/tmp/short.txt"}));

    const std::vector<std::string> odd = {"/tmp/100% sure #1?.txt", "/tmp/caf\xE9/\xC3\xBC\n.txt"};
    std::unique_ptr<QMimeData> out(dnd::mime_for(odd));
    EXPECT_EQ(dnd::local_paths(out.get()), odd) << "any file name goes out and comes back as it was";
    QMimeData plain;
    plain.setText("/tmp/a.txt");
    EXPECT_TRUE(dnd::local_paths(&plain).empty());
}

class DragDrop : public ViewTest {};

TEST_F(DragDrop, AFolderTakesNeitherItselfNorWhatHoldsIt) {
    const std::string top = dir_.mkdir("top/inner/deep");
    const std::string trash = dir_.mkdir("data-home/Trash/files");
    dir_.mkdir("data-home/Trash/info");
    env_.set("XDG_DATA_HOME", dir_ / "data-home");
    const struct {
        std::string folder;
        bool takes;
    } cases[] = {
        {dir_ / "top", true},  // the parent (the copy or move there finds it in place)
        {dir_ / "top/inner/deep", false},
        {dir_ / "top/inner", false},
        {dir_.path(), true},
        {dir_.mkdir("elsewhere"), true},
        {trash, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dnd::takes(c.folder, {dir_ / "top/inner", dir_ / "a.txt"}), c.takes) << c.folder;
    EXPECT_FALSE(dnd::takes(dir_.path(), {}));
}

TEST_F(DragDrop, ADragCarriesTheSelectionOnlyFromOneOfItsItems) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        dir_.write(std::string("work/") + name, "x");
    finder::Finder tab(dir_ / "work", std::nullopt, nullptr);
    ASSERT_TRUE(testing_support::wait_for([&] { return tab.items.size() == 3; }));
    tab.select_only(0);
    tab.extend_by(1);  // a.txt and b.txt
    ASSERT_EQ(tab.selection.size(), 2u);
    EXPECT_EQ(dnd::dragged_paths(tab, 1), (std::vector<std::string>{tab.items[0].path, tab.items[1].path}));
    EXPECT_EQ(dnd::dragged_paths(tab, 2), std::vector<std::string>{tab.items[2].path});
    EXPECT_EQ(tab.selection.size(), 2u) << "dragging doesn't change the selection";
}

// The pointer shows what a drop does: a plain drop moves within one volume and
// copies onto another; Ctrl copies, Shift moves.
TEST_F(DragDrop, ThePointerShowsWhatTheDropDoes) {
    const std::string file = dir_.write("work/a.txt", "a");
    const std::string dest = dir_.mkdir("work/dest");
    finder::Finder tab(dir_ / "work", std::nullopt, nullptr);
    finder::transfer::Registry registry;
    registry.attach(&tab);
    std::unique_ptr<QMimeData> mime(dnd::mime_for({file}));
    auto shown = [&](const std::string& folder, Qt::KeyboardModifiers keys) {
        QDragMoveEvent event(QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, keys);
        EXPECT_TRUE(dnd::answer(&event, &tab, folder)) << folder;
        return event.dropAction();
    };
    EXPECT_EQ(shown(dest, {}), Qt::MoveAction) << "the same volume";
    EXPECT_EQ(shown(dest, Qt::ControlModifier), Qt::CopyAction);
    EXPECT_EQ(shown(dest, Qt::ShiftModifier), Qt::MoveAction);

    // Another volume, where there is one at hand.
    const std::filesystem::path other = "/dev/shm";
    struct stat a, b;
    if (::stat(file.c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev ||
        ::access(other.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second volume";
    EXPECT_EQ(shown(other.string(), {}), Qt::CopyAction) << "another volume";
    EXPECT_EQ(shown(other.string(), Qt::ShiftModifier), Qt::MoveAction);
}

// The drag image: the item's icon before its name, or the count of items.
TEST(DragImage, IconThenNameOrCount) {
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QPixmap one = dnd::drag_image({"/tmp/a.txt"}, red, 1);
    const QPixmap bare = dnd::drag_image({"/tmp/a.txt"}, QImage(), 1);
    EXPECT_EQ(one.width() - bare.width(), 16 + 6) << "the icon and its gap";
    const QImage drawn = one.toImage();
    const QColor at_icon = drawn.pixelColor(8 + 8, one.height() / 2);
    EXPECT_GT(at_icon.red(), 200);
    EXPECT_LT(at_icon.green(), 60);
    EXPECT_NE(bare.toImage().pixelColor(8 + 8, bare.height() / 2).rgb(), at_icon.rgb());
    // Two items show "2 items", wider than the one name of a single item.
    const QPixmap two = dnd::drag_image({"/tmp/a.txt", "/tmp/b.txt"}, red, 1);
    QFont font;
    font.setPixelSize(12);
    EXPECT_EQ(two.width() - one.width(),
              QFontMetrics(font).horizontalAdvance("2 items") - QFontMetrics(font).horizontalAdvance("a.txt"));
    const QPixmap sharp = dnd::drag_image({"/tmp/a.txt"}, red, 2);
    EXPECT_EQ(sharp.width(), one.width() * 2) << "drawn for the screen's scale";
}

TEST_F(DragDrop, DropsOnRowsGoToTheFolderRowOrTheShownFolder) {
    dir_.mkdir("work/box");
    const std::string a = dir_.write("work/a.txt", "a");
    finder::Finder tab(dir_ / "work", std::nullopt, nullptr);
    std::vector<std::tuple<std::vector<std::string>, std::string, int>> asked;
    QObject::connect(&tab, &finder::Finder::transfer_requested,
                     [&](const std::vector<std::string>& paths, const std::string& dest, int mode) {
                         asked.emplace_back(paths, dest, mode);
                     });
    auto area = open(tab);
    ASSERT_EQ(tab.items.size(), 2u);
    RowList* rows = area->list()->rows();
    auto row_of = [&](const std::string& name) {
        for (int r = 0; r < area->list()->model()->rowCount(); ++r) {
            auto item = area->list()->model()->item_at(r);
            if (item && finder::last_component(tab.items[*item].path) == name)
                return rows->visualRect(area->list()->model()->index(r)).center();
        }
        return QPoint(-1, -1);
    };
    auto drop = [&](const std::vector<std::string>& paths, QPoint at, Qt::KeyboardModifiers keys) {
        std::unique_ptr<QMimeData> mime(dnd::mime_for(paths));
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, keys);
        QApplication::sendEvent(rows->viewport(), &enter);
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, keys);
        QApplication::sendEvent(rows->viewport(), &event);
        return event.isAccepted();
    };
    const std::string outside = dir_.write("outside.txt", "o");
    EXPECT_TRUE(drop({a}, row_of("box"), Qt::ControlModifier));
    EXPECT_TRUE(drop({outside}, row_of("a.txt"), Qt::ShiftModifier)) << "a file row: the shown folder";
    EXPECT_TRUE(drop({outside}, QPoint(20, rows->viewport()->height() - 10), {}));
    EXPECT_FALSE(drop({dir_ / "work/box"}, row_of("box"), {})) << "a folder never goes into itself";
    EXPECT_FALSE(drop({dir_ / "work"}, row_of("box"), {})) << "nor into what it holds";
    using Asked = std::tuple<std::vector<std::string>, std::string, int>;
    EXPECT_EQ(asked, (std::vector<Asked>{{{a}, dir_ / "work/box", kCopy},
                                         {{outside}, dir_ / "work", kMove},
                                         {{outside}, dir_ / "work", kAutomatic}}));
}

// Sends a drag's enter and drop of `paths` at `at` of a view's viewport;
// returns whether the drop was taken.
bool drop_on(QWidget* viewport, const std::vector<std::string>& paths, QPoint at, Qt::KeyboardModifiers keys) {
    std::unique_ptr<QMimeData> mime(dnd::mime_for(paths));
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &event);
    return enter.isAccepted() && event.isAccepted();
}

enum class Lands { Copied, Moved, Refused };

// After a drop: the item is in `folder`, and still at its source only when copied.
void expect_landed(finder::transfer::Registry& registry, const std::string& source, const std::string& folder,
                   Lands lands) {
    if (lands == Lands::Refused) {
        EXPECT_TRUE(std::filesystem::exists(source));
        return;
    }
    const std::string landed = folder + "/" + std::filesystem::path(source).filename().string();
    EXPECT_TRUE(testing_support::wait_for([&] { return std::filesystem::exists(landed) && registry.running() == 0; }))
        << landed;
    EXPECT_EQ(std::filesystem::exists(source), lands == Lands::Copied);
}

TEST_F(DragDrop, ColumnsTakeDropsOnFolderRowsAndTheirOwnSpace) {
    const std::string work = dir_.mkdir("work");
    const std::string box = dir_.mkdir("work/box");
    const std::string inner = dir_.mkdir("work/box/inner");
    dir_.write("work/w.txt", "w");
    finder::Finder tab(work, std::nullopt, nullptr);
    finder::transfer::Registry registry;
    registry.attach(&tab);
    tab.view = settings::ViewKind::Columns;
    auto area = open(tab, 1000, 400);
    ColumnView* view = area->columns();
    ASSERT_EQ(area->shown(), view);
    tab.column_into(work, box);
    ASSERT_TRUE(testing_support::wait_for([&] {
        const auto& cols = view->strip().columns;
        return cols.size() == 2 && cols[1].folder == box && view->row_count(1) == 1;
    }));
    ASSERT_EQ(view->strip().columns[0].folder, work);
    const std::size_t box_row = tab.items[0].path == box ? 0 : 1;  // folders sort first
    ASSERT_EQ(tab.items[box_row].path, box);
    const QPoint below_rows(view->column_rect(1).center().x(), view->viewport()->height() - 10);

    struct Case {
        const char* what;
        QPoint at;
        Qt::KeyboardModifiers keys;
        std::string source;
        std::string folder;
        Lands lands;
    };
    const Case cases[] = {
        {"folder row, Ctrl", view->row_rect(0, box_row).center(), Qt::ControlModifier, dir_.write("one.txt", "1"), box,
         Lands::Copied},
        {"folder row of the next column, Shift", view->row_rect(1, 0).center(), Qt::ShiftModifier,
         dir_.write("two.txt", "2"), inner, Lands::Moved},
        {"a column's own space, no key", below_rows, {}, dir_.write("three.txt", "3"), box, Lands::Moved},
        {"a file row: the column's folder", view->row_rect(0, 1 - box_row).center(), Qt::ShiftModifier,
         dir_.write("four.txt", "4"), work, Lands::Moved},
        {"a folder onto what it holds", view->row_rect(1, 0).center(), {}, box, inner, Lands::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(drop_on(view->viewport(), {c.source}, c.at, c.keys), c.lands != Lands::Refused);
        expect_landed(registry, c.source, c.folder, c.lands);
    }
}

TEST_F(DragDrop, GalleryStripTakesDropsOnFolderThumbnailsAndTheShownFolder) {
    const std::string work = dir_.mkdir("work");
    const std::string box = dir_.mkdir("work/box");
    dir_.write("work/w.txt", "w");
    finder::Finder tab(work, std::nullopt, nullptr);
    finder::transfer::Registry registry;
    registry.attach(&tab);
    tab.view = settings::ViewKind::Gallery;
    auto area = open(tab, 700, 500);
    ASSERT_EQ(area->shown(), area->gallery());
    GalleryStrip* strip = area->gallery()->strip();
    ASSERT_EQ(tab.items.size(), 2u);
    const std::size_t box_item = tab.items[0].path == box ? 0 : 1;
    ASSERT_EQ(tab.items[box_item].path, box);
    const QPoint past_thumbs(strip->viewport()->width() - 10, strip->viewport()->height() / 2);
    ASSERT_FALSE(strip->item_at(past_thumbs));

    struct Case {
        const char* what;
        QPoint at;
        Qt::KeyboardModifiers keys;
        std::string source;
        std::string folder;
        Lands lands;
    };
    const Case cases[] = {
        {"folder thumbnail, Ctrl", strip->thumb_rect(box_item).center(), Qt::ControlModifier,
         dir_.write("one.txt", "1"), box, Lands::Copied},
        {"file thumbnail: the shown folder", strip->thumb_rect(1 - box_item).center(), Qt::ShiftModifier,
         dir_.write("two.txt", "2"), work, Lands::Moved},
        {"the strip's space, no key", past_thumbs, {}, dir_.write("three.txt", "3"), work, Lands::Moved},
        {"a folder onto itself", strip->thumb_rect(box_item).center(), {}, box, box, Lands::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(drop_on(strip->viewport(), {c.source}, c.at, c.keys), c.lands != Lands::Refused);
        expect_landed(registry, c.source, c.folder, c.lands);
    }
}

}  // namespace
}  // namespace item_views

namespace item_views {
namespace {

using Mode = finder::Finder::SpringMode;

// Which folders a hover opens, and how: never the shown folder; in the column
// view neither a column of the chain nor the one selected folder's column.
TEST_F(DragDrop, SpringModesByView) {
    const std::string work = dir_.mkdir("work");
    const std::string box = dir_.mkdir("work/box");
    const std::string inner = dir_.mkdir("work/box/inner");
    const std::string other = dir_.mkdir("work/box/other");
    const std::string elsewhere = dir_.mkdir("elsewhere");
    finder::Finder tab(box, std::nullopt, nullptr);
    ASSERT_TRUE(testing_support::wait_for([&] { return tab.items.size() == 2; }));
    EXPECT_EQ(tab.spring_mode(box), Mode::None);
    EXPECT_EQ(tab.spring_mode(inner), Mode::Navigate);
    EXPECT_EQ(tab.spring_mode(work), Mode::Navigate) << "an ancestor opens outside the column view";

    tab.view = settings::ViewKind::Columns;
    tab.column_root = work;
    const std::size_t inner_item = tab.items[0].path == inner ? 0 : 1;
    tab.select_only(inner_item);
    const struct {
        std::string folder;
        Mode mode;
    } cases[] = {
        {box, Mode::None},          // the shown folder
        {work, Mode::None},         // a column of the chain
        {inner, Mode::None},        // its contents show as the next column
        {other, Mode::Column},      // a sibling opens as a column
        {elsewhere, Mode::Column},  // outside the chain (opened by navigating)
    };
    for (const auto& c : cases)
        EXPECT_EQ(tab.spring_mode(c.folder), c.mode) << c.folder;
    tab.searching = true;
    EXPECT_EQ(tab.spring_mode(work), Mode::Navigate) << "search results show as a list";
}

// The spring opens the hovered folder after its time, unless the hover left
// it (or a drop ended the drag) first; a column opens beside its parent.
TEST_F(DragDrop, SpringOpensTheHoveredFolderOnlyWhileItIsHovered) {
    const std::string work = dir_.mkdir("work");
    const std::string box = dir_.mkdir("work/box");
    const std::string inner = dir_.mkdir("work/box/inner");
    finder::Finder tab(work, std::nullopt, nullptr);
    ASSERT_TRUE(testing_support::wait_for([&] { return tab.listed && tab.items.size() == 1; }));

    tab.spring_over(box, true);
    ASSERT_TRUE(tab.spring);
    const auto armed = tab.spring->since;
    tab.spring_over(box, true);
    EXPECT_EQ(tab.spring->since, armed) << "hovering on keeps the running timer";
    tab.spring_over(box, false);
    EXPECT_FALSE(tab.spring);
    tab.spring_fired(box, armed);
    EXPECT_EQ(tab.folder, work) << "left before its time: nothing opens";

    tab.spring_over(box, true);
    const auto first = tab.spring->since;
    tab.spring_over(inner, true);  // another folder re-arms
    ASSERT_TRUE(tab.spring);
    EXPECT_EQ(tab.spring->folder, inner);
    tab.spring_fired(box, first);
    EXPECT_EQ(tab.folder, work) << "a superseded timer does nothing";

    tab.spring_over(inner, false);
    tab.spring_over(box, true);
    ASSERT_TRUE(testing_support::wait_for([&] { return finder::same_path(tab.folder, box); }));
    EXPECT_FALSE(tab.spring);

    // The column view: the folder opens as the column after its parent.
    tab.view = settings::ViewKind::Columns;
    tab.column_root = work;
    ASSERT_TRUE(testing_support::wait_for([&] { return tab.listed && finder::same_path(*tab.listed, box); }));
    tab.column_into(work, std::nullopt);
    ASSERT_TRUE(testing_support::wait_for([&] { return tab.listed && finder::same_path(*tab.listed, work); }));
    tab.spring_over(inner, true);
    ASSERT_EQ(tab.spring->mode, Mode::Column);
    ASSERT_TRUE(testing_support::wait_for([&] {
        return finder::same_path(tab.folder, box) && tab.selection.size() == 1 && tab.cursor &&
               finder::same_path(tab.items[*tab.cursor].path, inner);
    }));
    EXPECT_EQ(tab.column_root, work);
}

// The message page instead of rows ("Folder is empty", "Looking…") takes
// drops for the shown folder, and only where new items may land.
TEST_F(DragDrop, TheEmptyFolderPageTakesDropsIntoTheFolder) {
    const std::string empty = dir_.mkdir("work/empty");
    finder::Finder tab(empty, std::nullopt, nullptr);
    finder::transfer::Registry registry;
    registry.attach(&tab);
    auto area = open(tab);
    ASSERT_TRUE(testing_support::wait_for([&] { return area->message_label()->text() == "Folder is empty"; }));
    ASSERT_EQ(area->shown(), area->message_label());
    const QPoint middle = area->message_label()->rect().center();

    const std::string one = dir_.write("one.txt", "1");
    EXPECT_TRUE(drop_on(area->message_label(), {one}, middle, Qt::ControlModifier));
    expect_landed(registry, one, empty, Lands::Copied);
    EXPECT_FALSE(drop_on(area->message_label(), {empty}, middle, {})) << "a folder never goes into itself";

    // The copy may already be listed: going to the place drops the folder's rows.
    tab.go_virtual(finder::places::Virtual{finder::places::VirtualKind::Recents, {}});
    area->refresh();
    ASSERT_TRUE(testing_support::wait_for([&] { return area->shown() == area->message_label(); }));
    const std::string two = dir_.write("two.txt", "2");
    EXPECT_FALSE(drop_on(area->message_label(), {two}, middle, {})) << "a place has no folder to drop into";
}

}  // namespace
}  // namespace item_views
