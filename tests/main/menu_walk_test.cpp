// Every file-manager menu item through the application's own wiring: the run
// sequence as the program runs it opens a real browser window on a folder,
// and each item of its menu bar and of the tab's context menus (items,
// background, sidebar row) is checked for being greyed, with the ports the
// application installs (no test doubles). The items still greyed are listed
// here with their reason; any other greyed item fails the test.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "browser/browser.h"
#include "browser_window/browser_window.h"
#include "disk_usage/window_ui.h"
#include "finder/finder.h"
#include "finder/menu/command.h"
#include "finder/menu/menu_model.h"
#include "finder/places/network.h"
#include "finder/places/sending.h"
#include "finder/places/sidebar_places.h"
#include "main/first_window.h"
#include "main/hooks.h"
#include "main/steps.h"
#include "onboarding/window_ui.h"
#include "quick_actions/quick_actions.h"
#include "quick_panel/open_ui.h"
#include "quick_panel/panel_ui.h"
#include "quick_panel/quick_panel.h"
#include "settings/global.h"
#include "status_item/status_item.h"
#include "support/disk_space.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/popup_menu.h"
#include "tab_view/sidebar.h"
#include "tab_view/tab_view.h"
#include "ui/dispatch.h"
#include "ui/keymap.h"
#include "ui/keys.h"

namespace {

using testing_support::wait_for;

// Greyed on purpose, with the reason:
const std::set<std::string> kStillGreyed = {
    // Hiding other applications has no counterpart on Linux desktops.
    "Tolvane > Hide Others",
    "Tolvane > Show All",
    // The walked folder lies on no ejectable volume.
    "File > Eject",
    // One pane: nothing to switch, swap, copy or move to.
    "File > Copy to Other Pane",
    "File > Move to Other Pane",
    "View > Switch to Other Pane",
    "View > Swap Panes",
    // Nothing done in the tab yet: nothing to undo or redo.
    "Edit > Undo",
    "Edit > Redo",
    // Nothing to paste: the clipboard holds no files.
    "Background menu > Paste Item",
    "Background menu > Move Item Here",
    "Edit > Paste",
    "Edit > Move Item Here",
    // A fresh tab: nowhere to go back or forward to.
    "Go > Back",
    "Go > Forward",
};

class MenuWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = new testing_support::TempDir(testing_support::home_base());  // trashed into the home
        // The user's folders xdg-user-dirs makes.
        for (const char* folder : {"Desktop", "Documents", "Downloads"})
            std::filesystem::create_directories(std::filesystem::path(std::getenv("HOME")) / folder);
        root->mkdir("walk");
        root->write("walk/a.txt", "a");
        root->mkdir("walk/sub");
        startup::RunSequence sequence;
        startup::wire(sequence);
        state.first_folder = *root / "walk";
        sequence.run(state);
    }
    // The welcome guide comes a moment after the start and takes the keys:
    // every test but the one about it lets the guide come and closes it.
    void SetUp() override {
        if (std::string_view(::testing::UnitTest::GetInstance()->current_test_info()->name()) ==
            "TheWelcomeGuideWaitsUntilQuickOpenCloses")
            return;
        ASSERT_TRUE(wait_for([] { return settings::current().onboarded; })) << "the welcome guide never came";
        if (QWidget* guide = onboarding::open_window()) {
            QPointer<QWidget> gone(guide);
            guide->close();
            ASSERT_TRUE(wait_for([&] { return !gone || !gone->isVisible(); }));
        }
    }
    static void TearDownTestSuite() {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        state = {};
        delete root;
    }

    static QMainWindow* browser_window() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<QMainWindow*>(w);
                main && main->isVisible() && main->findChild<tab_view::TabView*>())
                return main;
        return nullptr;
    }
    // The tab of the browser window, once the window is up (null when it never comes).
    static finder::Finder* front_tab() {
        QMainWindow* window = nullptr;
        if (!wait_for([&] { return (window = browser_window()) != nullptr; }))
            return nullptr;
        return window->findChild<tab_view::TabView*>()->tab();
    }
    // A PNG picture of `size` in one colour at `rel` below the root.
    static std::string picture(const std::string& rel, QSize size, QColor color) {
        const std::string path = root->write(rel, "");
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << rel;
        return path;
    }

    static inline startup::StartState state;
    static inline testing_support::TempDir* root = nullptr;
};

TEST_F(MenuWalk, OnlyTheListedItemsAreGreyed) {
    QMainWindow* window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = browser_window()) != nullptr; }));
    auto* view = window->findChild<tab_view::TabView*>();
    finder::Finder* tab = view->tab();
    ASSERT_TRUE(wait_for([&] { return tab->items.size() == 2; }));
    tab->select_only(0);
    window->activateWindow();
    view->setFocus();
    QApplication::processEvents();

    std::set<std::string> greyed;
    // The menu bar, as the user opens each menu.
    ASSERT_NE(window->menuBar(), nullptr);
    std::size_t items = 0;
    for (QAction* top : window->menuBar()->actions()) {
        QMenu* menu = top->menu();
        Q_EMIT menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || a->property("action_name").toString().isEmpty())
                continue;
            ++items;
            if (!a->isEnabled())
                greyed.insert(top->text().remove('&').toStdString() + " > " +
                              a->text().section('\t', 0, 0).remove('&').toStdString());
        }
    }
    EXPECT_GT(items, 70u);

    // The context menus, caught where they would be shown.
    std::vector<macos::MenuItem> shown;
    tab_view::set_menu_shower([&](const std::vector<macos::MenuItem>& rows,
                                  std::optional<macos::ScreenPoint>) -> std::optional<std::int32_t> {
        shown = rows;
        return std::nullopt;
    });
    auto walk = [&](const std::string& name, finder::menu::Target target) {
        shown.clear();
        tab_view::show_menu(*tab, std::move(target));
        ASSERT_TRUE(wait_for([&] { return !shown.empty(); })) << name;
        for (const auto& row : shown)
            if (row.title && row.tag > 0 && !row.enabled)
                greyed.insert(name + " > " + *row.title);
    };
    walk("Item menu", {finder::menu::Target::Items{}});
    tab->select_only(1);  // the folder
    walk("Folder menu", {finder::menu::Target::Items{}});
    walk("Background menu", {finder::menu::Target::Background{}});
    finder::menu::Menu trimmed_menu;
    const auto favorites = finder::places::favorites(settings::current(), tab_view::places_environment());
    for (const auto& place : favorites) {
        trimmed_menu = finder::menu::place_menu(place, finder::menu::trash_word());
        trimmed_menu.trim();
        if (!trimmed_menu.items().empty())
            walk("Sidebar menu", {finder::menu::Target::Place{place}});
    }
    tab_view::set_menu_shower({});

    for (const auto& item : greyed)
        std::printf("still greyed: %s\n", item.c_str());
    EXPECT_EQ(greyed, kStillGreyed);
}

// The status item's "Search This Computer…" row brings the window forward
// searching everywhere, through the row handler the run sequence installs.
TEST_F(MenuWalk, StatusMenuSearchesThisComputer) {
    ASSERT_TRUE(wait_for([&] { return browser_window() != nullptr; }));
    // The tab whose search reaches everywhere.
    auto searching_everywhere = [] {
        for (auto* view : QApplication::allWidgets())
            if (auto* tab_view = qobject_cast<tab_view::TabView*>(view);
                tab_view && tab_view->tab() && tab_view->tab()->this_mac)
                return tab_view->tab();
        return static_cast<finder::Finder*>(nullptr);
    };
    ASSERT_EQ(searching_everywhere(), nullptr);
    status_item::choose(1);
    finder::Finder* tab = nullptr;
    EXPECT_TRUE(wait_for([&] { return (tab = searching_everywhere()) != nullptr; }));
    if (tab)
        tab->this_mac = false;
}

// Quick Open from a tab knows the repository of the folder the tab shows,
// which its repository commands act on.
TEST_F(MenuWalk, QuickOpenFromATabKnowsTheTabsRepository) {
    QMainWindow* window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = browser_window()) != nullptr; }));
    root->write("walk/.git/HEAD", "ref: refs/heads/feature-x\n");
    QAction* quick_open = nullptr;
    for (QAction* top : window->menuBar()->actions())
        for (QAction* a : top->menu()->actions())
            if (a->property("action_name").toString() == "finder::QuickOpen")
                quick_open = a;
    ASSERT_NE(quick_open, nullptr);
    window->activateWindow();
    window->findChild<tab_view::TabView*>()->setFocus();
    QApplication::processEvents();
    quick_open->trigger();
    quick_panel::PanelView* view = nullptr;
    ASSERT_TRUE(wait_for([&] {
        QWidget* panel_window = quick_panel::panel_window();
        return panel_window && (view = panel_window->findChild<quick_panel::PanelView*>()) != nullptr;
    }));
    QPointer<quick_panel::QuickPanel> panel(view->panel());
    ASSERT_TRUE(wait_for([&] { return !panel || (panel->repo && panel->repo->branch == "feature-x"); }));
    ASSERT_TRUE(panel) << "the panel closed";
    if (QWidget* panel_window = quick_panel::panel_window())
        panel_window->close();
}

// On a first start the welcome guide comes up shortly after the window. It
// takes the focus as it opens, so it waits while Quick Open is open rather
// than close the panel under the user's typing.
TEST_F(MenuWalk, TheWelcomeGuideWaitsUntilQuickOpenCloses) {
    ASSERT_TRUE(wait_for([&] { return browser_window() != nullptr; }));
    ASSERT_FALSE(settings::current().onboarded);
    quick_panel::open(std::nullopt, 0);
    QWidget* panel_window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (panel_window = quick_panel::panel_window()) != nullptr; }));
    if (onboarding::open_window())
        GTEST_SKIP() << "the guide came before the panel on this busy machine";
    QPointer<QWidget> panel(panel_window);
    QTest::qWait(2 * startup::kOnboardingDelayMs);
    EXPECT_EQ(onboarding::open_window(), nullptr) << "the guide waits";
    ASSERT_TRUE(panel && panel->isVisible()) << "the panel stays open";
    panel->close();
    EXPECT_TRUE(wait_for([] { return onboarding::open_window() != nullptr; })) << "the guide comes once it closed";
}

// The commands that leave the tab reach the desktop through the ports the
// application installs: the sidebar's favourites and the other pane.
TEST_F(MenuWalk, SidebarAndOtherPaneCommandsAct) {
    QMainWindow* window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = browser_window()) != nullptr; }));
    finder::Finder* tab = window->findChild<tab_view::TabView*>()->tab();
    const std::string sub = *root / "walk/sub";
    auto listed = [&] {
        std::vector<std::string> paths;
        for (const auto& f : finder::places::favorite_list(settings::current(), tab_view::places_environment()))
            paths.push_back(f.path);
        return paths;
    };
    tab->run(finder::menu::Command::AddToSidebar{{sub, *root / "walk/a.txt"}});
    auto paths = listed();
    ASSERT_EQ(std::count(paths.begin(), paths.end(), sub), 1) << "the folder is added, the file is not";
    EXPECT_EQ(std::count(paths.begin(), paths.end(), *root / "walk/a.txt"), 0);
    const auto index = static_cast<std::size_t>(std::find(paths.begin(), paths.end(), sub) - paths.begin());
    tab->run(finder::menu::Command::RemoveFromSidebar{index});
    paths = listed();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), sub), 0);

    auto* browser = qobject_cast<browser::Browser*>(tab->parent());
    ASSERT_NE(browser, nullptr);
    tab->run(finder::menu::Command::OpenInOtherPane{sub});
    ASSERT_TRUE(wait_for([&] { return browser->split(); }));
    finder::Finder* right = browser->active_tab(true);
    ASSERT_NE(right, nullptr);
    EXPECT_TRUE(wait_for([&] { return right->folder == std::filesystem::weakly_canonical(sub).string(); }));
}

// Window > Disk Usage opens the Disk Usage window through the application
// action, scans its first folder, and raises the same window a second time.
TEST_F(MenuWalk, WindowMenuOpensDiskUsage) {
    QMainWindow* window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = browser_window()) != nullptr; }));
    disk_usage::set_first_folder(*root / "walk");
    QAction* item = nullptr;
    for (QAction* top : window->menuBar()->actions())
        if (top->text().remove('&') == "Window") {
            Q_EMIT top->menu()->aboutToShow();
            for (QAction* a : top->menu()->actions())
                if (a->text().section('\t', 0, 0).remove('&') == "Disk Usage")
                    item = a;
        }
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    auto* opened = qobject_cast<disk_usage::Window*>(disk_usage::window());
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->windowTitle(), "Disk Usage");
    ASSERT_TRUE(wait_for([&] { return opened->model().tree && !opened->model().scanning(); }));
    EXPECT_EQ(opened->model().tree->path, *root / "walk");
    // The space the folder takes on the disk, as du counts it.
    EXPECT_EQ(opened->model().tree->bytes, testing_support::du_bytes(*root / "walk"));
    item->trigger();
    EXPECT_EQ(disk_usage::window(), opened);
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += qobject_cast<disk_usage::Window*>(w) && w->isVisible();
    EXPECT_EQ(windows, 1);
    opened->close();
}

// Quick actions through the application's wiring: the item menu offers them
// for an image, a conversion makes a new file beside it that undo takes
// away again, and Copy Text puts a PDF's text on the clipboard.
TEST_F(MenuWalk, QuickActionsConvertAndCopyText) {
    finder::Finder* tab = front_tab();
    ASSERT_NE(tab, nullptr);
    const std::string pic = picture("shots/pic.png", {40, 30}, Qt::blue);

    listing::Entry entry;
    entry.path = pic;
    const auto offered = finder::menu::ItemServices::system().quick_actions({entry});
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(finder::menu::quick_action_title(offered.front()), "Make Smaller");

    tab->run(
        finder::menu::Command::QuickAction{static_cast<std::uint8_t>(quick_actions::Action::ConvertToJpeg), {pic}});
    const std::string jpg = *root / "shots/pic.jpg";
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(jpg) && !tab->history.undo_list().empty(); }));
    EXPECT_EQ(QImage(QString::fromStdString(jpg)).size(), QSize(40, 30));
    tab->undo(false);
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(jpg); })) << "undo trashes the made file";
    EXPECT_TRUE(std::filesystem::exists(pic));

    const std::string doc = root->write("shots/doc.pdf", "");
    {
        QPdfWriter writer(QString::fromStdString(doc));
        QPainter p(&writer);
        QFont font("DejaVu Sans");
        font.setPointSize(14);
        p.setFont(font);
        p.drawText(200, 400, "Walked text");
    }
    QApplication::clipboard()->clear();
    tab->run(finder::menu::Command::QuickAction{static_cast<std::uint8_t>(quick_actions::Action::CopyText), {doc}});
    EXPECT_TRUE(wait_for([] { return QApplication::clipboard()->text().contains("Walked text"); }));
}

// A picture whose name nearly fills the name limit: the made files keep
// their suffix and number and shorten the stem (never inside a character),
// and no hidden working file stays behind.
TEST_F(MenuWalk, QuickActionsOnALongNameShortenTheStem) {
    finder::Finder* tab = front_tab();
    ASSERT_NE(tab, nullptr);
    std::string e_acute;
    for (int i = 0; i < 124; ++i)
        e_acute += "\u00e9";  // two bytes each: 248 bytes
    const std::string pic = picture("long/" + e_acute + ".png", {40, 30}, Qt::green);

    auto stem_of = [&](int chars) { return e_acute.substr(0, 2 * static_cast<std::size_t>(chars)); };
    struct Case {
        quick_actions::Action action;
        std::string made;
    };
    const Case cases[] = {
        {quick_actions::Action::MakeSmaller, stem_of(120) + " (smaller).jpg"},
        {quick_actions::Action::MakeSmaller, stem_of(119) + " (smaller) 2.jpg"},
        {quick_actions::Action::ConvertToJpeg, e_acute + ".jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made.substr(c.made.size() - 16));
        const std::size_t undo_steps = tab->history.undo_list().size();
        tab->run(finder::menu::Command::QuickAction{static_cast<std::uint8_t>(c.action), {pic}});
        ASSERT_TRUE(wait_for([&] { return tab->history.undo_list().size() > undo_steps; }))
            << "the action never ended: " << tab->notice.value_or("");
        EXPECT_EQ(QImage(QString::fromStdString(*root / ("long/" + c.made))).size(), QSize(40, 30));
    }
    for (const auto& item : std::filesystem::directory_iterator(*root / "long"))
        EXPECT_NE(item.path().filename().string().front(), '.') << item.path();
}

// The item menu of a file whose name nearly fills the name limit stays on
// the screen: the rows naming the file lose the middle of the name, and the
// Quick Actions submenu is still there.
TEST_F(MenuWalk, TheItemMenuOfALongNameFitsOnTheScreen) {
    finder::Finder* tab = front_tab();
    ASSERT_NE(tab, nullptr);
    std::string name;
    for (int i = 0; i < 49; ++i)
        name += "Wide ";
    name += "end.png";  // 252 bytes
    picture("wide/" + name, {10, 10}, Qt::gray);
    const std::string folder = *root / "wide";
    const std::string back = tab->folder;
    tab->navigate(folder);
    ASSERT_TRUE(wait_for([&] { return tab->listed == folder && tab->entries.size() == 1; }));
    tab->select_only(0);

    int menu_width = 0, screen_width = 0;
    std::vector<std::string> rows;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        menu_width = menu->sizeHint().width();
        screen_width = menu->screen()->availableGeometry().width();
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                rows.push_back(a->text().section('\t', 0, 0).remove('&').toStdString());
        menu->close();
    });
    reader.start(10);
    tab_view::show_menu(*tab, {finder::menu::Target::Items{}});
    ASSERT_TRUE(wait_for([&] { return !rows.empty(); }));
    reader.stop();
    EXPECT_LE(menu_width, screen_width) << "the menu is " << menu_width << " wide";
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Quick Actions"), rows.end());
    const auto compress = std::find_if(rows.begin(), rows.end(), [](const std::string& r) {
        return r.starts_with("Compress \u201cWide") && r.ends_with("end.png\u201d");
    });
    EXPECT_NE(compress, rows.end()) << "the Compress row names the file's start and end";
    tab->navigate(back);
    ASSERT_TRUE(wait_for([&] { return tab->listed == back; }));
}

// Pictures Qt can't read or write by itself (HEIC, TIFF, WebP, GIF) get
// every picture action the item menu offers for them: conversions make their
// file, rotations turn the file in place.
TEST_F(MenuWalk, QuickActionsReadAndWriteEveryOfferedPictureFormat) {
    finder::Finder* tab = front_tab();
    ASSERT_NE(tab, nullptr);
    const std::string png = picture("formats/source.png", {60, 40}, Qt::darkCyan);
    // The pictures are made by the same tools a user's files come from.
    auto make = [&](const std::string& name, std::vector<std::string> argv) {
        QProcess tool;
        const QString program = QString::fromStdString(argv.front());
        QStringList args;
        for (std::size_t i = 1; i < argv.size(); ++i)
            args << QString::fromStdString(argv[i]);
        tool.start(program, args);
        EXPECT_TRUE(tool.waitForFinished(60000) && tool.exitCode() == 0) << name;
        return *root / ("formats/" + name);
    };
    const std::string heic = make("photo.heic", {"heif-enc", "--output", *root / "formats/photo.heic", png});
    const std::string tiff =
        make("scan.tiff", {"ffmpeg", "-loglevel", "error", "-i", png, *root / "formats/scan.tiff"});
    const std::string webp = make("web.webp", {"ffmpeg", "-loglevel", "error", "-i", png, *root / "formats/web.webp"});
    const std::string gif = make("still.gif", {"ffmpeg", "-loglevel", "error", "-i", png, *root / "formats/still.gif"});

    struct Case {
        quick_actions::Action action;
        std::string source;
        std::string made;  // empty: the source itself changes
        QSize size;
    };
    const Case cases[] = {
        {quick_actions::Action::ConvertToJpeg, heic, "photo.jpg", {60, 40}},
        {quick_actions::Action::MakeSmaller, heic, "photo (smaller).jpg", {60, 40}},
        {quick_actions::Action::RotateRight, heic, "", {40, 60}},
        {quick_actions::Action::ConvertToPng, tiff, "scan.png", {60, 40}},
        {quick_actions::Action::RotateLeft, tiff, "", {40, 60}},
        {quick_actions::Action::ConvertToHeic, webp, "web.heic", {60, 40}},
        {quick_actions::Action::RotateRight, webp, "", {40, 60}},
        {quick_actions::Action::RotateLeft, gif, "", {40, 60}},
    };
    // What the file holds, read the way a converted file is checked.
    auto size_of = [&](const std::string& path) {
        const std::string copy = *root / "formats/check.png";
        std::filesystem::remove(copy);
        QProcess tool;
        tool.start(path.ends_with(".heic") ? "heif-convert" : "ffmpeg",
                   path.ends_with(".heic") ? QStringList{QString::fromStdString(path), QString::fromStdString(copy)}
                                           : QStringList{"-loglevel", "error", "-i", QString::fromStdString(path),
                                                         "-frames:v", "1", QString::fromStdString(copy)});
        tool.waitForFinished(60000);
        return QImage(QString::fromStdString(copy)).size();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(quick_actions::title(c.action)) + " " + c.source.substr(c.source.rfind('/') + 1));
        tab->clear_notice();
        const std::size_t undo_steps = tab->history.undo_list().size();
        const auto changed = std::filesystem::last_write_time(c.source);
        tab->run(finder::menu::Command::QuickAction{static_cast<std::uint8_t>(c.action), {c.source}});
        if (c.made.empty()) {
            ASSERT_TRUE(wait_for([&] { return tab->notice || std::filesystem::last_write_time(c.source) != changed; }));
            EXPECT_FALSE(tab->notice) << *tab->notice;
            EXPECT_EQ(size_of(c.source), c.size);
        } else {
            ASSERT_TRUE(wait_for([&] { return tab->notice || tab->history.undo_list().size() > undo_steps; }));
            EXPECT_FALSE(tab->notice) << *tab->notice;
            EXPECT_EQ(size_of(*root / ("formats/" + c.made)), c.size);
        }
    }
}

// The Edit menu names what its Undo and Redo would do for the focused tab,
// and its items undo and redo that operation.
TEST_F(MenuWalk, TheEditMenuNamesTheOperationItUndoes) {
    QMainWindow* window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = browser_window()) != nullptr; }));
    auto* view = window->findChild<tab_view::TabView*>();
    finder::Finder* tab = view->tab();
    const std::string from = root->write("walk/draft.txt", "d");
    window->activateWindow();
    view->setFocus();
    QApplication::processEvents();
    auto edit_item = [&](const char* action) -> QAction* {
        for (QAction* top : window->menuBar()->actions()) {
            if (top->text().remove('&') != "Edit")
                continue;
            Q_EMIT top->menu()->aboutToShow();
            for (QAction* a : top->menu()->actions())
                if (a->property("action_name").toString() == action)
                    return a;
        }
        return nullptr;
    };
    tab->rename_to(from, "final.txt");
    ASSERT_TRUE(std::filesystem::exists(*root / "walk/final.txt"));
    QAction* undo = edit_item("finder::Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text().section('\t', 0, 0).remove('&').toStdString(), "Undo Rename of \u201cdraft.txt\u201d");
    EXPECT_FALSE(undo->text().section('\t', 1).isEmpty()) << "the key stays beside the name";
    undo->trigger();
    EXPECT_TRUE(std::filesystem::exists(from)) << "the menu's Undo renamed it back";
    QAction* redo = edit_item("finder::Redo");
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(redo->text().section('\t', 0, 0).remove('&').toStdString(), "Redo Rename of \u201cdraft.txt\u201d");
    redo->trigger();
    EXPECT_TRUE(std::filesystem::exists(*root / "walk/final.txt"));
    undo = edit_item("finder::Undo");
    undo->trigger();
    EXPECT_TRUE(std::filesystem::exists(from));
    std::filesystem::remove(from);
}

// The Edit menu's Undo and Redo are offered exactly while their list has an
// entry, and name what they would do, for the tab that has the keys: after
// a change, an undo, a redo, a refused undo, and on going to another tab.
TEST_F(MenuWalk, UndoAndRedoAreOfferedOnlyWhenTheyHaveSomethingToDo) {
    QMainWindow* window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = browser_window()) != nullptr; }));
    auto* shell = qobject_cast<browser_window::BrowserWindow*>(window);
    ASSERT_NE(shell, nullptr);
    browser::Browser* browser = shell->browser();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->findChild<tab_view::TabView*>()->setFocus();
    QApplication::processEvents();
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
        QApplication::processEvents();
    };
    // "Undo Rename of “a”" when offered, "(greyed) Undo" when not.
    auto edit_row = [&](const char* action) -> std::string {
        for (QAction* top : window->menuBar()->actions()) {
            if (top->text().remove('&') != "Edit")
                continue;
            Q_EMIT top->menu()->aboutToShow();
            for (QAction* a : top->menu()->actions())
                if (a->property("action_name").toString() == action)
                    return (a->isEnabled() ? "" : "(greyed) ") +
                           a->text().section('\t', 0, 0).remove('&').toStdString();
        }
        return "missing";
    };
    finder::Finder* first = browser->current();
    key(Qt::Key_T, Qt::ControlModifier);  // a new tab: its history is empty
    finder::Finder* tab = browser->current();
    ASSERT_NE(tab, first);
    const std::string walk = *root / "walk";
    tab->navigate(walk);
    ASSERT_TRUE(wait_for([&] { return tab->folder == walk; }));
    const std::string plum = root->write("walk/plum.txt", "p");

    struct Step {
        const char* what;
        std::function<void()> act;
        const char* undo;
        const char* redo;
    };
    const Step steps[] = {
        {"a new tab", [] {}, "(greyed) Undo", "(greyed) Redo"},
        {"a rename", [&] { tab->rename_to(plum, "prune.txt"); }, "Undo Rename of \u201cplum.txt\u201d",
         "(greyed) Redo"},
        {"Ctrl+Z", [&] { key(Qt::Key_Z, Qt::ControlModifier); }, "(greyed) Undo",
         "Redo Rename of \u201cplum.txt\u201d"},
        {"Ctrl+Shift+Z", [&] { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); },
         "Undo Rename of \u201cplum.txt\u201d", "(greyed) Redo"},
        {"a refused Ctrl+Z",
         [&] {
             root->write("walk/plum.txt", "another plum");
             key(Qt::Key_Z, Qt::ControlModifier);
         },
         "(greyed) Undo", "(greyed) Redo"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(edit_row("finder::Undo"), step.undo);
        EXPECT_EQ(edit_row("finder::Redo"), step.redo);
    }

    // Another tab: the menu follows the history of the tab that has the keys.
    tab->rename_to(plum, "damson.txt");
    key(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(browser->current(), first);
    auto offered = [&](bool redo) {
        const finder::undo::Op* next = first->history.next(redo);
        return next ? next->label(redo) : std::string("(greyed) ") + (redo ? "Redo" : "Undo");
    };
    EXPECT_EQ(edit_row("finder::Undo"), offered(false));
    EXPECT_EQ(edit_row("finder::Redo"), offered(true));
    key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(browser->current(), tab);
    EXPECT_EQ(edit_row("finder::Undo"), "Undo Rename of \u201cplum.txt\u201d");
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(browser->current(), first);
    for (const char* name : {"prune.txt", "damson.txt"})
        std::filesystem::remove(std::filesystem::path(walk) / name);
}

// The File menu's close item names what its key, Ctrl+W, closes: a tab while
// the pane holds others, the right pane's last tab the split, else the window.
TEST_F(MenuWalk, TheCloseItemNamesWhatCtrlWCloses) {
    QMainWindow* window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = browser_window()) != nullptr; }));
    auto* shell = qobject_cast<browser_window::BrowserWindow*>(window);
    ASSERT_NE(shell, nullptr);
    browser::Browser* browser = shell->browser();
    window->activateWindow();
    window->findChild<tab_view::TabView*>()->setFocus();
    QApplication::processEvents();
    auto close_item = [&]() -> std::string {
        for (QAction* top : window->menuBar()->actions()) {
            if (top->text().remove('&') != "File")
                continue;
            Q_EMIT top->menu()->aboutToShow();
            for (QAction* a : top->menu()->actions())
                if (a->property("action_name").toString() == "browser::CloseTab")
                    return a->text().section('\t', 0, 0).remove('&').toStdString() + " | " +
                           a->text().section('\t', 1).toStdString();
        }
        return "missing";
    };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
        QApplication::processEvents();
    };
    // The window may hold tabs a session before left open.
    while (browser->left().tabs.size() > 1)
        browser->close_tab(false, 0);
    EXPECT_EQ(close_item(), "Close Window | Ctrl+W");

    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(browser->left().tabs.size(), 2u);
    EXPECT_EQ(close_item(), "Close Tab | Ctrl+W");
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(browser->left().tabs.size(), 1u);
    EXPECT_TRUE(window->isVisible()) << "Ctrl+W closed the tab, not the window";
    EXPECT_EQ(close_item(), "Close Window | Ctrl+W");

    key(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(browser->split());
    // The View menu's Switch to Other Pane, until the right pane has the keys.
    ASSERT_TRUE(wait_for([&] {
        if (!browser->focused())
            for (QAction* top : window->menuBar()->actions()) {
                if (top->text().remove('&') != "View")
                    continue;
                Q_EMIT top->menu()->aboutToShow();
                for (QAction* a : top->menu()->actions())
                    if (a->property("action_name").toString() == "browser::SwitchPane")
                        a->trigger();
            }
        QApplication::processEvents();
        return browser->focused();
    })) << "the right pane has the keys";
    EXPECT_EQ(close_item(), "Close Pane | Ctrl+W");
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(browser->split());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(close_item(), "Close Window | Ctrl+W");
}

// The action the key dispatcher runs for a key as a menu writes it ("Ctrl+O"),
// pressed while `focus` has the keys; "nothing" when no binding takes it.
std::string action_of_shown_key(const QString& shown, QWidget* focus) {
    QString text = shown;
    text.replace("Super+", "Meta+");
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.isEmpty())
        return "unreadable key " + shown.toStdString();
    std::vector<QWidget*> path;
    for (QWidget* w = focus; w; w = w->parentWidget())
        path.insert(path.begin(), w);
    std::vector<std::vector<std::string>> contexts;
    for (QWidget* w : path) {
        std::vector<std::string> words;
        for (const QString& word : w->property("tolvane_key_context").toString().split(' ', Qt::SkipEmptyParts))
            words.push_back(word.toStdString());
        contexts.push_back(std::move(words));
    }
    const QKeyCombination key = sequence[0];
    const ui::Binding* bound = ui::Keymap::app().match(ui::event_keys(key.key(), key.keyboardModifiers()), contexts);
    return bound ? bound->action : "nothing";
}

// A command's key reads the same in the menu bar and in the context menus the
// menu key opens (the menus as shown, not their rows), and every key the menu
// bar or those rows show runs, through the key dispatcher, what the row runs.
TEST_F(MenuWalk, AKeyReadsTheSameInTheMenuBarAndTheContextMenus) {
    QMainWindow* window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = browser_window()) != nullptr; }));
    auto* view = window->findChild<tab_view::TabView*>();
    finder::Finder* tab = view->tab();
    ASSERT_TRUE(wait_for([&] { return tab->items.size() == 2; }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    tab_view::set_menu_shower({});

    std::map<std::string, std::string> bar;  // action name -> key text
    view->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    std::size_t keyed = 0;
    for (QAction* top : window->menuBar()->actions()) {
        Q_EMIT top->menu()->aboutToShow();
        for (QAction* a : top->menu()->actions()) {
            const QString name = a->property("action_name").toString();
            if (name.isEmpty())
                continue;
            const QString key = a->text().section('\t', 1);
            bar[name.toStdString()] = key.toStdString();
            if (key.isEmpty() || !a->isEnabled())
                continue;
            ++keyed;
            EXPECT_EQ(action_of_shown_key(key, ui::dispatch_target_in(window)), name.toStdString())
                << a->text().toStdString();
        }
    }
    EXPECT_GT(keyed, 40u);

    // The shown menu's rows (title -> key text), read and closed while it runs.
    std::map<std::string, std::string> shown;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* open = qobject_cast<QMenu*>(w); !menu && open && open->isVisible())
                menu = open;
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                shown[a->text().section('\t', 0, 0).remove('&').toStdString()] =
                    a->text().section('\t', 1).toStdString();
        menu->close();
    });
    reader.start(10);

    struct Case {
        const char* menu;
        std::optional<std::size_t> selected;
        std::vector<std::pair<std::string, std::string>> rows;  // (context row, menu bar action)
    };
    const Case cases[] = {
        {"background",
         std::nullopt,
         {{tab->show_hidden ? "Hide Hidden Files" : "Show Hidden Files", "finder::ToggleHidden"},
          {"New Folder", "finder::NewFolder"},
          {"Show View Options", "finder::ShowViewOptions"},
          {"Get Info", "finder::GetInfo"}}},
        {"item",
         0,
         {{"Open", "finder::OpenSelected"},
          {"Move to " + finder::menu::trash_word(), "finder::MoveToTrash"},
          {"Duplicate", "finder::Duplicate"},
          {"Get Info", "finder::GetInfo"},
          {"Quick Look \u201c" + tab->items[0].name.str() + "\u201d", "finder::TogglePreview"},
          {"Copy \u201c" + tab->items[0].name.str() + "\u201d", "finder::CopyItem"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        tab->select_only(c.selected);
        // The menu key opens a menu only while the view itself has the keys
        // (its key filter sees nothing sent to another widget). The last
        // menu's close, or the closed guide's window, may leave another
        // window or widget with them for a while on a busy machine.
        // On a busy machine a press has once opened no menu at all (a popup
        // closed as soon as it opened is never seen here): a user presses
        // again, and so does the test.
        shown.clear();
        bool opened = false;
        for (int attempt = 0; attempt < 20 && !opened; ++attempt) {
            ASSERT_TRUE(wait_for([&] {
                if (QApplication::focusWidget() != view) {
                    window->activateWindow();
                    view->setFocus();
                }
                return QApplication::focusWidget() == view;
            })) << "the view never got the keys";
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
            opened = wait_for([&] { return !shown.empty(); }, 5000);
        }
        ASSERT_TRUE(opened);
        for (const auto& [row, action] : c.rows) {
            ASSERT_TRUE(shown.count(row)) << row;
            ASSERT_TRUE(bar.count(action)) << action;
            EXPECT_FALSE(shown[row].empty()) << row;
            EXPECT_EQ(shown[row], bar[action]) << row;
            EXPECT_EQ(action_of_shown_key(QString::fromStdString(shown[row]), view), action) << row;
        }
    }
    EXPECT_EQ(bar["finder::ToggleHidden"], "Ctrl+>");
    tab->select_only(std::nullopt);
}

// Customize Toolbar, opened from the View menu, is worked by keys: Tab
// reaches a tool's line and Space puts the tool in the toolbar or takes it out.
TEST_F(MenuWalk, CustomizeToolbarIsWorkedByKeys) {
    QMainWindow* window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = browser_window()) != nullptr; }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->findChild<tab_view::TabView*>()->setFocus();
    QApplication::processEvents();
    QAction* item = nullptr;
    for (QAction* top : window->menuBar()->actions()) {
        if (top->text().remove('&') != "View")
            continue;
        Q_EMIT top->menu()->aboutToShow();
        for (QAction* a : top->menu()->actions())
            if (a->property("action_name").toString() == "finder::CustomizeToolbar")
                item = a;
    }
    ASSERT_NE(item, nullptr);
    item->trigger();
    QPointer<QWidget> line;
    ASSERT_TRUE(wait_for([&] {
        line = window->findChild<QWidget*>("tool-NewFolder");
        return line && line->isVisible();
    }));
    auto shown = [] {
        const auto& tools = settings::current().toolbar;
        return std::find(tools.begin(), tools.end(), settings::Tool::NewFolder) != tools.end();
    };
    const bool before = shown();
    ASSERT_TRUE(wait_for([] { return QApplication::focusWidget() != nullptr; })) << "nothing has the keys";
    for (int presses = 0; presses < 100 && QApplication::focusWidget() != line; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
    }
    ASSERT_EQ(QApplication::focusWidget(), line) << "Tab didn't reach the New Folder line";
    QTest::keyClick(line, Qt::Key_Space);
    EXPECT_NE(shown(), before) << "Space didn't change the toolbar";
    EXPECT_EQ(QApplication::focusWidget(), line) << "the line lost the keys";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(shown(), before);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(wait_for([&] { return !line || !line->isVisible(); })) << "Escape didn't close the sheet";
}

// Every Go key and Go menu row leads to a folder that exists, or to a place
// this computer offers; one with nowhere to lead does nothing. The sidebar
// lists Network exactly where the Go menu does.
TEST_F(MenuWalk, EveryGoKeyLeadsToAFolderThatExists) {
    QMainWindow* window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = browser_window()) != nullptr; }));
    auto* view = window->findChild<tab_view::TabView*>();
    finder::Finder* tab = view->tab();
    const std::string walk = *root / "walk";
    // The desktop folder went away: its key and row lead nowhere now.
    const std::filesystem::path desktop = std::filesystem::path(std::getenv("HOME")) / "Desktop";
    std::filesystem::rename(desktop, desktop.string() + "-gone");
    window->activateWindow();

    // Where the tab went is a folder on the disk or an offered place.
    auto leads_somewhere = [&](const std::string& folder_before) {
        if (tab->place) {
            switch (tab->place->kind) {
                case finder::places::VirtualKind::Network:
                    return finder::places::network_note().empty();
                case finder::places::VirtualKind::AirDrop:
                    return finder::sending::installed();
                default:
                    return true;
            }
        }
        return tab->folder == folder_before || std::filesystem::is_directory(tab->folder);
    };
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } keys[] = {
        {"Recents", Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier},
        {"Documents", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier},
        {"Desktop", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier},
        {"Downloads", Qt::Key_L, Qt::ControlModifier | Qt::AltModifier},
        {"Home", Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier},
        {"Computer", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier},
        {"AirDrop", Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier},
        {"Network", Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier},
        {"iCloud Drive", Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier},
        {"Utilities", Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier},
        {"Library", Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier},
        {"Applications", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        tab->navigate(walk);
        ASSERT_TRUE(wait_for([&] { return tab->listed == walk; }));
        view->setFocus();
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), k.key, k.mods);
        QApplication::processEvents();
        EXPECT_TRUE(leads_somewhere(walk)) << "went to " << tab->folder;
    }

    // The Go menu's rows, as the user opens it.
    bool go_network = false;
    for (QAction* top : window->menuBar()->actions()) {
        if (top->text().remove('&') != "Go")
            continue;
        Q_EMIT top->menu()->aboutToShow();
        for (QAction* a : top->menu()->actions()) {
            const QString name = a->property("action_name").toString();
            if (a->isSeparator() || !name.startsWith("finder::Go") || name == "finder::GoToFolder" ||
                name == "finder::GoBack" || name == "finder::GoForward" || name == "finder::GoUp")
                continue;
            SCOPED_TRACE(a->text().toStdString());
            go_network = go_network || name == "finder::GoNetwork";
            EXPECT_EQ(a->isEnabled(), name != "finder::GoDesktop");
            if (!a->isEnabled())
                continue;
            tab->navigate(walk);
            view->setFocus();
            a->trigger();
            QApplication::processEvents();
            EXPECT_TRUE(leads_somewhere(walk)) << "went to " << tab->folder;
        }
    }
    std::filesystem::rename(desktop.string() + "-gone", desktop);

    auto* sidebar = window->findChild<tab_view::Sidebar*>();
    ASSERT_NE(sidebar, nullptr);
    bool sidebar_network = false;
    for (const auto& section : sidebar->places()->sections())
        for (const auto& row : section.rows)
            if (row.loc.place && row.loc.place->kind == finder::places::VirtualKind::Network)
                sidebar_network = true;
    EXPECT_EQ(sidebar_network, go_network) << "the sidebar's Network row follows the Go menu's";
    tab->navigate(walk);
}

}  // namespace
