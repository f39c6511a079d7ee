// The status bar's line for a table of counts, selections, free space, notes
// and notices; the path bar's segments for nested, root and archive paths,
// and the bars drawn for a real tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <tuple>

#include "finder/finder.h"
#include "finder/places/trash_can.h"
#include "listing/format.h"
#include "macos/files.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/path_bar.h"
#include "tab_view/status_bar.h"

namespace tab_view {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

TEST(StatusText, CountsSelectionFreeSpaceAndNotes) {
    struct Case {
        const char* label;
        StatusFacts facts;
        std::string text;
        bool notice = false;
    };
    auto folder = [](std::size_t top, std::size_t items, std::size_t listing, std::size_t selected,
                     std::optional<std::uint64_t> free, std::string note = {}) {
        StatusFacts f;
        f.top_items = top;
        f.items = items;
        f.listing = listing;
        f.selected = selected;
        f.free_space = free;
        f.note = std::move(note);
        return f;
    };
    StatusFacts search = folder(1, 1, 9, 0, 1000, "1 found");
    search.searching = true;
    StatusFacts search_many = folder(0, 7, 9, 3, 1000);
    search_many.searching = true;
    StatusFacts airdrop = folder(0, 0, 0, 0, std::nullopt, "Looking…");
    airdrop.folder = false;
    airdrop.airdrop = true;
    StatusFacts not_listed = folder(0, 0, 0, 0, 1000);
    not_listed.listed = false;
    StatusFacts not_listed_note = not_listed;
    not_listed_note.note = "listing";
    StatusFacts recents = folder(0, 5, 0, 2, 1000);
    recents.folder = false;
    StatusFacts noticed = folder(3, 3, 3, 2, 1000, "note");
    noticed.notice = "Couldn’t move “a” to the Trash.";

    StatusFacts many = folder(1204, 1204, 1204, 3, 12'000'000'000);
    StatusFacts looking = recents;
    looking.note = "Looking\u2026";
    const std::vector<Case> cases = {
        {"thousands, a selection and free space", many, "1,204 items, 3 selected, 12.00 GB free"},
        {"three of twelve selected", folder(12, 12, 12, 3, 5'000'000'000), "12 items, 3 selected, 5.00 GB free"},
        {"hidden files, one selected", folder(10, 10, 14, 1, 2000), "10 items (4 hidden), 1 selected, 2 KB free"},
        {"expanded children do not count", folder(10, 13, 14, 0, 2000), "10 items (4 hidden), 2 KB free"},
        {"one item, free space unknown", folder(1, 1, 1, 0, std::nullopt), "1 item"},
        {"fewer entries than items: no hidden count", folder(5, 5, 3, 0, std::nullopt), "5 items"},
        {"one search hit, note left out", search, "1 item"},
        {"search selection", search_many, "7 items, 3 selected"},
        {"AirDrop looking", airdrop, " \u00b7 Looking\u2026"},
        {"listing not arrived", not_listed, ""},
        {"listing not arrived, with a note", not_listed_note, " \u00b7 listing"},
        {"a place with two selected", recents, "5 items, 2 selected"},
        {"a place still looking", looking, "5 items, 2 selected \u00b7 Looking\u2026"},
        {"a notice replaces everything", noticed, "Couldn\u2019t move \u201ca\u201d to the Trash.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        StatusLine line = status_text(c.facts);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.notice, c.notice);
    }
}

std::vector<std::string> paths(const std::vector<SegmentPath>& segs) {
    std::vector<std::string> out;
    for (const auto& s : segs)
        out.push_back(s.path);
    return out;
}
std::vector<std::string> names(const std::vector<SegmentPath>& segs) {
    std::vector<std::string> out;
    for (const auto& s : segs)
        out.push_back(s.name);
    return out;
}

TEST(PathSegments, NestedRootAndArchivePaths) {
    struct Case {
        const char* label;
        std::string target;
        std::optional<archives::Source> source;
        std::vector<std::string> paths;
        std::vector<std::string> names;
    };
    const archives::Source zip{"/home/ana/photos.zip", "/cache/K1"};
    const std::vector<Case> cases = {
        {"nested", "/a/b/c", std::nullopt, {"/", "/a", "/a/b", "/a/b/c"}, {"Disk", "a", "b", "c"}},
        {"root", "/", std::nullopt, {"/"}, {"Disk"}},
        {"doubled and dot components; the target as given",
         "/a//b/./c/",
         std::nullopt,
         {"/", "/a", "/a/b", "/a//b/./c/"},
         {"Disk", "a", "b", "c"}},
        {"relative", "a/b", std::nullopt, {"a", "a/b"}, {"a", "b"}},
        {"file in an archive",
         "/cache/K1/dir/f.txt",
         zip,
         {"/", "/home", "/home/ana", "/cache/K1", "/cache/K1/dir", "/cache/K1/dir/f.txt"},
         {"Disk", "home", "ana", "photos.zip", "dir", "f.txt"}},
        {"the archive's top level",
         "/cache/K1",
         zip,
         {"/", "/home", "/home/ana", "/cache/K1"},
         {"Disk", "home", "ana", "photos.zip"}},
        {"archive at the root",
         "/cache/K1/x",
         archives::Source{"/top.tar", "/cache/K1"},
         {"/", "/cache/K1", "/cache/K1/x"},
         {"Disk", "top.tar", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto segs = segment_paths(c.target, c.source, "Disk");
        EXPECT_EQ(paths(segs), c.paths);
        EXPECT_EQ(names(segs), c.names);
    }
}

class Bars : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        dir_.mkdir("root/sub");
        dir_.write("root/sub/a.txt", "a");
        dir_.write("root/sub/.hidden", "h");
        dir_.write("root/sub/b.txt", "bb");
    }
    void TearDown() override { settings::wait_for_saves(); }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
};

TEST_F(Bars, DrawTheTabAndNavigateBySegment) {
    finder::Finder tab(root_ + "/sub", std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value() && !tab.items.empty(); }));
    StatusBar status(&tab);
    PathBar bar(&tab);
    bar.resize(700, 26);
    bar.show();
    EXPECT_EQ(status.objectName(), "status-bar");
    EXPECT_EQ(bar.objectName(), "path-bar");
    ASSERT_TRUE(tab.free_space.has_value());
    // Counts and free space, not how long the listing took.
    EXPECT_FALSE(tab.timing.empty());
    EXPECT_TRUE(status.line().text.starts_with("2 items (1 hidden), ")) << status.line().text;
    EXPECT_TRUE(status.line().text.ends_with(" free")) << status.line().text;

    tab.show_notice("Something failed.");
    EXPECT_EQ(status.line().text, "Something failed.");
    EXPECT_TRUE(status.line().notice);

    // With a cursor, the last segment is the item itself.
    tab.select_only(0);
    const auto& segs = bar.segments();
    ASSERT_FALSE(segs.empty());
    EXPECT_EQ(segs.back().path, tab.items[0].path);
    EXPECT_FALSE(segs.back().is_dir);
    EXPECT_EQ(segs[segs.size() - 2].path, root_ + "/sub");

    // A click on the segment of the root folder shows it; the file segment does nothing.
    const std::size_t root_index = segs.size() - 3;
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.segment_rect(segs.size() - 1).center().toPoint());
    EXPECT_EQ(tab.folder, root_ + "/sub");
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.segment_rect(root_index).center().toPoint());
    EXPECT_EQ(tab.folder, root_);
}

// The free space follows the disk: it is read again when the shown folder
// changes on disk and after the tab's own commands elsewhere, never on a timer.
TEST_F(Bars, FreeSpaceFollowsTheDisk) {
    auto free = std::make_shared<std::atomic<std::uint64_t>>(1'000'000'000);
    finder::set_free_space_source([free](const std::string&) { return std::optional<std::uint64_t>(free->load()); });
    struct Reset {
        ~Reset() { finder::set_free_space_source({}); }
    } reset;
    finder::Finder tab(root_ + "/sub", std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value() && !tab.items.empty(); }));
    StatusBar status(&tab);
    auto shows = [&](std::uint64_t bytes) {
        return status.line().text.ends_with(", " + listing::human_size(bytes) + " free");
    };
    EXPECT_TRUE(shows(*free)) << status.line().text;

    const struct {
        const char* what;
        std::uint64_t free;
        std::function<void()> change;
    } cases[] = {
        {"a file made in the folder", 300'000'000, [&] { dir_.write("root/sub/big.bin", "b"); }},
        {"a file removed from it", 700'000'000, [&] { std::filesystem::remove(root_ + "/sub/big.bin"); }},
        {"a command of the tab in another folder", 500'000'000, [&] { tab.reload_folders({root_}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *free = c.free;
        c.change();
        EXPECT_TRUE(wait_for([&] { return shows(c.free); })) << status.line().text;
    }
}

// In the Trash the bar shows the Trash as one place, named as the sidebar
// names it, then what lies in it; the Trash's segment opens the Trash place,
// never the Trash's own folders.
TEST_F(Bars, TheTrashIsOneSegmentThatOpensTheTrash) {
    env_.set("XDG_DATA_HOME", dir_ / "data-home");
    dir_.write("root/box/in.txt", "i");
    auto file = trash::put(root_ + "/sub/a.txt");
    ASSERT_TRUE(file.ok()) << file.error().text;
    auto box = trash::put(root_ + "/box");
    ASSERT_TRUE(box.ok()) << box.error().text;
    const std::string trash = macos::trash_word();
    const std::string files = *finder::parent_of(*file);
    auto names_of = [](const std::vector<listing::Entry>& segs) {
        std::vector<std::string> out;
        for (const auto& e : segs)
            out.push_back(e.name.str());
        return out;
    };
    const struct {
        const char* label;
        std::string folder;
        const char* cursor;  // the item chosen, or none
        std::vector<std::string> names;
    } cases[] = {
        {"the Trash's folder, nothing chosen", files, nullptr, {trash}},
        {"an item in the Trash", files, "a.txt", {trash, "a.txt"}},
        {"inside a trashed folder", *box, "in.txt", {trash, "box", "in.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        finder::Finder tab(c.folder, std::nullopt, nullptr);
        ASSERT_TRUE(wait_for([&] { return tab.listed.has_value() && !tab.items.empty(); }));
        if (c.cursor) {
            const auto at = std::find_if(tab.items.begin(), tab.items.end(),
                                         [&](const auto& e) { return e.name.str() == c.cursor; });
            ASSERT_NE(at, tab.items.end());
            tab.select_only(static_cast<std::size_t>(at - tab.items.begin()));
        }
        PathBar bar(&tab);
        bar.resize(700, 26);
        bar.show();
        EXPECT_EQ(names_of(bar.segments()), c.names);
        // Past the Trash's own segment, no segment is a folder of the Trash's own.
        for (std::size_t k = 1; k < bar.segments().size(); ++k)
            EXPECT_FALSE(trash::is_files_folder(bar.segments()[k].path) || !trash::contains(bar.segments()[k].path))
                << bar.segments()[k].path;
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.segment_rect(0).center().toPoint());
        ASSERT_TRUE(tab.place.has_value());
        EXPECT_EQ(tab.place->kind, finder::places::VirtualKind::Trash);
    }
}

TEST_F(Bars, FolderSegmentsTakeDropsOnlyWithAFileJobHandler) {
    finder::Finder tab(root_ + "/sub", std::nullopt, nullptr);
    PathBar bar(&tab);
    bar.resize(700, 26);
    bar.show();
    ASSERT_GE(bar.segments().size(), 2u);
    const std::size_t last = bar.segments().size() - 1;
    const QPoint at = bar.segment_rect(last - 1).center().toPoint();
    QMimeData mime;
    mime.setData("text/uri-list", QUrl::fromLocalFile(QString::fromStdString(root_ + "/sub/a.txt")).toEncoded());

    QDragEnterEvent refused(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &refused);
    EXPECT_FALSE(refused.isAccepted()) << "no file jobs: the segment takes nothing";

    std::vector<std::tuple<std::vector<std::string>, std::string, int>> asked;
    QObject::connect(
        &tab, &finder::Finder::transfer_requested,
        [&](const std::vector<std::string>& p, const std::string& d, int m) { asked.emplace_back(p, d, m); });
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&bar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&bar, &drop);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(std::get<0>(asked[0]), std::vector<std::string>{root_ + "/sub/a.txt"});
    EXPECT_EQ(std::get<1>(asked[0]), bar.segments()[last - 1].path);
    EXPECT_EQ(std::get<2>(asked[0]), 2) << "Shift moves";

    // A drag that enters beside the segments, which take nothing there, is
    // still taken in (with no action), so that its moves reach the segments:
    // Qt sends no moves to a widget that ignored the drag's enter.
    const QPoint beside(bar.width() - 4, bar.height() / 2);
    ASSERT_FALSE(bar.segment_at(beside));
    QDragEnterEvent outside(beside, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &outside);
    EXPECT_TRUE(outside.isAccepted()) << "the drag is taken in";
    EXPECT_EQ(outside.dropAction(), Qt::IgnoreAction) << "but nothing is dropped there";
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent later(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &later);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(std::get<1>(asked[1]), bar.segments()[last - 1].path);
}

}  // namespace
}  // namespace tab_view
