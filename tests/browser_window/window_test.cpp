// A file-manager window on a fixture folder: its list, panes and divider,
// tabs, key contexts, title, frame saving and closing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "browser/registry.h"
#include "browser_window/browser_window.h"
#include "browser_window/pieces.h"
#include "browser_window/preview_window.h"
#include "finder/bindings.h"
#include "finder/fake_port.h"
#include "finder/finder.h"
#include "finder/go_connect.h"
#include "finder/menu/command.h"
#include "finder/places.h"
#include "item_views/file_area.h"
#include "item_views/list_view.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/scope_bar.h"
#include "tab_view/status_bar.h"
#include "tab_view/tab_bar.h"
#include "tab_view/tab_view.h"
#include "tab_view/toolbar.h"
#include "ui/dispatch.h"

namespace browser_window {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        install();
        ui::install_key_dispatcher();
        root_ = dir_.mkdir("photos");
        dir_.mkdir("photos/2024");
        dir_.write("photos/cat.jpg", "jpeg");
        dir_.write("photos/dog.png", "png");
    }
    void TearDown() override {
        for (auto* b : browser::Browsers::instance().all())
            if (auto* w = BrowserWindow::of(b))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settings::wait_for_saves();
    }

    BrowserWindow* open_on(const std::string& folder) {
        browser::Browser* b = browser::open(folder);
        EXPECT_TRUE(b);
        BrowserWindow* w = b ? BrowserWindow::of(b) : nullptr;
        EXPECT_TRUE(w);
        if (w) {
            EXPECT_TRUE(wait_for([&] { return b->primary()->listed.has_value(); }));
        }
        return w;
    }
    static tab_view::TabView* shown_view(BrowserWindow* w, bool right) {
        return static_cast<tab_view::TabView*>(w->pane_stack(right)->currentWidget());
    }
    // A window on `folder`, made the active one.
    BrowserWindow* open_active(const std::string& folder) {
        BrowserWindow* w = open_on(folder);
        if (w) {
            QApplication::setActiveWindow(w);
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        }
        return w;
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
};

TEST_F(Window, OpensOnAFolderAndListsItsItems) {
    BrowserWindow* w = open_on(root_);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "photos");
    EXPECT_EQ(w->size(), QSize(1100, 700));
    tab_view::TabView* view = shown_view(w, false);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->tab(), w->browser()->primary());
    auto* rows = view->file_area()->list()->rows();
    EXPECT_TRUE(rows->isVisible());
    ASSERT_EQ(rows->model()->rowCount(), 3);
    EXPECT_EQ(rows->model()->index(0, 0).data().toString(), "2024");
    EXPECT_EQ(rows->model()->index(1, 0).data().toString(), "cat.jpg");
    const auto& columns = view->file_area()->list()->layout_state().columns;
    EXPECT_EQ(columns.size(), settings::current().columns.size()) << "a 1100-wide window fits every default column";
    EXPECT_FALSE(w->divider()->isVisible());

    // A double click on the folder shows it, and the title follows.
    const QRect r = rows->visualRect(rows->model()->index(0, 0));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(wait_for([&] { return w->windowTitle() == "2024"; }));
    EXPECT_TRUE(wait_for([&] { return view->file_area()->message_label()->text() == "Folder is empty"; }));

    // The mouse's back button returns.
    QTest::mouseClick(view->file_area()->message_label(), Qt::BackButton, {}, QPoint(10, 10));
    EXPECT_TRUE(wait_for([&] { return w->windowTitle() == "photos"; }));
}

TEST_F(Window, TabsAndTheSecondPaneOpenAndClose) {
    BrowserWindow* w = open_on(root_);
    ASSERT_TRUE(w);
    browser::Browser* b = w->browser();
    ASSERT_TRUE(ui::dispatch(ui::Action{"browser::NewTab", nullptr}, shown_view(w, false)));
    ASSERT_EQ(b->left().tabs.size(), 2u);
    EXPECT_EQ(w->pane_stack(false)->count(), 2);
    EXPECT_EQ(shown_view(w, false)->tab(), b->left().tabs[1]);
    EXPECT_TRUE(shown_view(w, false)->tab_bar()->isVisible());

    ASSERT_TRUE(ui::dispatch(ui::Action{"browser::ToggleDualPane", nullptr}, shown_view(w, false)));
    ASSERT_TRUE(b->split());
    EXPECT_TRUE(w->divider()->isVisible());
    EXPECT_EQ(w->divider()->width(), 1);
    const bool sidebar = true;  // the tab body installs its sidebar column, shown by default
    const PaneWidths pw = pane_widths(w->width(), sidebar);
    EXPECT_EQ(w->pane_stack(false)->width(), pw.left);
    EXPECT_EQ(w->divider()->x(), pw.left);
    EXPECT_EQ(w->pane_stack(true)->x(), pw.left + 1);
    EXPECT_EQ(w->pane_stack(true)->width(), pw.right);
    ASSERT_TRUE(shown_view(w, true));
    EXPECT_EQ(shown_view(w, true)->tab(), b->active_tab(true));
    EXPECT_FALSE(shown_view(w, true)->tab_bar()->isVisible()) << "the right pane has one tab";

    // "split" bindings reach the window only while split.
    EXPECT_TRUE(ui::can_dispatch("browser::SwitchPane", shown_view(w, false)));
    ASSERT_TRUE(ui::dispatch(ui::Action{"browser::ToggleDualPane", nullptr}, shown_view(w, false)));
    EXPECT_FALSE(b->split());
    EXPECT_FALSE(w->divider()->isVisible());
    EXPECT_EQ(w->pane_stack(false)->width(), w->width());

    ASSERT_TRUE(ui::dispatch(ui::Action{"browser::CloseTab", nullptr}, shown_view(w, false)));
    EXPECT_EQ(b->left().tabs.size(), 1u);
    EXPECT_EQ(w->pane_stack(false)->count(), 1);

    // Closing the last tab closes the window.
    QPointer<BrowserWindow> alive(w);
    b->close_tab(false, 0);
    EXPECT_TRUE(wait_for([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    }));
}

// Space previews the selected file; Right and Left step to the next and
// previous file of the folder, as the selection does.
TEST_F(Window, QuickLookStepsThroughTheFolderWithTheArrowKeys) {
    BrowserWindow* w = open_on(root_);
    ASSERT_TRUE(w);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    tab_view::TabView* view = shown_view(w, false);
    view->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    finder::Finder* tab = view->tab();
    std::size_t cat = 0;
    while (cat < tab->items.size() && tab->items[cat].name.str() != "cat.jpg")
        ++cat;
    ASSERT_LT(cat + 1, tab->items.size());
    tab->select_only(cat);
    QTest::keyClick(view, Qt::Key_Space);
    auto* panel = dynamic_cast<PreviewWindow*>(finder::preview_port());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(wait_for([&] { return panel->visible(); }));
    EXPECT_EQ(panel->paths(), std::vector<std::string>{root_ + "/cat.jpg"});
    QTest::keyClick(panel, Qt::Key_Right);
    ASSERT_TRUE(wait_for([&] { return panel->paths() == std::vector<std::string>{root_ + "/dog.png"}; }));
    QTest::keyClick(panel, Qt::Key_Left);
    ASSERT_TRUE(wait_for([&] { return panel->paths() == std::vector<std::string>{root_ + "/cat.jpg"}; }));
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_TRUE(wait_for([&] { return !panel->visible(); }));
}

// In a split window the title names the folder of the pane that has the
// focus, also when the focus moves by a click into the other pane.
TEST_F(Window, TitleFollowsTheActivePane) {
    BrowserWindow* w = open_on(root_);
    ASSERT_TRUE(w);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    browser::Browser* b = w->browser();
    ASSERT_TRUE(ui::dispatch(ui::Action{"browser::ToggleDualPane", nullptr}, shown_view(w, false)));
    ASSERT_TRUE(b->split());
    b->active_tab(true)->navigate(root_ + "/2024");
    ASSERT_TRUE(wait_for([&] { return b->active_tab(true)->listed == root_ + "/2024"; }));
    for (const auto& [right, title] : {std::pair{true, "2024"}, std::pair{false, "photos"}, std::pair{true, "2024"}}) {
        SCOPED_TRACE(title);
        tab_view::TabView* view = shown_view(w, right);
        QWidget* rows = view->file_area()->list()->rows()->viewport();
        QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(rows->width() / 2, rows->height() - 10));
        ASSERT_TRUE(wait_for([&] { return w->windowTitle() == title; })) << w->windowTitle().toStdString();
    }
}

// The ways a user leaves a search from its field: each empties the field.
struct LeaveSearch {
    const char* how;
    std::function<void(QLineEdit*)> leave;
};
const LeaveSearch kLeaveSearch[] = {
    {"erasing the text",
     [](QLineEdit* field) {
         QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(field, Qt::Key_Backspace);
     }},
    {"the field's clear button",
     [](QLineEdit* field) {
         for (QToolButton* button : field->findChildren<QToolButton*>())
             if (button->isVisible())
                 QTest::mouseClick(button, Qt::LeftButton);
     }},
    {"escape in the field", [](QLineEdit* field) { QTest::keyClick(field, Qt::Key_Escape); }},
};

// Types `text` into the search field of `view`, reached by its key.
void type_search(tab_view::TabView* view, const char* text) {
    QLineEdit* field = view->toolbar()->search_field();
    ASSERT_TRUE(ui::dispatch(ui::Action{"finder::FocusSearch", nullptr}, view));
    ASSERT_TRUE(wait_for([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, text);
}

// A scripted engine in place of the shared one, for the life of the value.
struct ScriptedEngine {
    std::shared_ptr<finder::testing::FakePort> port = std::make_shared<finder::testing::FakePort>();
    std::shared_ptr<finder::SearchPort> before = browser::shared();
    ScriptedEngine() { browser::set_shared(port); }
    ~ScriptedEngine() { browser::set_shared(before); }
};

// The window's title names the search while results are shown and the
// folder again once the search is left, whichever way it is left.
TEST_F(Window, TitleNamesTheFolderAgainAfterTheSearch) {
    ScriptedEngine engine;
    BrowserWindow* w = open_active(root_);
    ASSERT_TRUE(w);
    tab_view::TabView* view = shown_view(w, false);
    QLineEdit* field = view->toolbar()->search_field();
    for (const auto& [how, leave] : kLeaveSearch) {
        SCOPED_TRACE(how);
        ASSERT_NO_FATAL_FAILURE(type_search(view, "cat"));
        ASSERT_TRUE(wait_for([&] { return w->windowTitle() == "Searching \u201ccat\u201d"; }))
            << w->windowTitle().toStdString();
        leave(field);
        ASSERT_TRUE(field->text().isEmpty());
        ASSERT_FALSE(w->browser()->primary()->searching);
        EXPECT_TRUE(wait_for([&] { return w->windowTitle() == "photos"; })) << w->windowTitle().toStdString();
    }
}

// A search that fails shows its error in place of the items, and the status
// bar counts no selection under it; leaving the search brings the folder's
// items back, not the error, with the item that was selected.
TEST_F(Window, TheFolderComesBackAfterAFailedSearch) {
    ScriptedEngine engine;
    engine.port->error = "missing ]: [";
    BrowserWindow* w = open_active(root_);
    ASSERT_TRUE(w);
    tab_view::TabView* view = shown_view(w, false);
    QLineEdit* field = view->toolbar()->search_field();
    QLabel* message = view->file_area()->message_label();
    auto* rows = view->file_area()->list()->rows();
    auto* status = view->findChild<tab_view::StatusBar*>("status-bar");
    ASSERT_TRUE(status);
    auto status_text = [&] { return status->line().text; };
    for (const auto& [how, leave] : kLeaveSearch) {
        SCOPED_TRACE(how);
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(1, 0)).center());
        ASSERT_TRUE(wait_for([&] { return status_text().starts_with("3 items, 1 selected"); })) << status_text();
        ASSERT_NO_FATAL_FAILURE(type_search(view, "re:["));
        ASSERT_TRUE(wait_for([&] { return message->isVisible() && message->text() == "missing ]: ["; }))
            << message->text().toStdString();
        EXPECT_EQ(status_text(), "0 items");
        // The toolbar's tools act on no hidden selection either.
        finder::Finder* tab = w->browser()->primary();
        tab->clear_notice();
        auto* share = view->toolbar()->findChild<QWidget*>("share");
        ASSERT_TRUE(share);
        QTest::mouseClick(share, Qt::LeftButton);
        EXPECT_EQ(tab->notice, "Select something to share.");
        leave(field);
        ASSERT_TRUE(field->text().isEmpty());
        EXPECT_TRUE(wait_for([&] { return !message->isVisible() && rows->isVisible(); }))
            << message->text().toStdString();
        EXPECT_EQ(rows->model()->rowCount(), 3);
        EXPECT_TRUE(wait_for([&] { return status_text().starts_with("3 items, 1 selected"); })) << status_text();
    }
}

// Asked to show an item in its folder (Show in Tolvane from Quick Open, a
// file handed to the program), a new window or the one already showing that
// folder selects it; an item that isn't there any more is said in the notice.
TEST_F(Window, ShowingAnItemInItsFolderSelectsItOrSaysItIsGone) {
    BrowserWindow* shown = open_active(root_);
    ASSERT_TRUE(shown);
    const struct {
        const char* how;
        bool new_window;  // else the window on the folder is asked, as Quick Open asks its tab
        const char* item;
        bool there;
    } cases[] = {
        {"a new window", true, "cat.jpg", true},
        {"a new window, the item gone", true, "gone.txt", false},
        {"the window on the folder", false, "dog.png", true},
        {"the window on the folder, the item gone", false, "gone.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string item = root_ + "/" + c.item;
        finder::Finder* tab = shown->browser()->primary();
        tab->select_only(std::nullopt);
        tab->clear_notice();
        if (c.new_window) {
            const auto before = browser::Browsers::instance().all();
            open_window(root_, item);
            for (browser::Browser* b : browser::Browsers::instance().all())
                if (std::find(before.begin(), before.end(), b) == before.end())
                    tab = b->primary();
            ASSERT_NE(tab, shown->browser()->primary()) << "no window opened";
        } else {
            tab->navigate(root_, item);
        }
        if (c.there) {
            EXPECT_TRUE(wait_for([&] { return tab->selection == finder::PathSet{item}; }));
            EXPECT_EQ(tab->notice, std::nullopt);
        } else {
            EXPECT_TRUE(wait_for([&] { return tab->notice.has_value(); }));
            EXPECT_EQ(tab->notice.value_or(""), "The item \u201cgone.txt\u201d can't be found.");
            EXPECT_TRUE(tab->selection.empty());
        }
    }
}

// Asked for an item through a link to its folder (Show in Tolvane from Quick
// Open on ~/link-to-photos/cat.jpg), a tab shows the folder itself and selects
// the item in it, whatever folder it showed before.
TEST_F(Window, ShowingAnItemThroughALinkedFolderSelectsIt) {
    const std::string link = dir_ / "link-to-photos";
    std::filesystem::create_directory_symlink(root_, link);
    const std::string elsewhere = dir_.mkdir("elsewhere");
    BrowserWindow* w = open_active(root_);
    ASSERT_TRUE(w);
    finder::Finder* tab = w->browser()->primary();
    const struct {
        const char* how;
        std::string shown;  // the folder the tab shows when asked
        const char* item;
    } cases[] = {
        {"the tab on the folder", root_, "cat.jpg"},
        {"a tab on another folder", elsewhere, "dog.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        tab->navigate(c.shown);
        ASSERT_TRUE(wait_for([&] { return tab->listed && finder::same_path(*tab->listed, c.shown); }));
        tab->select_only(std::nullopt);
        tab->navigate(link, link + "/" + c.item);
        EXPECT_TRUE(wait_for([&] { return tab->selection == finder::PathSet{root_ + "/" + c.item}; }))
            << testing::PrintToString(tab->selection_paths());
        EXPECT_EQ(tab->folder, root_);
        EXPECT_EQ(tab->notice, std::nullopt);
    }
}

// However a folder is opened through a link to it (a double click on the
// link, a new window or a new tab on the link's path, items shown through
// it), its tab shows the folder by its resolved path and selects the items in
// it.
TEST_F(Window, EveryWayOfOpeningALinkedFolderShowsItsResolvedPath) {
    const std::string outside = dir_.mkdir("outside");
    const std::string link = outside + "/link-to-photos";
    std::filesystem::create_directory_symlink(root_, link);
    BrowserWindow* w = open_active(outside);
    ASSERT_TRUE(w);
    finder::Finder* shown = w->browser()->primary();
    auto* rows = shown_view(w, false)->file_area()->list()->rows();
    ASSERT_TRUE(wait_for([&] { return rows->model()->rowCount() == 1; }));
    const QRect r = rows->visualRect(rows->model()->index(0, 0));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(wait_for([&] { return shown->listed && *shown->listed == root_; }))
        << "a double click on the link shows " << shown->folder;
    shown->go_back();
    ASSERT_TRUE(wait_for([&] { return shown->listed && *shown->listed == outside; }));

    auto new_window = [](const std::function<void()>& open) -> finder::Finder* {
        const auto before = browser::Browsers::instance().all();
        open();
        for (browser::Browser* b : browser::Browsers::instance().all())
            if (std::find(before.begin(), before.end(), b) == before.end())
                return b->primary();
        return nullptr;
    };
    const struct {
        const char* how;
        std::function<finder::Finder*()> open;
        finder::PathSet selected;
    } cases[] = {
        {"a new window on the link", [&] { return new_window([&] { open_window(link, std::nullopt); }); }, {}},
        {"a new window showing an item through the link",
         [&] { return new_window([&] { open_window(link, link + "/cat.jpg"); }); },
         {root_ + "/cat.jpg"}},
        {"a new window showing items through the link",
         [&] { return new_window([&] {
                   open_window_selecting(link, {link + "/cat.jpg", link + "/dog.png"});
               }); },
         {root_ + "/cat.jpg", root_ + "/dog.png"}},
        {"a new tab on the link",
         [&] {
             shown->run(finder::menu::Command::OpenInNewTab{link});
             return w->browser()->current();
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        finder::Finder* tab = c.open();
        ASSERT_TRUE(tab);
        ASSERT_NE(tab, shown);
        EXPECT_EQ(tab->folder, root_);
        EXPECT_TRUE(wait_for([&] { return tab->listed.has_value() && tab->items.size() == 3; }));
        EXPECT_EQ(tab->listed.value_or(""), root_);
        if (!c.selected.empty()) {
            EXPECT_TRUE(wait_for([&] { return tab->selection == c.selected; }))
                << testing::PrintToString(tab->selection_paths());
        }
    }
}

// A search that fails names what was typed in the window's title at once,
// whether the folder or another search's results were shown before.
TEST_F(Window, TheTitleNamesAFailedSearchAtOnce) {
    ScriptedEngine engine;
    BrowserWindow* w = open_active(root_);
    ASSERT_TRUE(w);
    tab_view::TabView* view = shown_view(w, false);
    QLabel* message = view->file_area()->message_label();
    QLineEdit* field = view->toolbar()->search_field();
    const struct {
        const char* before;  // typed first, with results; none: the folder is shown
        const char* failing;
        const char* title;
    } cases[] = {
        {nullptr, "re:[", "Searching \u201cre:[\u201d"},
        {"cat", "[", "Searching \u201ccat[\u201d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(wait_for([&] { return w->windowTitle() == "photos"; })) << w->windowTitle().toStdString();
        engine.port->error.reset();
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(type_search(view, c.before));
            const QString searching = QString("Searching \u201c%1\u201d").arg(c.before);
            ASSERT_TRUE(wait_for([&] { return w->windowTitle() == searching; })) << w->windowTitle().toStdString();
        }
        engine.port->error = "missing ]: [";
        if (c.before)
            QTest::keyClicks(field, c.failing);  // after what the field holds
        else
            ASSERT_NO_FATAL_FAILURE(type_search(view, c.failing));
        ASSERT_TRUE(wait_for([&] { return message->isVisible() && message->text() == "missing ]: ["; }))
            << message->text().toStdString();
        ASSERT_EQ(field->text().toStdString(), std::string(c.before ? c.before : "") + c.failing);
        EXPECT_TRUE(wait_for([&] { return w->windowTitle() == c.title; })) << w->windowTitle().toStdString();
    }
}

// Where `w` lies, in the window's coordinates, cut by each of its ancestors
// (a child shows only inside its parent).
QRect shown_part(QWidget* w) {
    QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        r &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
    return r;
}

// At its first size, each pane of a split window shows its search field
// whole, with its clear and tips buttons, and its search's scope bar inside
// the pane.
TEST_F(Window, EachPaneOfASplitWindowShowsItsWholeSearchField) {
    // A scripted engine answers the searches: the bar then shows Save too.
    struct SharedPort {
        std::shared_ptr<finder::SearchPort> before = browser::shared();
        SharedPort() { browser::set_shared(std::make_shared<finder::testing::FakePort>()); }
        ~SharedPort() { browser::set_shared(before); }
    } port;
    const std::string folder = dir_.mkdir("Quarterly reports and invoices 2024");
    dir_.write("Quarterly reports and invoices 2024/report.txt", "r");
    BrowserWindow* w = open_on(folder);
    ASSERT_TRUE(w);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ASSERT_EQ(w->size(), QSize(1100, 700));
    browser::Browser* b = w->browser();
    ASSERT_TRUE(ui::dispatch(ui::Action{"browser::ToggleDualPane", nullptr}, shown_view(w, false)));
    ASSERT_TRUE(b->split());
    b->active_tab(true)->navigate(folder);
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "right pane" : "left pane");
        tab_view::TabView* view = shown_view(w, right);
        ASSERT_TRUE(view);
        ASSERT_TRUE(ui::dispatch(ui::Action{"finder::FocusSearch", nullptr}, view));
        QLineEdit* field = view->toolbar()->search_field();
        ASSERT_TRUE(wait_for([&] { return field->hasFocus(); }));
        QTest::keyClicks(field, "report");
        ASSERT_EQ(field->text(), "report");
        QApplication::processEvents();
        const QRect pane(w->pane_stack(right)->mapTo(w, QPoint(0, 0)), w->pane_stack(right)->size());

        QToolButton* clear = nullptr;
        for (QToolButton* button : field->findChildren<QToolButton*>())
            if (button->isVisible())
                clear = button;
        ASSERT_TRUE(clear) << "the field's clear button";
        std::vector<std::pair<std::string, QWidget*>> shown = {
            {"clear", clear},
            {"search-tips-button", view->toolbar()->findChild<QWidget*>("search-tips-button")},
        };
        for (const auto& [id, widget] : shown) {
            SCOPED_TRACE(id);
            ASSERT_TRUE(widget);
            EXPECT_TRUE(widget->isVisible());
            const QRect whole(widget->mapTo(w, QPoint(0, 0)), widget->size());
            const QRect part = shown_part(widget);
            EXPECT_TRUE(part.left() == whole.left() && part.right() == whole.right()) << "cut at a side by its row";
            EXPECT_TRUE(pane.contains(whole)) << "outside its pane";
        }

        // The search's scope bar: every segment and Save lie whole inside
        // the pane, each with its whole text but the folder's, which may be
        // cut and then has its whole name in its tool tip.
        tab_view::ScopeBar* bar = view->scope_bar();
        ASSERT_TRUE(wait_for([&] {
            QWidget* save = bar->findChild<QWidget*>("save-search");
            return bar->isVisible() && save && save->isVisible();
        }));
        for (int round = 0; round < 3; ++round)  // the row's layout after "Search:" went
            QApplication::processEvents();
        const struct {
            const char* id;
            QString text;
        } scope[] = {
            {"scope-mac", "This Computer"},
            {"scope-folder", "\u201cQuarterly reports and invoices 2024\u201d"},
            {"by-name", "Name"},
            {"by-contents", "Contents"},
            {"save-search", ""},
        };
        for (const auto& [id, text] : scope) {
            SCOPED_TRACE(id);
            QWidget* widget = bar->findChild<QWidget*>(id);
            ASSERT_TRUE(widget);
            EXPECT_TRUE(widget->isVisible());
            const QRect whole(widget->mapTo(w, QPoint(0, 0)), widget->size());
            EXPECT_EQ(shown_part(widget), whole) << "cut by its row";
            EXPECT_TRUE(pane.contains(whole)) << "outside its pane";
            if (text.isEmpty())
                continue;
            EXPECT_EQ(widget->accessibleName(), text);
            const QString shown = widget->property("text").toString();
            if (shown == text) {
                EXPECT_GE(widget->width(), widget->sizeHint().width()) << "squeezed";
            } else {
                EXPECT_EQ(std::string(id), "scope-folder") << "cut: " << shown.toStdString();
                EXPECT_EQ(widget->toolTip(), text);
                EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            }
        }

        // The clear button empties the field.
        QTest::mouseClick(clear, Qt::LeftButton);
        EXPECT_TRUE(field->text().isEmpty());
    }
}

TEST_F(Window, KeysGoThroughTheWindowContexts) {
    BrowserWindow* w = open_on(root_);
    ASSERT_TRUE(w);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    tab_view::TabView* view = shown_view(w, false);
    view->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(w->browser()->left().tabs.size(), 2u);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(w->browser()->split()) << "tab switches panes only in a split window";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(w->browser()->split());
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() != nullptr; }));
    const bool right_before = w->browser()->focused();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(w->browser()->focused(), right_before) << "tab switches panes in a split window";
}

TEST_F(Window, SavesTheFrameAfterAMoveButNotOnOpening) {
    BrowserWindow* w = open_on(root_);
    ASSERT_TRUE(w);
    QSignalSpy saved(w->browser(), &browser::Browser::frame_saved);
    EXPECT_FALSE(settings::current().window_frame);
    w->setGeometry(QRect(40, 50, 900, 600));
    ASSERT_TRUE(wait_for([&] { return saved.count() >= 1; }));
    EXPECT_EQ(saved.count(), 1);
    ASSERT_TRUE(settings::current().window_frame);
    const auto frame = *settings::current().window_frame;
    EXPECT_FLOAT_EQ(frame[2], 900);
    EXPECT_FLOAT_EQ(frame[3], 600);
}

TEST_F(Window, ATabWithRunningJobsAsksBeforeClosing) {
    BrowserWindow* w = open_on(root_);
    ASSERT_TRUE(w);
    browser::Browser* b = w->browser();
    b->open_tab(false, root_);
    finder::Finder* busy = b->primary();
    bool running = true;
    busy->set_jobs_query([&] { return running; });
    EXPECT_FALSE(b->close_tab(false, b->left().active));
    QMessageBox* box = nullptr;
    ASSERT_TRUE(wait_for([&] { return (box = w->findChild<QMessageBox*>("close-tab-question")) != nullptr; }));
    EXPECT_EQ(b->left().tabs.size(), 2u);
    b->activate(false, 0);  // the tab moves out of focus; the answer still finds it
    QAbstractButton* close = nullptr;
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Close Tab")
            close = button;
    ASSERT_TRUE(close);
    close->click();
    EXPECT_EQ(b->left().tabs.size(), 1u);
    EXPECT_NE(b->left().tabs[0], busy);
}

TEST_F(Window, ClosingTheWindowEndsItsBrowser) {
    BrowserWindow* w = open_on(root_);
    ASSERT_TRUE(w);
    QPointer<browser::Browser> b = w->browser();
    w->close();
    EXPECT_TRUE(wait_for([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return b.isNull();
    }));
    EXPECT_FALSE(browser::front_browser());
}

TEST_F(Window, CarriesTheMenuBarItsDecoratorGivesAboveThePanes) {
    set_window_decorator([](QMainWindow* window) {
        auto* bar = new QMenuBar(window);
        bar->addMenu(QStringLiteral("File"));
        window->setMenuBar(bar);
    });
    BrowserWindow* w = open_on(root_);
    set_window_decorator({});
    ASSERT_TRUE(w);
    auto* bar = w->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(w->menuBar(), bar);
    EXPECT_TRUE(bar->isVisible());
    QWidget* pane = w->pane_stack(false);
    EXPECT_GE(pane->mapTo(w, QPoint(0, 0)).y(), bar->height()) << "the panes start below the bar";
    EXPECT_EQ(pane->height(), w->centralWidget()->height());
}

// Whatever took the focus in the window (the menu bar when its menu closes
// with Escape, nothing at the first show), the current tab's commands start
// from the tab and the tab gets the focus back.
TEST_F(Window, TheTabOwnsTheFocusAndTheCommands) {
    set_window_decorator([](QMainWindow* window) {
        auto* bar = new QMenuBar(window);
        bar->addMenu(QStringLiteral("File"));
        window->setMenuBar(bar);
    });
    BrowserWindow* w = open_on(root_);
    set_window_decorator({});
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    tab_view::TabView* view = shown_view(w, false);
    ASSERT_TRUE(view);
    EXPECT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }))
        << "the tab has the focus from the start";
    const struct {
        const char* name;
        std::function<void()> move_focus;
    } cases[] = {
        {"menu bar", [&] { w->menuBar()->setFocus(Qt::MenuBarFocusReason); }},
        {"nothing", [&] { QApplication::focusWidget()->clearFocus(); }},
        {"the window", [&] { w->setFocus(Qt::OtherFocusReason); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.move_focus();
        QWidget* target = ui::dispatch_target_in(w);
        EXPECT_TRUE(view == target || view->isAncestorOf(target));
        for (const char* action :
             {"finder::NewFolder", "finder::FocusSearch", "finder::ViewAsList", "browser::NewTab", "browser::CloseTab"})
            EXPECT_TRUE(ui::can_dispatch(action, target)) << action;
        EXPECT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    }
    // An action sent while the menu bar holds the focus reaches the tab.
    w->menuBar()->setFocus(Qt::MenuBarFocusReason);
    EXPECT_TRUE(ui::dispatch(ui::Action{"finder::ViewAsIcons", nullptr}));
    EXPECT_EQ(w->browser()->current()->view, settings::ViewKind::Icons);
}

TEST_F(Window, RenameFieldKeysPassTheWindowsKeyDispatch) {
    BrowserWindow* w = open_on(root_);
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    finder::Finder* tab = w->browser()->primary();
    tab_view::TabView* view = shown_view(w, false);
    ASSERT_TRUE(view);
    int commits = 0;
    std::string name;
    QObject::connect(tab, &finder::Finder::rename_committed, [&](const std::string&, const std::string& n) {
        ++commits;
        name = n;
    });

    tab->start_rename(root_ + "/cat.jpg");
    QLineEdit* field = view->file_area()->list()->rows()->rename_field();
    ASSERT_TRUE(field);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(tab->renaming);
    EXPECT_EQ(commits, 0);
    EXPECT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; })) << "the tab takes the focus back";

    tab->start_rename(root_ + "/cat.jpg");
    field = view->file_area()->list()->rows()->rename_field();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "kitten");  // replaces the preselected stem
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(tab->renaming);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(name, "kitten.jpg");
}

// Return in a field of the Rename Items sheet renames once and closes the
// sheet: the key goes no further, to the file list, where Return would open
// the sheet again (several items selected) or an inline rename (one).
TEST_F(Window, ReturnInTheRenameItemsSheetRenamesOnce) {
    finder::actions::bind_keys();  // as the application does: the tab's keys, Return among them
    BrowserWindow* w = open_on(root_);
    ASSERT_TRUE(w);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    finder::Finder* tab = w->browser()->primary();
    tab_view::TabView* view = shown_view(w, false);
    ASSERT_TRUE(view);
    view->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    // The two files are selected by keys (the folder 2024 lists first).
    const struct {
        const char* find;
        const char* with;
        std::string made;  // the first name the rename makes
    } cases[] = {
        {"a", "0", "c0t.jpg"},  // one item renamed: Return on one item renames it inline
        {"p", "P", "c0t.jPg"},  // both renamed: Return on several opens the sheet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.find);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ShiftModifier);
        ASSERT_EQ(tab->selected_entries().size(), 2u);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_EQ(tab->sheet, finder::sheets::Sheet::RenameItems);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the card of the last round
        auto* find = view->findChild<QLineEdit*>("find");
        auto* with = view->findChild<QLineEdit*>("replace-with");
        ASSERT_TRUE(find && with);
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == find; }));
        QTest::keyClicks(find, c.find);
        QTest::keyClicks(with, c.with);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(wait_for([&] {
            return tab->selected_entries().size() >= 1 && tab->selected_entries().front().name.str() == c.made;
        }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(tab->sheet.has_value()) << "the sheet opened again";
        EXPECT_FALSE(tab->renaming.has_value()) << "an inline rename started";
        EXPECT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    }
}

// The Go to Folder field's keys work its list of folders: Down and Up choose
// a row (the file list under the sheet doesn't move), Tab completes the text
// to the chosen or only row, Return goes to the chosen row, and without one
// to what was typed.
TEST_F(Window, GoToFolderListIsWorkedByTheKeyboard) {
    finder::actions::bind_keys();
    const std::string home = dir_.mkdir("home");
    env_.set("HOME", home);
    for (const char* d : {"Documents/Letters", "Downloads", "Dropbox", "Music"})
        std::filesystem::create_directories(home + "/" + d);
    BrowserWindow* w = open_active(root_);
    ASSERT_TRUE(w);
    finder::Finder* tab = w->browser()->primary();
    tab_view::TabView* view = shown_view(w, false);
    ASSERT_TRUE(view);
    // The rows shown for the field's text: the recent folders, or its completions.
    auto rows = [&] {
        QStringList out;
        for (int i = 0;; ++i) {
            auto* row = view->findChild<QWidget*>(QString("go-%1").arg(i));
            if (!row)
                return out;
            out << row->findChild<QLabel*>()->text();
        }
    };
    auto expected_rows = [&](const QString& text) {
        QStringList out;
        const auto folders = text.trimmed().isEmpty() ? settings::current().recent_folders
                                                      : finder::sheets::completions(text.toStdString());
        for (const auto& f : folders)
            out << QString::fromStdString(finder::sheets::folder_label(f, home));
        return out;
    };
    const struct {
        const char* typed;
        std::vector<Qt::Key> keys;
        std::string lands;
    } cases[] = {
        {"~/D", {Qt::Key_Down, Qt::Key_Down}, "Downloads"},
        {"~/D", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, "Downloads"},
        {"~/D", {Qt::Key_Down, Qt::Key_Up}, "Documents"},  // back at the text: its first completion
        {"~/Doc", {Qt::Key_Tab, Qt::Key_Down}, "Documents/Letters"},
        {"~/Dr", {Qt::Key_Tab}, "Dropbox"},
        {"", {Qt::Key_Down, Qt::Key_Down}, "Downloads"},  // the recent folders
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " then " + std::to_string(c.keys.size()) + " keys");
        tab->navigate(root_);
        ASSERT_TRUE(wait_for([&] { return tab->listed == root_; }));
        settings::update([&](settings::Settings& s) { s.recent_folders = {home + "/Music", home + "/Downloads"}; });
        view->setFocus();
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
        QTest::keyClick(view, Qt::Key_Home);
        const std::optional<std::size_t> cursor = tab->cursor;
        QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(tab->sheet, finder::sheets::Sheet::GoToFolder);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the card of the last round
        auto* field = view->findChild<QLineEdit*>("sheet-input");
        ASSERT_TRUE(field);
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == field; }));
        QTest::keyClicks(field, c.typed);
        for (Qt::Key key : c.keys) {
            ASSERT_TRUE(wait_for([&] { return rows() == expected_rows(field->text()); }));
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(tab->cursor, cursor) << "the file list moved";
        ASSERT_TRUE(wait_for([&] { return rows() == expected_rows(field->text()); }));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(tab->sheet.has_value());
        const std::string lands = home + "/" + c.lands;
        EXPECT_TRUE(wait_for([&] { return tab->listed && finder::same_path(*tab->listed, lands); })) << tab->folder;
        EXPECT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    }
}

// The recent servers of Connect to Server are reached from its field as the
// folders of Go to Folder are: Down and Up choose one, Return connects to
// it, Tab puts its address in the field.
TEST_F(Window, ConnectToServerRecentServersAreReachedByKeys) {
    finder::actions::bind_keys();
    struct Recording : finder::sheets::Mounter {
        std::vector<std::string> mounted;
        void run(const std::vector<std::string>& argv, Done done) override {
            if (argv.size() == 3 && argv[1] == "mount")
                mounted.push_back(argv[2]);
            done(false, {}, "no server here");
        }
    };
    auto mounter = std::make_shared<Recording>();
    finder::sheets::set_mounter(mounter);
    BrowserWindow* w = open_active(root_);
    ASSERT_TRUE(w);
    finder::Finder* tab = w->browser()->primary();
    tab_view::TabView* view = shown_view(w, false);
    ASSERT_TRUE(view);
    const struct {
        std::vector<Qt::Key> keys;
        QString field;  // the field's text before Return
        std::string mounted;
    } cases[] = {
        {{Qt::Key_Down, Qt::Key_Down}, "smb://", "sftp://b.example"},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, "smb://", "smb://a.example"},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Tab, Qt::Key_Up}, "sftp://b.example", "sftp://b.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mounted + " after " + std::to_string(c.keys.size()) + " keys");
        settings::update([&](settings::Settings& s) { s.recent_servers = {"smb://a.example", "sftp://b.example"}; });
        mounter->mounted.clear();
        view->setFocus();
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
        QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
        ASSERT_EQ(tab->sheet, finder::sheets::Sheet::Connect);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the card of the last round
        auto* field = view->findChild<QLineEdit*>("sheet-input");
        ASSERT_TRUE(field);
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == field; }));
        for (Qt::Key key : c.keys)
            QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(field->text(), c.field);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(tab->sheet.has_value());
        EXPECT_EQ(mounter->mounted, std::vector<std::string>{c.mounted});
    }
    finder::sheets::set_mounter(nullptr);
}

}  // namespace
}  // namespace browser_window
