// The preview pane's facts for an image, a PDF and a text file made here, its
// messages for no and several items; the sidebar's sections, the current row,
// drops on the Favorites header, the Trash row and folder rows, and the
// decoding of dropped file URLs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>

#include "finder/finder.h"
#include "finder/transfer/registry.h"
#include "listing/format.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/drag_area.h"
#include "tab_view/path_bar.h"
#include "tab_view/preview_pane.h"
#include "tab_view/sidebar.h"

namespace tab_view {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

std::string make_pdf(const std::string& path, int pages) {
    QPdfWriter writer(QString::fromStdString(path));
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        p.drawText(100, 100, QString("page %1").arg(i + 1));
    }
    return path;
}

class Chrome : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        env_.set("HOME", dir_.mkdir("home"));
        env_.set("XDG_CONFIG_HOME", dir_.mkdir("config"));
        env_.set("XDG_DATA_HOME", dir_ / "data-home");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
    }
    void TearDown() override { settings::wait_for_saves(); }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
};

TEST_F(Chrome, MoreInfoForImagePdfAndText) {
    std::string image = root_ + "/pic.png";
    ASSERT_TRUE(QImage(30, 20, QImage::Format_RGB32).save(QString::fromStdString(image)));
    std::string pdf = make_pdf(root_ + "/doc.pdf", 3);
    std::string text = dir_.write("root/notes.txt", "just words\n");
    std::string odd = dir_.write("root/fake.pdf", "not a pdf");
    struct Case {
        std::string path;
        Facts facts;
    };
    const std::vector<Case> cases = {
        {image, {{"Dimensions", "30 × 20"}}},
        {pdf, {{"Pages", "3"}}},
        {text, {}},
        {odd, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(more_info(c.path), c.facts);
    }
    // The recently-used list gives the last opening.
    const std::string other = dir_.write("root/opened.txt", "o");
    dir_.write("data-home/recently-used.xbel",
               "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n<bookmark href=\"" +
                   QUrl::fromLocalFile(QString::fromStdString(other)).toEncoded().toStdString() +
                   "\" added=\"2024-03-04T10:00:00Z\" modified=\"2024-03-04T10:00:00Z\" "
                   "visited=\"2024-03-05T12:30:00Z\"/>\n</xbel>\n");
    const std::int64_t visited = QDateTime::fromString("2024-03-05T12:30:00Z", Qt::ISODate).toSecsSinceEpoch();
    EXPECT_EQ(more_info(other), (Facts{{"Last opened", listing::date_label(visited).str()}}));

    const std::string url = "https://example.org/notes.txt";
    if (::setxattr(text.c_str(), "user.xdg.origin.url", url.data(), url.size(), 0) != 0)
        GTEST_SKIP() << "user attributes are not supported here";
    EXPECT_EQ(more_info(text), (Facts{{"Where from", url}}));
}

TEST_F(Chrome, PreviewPaneFollowsTheSelection) {
    ASSERT_TRUE(QImage(40, 10, QImage::Format_RGB32).save(QString::fromStdString(root_ + "/a.png")));
    make_pdf(root_ + "/b.pdf", 2);
    dir_.mkdir("root/c");
    finder::Finder tab(root_, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == 3; }));
    PreviewPane pane(&tab);
    pane.resize(260, 600);
    pane.show();
    EXPECT_EQ(pane.objectName(), "preview-pane");
    EXPECT_EQ(pane.message(), "No Selection");

    auto index_of = [&](const std::string& name) {
        for (std::size_t i = 0; i < tab.items.size(); ++i)
            if (tab.items[i].name.str() == name)
                return i;
        return tab.items.size();
    };
    auto labels = [&] {
        std::vector<std::string> out;
        for (const auto& f : pane.facts())
            out.push_back(f.first);
        return out;
    };
    tab.select_only(index_of("a.png"));
    EXPECT_EQ(pane.message(), "");
    EXPECT_EQ(pane.name(), "a.png");
    EXPECT_TRUE(pane.kind().contains(" · ")) << pane.kind().toStdString();
    ASSERT_TRUE(wait_for([&] { return pane.facts().size() == 3; }));
    EXPECT_EQ(labels(), (std::vector<std::string>{"Created", "Modified", "Dimensions"}));
    EXPECT_EQ(pane.facts()[2].second, "40 × 10");
    EXPECT_NE(pane.findChild<QWidget*>("more-info"), nullptr);

    tab.select_only(index_of("b.pdf"));
    ASSERT_TRUE(wait_for([&] { return pane.facts().size() == 3; }));
    EXPECT_EQ(pane.facts()[2], (std::pair<std::string, std::string>{"Pages", "2"}));

    tab.select_only(index_of("c"));
    EXPECT_EQ(pane.kind().contains(" · "), false) << "a folder shows no size";
    EXPECT_EQ(labels(), (std::vector<std::string>{"Created", "Modified"}));

    tab.select_only(index_of("a.png"));
    ASSERT_TRUE(wait_for([&] { return pane.facts().size() == 3; }));
    tab.selection = {tab.items[0].path, tab.items[1].path};
    Q_EMIT tab.selection_changed();
    EXPECT_EQ(pane.message(), "2 items selected");
    // Going back to the cached item shows its facts at once.
    tab.select_only(index_of("a.png"));
    EXPECT_EQ(pane.facts().size(), 3u);
}

// A pane too short for the whole item (a short window, or one on a scaled
// screen) makes the image smaller: the name, kind and facts stay below it and
// "More…" stays in the pane, also when the facts arrive after the item shows
// and when the pane is resized; a tall pane gives the image its full size.
TEST_F(Chrome, PreviewPaneShrinksTheImageToFitAShortPane) {
    ASSERT_TRUE(QImage(400, 300, QImage::Format_RGB32).save(QString::fromStdString(root_ + "/a.png")));
    finder::Finder tab(root_, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == 1; }));
    // The tab body gives the pane its frame as a child: no minimum size holds it.
    QWidget body;
    body.resize(260, 700);
    auto* pane = new PreviewPane(&tab, &body);
    pane->setGeometry(0, 0, 260, 330);
    body.show();
    auto* image = pane->findChild<QLabel*>("preview-image");
    auto* name = pane->findChild<QLabel*>("preview-name");
    auto* kind = pane->findChild<QLabel*>("preview-kind");
    auto* more = pane->findChild<QLabel*>("more-info");
    ASSERT_TRUE(image && name && kind && more);
    auto in_pane = [&](const QWidget* w) { return QRect(w->mapTo(pane, QPoint(0, 0)), w->size()); };
    auto expect_fits = [&] {
        QApplication::processEvents();
        EXPECT_LE(in_pane(image).bottom(), in_pane(name).top());
        EXPECT_LE(in_pane(name).bottom(), in_pane(kind).top());
        EXPECT_LE(in_pane(more).bottom(), pane->height());
        ASSERT_FALSE(image->pixmap().isNull());
        EXPECT_EQ(image->pixmap().deviceIndependentSize().toSize(), image->size());
    };
    tab.select_only(0);
    ASSERT_TRUE(wait_for([&] { return pane->facts().size() == 3; }));
    expect_fits();
    for (const int height : {380, 330, 700}) {
        SCOPED_TRACE(height);
        pane->setGeometry(0, 0, 260, height);
        expect_fits();
    }
    EXPECT_EQ(image->width(), 220) << "a tall pane";
}

TEST(DroppedPaths, DecodesFileUrlsToBytes) {
    QByteArray list =
        "# comment\r\n"
        "file:///tmp/a%20b\r\n"
        "file://localhost/tmp/c\r\n"
        "file://other/tmp/d\r\n"
        "https://example.org/x\r\n"
        "file:///tmp/%FF%fe\r\n"
        "file:///tmp/bad%2\r\n"
        "file:///tmp/nul%00\n";
    EXPECT_EQ(dropped_paths(list), (std::vector<std::string>{"/tmp/a b", "/tmp/c", "/tmp/\xff\xfe"}));
}

QMimeData* uri_mime(const std::vector<std::string>& paths) {
    auto* mime = new QMimeData;
    QByteArray list;
    for (const auto& p : paths)
        list += QUrl::fromLocalFile(QString::fromStdString(p)).toEncoded() + "\r\n";
    mime->setData("text/uri-list", list);
    return mime;
}

// Whether an answered enter offers to take the drop where it happened (an
// enter may be taken in with no action, only to follow the drag further on).
bool offers_drop(const QDropEvent& event) {
    return event.isAccepted() && event.dropAction() != Qt::IgnoreAction;
}

void drop_on(QWidget* w, QPointF at, QMimeData* mime) {
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
}

TEST_F(Chrome, SidebarSectionsAndDrops) {
    settings::update([](settings::Settings& s) { s.sidebar.tags = false; });
    finder::Finder tab(root_, std::nullopt, nullptr);
    Sidebar sidebar(&tab);
    sidebar.resize(196, 900);
    sidebar.show();
    PlacesList* list = sidebar.places();
    std::vector<std::string> titles;
    for (const auto& s : list->sections())
        titles.push_back(s.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Favorites", "Locations"}));
    settings::update([](settings::Settings& s) { s.sidebar.tags = true; });
    ASSERT_TRUE(wait_for([&] { return list->sections().size() == 3; }));
    EXPECT_EQ(list->sections()[2].rows.size(), 7u);
    EXPECT_NE(sidebar.findChild<QWidget*>("sidebar"), nullptr);
    EXPECT_NE(sidebar.findChild<QWidget*>("sidebar-places"), nullptr);
    EXPECT_NE(sidebar.findChild<DragArea*>("sidebar-top"), nullptr) << "the top strip moves the window";

    // The root row is current while "/" is shown, never during a search.
    tab.navigate("/");
    EXPECT_TRUE(list->is_current({"location", 0}));
    tab.searching = true;
    EXPECT_FALSE(list->is_current({"location", 0}));
    tab.searching = false;

    // Clicking the home row shows the home folder.
    const auto& favs = list->sections()[0].rows;
    std::size_t home_row = favs.size();
    for (std::size_t i = 0; i < favs.size(); ++i)
        if (favs[i].icon == "house")
            home_row = i;
    ASSERT_LT(home_row, favs.size());
    QTest::mouseClick(list, Qt::LeftButton, {}, list->row_rect({"favorite", home_row}).center().toPoint());
    EXPECT_EQ(tab.folder, dir_ / "home");

    // Two folders and a file dropped on the header: the folders are added.
    std::string f1 = dir_.mkdir("root/one"), f2 = dir_.mkdir("root/two"), file = dir_.write("root/x.txt", "x");
    std::unique_ptr<QMimeData> mime(uri_mime({f1, file, f2}));
    drop_on(list, list->header_rect("Favorites").center(), mime.get());
    ASSERT_TRUE(settings::current().favorites.has_value());
    const auto& stored = *settings::current().favorites;
    ASSERT_GE(stored.size(), 2u);
    EXPECT_EQ(stored[stored.size() - 2].path, f1);
    EXPECT_EQ(stored.back().path, f2);

    // Without a file-job handler a folder row takes no drop; with one it hands the request on.
    std::vector<std::pair<std::vector<std::string>, std::string>> asked;
    QDragEnterEvent enter(list->row_rect({"location", 0}).center().toPoint(), Qt::CopyAction, mime.get(),
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    EXPECT_FALSE(offers_drop(enter));
    QObject::connect(
        &tab, &finder::Finder::transfer_requested,
        [&](const std::vector<std::string>& p, const std::string& dest, int) { asked.emplace_back(p, dest); });
    std::unique_ptr<QMimeData> one(uri_mime({file}));
    drop_on(list, list->row_rect({"location", 0}).center(), one.get());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, std::vector<std::string>{file});
    EXPECT_EQ(asked[0].second, "/");
}

// Drops on sidebar folder rows and path-bar segments reach the file jobs and
// land on disk: Ctrl copies, Shift moves, no key moves on one device; a
// folder never goes into itself or below itself.
TEST_F(Chrome, SidebarRowsAndPathSegmentsMoveAndCopyDroppedFiles) {
    const std::string shelf = dir_.mkdir("root/shelf");
    const std::string deep = dir_.mkdir("root/shelf/deep");
    settings::update([&](settings::Settings& s) { s.favorites = std::vector<settings::Favorite>{{shelf, {}}}; });
    settings::wait_for_saves();
    finder::Finder tab(deep, std::nullopt, nullptr);
    finder::transfer::Registry registry;
    registry.attach(&tab);
    Sidebar sidebar(&tab);
    sidebar.resize(196, 900);
    sidebar.show();
    PathBar bar(&tab);
    bar.resize(900, 26);
    bar.show();
    PlacesList* list = sidebar.places();
    std::optional<std::size_t> shelf_row;
    for (std::size_t i = 0; i < list->sections()[0].rows.size(); ++i)
        if (list->sections()[0].rows[i].favorite == 0u)
            shelf_row = i;
    ASSERT_TRUE(shelf_row);
    std::optional<std::size_t> shelf_segment;
    for (std::size_t k = 0; k < bar.segments().size(); ++k)
        if (bar.segments()[k].path == shelf)
            shelf_segment = k;
    ASSERT_TRUE(shelf_segment);

    enum class Lands { Copied, Moved, Refused };
    struct Case {
        const char* what;
        bool on_bar;
        Qt::KeyboardModifiers keys;
        std::string source;
        Lands lands;
    };
    const Case cases[] = {
        {"row, Ctrl", false, Qt::ControlModifier, dir_.write("root/one.txt", "1"), Lands::Copied},
        {"row, Shift", false, Qt::ShiftModifier, dir_.write("root/two.txt", "2"), Lands::Moved},
        {"row, no key, same device", false, {}, dir_.write("root/three.txt", "3"), Lands::Moved},
        {"row, the folder itself", false, {}, shelf, Lands::Refused},
        {"segment, Ctrl", true, Qt::ControlModifier, dir_.write("root/four.txt", "4"), Lands::Copied},
        {"segment, Shift", true, Qt::ShiftModifier, dir_.write("root/five.txt", "5"), Lands::Moved},
        {"segment, a folder that holds it", true, {}, dir_.path() + "/root", Lands::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* target = c.on_bar ? static_cast<QWidget*>(&bar) : static_cast<QWidget*>(list);
        const QPointF at =
            c.on_bar ? bar.segment_rect(*shelf_segment).center() : list->row_rect({"favorite", *shelf_row}).center();
        std::unique_ptr<QMimeData> mime(uri_mime({c.source}));
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, c.keys);
        QApplication::sendEvent(target, &enter);
        EXPECT_EQ(offers_drop(enter), c.lands != Lands::Refused);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, c.keys);
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(drop.isAccepted(), c.lands != Lands::Refused);
        if (c.lands == Lands::Refused) {
            EXPECT_TRUE(std::filesystem::is_directory(c.source));
            continue;
        }
        const std::string landed = shelf + "/" + std::filesystem::path(c.source).filename().string();
        EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(landed) && registry.running() == 0; }));
        EXPECT_EQ(std::filesystem::exists(c.source), c.lands == Lands::Copied);
    }
    EXPECT_EQ(std::filesystem::directory_iterator(deep), std::filesystem::directory_iterator())
        << "nothing went into the folder below";
}

TEST_F(Chrome, SidebarDragStripOnlyWithoutTheWindowManagersTitleBar) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    const struct {
        const char* name;
        Qt::WindowFlags flags;
        bool strip;
    } cases[] = {
        {"title bar from the window manager", Qt::Window, false},
        {"frameless window", Qt::Window | Qt::FramelessWindowHint, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window(nullptr, c.flags);
        auto* box = new QVBoxLayout(&window);
        auto* sidebar = new Sidebar(&tab, &window);
        box->addWidget(sidebar);
        window.resize(220, 600);
        window.show();
        auto* strip = sidebar->findChild<DragArea*>("sidebar-top");
        auto* places = sidebar->findChild<QWidget*>("sidebar-places");
        ASSERT_NE(strip, nullptr);
        ASSERT_NE(places, nullptr);
        ASSERT_TRUE(wait_for([&] { return places->isVisible() && places->height() > 0; }));
        EXPECT_EQ(strip->isVisible(), c.strip);
        // Without the strip the places start at the panel's top, not under an empty band.
        auto top = [&] { return places->mapTo(sidebar, QPoint(0, 0)).y(); };
        if (c.strip)
            EXPECT_TRUE(wait_for([&] { return top() >= strip->height(); })) << top();
        else
            EXPECT_TRUE(wait_for([&] { return top() < 16; })) << top();
    }
}

TEST_F(Chrome, SidebarEjectReorderAndTrashDrops) {
    // A volume that is no real mount: ejecting it fails with the platform's text.
    set_places_environment([&] {
        finder::places::Environment env;
        env.home = dir_ / "home";
        env.user = "ana";
        env.root_name = "Disk";
        env.mounts = {{"/mnt/Backup", "vfat", "/dev/sdz1"}};
        env.ejectable = [](const finder::places::Mount&) { return true; };
        return env;
    });
    settings::update([](settings::Settings& s) {
        s.favorites = std::vector<settings::Favorite>{{"/a", {}}, {"/b", {}}, {"/c", {}}};
    });
    settings::wait_for_saves();
    finder::Finder tab(root_, std::nullopt, nullptr);
    Sidebar sidebar(&tab);
    sidebar.resize(196, 900);
    sidebar.show();
    PlacesList* list = sidebar.places();
    const auto* backup = list->place({"location", 1});
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->name, "Backup");
    EXPECT_EQ(backup->icon, "externaldrive");
    EXPECT_TRUE(list->eject_rect({"location", 0}).isEmpty()) << "the root has no eject button";
    ASSERT_FALSE(list->eject_rect({"location", 1}).isEmpty());
    // The button is the tab's eject: a tab showing a folder on the volume
    // leaves it for the home folder first, and a failure names the volume.
    struct EjectCase {
        std::string shown;
        std::string after;
    };
    const std::vector<EjectCase> ejects = {
        {root_, root_},  // elsewhere: the row's click does not fire
        {"/mnt/Backup/Photos", dir_ / "home"},
    };
    for (const auto& c : ejects) {
        SCOPED_TRACE(c.shown);
        tab.navigate(c.shown);
        ASSERT_EQ(tab.folder, c.shown);
        tab.notice.reset();
        const QRectF button = list->eject_rect({"location", 1});
        QTest::mouseClick(list, Qt::LeftButton, {}, button.center().toPoint());
        ASSERT_TRUE(wait_for([&] { return tab.notice.has_value(); }));
        EXPECT_EQ(*tab.notice, "\u201cBackup\u201d couldn't be ejected: This isn't a disk that can be ejected.");
        EXPECT_EQ(tab.folder, c.after);
    }

    // Dragging favourite 0 onto favourite 2 stores b, c, a.
    QMimeData fav;
    fav.setData(kFavoriteMime, "0\na");
    const auto& rows = list->sections()[0].rows;
    std::size_t row_c = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].favorite == 2u)
            row_c = i;
    ASSERT_LT(row_c, rows.size());
    drop_on(list, list->row_rect({"favorite", row_c}).center(), &fav);
    std::vector<std::string> order;
    for (const auto& f : *settings::current().favorites)
        order.push_back(f.path);
    EXPECT_EQ(order, (std::vector<std::string>{"/b", "/c", "/a"}));

    // Files dropped on the Trash row go to the Trash.
    std::string doomed = dir_.write("root/doomed.txt", "x");
    std::size_t trash_row = rows.size();
    for (std::size_t i = 0; i < list->sections()[0].rows.size(); ++i)
        if (list->sections()[0].rows[i].icon == "trash")
            trash_row = i;
    ASSERT_LT(trash_row, list->sections()[0].rows.size());
    std::unique_ptr<QMimeData> mime(uri_mime({doomed}));
    drop_on(list, list->row_rect({"favorite", trash_row}).center(), mime.get());
    struct stat st {};
    EXPECT_NE(::lstat(doomed.c_str(), &st), 0);
    EXPECT_EQ(::lstat((dir_ / "data-home/Trash/files/doomed.txt").c_str(), &st), 0);
    set_places_environment({});
}

}  // namespace
}  // namespace tab_view
