// Showing context menus: the chosen row's command reaches the tab, a closed
// tab gets nothing, right presses ask for the right menu, and the QMenu of a
// built menu swaps its alternate rows while Alt is held.
#include "tab_view/popup_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "archives/archives.h"
#include "archives/compress.h"
#include "finder/finder.h"
#include "finder/menu/context_menu.h"
#include "finder/menu/operations.h"
#include "item_views/clicks.h"
#include "listing/entry.h"
#include "macos/menu.h"
#include "native/tl_menu.h"
#include "settings/global.h"
#include "style/texts.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace menu = finder::menu;
using testing_support::TempDir;
using testing_support::wait_for;

namespace {

std::vector<std::string> titles(const std::vector<macos::MenuItem>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.title.value_or("---"));
    return out;
}

class PopUp : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        env_.set("HOME", dir_.mkdir("home"));
        env_.set("XDG_DATA_HOME", dir_ / "data-home");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        dir_.write("root/a.txt", "a");
        dir_.write("root/b.txt", "b");
        // The ports a tab body installed earlier in the process come back after.
        saved_ports_ = menu::ports();
        menu::Ports ports;
        ports.copy_files = [this](const menu::Paths& paths) { copied_.push_back(paths); };
        menu::set_ports(std::move(ports));
    }
    void TearDown() override {
        tab_view::set_menu_shower({});
        item_views::set_menu_request({});
        menu::set_ports(std::move(saved_ports_));
        settings::wait_for_saves();
    }

    // Runs `check` in the tab's folder, then in the copy of `zip` (two items)
    // opened there, telling it which of the two it looks at.
    static void in_folder_then_archive(finder::Finder& tab, const std::string& zip,
                                       const std::function<void(bool)>& check) {
        {
            SCOPED_TRACE("a plain folder");
            check(false);
        }
        tab.run(menu::Command::Open{{*listing::Entry::from_path(zip)}});
        ASSERT_TRUE(wait_for([&] { return archives::of(tab.folder).has_value() && tab.listed == tab.folder; }));
        ASSERT_TRUE(wait_for([&] { return tab.items.size() == 2; }));
        SCOPED_TRACE("an archive's copy");
        check(true);
    }

    // Shows nothing; answers the row titled `answer` (none: dismissed).
    void answer_with(std::optional<std::string> answer, std::function<void()> before = {}) {
        tab_view::set_menu_shower(
            [this, answer, before](const std::vector<macos::MenuItem>& rows, std::optional<macos::ScreenPoint>) {
                shown_.push_back(rows);
                if (before)
                    before();
                if (!answer)
                    return std::optional<std::int32_t>();
                for (const auto& r : rows)
                    if (r.title == *answer)
                        return std::optional<std::int32_t>(r.tag);
                return std::optional<std::int32_t>(-1);
            });
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
    std::vector<std::vector<macos::MenuItem>> shown_;
    std::vector<menu::Paths> copied_;
    menu::Ports saved_ports_;
};

TEST_F(PopUp, ChosenRowRunsOnTheTabAndTrailingSeparatorsGo) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    menu::Menu m;
    m.add("Copy", menu::Command::Copy{{"/x/one"}});
    m.separator();
    answer_with("Copy");
    tab_view::pop_up(std::move(m), &tab);
    EXPECT_TRUE(shown_.empty());  // not before the delay
    ASSERT_TRUE(wait_for([&] { return !copied_.empty(); }));
    EXPECT_EQ(copied_.front(), (menu::Paths{"/x/one"}));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(titles(shown_.front()), std::vector<std::string>{"Copy"});
}

// An Open With choice whose program can't be started says so in the tab;
// one that starts says nothing.
TEST_F(PopUp, OpenWithAnAppThatDoesNotStartIsTold) {
    const std::string written = dir_ / "written";
    const struct {
        const char* what;
        std::string exec;
        std::optional<std::string> notice;
    } cases[] = {
        {"starts", "/bin/cp %f " + written, std::nullopt},
        {"doesn't start", dir_ / "no-such-program" + " %f",
         "\u201ca.txt\u201d couldn\u2019t be opened. The app didn\u2019t start."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string app = dir_.write("data-home/applications/org.example.Viewer.desktop",
                                           "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + c.exec + "\n");
        finder::Finder tab(root_, std::nullopt, nullptr);
        menu::Menu m;
        m.add("Viewer", menu::Command::OpenWith{{root_ + "/a.txt"}, app});
        answer_with("Viewer");
        tab_view::pop_up(std::move(m), &tab);
        if (c.notice) {
            ASSERT_TRUE(wait_for([&] { return tab.notice.has_value(); }));
            EXPECT_EQ(tab.notice, c.notice);
        } else {
            ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(written); }));
            EXPECT_FALSE(tab.notice);
        }
    }
}

TEST_F(PopUp, NothingRunsWithoutAChoiceOrAfterTheTabClosed) {
    auto tab = std::make_unique<finder::Finder>(root_, std::nullopt, nullptr);
    const auto copy_menu = [] {
        menu::Menu m;
        m.submenu("Sub");
        m.add("Copy", menu::Command::Copy{{"/x"}});
        m.end_submenu();
        return m;
    };
    answer_with(std::nullopt);
    tab_view::pop_up(copy_menu(), tab.get());
    ASSERT_TRUE(wait_for([&] { return shown_.size() == 1; }));
    answer_with("Sub");  // a header's tag names no command
    tab_view::pop_up(copy_menu(), tab.get());
    ASSERT_TRUE(wait_for([&] { return shown_.size() == 2; }));
    answer_with("Copy", [&] { tab.reset(); });  // the tab closes while the menu is open
    tab_view::pop_up(copy_menu(), tab.get());
    ASSERT_TRUE(wait_for([&] { return shown_.size() == 3; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab);
    EXPECT_TRUE(copied_.empty());
}

TEST_F(PopUp, RightPressesAskForItemAndBackgroundMenus) {
    finder::Finder tab(root_, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == 2; }));
    tab_view::install_menu_requests();
    tab_view::set_item_services(menu::ItemServices{});
    answer_with(std::nullopt);

    // An empty selection with the Items target shows nothing: the next menu is the first shown.
    tab_view::show_menu(tab, {menu::Target::Items{}});
    item_views::background_press(tab);
    ASSERT_TRUE(wait_for([&] { return shown_.size() == 1; }));
    const auto background = titles(shown_[0]);
    ASSERT_GE(background.size(), 3u);
    EXPECT_EQ(background[0], "New Folder");
    EXPECT_TRUE(shown_[0][0].enabled);
    EXPECT_EQ(background.back(), style::local_text("Show in Finder"));
    EXPECT_FALSE(shown_[0].back().enabled);  // no file viewer installed in this test

    item_views::context_press(tab, 1);  // selects the pressed item first
    ASSERT_TRUE(wait_for([&] { return shown_.size() == 2; }));
    EXPECT_EQ(tab.selection_paths(), std::vector<std::string>{root_ + "/b.txt"});
    const auto items = titles(shown_[1]);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0], "Open");
    EXPECT_NE(std::find(items.begin(), items.end(), "Copy \u201cb.txt\u201d"), items.end());
    tab_view::set_item_services(std::nullopt);
}

// In a browsed archive's copy, whose items are not the user's to change, the
// item menu greys every row that would change them or put new items beside
// them, for one item and for several, and the background menu greys New
// Folder, Paste and Move Here; the rows that only read stay on. In a plain
// folder all of them are on.
TEST_F(PopUp, WhatWouldChangeAnArchivesItemsIsGreyed) {
    dir_.write("packed/a.txt", "a");
    dir_.write("packed/b.txt", "b");
    const std::string zip = *archives::compress({dir_ / "packed/a.txt", dir_ / "packed/b.txt"});
    // Rows whose command has nothing to run it are greyed anyway: the ports
    // of the rows looked at are there, doing nothing.
    menu::Ports ports = menu::ports();
    ports.pasted_files = [this] { return menu::Paths{dir_ / "packed/a.txt"}; };
    ports.cut_files = [](const menu::Paths&) {};
    ports.get_info = [](const std::vector<listing::Entry>&) {};
    menu::set_ports(std::move(ports));
    finder::Finder tab(root_, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == 2; }));
    tab_view::install_menu_requests();
    tab_view::set_item_services(menu::ItemServices{});
    answer_with(std::nullopt);
    // Title and enabled state of the rows of the menu a press asked for.
    using Rows = std::map<std::string, bool>;
    auto shown_after = [&](const std::function<void()>& press) {
        const std::size_t before = shown_.size();
        press();
        Rows rows;
        if (wait_for([&] { return shown_.size() == before + 1; }))
            for (const auto& row : shown_.back())
                if (row.title)
                    rows[*row.title] = row.enabled;
        return rows;
    };
    auto items = [&](std::size_t selected) {
        return shown_after([&, selected] {
            tab.select_only(0);
            tab.extend_to(selected - 1);
            item_views::context_press(tab, 0);
        });
    };
    const std::string to_trash = "Move to " + menu::trash_word();
    const struct {
        const char* what;
        std::function<Rows()> menu;
        std::vector<std::string> changing;
        std::vector<std::string> reading;
    } menus[] = {
        {"one item",
         [&] { return items(1); },
         {"Rename", "Compress \u201ca.txt\u201d", "Duplicate", "Make Alias", to_trash, "Delete Immediately\u2026",
          "Cut \u201ca.txt\u201d", "Red"},
         {"Open", "Get Info", "Copy \u201ca.txt\u201d", "Quick Look \u201ca.txt\u201d"}},
        {"two items",
         [&] { return items(2); },
         {"Rename\u2026", "Compress 2 Items", "Duplicate", "Make Aliases", to_trash, "Delete Immediately\u2026",
          "Cut 2 Items", "New Folder with Selection (2 Items)", "Gray"},
         {"Open", "Get Info", "Copy 2 Items"}},
        {"background",
         [&] {
             return shown_after([&] {
                 tab.select_only(std::nullopt);
                 item_views::background_press(tab);
             });
         },
         {"New Folder", "Paste Item", "Move Item Here"},
         {"Get Info", "Show View Options"}},
    };
    auto check = [&](bool in_archive) {
        for (const auto& m : menus) {
            SCOPED_TRACE(m.what);
            const Rows rows = m.menu();
            for (const auto& title : m.changing) {
                ASSERT_TRUE(rows.count(title)) << title;
                EXPECT_EQ(rows.at(title), !in_archive) << title;
            }
            for (const auto& title : m.reading) {
                ASSERT_TRUE(rows.count(title)) << title;
                EXPECT_TRUE(rows.at(title)) << title;
            }
        }
    };
    ASSERT_NO_FATAL_FAILURE(in_folder_then_archive(tab, zip, check));
    tab_view::set_item_services(std::nullopt);
}

// A desktop picture or a sidebar place taken from a browsed archive's copy
// would point nowhere once the cache cleaning removed the copy: there the
// two rows are greyed, and the commands given anyway say why nothing
// happened. In a plain folder both rows are on.
TEST_F(PopUp, WhatWouldPointIntoAnArchivesCopyIsGreyed) {
    dir_.write("pics/sky.png", "png");
    dir_.mkdir("pics/trips");
    const std::string zip = dir_ / "pics.zip";
    std::filesystem::rename(*archives::compress({dir_ / "pics/sky.png", dir_ / "pics/trips"}), zip);
    menu::Paths added;
    menu::Ports ports = menu::ports();
    ports.add_to_sidebar = [&added](const menu::Paths& folders) {
        added.insert(added.end(), folders.begin(), folders.end());
    };
    menu::set_ports(std::move(ports));
    finder::Finder tab(dir_ / "pics", std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == 2; }));
    tab_view::install_menu_requests();
    tab_view::set_item_services(menu::ItemServices{});
    answer_with(std::nullopt);
    // Whether the row is on in the item menu of the item named `name`.
    auto row_on = [&](const std::string& name, const std::string& title) -> std::optional<bool> {
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < tab.items.size(); ++i)
            if (tab.items[i].name.str() == name)
                at = i;
        if (!at)
            return std::nullopt;
        const std::size_t before = shown_.size();
        tab.select_only(*at);
        item_views::context_press(tab, *at);
        if (!wait_for([&] { return shown_.size() == before + 1; }))
            return std::nullopt;
        for (const auto& row : shown_.back())
            if (row.title == title)
                return row.enabled;
        return std::nullopt;
    };
    const struct {
        const char* item;
        const char* row;
    } rows[] = {{"sky.png", "Set Desktop Picture"}, {"trips", "Add to Sidebar"}};
    auto check = [&](bool in_archive) {
        for (const auto& r : rows) {
            SCOPED_TRACE(r.row);
            EXPECT_EQ(row_on(r.item, r.row), std::optional<bool>(!in_archive));
        }
    };
    ASSERT_NO_FATAL_FAILURE(in_folder_then_archive(tab, zip, check));
    const menu::Command given[] = {menu::Command::SetDesktopPicture{tab.folder + "/sky.png"},
                                   menu::Command::AddToSidebar{{tab.folder + "/trips"}}};
    for (const auto& command : given) {
        SCOPED_TRACE(command.value.index());
        tab.clear_notice();
        tab.run(command);
        EXPECT_EQ(tab.notice, std::string(menu::archive_items_text));
    }
    EXPECT_TRUE(added.empty());
    tab_view::set_item_services(std::nullopt);
}

// Holds readers back until the test lets them through (or 10 s passed, so
// that a reader on the main thread delays the menu instead of hanging it).
class Gate {
public:
    void pass() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
        passed_ = true;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool passed() {
        std::lock_guard lock(mutex_);
        return passed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool passed_ = false;
};

// The rows of the open pop-up menu's "Open With" submenu ("---" for
// separators, "[off]" after greyed rows); none while no such menu is open.
std::optional<std::vector<std::string>> open_with_rows() {
    auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!top)
        return std::nullopt;
    for (QAction* a : top->actions()) {
        if (!a->menu() || QString(a->text()).remove('&') != "Open With")
            continue;
        std::vector<std::string> rows;
        for (QAction* row : a->menu()->actions())
            rows.push_back(row->isSeparator()
                               ? "---"
                               : QString(row->text()).remove('&').toStdString() + (row->isEnabled() ? "" : " [off]"));
        return rows;
    }
    return std::nullopt;
}

// The Open With rows are read off the main thread: the real menu opens with a
// greyed "…" row while the reader waits, and fills in once it has read the
// desktop entries; a menu closed before that gets nothing.
TEST_F(PopUp, OpenWithRowsArriveWhileTheMenuIsOpen) {
    // Only this test's applications: the system's data folders lend their MIME database alone.
    const std::string data_dirs = dir_.mkdir("data-dirs");
    std::filesystem::create_directory_symlink("/usr/share/mime", data_dirs + "/mime");
    env_.set("XDG_DATA_DIRS", data_dirs);
    env_.set("XDG_CONFIG_HOME", dir_.mkdir("config-home"));
    env_.set("XDG_CONFIG_DIRS", dir_.mkdir("config-dirs"));
    env_.unset("XDG_CURRENT_DESKTOP");
    for (const char* name : {"Gedit", "Kate"})
        dir_.write(std::string("data-home/applications/") + name + ".desktop",
                   std::string("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + name +
                       " %f\nMimeType=text/plain;\n");
    dir_.write("data-home/applications/mimeapps.list", "[Default Applications]\ntext/plain=Kate.desktop;\n");

    finder::Finder tab(root_, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab.items.size() == 2; }));
    tab_view::install_menu_requests();
    std::shared_ptr<Gate> gate;
    menu::ItemServices services = menu::ItemServices::system();
    services.apps_for = [&gate, real = services.apps_for](const std::string& path) {
        std::shared_ptr<Gate> held = gate;
        held->pass();
        return real(path);
    };
    tab_view::set_item_services(services);

    struct Case {
        const char* name;
        bool close_while_waiting;
        std::vector<std::string> filled;
    } cases[] = {
        {"rows arrive in the open menu", false, {"Kate (default)", "---", "Gedit"}},
        {"the menu closed first", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gate = std::make_shared<Gate>();
        std::optional<std::vector<std::string>> waiting, filled;
        bool closed = false;
        QTimer poll;
        QDeadlineTimer give_up(60'000);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            const auto rows = open_with_rows();
            if (top && give_up.hasExpired())
                top->close();
            if (!rows)
                return;
            if (!waiting) {
                waiting = rows;
                if (c.close_while_waiting) {
                    top->close();
                    closed = true;
                }
                gate->open();
            } else if (*rows != *waiting) {
                filled = rows;
                top->close();
                closed = true;
            }
        });
        poll.start(10);
        item_views::context_press(tab, 0);
        ASSERT_TRUE(wait_for([&] { return closed && gate->passed(); }));
        poll.stop();
        ASSERT_TRUE(waiting);
        EXPECT_EQ(*waiting, std::vector<std::string>{"\u2026 [off]"});
        if (!c.close_while_waiting) {
            ASSERT_TRUE(filled);
            EXPECT_EQ(*filled, c.filled);
        }
        // Rows read for a closed menu are dropped: nothing opens again.
        QTest::qWait(50);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    EXPECT_EQ(tab.selection_paths(), std::vector<std::string>{root_ + "/a.txt"});
    tab_view::set_item_services(std::nullopt);
}

// A row for an application shows the icon its desktop entry names, not the
// icon of a text file.
TEST(PopUpIcons, ApplicationRowsShowTheirOwnIcon) {
    TempDir dir;
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const std::string png = dir.path() + "/red.png";
    ASSERT_TRUE(red.save(QString::fromStdString(png)));
    const std::string app =
        dir.write("Tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool %f\nIcon=" + png + "\n");
    std::vector<macos::MenuItem> rows(1);
    rows[0].title = "Tool";
    rows[0].icon = app;
    macos::MenuRecords records(rows);
    std::unique_ptr<QMenu> qmenu(tl_native::build_popup_menu(records.records().data(), records.records().size()));
    ASSERT_EQ(qmenu->actions().size(), 1);
    const QImage shown = qmenu->actions().front()->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::red));
}

TEST(PopUpAlternates, AltSwapsPairedRowsWhileHeld) {
    menu::ItemServices none;
    menu::TabState state;
    state.folder = "/d";
    listing::Entry e;
    e.path = "/d/a.txt";
    e.name = listing::SharedText("a.txt");
    struct Case {
        const char* name;
        menu::Menu built;
        std::vector<std::pair<std::string, std::string>> pairs;  // (shown, alternate)
    };
    std::vector<Case> cases;
    cases.push_back(
        {"background", menu::background_menu(state, {}, 2, "Trash"), {{"Paste 2 Items", "Move 2 Items Here"}}});
    cases.push_back({"items",
                     menu::item_menu(state, {e}, {}, std::nullopt, "Trash", none),
                     {{"Move to Trash", "Delete Immediately\u2026"},
                      {"Copy \u201ca.txt\u201d", "Copy \u201ca.txt\u201d as Pathname"}}});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.built.trim();
        macos::MenuRecords records(c.built.items());
        std::unique_ptr<QMenu> qmenu(tl_native::build_popup_menu(records.records().data(), records.records().size()));
        const auto action = [&](const std::string& title) -> QAction* {
            for (QAction* a : qmenu->actions())
                if (a->text().section('\t', 0, 0).remove('&').toStdString() == title)
                    return a;
            return nullptr;
        };
        qmenu->popup(QPoint(10, 10));
        ASSERT_TRUE(wait_for([&] { return qmenu->isVisible(); }));
        for (const auto& [shown, alternate] : c.pairs) {
            ASSERT_NE(action(shown), nullptr) << shown;
            ASSERT_NE(action(alternate), nullptr) << alternate;
            EXPECT_TRUE(action(shown)->isVisible());
            EXPECT_FALSE(action(alternate)->isVisible());
        }
        QTest::keyPress(qmenu.get(), Qt::Key_Alt, Qt::AltModifier);
        for (const auto& [shown, alternate] : c.pairs) {
            EXPECT_FALSE(action(shown)->isVisible()) << shown;
            EXPECT_TRUE(action(alternate)->isVisible()) << alternate;
        }
        QTest::keyRelease(qmenu.get(), Qt::Key_Alt);
        for (const auto& [shown, alternate] : c.pairs) {
            EXPECT_TRUE(action(shown)->isVisible()) << shown;
            EXPECT_FALSE(action(alternate)->isVisible()) << alternate;
        }
        qmenu->close();
    }
}

}  // namespace
