// The tab's keys through the real dispatcher, offscreen: arrows, Shift
// arrows, End, type-to-select and Space reach the tab only while its root
// has the keyboard focus; the search's scope bar in a window answers Tab,
// Space, Return, the arrows and Escape.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "archives/archives.h"
#include "archives/compress.h"
#include "browser/browser.h"
#include "browser/registry.h"
#include "browser_window/browser_window.h"
#include "fileops/fileops.h"
#include "finder/bindings.h"
#include "finder/fake_port.h"
#include "finder/made_up_tab.h"
#include "finder/menu/command.h"
#include "finder/menu/operations.h"
#include "finder/places/trash_empty.h"
#include "finder/transfer/registry.h"
#include "finder/trash_fixture.h"
#include "item_views/drag_drop.h"
#include "listing/entry.h"
#include "macos/files.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/long_names.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/filter_chips.h"
#include "tab_view/scope_bar.h"
#include "tab_view/tab_view.h"
#include "tab_view/toolbar.h"
#include "ui/dispatch.h"
#include "ui/executor.h"
#include "ui/focus.h"

namespace finder {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

class TabKeysUi : public ::testing::Test {
protected:
    // Selects the item at `path` alone and cuts it with Ctrl+X.
    static void cut_by_keys(QWidget* view, Finder* tab, const std::string& path) {
        std::size_t at = 0;
        while (at < tab->items.size() && tab->items[at].path != path)
            ++at;
        ASSERT_LT(at, tab->items.size());
        tab->select_only(at);
        QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    }
    static void SetUpTestSuite() {
        actions::bind_keys();
        ui::install_key_dispatcher();
    }
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        for (const char* name : {"apple.txt", "banana.txt", "cherry.txt", "date.txt"})
            dir_.write(std::string("root/") + name, "x");
        set_preview_port(&preview_);
    }
    void TearDown() override {
        top_.reset();
        window_.reset();
        set_preview_port(nullptr);
        settings::wait_for_saves();
        places::set_trash_folders({});
    }
    // The tab's view alone in `top`, shown, active and given the focus.
    static tab_view::TabView* show_focused(browser::Browser& window, Finder* tab, QWidget& top) {
        auto* view = new tab_view::TabView(tab, &window, &top);
        view->setGeometry(0, 0, 800, 400);
        top.resize(800, 400);
        top.show();
        QApplication::setActiveWindow(&top);
        view->setFocus();
        return view;
    }
    // A window on the root once it lists `items` (its four files and what a
    // test adds), its tab's view shown alone, active and with the focus.
    void open_root(std::size_t items = 4) {
        window_ = std::make_unique<browser::Browser>(root_, std::nullopt, false);
        tab_ = window_->primary();
        ASSERT_TRUE(wait_for([&] { return tab_->items.size() == items; }));
        top_ = std::make_unique<QWidget>();
        view_ = show_focused(*window_, tab_, *top_);
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view_; }));
    }
    std::vector<std::string> selected(const Finder& tab) const {
        std::vector<std::string> out;
        for (const auto& p : tab.selection_paths())
            out.push_back(p.substr(root_.size() + 1));
        return out;
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
    RecordingPreview preview_;
    // open_root()'s; the view goes with its top-level widget, before the window.
    std::unique_ptr<browser::Browser> window_;
    Finder* tab_ = nullptr;
    std::unique_ptr<QWidget> top_;
    tab_view::TabView* view_ = nullptr;
};

TEST_F(TabKeysUi, KeysMoveTheSelectionOnlyWhileTheTabHasFocus) {
    browser::Browser window(root_, std::nullopt, false);
    Finder* tab = window.primary();
    ASSERT_TRUE(wait_for([&] { return tab->items.size() == 4; }));
    QWidget top;
    auto* field = new QLineEdit(&top);
    auto* view = new tab_view::TabView(tab, &window, &top);
    view->setGeometry(0, 30, 800, 400);
    top.resize(800, 430);
    top.show();
    QApplication::setActiveWindow(&top);
    view->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));

    using V = std::vector<std::string>;
    struct Step {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        V want;
    };
    const Step steps[] = {
        {"Down with no cursor takes the first", Qt::Key_Down, Qt::NoModifier, {"apple.txt"}},
        {"Down", Qt::Key_Down, Qt::NoModifier, {"banana.txt"}},
        {"Shift-Down extends", Qt::Key_Down, Qt::ShiftModifier, {"banana.txt", "cherry.txt"}},
        {"Shift-Up turns back", Qt::Key_Up, Qt::ShiftModifier, {"banana.txt"}},
        {"Shift-Up over the anchor", Qt::Key_Up, Qt::ShiftModifier, {"apple.txt", "banana.txt"}},
        {"End", Qt::Key_End, Qt::NoModifier, {"date.txt"}},
        // "alt-up" lands on Ctrl+Home: Alt+Up opens the enclosing folder on Linux.
        {"Ctrl-Home is Home", Qt::Key_Home, Qt::ControlModifier, {"apple.txt"}},
        // One typed key only: how keys group into a prefix depends on the
        // clock, which the model tests inject.
        {"typing D (shift)", Qt::Key_D, Qt::ShiftModifier, {"date.txt"}},
        {"Alt-B types nothing", Qt::Key_B, Qt::AltModifier, {"date.txt"}},
        {"Up", Qt::Key_Up, Qt::NoModifier, {"cherry.txt"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        QTest::keyClick(view, s.key, s.mods);
        EXPECT_EQ(selected(*tab), s.want);
    }

    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_TRUE(wait_for([&] { return preview_.shown; }));
    EXPECT_EQ(preview_.last, V{root_ + "/cherry.txt"});
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_TRUE(wait_for([&] { return !preview_.shown; }));

    // With the focus in a text field the same keys leave the files alone.
    field->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == field; }));
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(selected(*tab), V{"cherry.txt"});
    EXPECT_EQ(field->text(), "a");
}

// Ctrl+plus (also Ctrl+= and the keypad's plus), Ctrl+minus and Ctrl+0 zoom
// the shown view through the real dispatcher: the icons in the Icons view,
// the rows in the List view; each change is kept with the folder's view.
TEST_F(TabKeysUi, CtrlPlusMinusAndZeroZoomTheViewAndKeepItForTheFolder) {
    ASSERT_NO_FATAL_FAILURE(open_root());
    auto saved = [&] { return settings::current().view_for(root_); };

    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    using V = settings::ViewKind;
    struct Step {
        const char* what;
        V view;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        float icon, text;
    };
    const Step steps[] = {
        {"Ctrl+=", V::Icons, Qt::Key_Equal, ctrl, 80, 13},
        {"Ctrl+Shift+= types plus", V::Icons, Qt::Key_Plus, ctrl | Qt::ShiftModifier, 96, 13},
        {"keypad plus", V::Icons, Qt::Key_Plus, ctrl | Qt::KeypadModifier, 112, 13},
        {"Ctrl+= again", V::Icons, Qt::Key_Equal, ctrl, 128, 13},
        {"no further than 128", V::Icons, Qt::Key_Equal, ctrl, 128, 13},
        {"Ctrl+minus", V::Icons, Qt::Key_Minus, ctrl, 112, 13},
        {"keypad minus", V::Icons, Qt::Key_Minus, ctrl | Qt::KeypadModifier, 96, 13},
        {"Ctrl+0", V::Icons, Qt::Key_0, ctrl, 64, 13},
        {"Ctrl+minus below the default", V::Icons, Qt::Key_Minus, ctrl, 48, 13},
        {"list Ctrl+=", V::List, Qt::Key_Equal, ctrl, 48, 14},
        {"list Ctrl+0", V::List, Qt::Key_0, ctrl, 48, 13},
        {"list Ctrl+minus", V::List, Qt::Key_Minus, ctrl, 48, 12},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (tab_->view != s.view)
            tab_->set_view(s.view);
        QTest::keyClick(view_, s.key, s.mods);
        EXPECT_EQ(tab_->icon_size, s.icon);
        EXPECT_EQ(tab_->text_size, s.text);
        EXPECT_EQ(saved().icon_size, s.icon);
        EXPECT_EQ(saved().text_size, s.text);
    }
    // Plain minus and zero are no zoom keys: they select by typing.
    QTest::keyClick(view_, Qt::Key_Minus);
    QTest::keyClick(view_, Qt::Key_0);
    EXPECT_EQ(tab_->text_size, 12);
}

// Ctrl+X then Ctrl+V moves, through the real ports and clipboard: the cut
// item is drawn dimmed until it is pasted, and the clipboard is emptied once
// it is. In a text field Ctrl+X cuts text.
TEST_F(TabKeysUi, CtrlXThenCtrlVMovesTheItems) {
    dir_.mkdir("root/inbox");
    browser::Browser window(root_, std::nullopt, false);
    Finder* tab = window.primary();
    ASSERT_TRUE(wait_for([&] { return tab->items.size() == 5; }));
    QWidget top;
    auto* field = new QLineEdit("some words", &top);
    auto* view = new tab_view::TabView(tab, &window, &top);
    view->setGeometry(0, 30, 800, 400);
    top.resize(800, 430);
    top.show();
    QApplication::setActiveWindow(&top);

    field->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == field; }));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "") << "Ctrl+X in a text field cuts its text";
    EXPECT_EQ(QApplication::clipboard()->text(), "some words");

    view->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    const std::string banana = root_ + "/banana.txt";
    cut_by_keys(view, tab, banana);
    EXPECT_TRUE(menu::is_cut(banana)) << "drawn dimmed";
    EXPECT_TRUE(std::filesystem::exists(banana)) << "cutting moves nothing yet";

    tab->navigate(root_ + "/inbox");
    ASSERT_TRUE(wait_for([&] { return tab->folder == root_ + "/inbox" && tab->items.empty(); }));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(root_ + "/inbox/banana.txt"); }));
    ASSERT_TRUE(wait_for([&] { return !std::filesystem::exists(banana); })) << "moved, not copied";
    // Once the move's job has ended:
    ASSERT_TRUE(wait_for([&] { return transfer::Registry::instance().running() == 0; }));
    EXPECT_FALSE(menu::is_cut(banana));
    const QMimeData* left = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(!left || !left->hasFormat("text/uri-list")) << "the cut items left the clipboard";
}

// Ctrl+V of cut items that then don't move keeps them cut on the clipboard:
// a folder pasted into itself, and a name conflict the user stops with
// Escape. Afterwards they still move with Ctrl+V into a folder that takes them.
TEST_F(TabKeysUi, ACutThatDoesntMoveStaysOnTheClipboard) {
    namespace fs = std::filesystem;
    const std::string box = dir_.mkdir("root/box");
    dir_.mkdir("root/taken");
    dir_.write("root/taken/banana.txt", "another banana");
    const std::string inbox = dir_.mkdir("root/inbox");
    ASSERT_NO_FATAL_FAILURE(open_root(7));
    Finder* tab = tab_;
    auto* view = view_;
    auto& jobs = transfer::Registry::instance();
    const auto clipboard_paths = [] {
        std::vector<std::string> out;
        if (const QMimeData* data = QApplication::clipboard()->mimeData())
            for (const QUrl& url : data->urls())
                out.push_back(url.toLocalFile().toStdString());
        return out;
    };
    const auto go = [&](const std::string& folder) {
        tab->navigate(folder);
        ASSERT_TRUE(wait_for([&] { return tab->listed == folder; }));
        view->setFocus();
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    };
    const struct {
        const char* what;
        std::string item, into;
        bool asks;  // a conflict question, stopped with Escape
    } cases[] = {
        {"into itself", box, box, false},
        {"a conflict stopped", root_ + "/banana.txt", root_ + "/taken", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        go(root_);
        cut_by_keys(view, tab, c.item);
        ASSERT_TRUE(menu::is_cut(c.item));
        go(c.into);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        if (c.asks) {
            ASSERT_NE(jobs.conflicts(tab), nullptr);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ASSERT_EQ(jobs.conflicts(tab), nullptr);
        } else {
            EXPECT_EQ(tab->notice, "\u201cbox\u201d can't go inside itself.");
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(jobs.running(), 0u) << "nothing moved";
        EXPECT_TRUE(fs::exists(c.item));
        EXPECT_TRUE(menu::is_cut(c.item)) << "still drawn dimmed";
        EXPECT_EQ(clipboard_paths(), std::vector<std::string>{c.item}) << "still on the clipboard";

        go(inbox);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        const std::string moved = inbox + "/" + fs::path(c.item).filename().string();
        ASSERT_TRUE(wait_for([&] { return fs::exists(moved) && !fs::exists(c.item); }));
        ASSERT_TRUE(wait_for([&] { return clipboard_paths().empty(); })) << "moved: off the clipboard";
        EXPECT_FALSE(menu::is_cut(c.item));
    }
}

// A copy, move or duplicate that fails on a full disk names the item in its
// notice, not only the system's words.
TEST_F(TabKeysUi, AFailedJobSaysWhichItemFailed) {
    struct FullDisk : fileops::Fs {
        int renameat2(int, const char*, int, const char*, unsigned) override { return fail(); }
        int linkat(int, const char*, int, const char*, int) override { return fail(); }
        int ficlone(int, int) override { return fail(); }
        ssize_t copy_file_range(int, off_t*, int, off_t*, size_t) override { return fail(); }
        ssize_t pwrite(int, const void*, size_t, off_t) override { return fail(); }
        static int fail() {
            errno = ENOSPC;
            return -1;
        }
    } full;
    const std::string inbox = dir_.mkdir("root/inbox");
    ASSERT_NO_FATAL_FAILURE(open_root(5));
    Finder* tab = tab_;
    auto* view = view_;
    auto& jobs = transfer::Registry::instance();
    std::vector<std::function<void()>> held;
    jobs.set_runner([&](std::function<void()> fn) { held.push_back(std::move(fn)); });
    const std::string full_disk = std::string(std::strerror(ENOSPC)) + " (os error 28)";
    const struct {
        const char* item;
        Qt::Key key;  // with Ctrl: X or C, then Ctrl+V in inbox; D in place
        const char* done;
    } cases[] = {
        {"apple.txt", Qt::Key_C, "copied"},
        {"banana.txt", Qt::Key_X, "moved"},
        {"cherry.txt", Qt::Key_D, "duplicated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.done);
        tab->navigate(root_);
        ASSERT_TRUE(wait_for([&] { return tab->listed == root_ && tab->items.size() == 5; }));
        view->setFocus();
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
        std::size_t at = 0;
        while (at < tab->items.size() && tab->items[at].name.view() != c.item)
            ++at;
        ASSERT_LT(at, tab->items.size());
        tab->select_only(at);
        QTest::keyClick(view, c.key, Qt::ControlModifier);
        if (c.key != Qt::Key_D) {
            tab->navigate(inbox);
            ASSERT_TRUE(wait_for([&] { return tab->listed == inbox; }));
            QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        }
        ASSERT_TRUE(wait_for([&] { return held.size() == 1; }));
        {
            fileops::ScopedFs scoped(full);
            held.front()();
        }
        held.clear();
        ASSERT_TRUE(wait_for([&] { return jobs.running() == 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(tab->notice, "\u201c" + std::string(c.item) + "\u201d couldn't be " + c.done + ": " + full_disk);
        EXPECT_TRUE(std::filesystem::exists(root_ + "/" + c.item));
    }
    jobs.set_runner([](std::function<void()> fn) { ui::background(std::move(fn)); });
    EXPECT_TRUE(std::filesystem::is_empty(inbox)) << "no half item";
}

// A browsed archive is a copy in the cache, which the cache cleaning removes:
// Ctrl+V there (which says why nothing came), the background menu's Paste and
// Move Item Here, New Folder and drops put nothing in it, so a cut file stays
// where it was; Ctrl+Up leaves the copy for the archive's folder.
TEST_F(TabKeysUi, NothingIsPutIntoABrowsedArchive) {
    const std::string zip = *archives::compress({root_ + "/cherry.txt"});
    ASSERT_NO_FATAL_FAILURE(open_root(5));
    Finder* tab = tab_;
    auto* view = view_;

    const std::string banana = root_ + "/banana.txt";
    cut_by_keys(view, tab, banana);
    ASSERT_TRUE(menu::is_cut(banana));

    tab->run(menu::Command::Open{{*listing::Entry::from_path(zip)}});
    ASSERT_TRUE(wait_for([&] { return archives::of(tab->folder).has_value() && tab->listed == tab->folder; }));
    const std::string copy = tab->folder;
    EXPECT_FALSE(tab->drop_folder());
    EXPECT_FALSE(item_views::dnd::takes(copy, {banana}));
    EXPECT_FALSE(item_views::dnd::takes(copy + "/cherry.txt", {banana}));

    view->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    // Paste is greyed here, and Ctrl+V does nothing; the commands themselves
    // say why nothing came.
    EXPECT_FALSE(ui::can_dispatch("finder::PasteItems", view));
    EXPECT_FALSE(ui::can_dispatch("finder::MoveItemsHere", view));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    tab->run(menu::Command::Paste{});
    EXPECT_EQ(tab->notice_timing.text(), "Items can't be put here.");
    tab->run(menu::Command::MoveHere{});
    tab->run(menu::Command::NewFolder{});
    EXPECT_EQ(transfer::Registry::instance().running(), 0u) << "no copy or move started";
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::filesystem::exists(banana));
    EXPECT_FALSE(std::filesystem::exists(copy + "/banana.txt"));
    std::vector<std::string> inside;
    for (const auto& e : std::filesystem::directory_iterator(copy))
        inside.push_back(e.path().filename().string());
    EXPECT_EQ(inside, std::vector<std::string>{"cherry.txt"});
    EXPECT_TRUE(menu::is_cut(banana)) << "the cut waits for a folder that takes it";

    // Up from the copy leads to the archive's own folder, as the path bar
    // shows it, with the archive selected; never into the cache.
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(wait_for([&] { return tab->listed == root_; })) << tab->folder;
    EXPECT_TRUE(wait_for([&] { return tab->selection_paths() == std::vector<std::string>{zip}; }));
}

// In a browsed archive's copy the commands that would change its items, put
// new items beside them or keep pointing at them (a sidebar place) are
// greyed, so their keys do nothing there: the copy keeps what it holds and
// nothing is cut, trashed or tagged. The same commands given anyway (a
// toolbar button, an older menu) say why nothing happened. Copying out still works; moving out to the other pane is refused.
TEST_F(TabKeysUi, WhatWouldChangeABrowsedArchiveIsGreyedWithItsKeys) {
    namespace fs = std::filesystem;
    env_.set("HOME", dir_.mkdir("home"));
    env_.set("XDG_DATA_HOME", dir_ / "data-home");
    places::set_trash_folders([this] { return std::vector<std::string>{dir_ / "data-home/Trash"}; });
    dir_.write("packed/kiwi.txt", "k");
    dir_.write("packed/lime.txt", "l");
    const std::string zip = *archives::compress({dir_ / "packed/kiwi.txt", dir_ / "packed/lime.txt"});
    ASSERT_NO_FATAL_FAILURE(open_root());
    Finder* tab = tab_;
    auto* view = view_;
    window_->set_split(true);
    window_->note_focus(tab);
    const char* const changing[] = {
        "finder::NewFolder",         "finder::NewFolderWithSelection",
        "finder::Duplicate",         "finder::MoveToTrash",
        "finder::DeleteImmediately", "finder::CutItem",
        "finder::RenameSelected",    "finder::Tag1",
        "finder::ClearTags",         "finder::AddToSidebar",
    };
    const char* const reading[] = {"finder::CopyItem", "finder::CopyPathname", "finder::GetInfo",
                                   "finder::OpenSelected"};
    auto focus_view = [&] {
        view->setFocus();
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    };
    auto check_actions = [&](bool in_archive) {
        for (const char* name : changing)
            EXPECT_EQ(ui::can_dispatch(name, view), !in_archive) << name;
        for (const char* name : reading)
            EXPECT_TRUE(ui::can_dispatch(name, view)) << name;
    };
    tab->select_only(0);
    {
        SCOPED_TRACE("a plain folder");
        check_actions(false);
    }

    tab->run(menu::Command::Open{{*listing::Entry::from_path(zip)}});
    ASSERT_TRUE(wait_for([&] { return archives::of(tab->folder).has_value() && tab->listed == tab->folder; }));
    ASSERT_TRUE(wait_for([&] { return tab->items.size() == 2; }));
    const std::string copy = tab->folder, kiwi = copy + "/kiwi.txt", lime = copy + "/lime.txt";
    auto contents = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(copy))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> packed = {"kiwi.txt", "lime.txt"};
    ASSERT_EQ(contents(), packed);
    ASSERT_NO_FATAL_FAILURE(focus_view());
    tab->select_only(0);
    {
        SCOPED_TRACE("an archive's copy");
        check_actions(true);
    }

    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } presses[] = {
        {"duplicate", Qt::Key_D, Qt::ControlModifier},
        {"to the trash", Qt::Key_Delete, Qt::NoModifier},
        {"to the trash by Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier},
        {"new folder", Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier},
        {"rename", Qt::Key_F2, Qt::NoModifier},
        {"cut", Qt::Key_X, Qt::ControlModifier},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.what);
        ASSERT_NO_FATAL_FAILURE(focus_view());
        tab->select_only(0);
        QTest::keyClick(view, press.key, press.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(transfer::Registry::instance().running(), 0u);
        EXPECT_FALSE(tab->renaming.has_value());
        EXPECT_FALSE(tab->sheet.has_value());
        EXPECT_FALSE(menu::is_cut(kiwi));
        EXPECT_EQ(contents(), packed);
    }

    const std::string said(menu::archive_items_text);
    const struct {
        const char* what;
        menu::Command command;
    } given[] = {
        {"duplicate", menu::Command::Duplicate{{kiwi}}},
        {"make alias", menu::Command::MakeAlias{{kiwi}}},
        {"compress", menu::Command::Compress{{kiwi, lime}}},
        {"new folder with selection", menu::Command::NewFolderWithSelection{{kiwi, lime}}},
        {"move to trash", menu::Command::MoveToTrash{{kiwi}}},
        {"delete immediately", menu::Command::DeleteImmediately{{kiwi}}},
        {"cut", menu::Command::Cut{{kiwi}}},
        {"tag", menu::Command::SetTag{"Red", true, {kiwi}}},
        {"desktop picture", menu::Command::SetDesktopPicture{kiwi}},
        {"add to sidebar", menu::Command::AddToSidebar{{copy}}},
    };
    for (const auto& g : given) {
        SCOPED_TRACE(g.what);
        tab->clear_notice();
        tab->run(g.command);
        EXPECT_EQ(tab->notice, said);
        EXPECT_FALSE(tab->sheet.has_value());
        QCoreApplication::processEvents();
        EXPECT_EQ(contents(), packed);
        EXPECT_FALSE(menu::is_cut(kiwi));
        EXPECT_TRUE(macos::tags(kiwi).empty());
    }

    // To the other pane, which shows the root: a copy goes, a move doesn't.
    tab->select_only(0);
    tab->clear_notice();
    EXPECT_TRUE(window_->run_action("browser::MoveToOtherPane"));
    EXPECT_EQ(tab->notice, said);
    EXPECT_FALSE(window_->selection_moves());
    EXPECT_TRUE(window_->run_action("browser::CopyToOtherPane"));
    ASSERT_TRUE(wait_for([&] { return fs::exists(root_ + "/kiwi.txt"); }));
    ASSERT_TRUE(wait_for([&] { return transfer::Registry::instance().running() == 0; }));
    EXPECT_EQ(contents(), packed);
}

// F2 on one item and Return on two leave names alone where a name is not the
// user's to change: in the Trash (Put Back finds an item by its name there),
// where the notice says why, and in a browsed archive's copy (a new name
// there would show as the archive's content the next time it is opened),
// where Rename is greyed and its keys pass by. An ordinary folder still
// renames.
TEST_F(TabKeysUi, NamesStayInTheTrashAndInABrowsedArchive) {
    env_.set("HOME", dir_.mkdir("home"));
    env_.set("XDG_DATA_HOME", dir_ / "data-home");
    places::set_trash_folders([this] { return std::vector<std::string>{dir_ / "data-home/Trash"}; });
    // Last in name order, after the two items that go to the Trash first.
    const std::string zip = root_ + "/zz.zip";
    std::filesystem::rename(*archives::compress({root_ + "/cherry.txt", root_ + "/date.txt"}), zip);
    ASSERT_NO_FATAL_FAILURE(open_root(5));
    Finder* tab = tab_;
    auto* view = view_;
    tab->select_only(0);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(selected(*tab), (std::vector<std::string>{"apple.txt", "banana.txt"}));
    QTest::keyClick(view, Qt::Key_Delete);
    const std::string trash_files = dir_ / "data-home/Trash/files";
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(trash_files + "/banana.txt"); }));

    auto names_in = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    struct Place {
        const char* what;
        std::function<void()> go;
        std::optional<std::string> notice;  // none: Rename is greyed there
    };
    const Place shown[] = {
        {"the Trash",
         [&] {
             tab->go_virtual(places::Virtual{places::VirtualKind::Trash, {}});
         },
         "Items in the " + std::string(macos::trash_word()) + " can\u2019t be renamed."},
        {"an archive's copy",
         [&] {
             tab->navigate(root_);
             ASSERT_TRUE(wait_for([&] { return tab->listed == root_ && tab->items.size() == 3; }));
             tab->run(menu::Command::Open{{*listing::Entry::from_path(zip)}});
             ASSERT_TRUE(wait_for([&] { return archives::of(tab->folder).has_value(); }));
         },
         std::nullopt},
    };
    for (const auto& place : shown) {
        SCOPED_TRACE(place.what);
        place.go();
        ASSERT_TRUE(wait_for([&] { return tab->listed == tab->folder && tab->items.size() == 2; }));
        const std::string folder = std::filesystem::path(tab->items[0].path).parent_path().string();
        const auto before = names_in(folder);
        view->setFocus();
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));

        tab->notice.reset();
        tab->select_only(0);
        EXPECT_EQ(ui::can_dispatch("finder::RenameSelected", view), place.notice.has_value());
        QTest::keyClick(view, Qt::Key_F2);
        EXPECT_FALSE(tab->renaming.has_value()) << "no name field for one item";
        EXPECT_EQ(tab->notice, place.notice);

        tab->notice.reset();
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        ASSERT_EQ(tab->selection.size(), 2u);
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_FALSE(tab->sheet.has_value()) << "no Rename Items sheet for several";
        EXPECT_EQ(tab->notice, place.notice);
        EXPECT_EQ(names_in(folder), before);
    }

    tab->navigate(root_);
    ASSERT_TRUE(wait_for([&] { return tab->listed == root_ && tab->items.size() == 3; }));
    view->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    tab->select_only(0);
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_TRUE(tab->renaming.has_value()) << "an ordinary folder still renames";
}

// While a name is typed, another program changes the folder. A new item
// leaves the field and its text alone. When the item being renamed goes
// (deleted, or renamed by the other program) the field closes without giving
// the typed name to anything, and the notice says what became of the item
// instead of the system's "No such file" of a rename that could not happen.
TEST_F(TabKeysUi, ARenameWhoseItemGoesEndsWithoutRenaming) {
    namespace fs = std::filesystem;
    ASSERT_NO_FATAL_FAILURE(open_root());
    const std::string gone = "\u201cbanana.txt\u201d was moved or deleted while it was being renamed.";
    struct Case {
        const char* what;
        std::function<void()> other_program;
        bool ends;
    };
    const Case cases[] = {
        {"another item comes", [&] { dir_.write("root/aardvark.txt", "x"); }, false},
        {"the item is deleted", [&] { fs::remove(root_ + "/banana.txt"); }, true},
        {"the item is renamed", [&] { fs::rename(root_ + "/banana.txt", root_ + "/zucchini.txt"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.write("root/banana.txt", "x");
        ASSERT_TRUE(wait_for([&] {
            return std::any_of(tab_->items.begin(), tab_->items.end(),
                               [&](const auto& e) { return e.path == root_ + "/banana.txt"; });
        }));
        const std::size_t listed = tab_->items.size();
        view_->setFocus();
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view_; }));
        std::size_t at = 0;
        while (tab_->items[at].path != root_ + "/banana.txt")
            ++at;
        tab_->select_only(at);
        tab_->notice.reset();
        QTest::keyClick(view_, Qt::Key_F2);
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(field->objectName(), "rename-field");
        QTest::keyClicks(field, "mango");

        c.other_program();
        if (!c.ends) {
            ASSERT_TRUE(wait_for([&] { return tab_->items.size() == listed + 1; }));
            QCoreApplication::processEvents();
            EXPECT_EQ(QApplication::focusWidget(), field) << "the field stays where it is";
            EXPECT_EQ(field->text(), "mango.txt");
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_TRUE(wait_for([&] { return fs::exists(root_ + "/mango.txt"); }));
            fs::remove(root_ + "/mango.txt");
            fs::remove(root_ + "/aardvark.txt");
            ASSERT_TRUE(wait_for([&] { return tab_->items.size() == listed - 1; }));
            continue;
        }
        ASSERT_TRUE(wait_for([&] { return !tab_->renaming.has_value(); }));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(tab_->notice, gone);
        EXPECT_FALSE(fs::exists(root_ + "/mango.txt")) << "the typed name went to nothing";
        EXPECT_TRUE(wait_for([&] { return QApplication::focusWidget() == view_; })) << "the keys go to the list again";
        fs::remove(root_ + "/zucchini.txt");
    }
}

// Tab and Shift+Tab go round a sheet's controls and never behind it: the
// extension question's "Keep" is reached by keys (Return on the tab answers
// "Use"), and every mode of Rename Items is: its mode buttons, which send the
// keys on to the mode's first field, then the mode's own fields.
TEST_F(TabKeysUi, TabGoesRoundTheSheetsControlsOnly) {
    namespace fs = std::filesystem;
    ASSERT_NO_FATAL_FAILURE(open_root());
    auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    // The controls Tab reaches from where the focus is, in order, each once;
    // every one of them on the sheet.
    auto ring = [&](Qt::KeyboardModifiers mods) {
        QStringList seen;
        for (int i = 0; i < 16; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mods);
            auto* layer = view_->findChild<QWidget*>("sheet-layer");
            EXPECT_TRUE(layer && layer->isAncestorOf(QApplication::focusWidget())) << focused().toStdString();
            if (seen.contains(focused()))
                break;
            seen << focused();
        }
        return seen;
    };

    tab_->select_only(0);
    QTest::keyClick(view_, Qt::Key_F2);
    ASSERT_EQ(focused(), "rename-field");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "apricot.md");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(tab_->sheet, sheets::Sheet::ChangeExtension);
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view_; }));
    EXPECT_EQ(ring(Qt::NoModifier), (QStringList{"keep", "use"}));
    view_->setFocus();
    EXPECT_EQ(ring(Qt::ShiftModifier), (QStringList{"use", "keep"}));
    while (focused() != "keep")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(wait_for([&] { return fs::exists(root_ + "/apricot.txt"); })) << "Keep kept the extension";
    EXPECT_FALSE(fs::exists(root_ + "/apricot.md"));
    EXPECT_FALSE(tab_->sheet.has_value());
    // Keep on the same stem comes back to the name it has: nothing to say.
    ASSERT_TRUE(wait_for([&] { return selected(*tab_) == std::vector<std::string>{"apricot.txt"}; }));
    const std::size_t steps = tab_->history.undo_list().size();
    view_->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view_; }));
    QTest::keyClick(view_, Qt::Key_F2);
    ASSERT_EQ(focused(), "rename-field");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "apricot.md");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(tab_->sheet, sheets::Sheet::ChangeExtension);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(focused(), "keep");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(tab_->sheet.has_value());
    EXPECT_EQ(tab_->notice, std::nullopt);
    EXPECT_TRUE(fs::exists(root_ + "/apricot.txt"));
    EXPECT_EQ(tab_->history.undo_list().size(), steps) << "no step to undo";

    ASSERT_TRUE(
        wait_for([&] { return tab_->listed == root_ && selected(*tab_) == std::vector<std::string>{"apricot.txt"}; }));
    view_->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view_; }));
    QTest::keyClick(view_, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(tab_->selection.size(), 2u);
    QTest::keyClick(view_, Qt::Key_Return);
    ASSERT_EQ(tab_->sheet, sheets::Sheet::RenameItems);
    ASSERT_TRUE(wait_for([&] { return focused() == "find"; }));
    EXPECT_EQ(ring(Qt::NoModifier),
              (QStringList{"replace-with", "cancel", "rename", "replace", "add", "format", "find"}));
    while (focused() != "format")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    auto* text = view_->findChild<QLineEdit*>("format-text");
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(wait_for([&] { return text->isVisible(); })) << "Space on Format shows its fields";
    EXPECT_EQ(focused(), "format-text") << "the keys go to the mode's first field";
    EXPECT_EQ(ring(Qt::NoModifier), (QStringList{"start-at", "cancel", "rename", "replace", "add", "format", "index",
                                                 "counter", "after", "before", "format-text"}));
    while (focused() != "format-text")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "Shot ");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(fs::exists(root_ + "/Shot 1.txt") && fs::exists(root_ + "/Shot 2.txt"));
    EXPECT_FALSE(tab_->sheet.has_value());
}

// A name typed with a leading dot hides the item: it leaves the list, and
// the notice says so and how to show it. With hidden items shown it stays,
// selected, and nothing needs saying.
TEST_F(TabKeysUi, ADotNameSaysTheItemIsHiddenNow) {
    namespace fs = std::filesystem;
    ASSERT_NO_FATAL_FAILURE(open_root());
    auto dot_rename = [&](const std::string& name) {
        std::size_t at = 0;
        while (at < tab_->items.size() && tab_->items[at].name.str() != name)
            ++at;
        ASSERT_LT(at, tab_->items.size());
        tab_->select_only(at);
        tab_->notice.reset();
        QTest::keyClick(view_, Qt::Key_F2);
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr);
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClicks(field, ".");
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(fs::exists(root_ + "/." + name));
    };

    dot_rename("apple.txt");
    EXPECT_EQ(tab_->notice,
              "\u201c.apple.txt\u201d is hidden now: names starting with \u201c.\u201d are. Ctrl+H shows them.");
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 3; }));

    view_->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view_; }));
    QTest::keyClick(view_, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(wait_for([&] { return tab_->show_hidden && tab_->items.size() == 4; }));
    dot_rename("banana.txt");
    EXPECT_EQ(tab_->notice, std::nullopt);
    EXPECT_TRUE(wait_for([&] { return selected(*tab_) == std::vector<std::string>{".banana.txt"}; }));
}

// A name that can't be used (longer than the file system takes, counted in
// bytes; another item's; with a "/") leaves the field open with what was
// typed and the notice says why; the item keeps its name until a name that
// can be used is typed. A new folder's name field does the same.
TEST_F(TabKeysUi, ANameThatCantBeUsedKeepsTheFieldAndWhatWasTyped) {
    namespace fs = std::filesystem;
    ASSERT_NO_FATAL_FAILURE(open_root());
    Finder* tab = tab_;
    auto* view = view_;
    struct Case {
        const char* what;
        std::string typed;
        std::string notice;
    };
    std::vector<Case> cases;
    for (auto& [what, name] : testing_support::too_long_names())
        cases.push_back({what, name, testing_support::kTooLongNotice});
    cases.push_back({"another item's", "banana.txt",
                     "The name \u201cbanana.txt\u201d is already taken. Please choose a different name."});
    cases.push_back({"with a slash", "a/b.txt", "Names can't contain \u201c/\u201d or \u201c:\u201d."});
    auto field = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->setFocus();
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
        tab->select_only(0);
        tab->notice.reset();
        QTest::keyClick(view, Qt::Key_F2);
        ASSERT_TRUE(field() && field()->objectName() == "rename-field");
        QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
        testing_support::type_text(field(), c.typed);
        QTest::keyClick(field(), Qt::Key_Return);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(tab->notice, c.notice);
        ASSERT_TRUE(field() && field()->objectName() == "rename-field") << "the field keeps the keys";
        EXPECT_EQ(field()->text().toStdString(), c.typed);
        EXPECT_FALSE(field()->hasSelectedText()) << "a key typed next adds to the name";
        EXPECT_EQ(field()->cursorPosition(), field()->text().size());
        EXPECT_TRUE(fs::exists(root_ + "/apple.txt"));
        QTest::keyClick(field(), Qt::Key_Escape);
        EXPECT_FALSE(tab->renaming.has_value());
    }

    // Typing on after the notice: a shorter name renames.
    tab->select_only(0);
    QTest::keyClick(view, Qt::Key_F2);
    ASSERT_TRUE(field());
    QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field(), QString::fromStdString(cases[0].typed));
    QTest::keyClick(field(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(field());
    QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field(), "apricot.txt");
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(wait_for([&] { return fs::exists(root_ + "/apricot.txt"); }));
    EXPECT_FALSE(fs::exists(root_ + "/apple.txt"));

    // New Folder opens its name field; a name too long keeps it.
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(wait_for([&] { return field() && field()->objectName() == "rename-field"; }));
    QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field(), QString(300, QLatin1Char('f')));
    QTest::keyClick(field(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(field());
    EXPECT_EQ(field()->text(), QString(300, QLatin1Char('f')));
    EXPECT_EQ(tab->notice,
              "The name is too long: names here can be at most 255 bytes, and this one is 300. Please "
              "choose a shorter name.");
    EXPECT_TRUE(fs::is_directory(root_ + "/untitled folder"));
}

// A folder expanded in the list view keeps its expansion (with the folder
// open below it) and stays selected wherever it goes: renamed with F2, dropped
// into another expanded folder, and through Ctrl+Z and Ctrl+Shift+Z of either.
TEST_F(TabKeysUi, AnExpandedFolderStaysExpandedThroughRenameMoveUndoAndRedo) {
    namespace fs = std::filesystem;
    dir_.write("root/fig/seed.txt", "x");
    dir_.write("root/fig/pit/stone.txt", "x");
    dir_.write("root/box/lid.txt", "x");
    browser::Browser window(root_, std::nullopt, false);
    Finder* tab = window.primary();
    ASSERT_TRUE(wait_for([&] { return tab->items.size() == 6; }));
    tab->set_view(settings::ViewKind::List);
    QWidget top;
    auto* view = show_focused(window, tab, top);
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    auto shown = [&](const std::string& path) {
        return std::any_of(tab->items.begin(), tab->items.end(), [&](const auto& e) { return e.path == path; });
    };
    auto select = [&](const std::string& path) {
        std::size_t at = 0;
        while (at < tab->items.size() && tab->items[at].path != path)
            ++at;
        ASSERT_LT(at, tab->items.size());
        tab->select_only(at);
    };
    auto expand = [&](const std::string& folder, const std::string& inside) {
        select(folder);
        QTest::keyClick(view, Qt::Key_Right);
        ASSERT_TRUE(wait_for([&] { return shown(inside); }));
    };
    ASSERT_NO_FATAL_FAILURE(expand(root_ + "/fig", root_ + "/fig/pit"));
    ASSERT_NO_FATAL_FAILURE(expand(root_ + "/fig/pit", root_ + "/fig/pit/stone.txt"));
    ASSERT_NO_FATAL_FAILURE(expand(root_ + "/box", root_ + "/box/lid.txt"));

    const std::string fig = root_ + "/fig", grape = root_ + "/grape", boxed = root_ + "/box/fig";
    auto keys = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
        QTest::keyClick(view, key, modifiers);
    };
    auto rename = [&] {
        select(fig);
        QTest::keyClick(view, Qt::Key_F2);
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(field && field->objectName() == "rename-field");
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, "grape");
        QTest::keyClick(field, Qt::Key_Return);
    };
    auto drop = [&] {
        select(fig);
        std::unique_ptr<QMimeData> mime(item_views::dnd::mime_for({fig}));
        QDropEvent event(QPointF(4, 4), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::NoButton, Qt::ShiftModifier);
        ASSERT_TRUE(item_views::dnd::drop_into(&event, tab, root_ + "/box"));
        ASSERT_TRUE(wait_for([&] { return fs::exists(boxed) && transfer::Registry::instance().running() == 0; }));
    };
    auto undo = [&] { keys(Qt::Key_Z, Qt::ControlModifier); };
    auto redo = [&] { keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); };
    const struct {
        const char* what;
        std::function<void()> act;
        std::string at;
    } steps[] = {
        {"renamed", rename, grape},         {"rename undone", undo, fig},      {"rename redone", redo, grape},
        {"rename undone again", undo, fig}, {"dropped into box", drop, boxed}, {"drop undone", undo, fig},
        {"drop redone", redo, boxed},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_NO_FATAL_FAILURE(step.act());
        ASSERT_TRUE(wait_for([&] { return fs::exists(step.at) && shown(step.at); }));
        EXPECT_TRUE(wait_for([&] { return shown(step.at + "/seed.txt") && shown(step.at + "/pit/stone.txt"); }))
            << "still expanded, with the folder open below it";
        EXPECT_TRUE(wait_for([&] { return tab->selection_paths() == std::vector<std::string>{step.at}; }));
        ASSERT_TRUE(tab->cursor.has_value());
        EXPECT_EQ(tab->items[*tab->cursor].path, step.at);
    }
}

// In a split window, where Tab switches the panes, Tab over a sheet goes to
// its controls: the question stays with the pane that asked it.
TEST_F(TabKeysUi, TabOverASheetInASplitWindowStaysOnTheSheet) {
    browser_window::install();
    browser::Browser* b = browser::open(root_);
    ASSERT_TRUE(b);
    auto* w = browser_window::BrowserWindow::of(b);
    ASSERT_TRUE(w);
    struct Close {
        QPointer<QWidget> window;
        ~Close() {
            if (window)
                window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    } close{w};
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    Finder* tab = b->primary();
    ASSERT_TRUE(wait_for([&] { return tab->items.size() == 4; }));
    auto* view = static_cast<tab_view::TabView*>(w->pane_stack(false)->currentWidget());
    ASSERT_TRUE(ui::dispatch(ui::Action{"browser::ToggleDualPane", nullptr}, view));
    ASSERT_TRUE(b->split());
    view->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    const bool pane = b->focused();

    tab->select_only(0);
    QTest::keyClick(view, Qt::Key_F2);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "apple.md");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(tab->sheet, sheets::Sheet::ChangeExtension);
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "keep");
    EXPECT_EQ(b->focused(), pane) << "no switch to the other pane";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "use");
    EXPECT_EQ(b->focused(), pane);
}

// A clone reaches the handler of the action it was cloned from; "cmd-,"
// reaches the application's handler from a window that is no tab.
TEST_F(TabKeysUi, ClonesDispatchLikeTheOriginalAndSettingsKeyIsGlobal) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == field; }));
    int go_up = 0, settings_opened = 0;
    ui::on_action(&window, "finder::GoUp", [&](const ui::Action&) {
        ++go_up;
        return true;
    });
    ui::on_app_action("finder::OpenSettings", [&](const ui::Action&) { ++settings_opened; });
    const ui::Action original = actions::make<actions::GoUp>();
    EXPECT_TRUE(ui::dispatch(actions::clone(original), field));
    EXPECT_TRUE(ui::dispatch(original, field));
    EXPECT_EQ(go_up, 2);
    QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settings_opened, 1);
    // "cmd-up" is bound to GoUp in "Finder" only: outside a tab it dispatches nothing.
    QTest::keyClick(field, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(go_up, 2);
}

// Delete moves the selection to the Trash; in the Trash, where nothing moves
// to the Trash, it asks to delete the selection for good (Delete Immediately)
// and deletes only once the question is answered. Move to Trash's own key
// there shows the refusal.
TEST_F(TabKeysUi, DeleteInTheTrashAsksToDeleteForGood) {
    env_.set("HOME", dir_.mkdir("home"));
    env_.set("XDG_DATA_HOME", dir_ / "data-home");
    // The Trash lists only this one, never a volume's.
    places::set_trash_folders([this] { return std::vector<std::string>{dir_ / "data-home/Trash"}; });
    ASSERT_NO_FATAL_FAILURE(open_root());

    tab_->select_only(0);
    ASSERT_EQ(selected(*tab_), std::vector<std::string>{"apple.txt"});
    QTest::keyClick(view_, Qt::Key_Delete);
    const std::string trashed = dir_ / "data-home/Trash/files/apple.txt";
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(trashed); }));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/apple.txt"));
    EXPECT_FALSE(tab_->sheet.has_value()) << "moving to the Trash asks nothing";

    tab_->go_virtual(places::Virtual{places::VirtualKind::Trash, {}});
    ASSERT_TRUE(wait_for([&] { return tab_->in_trash() && tab_->items.size() == 1; }));
    tab_->select_only(0);
    view_->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view_; }));

    // Move to Trash's own key tries and says why the item stays.
    QTest::keyClick(view_, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_FALSE(tab_->sheet.has_value());
    EXPECT_EQ(tab_->notice_timing.text(), "This item is already in the " + std::string(macos::trash_word()) + ".");
    EXPECT_TRUE(std::filesystem::exists(trashed));
    tab_->select_only(0);
    QTest::keyClick(view_, Qt::Key_Delete);
    ASSERT_EQ(tab_->sheet, sheets::Sheet::DeleteNow);
    EXPECT_EQ(tab_->sheet_paths, std::vector<std::string>{tab_->items[0].path});
    auto* title = view_->findChild<QLabel*>("sheet-title");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(wait_for([&] { return title->isVisible(); }));
    EXPECT_EQ(title->text(), QString::fromUtf8("Are you sure you want to delete \u201capple.txt\u201d?"));
    EXPECT_TRUE(std::filesystem::exists(trashed)) << "nothing is deleted before the answer";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(wait_for([&] { return !std::filesystem::exists(trashed); }));
    EXPECT_FALSE(tab_->sheet.has_value());
}

// A command given right after a rename, before the folder is listed again,
// reaches the item under its new name.
TEST_F(TabKeysUi, ACommandRightAfterARenameReachesTheRenamedItem) {
    ASSERT_NO_FATAL_FAILURE(open_root());
    const std::string apple = root_ + "/apple.txt", apricot = root_ + "/apricot.txt";
    tab_->select_only(0);
    ASSERT_EQ(tab_->selection_paths(), std::vector<std::string>{apple});
    tab_->rename_to(apple, "apricot.txt");
    ASSERT_TRUE(std::filesystem::exists(apricot));
    EXPECT_EQ(tab_->selection_paths(), std::vector<std::string>{apricot});
    QTest::keyClick(view_, Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_EQ(tab_->sheet, sheets::Sheet::DeleteNow);
    EXPECT_EQ(tab_->sheet_paths, std::vector<std::string>{apricot});
}

// Ctrl+Z on a step that can't be undone (its old name is taken again) shows
// why and drops that step: the next Ctrl+Z undoes the step before it, and
// Ctrl+Shift+Z redoes only what was undone.
TEST_F(TabKeysUi, ARefusedUndoGivesWayToTheStepBeforeIt) {
    ASSERT_NO_FATAL_FAILURE(open_root());
    namespace fs = std::filesystem;
    const std::string apple = root_ + "/apple.txt", banana = root_ + "/banana.txt";
    tab_->rename_to(apple, "apricot.txt");
    tab_->rename_to(banana, "blueberry.txt");
    ASSERT_TRUE(fs::exists(root_ + "/apricot.txt") && fs::exists(root_ + "/blueberry.txt"));
    dir_.write("root/banana.txt", "a new banana");  // the old name is taken again

    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tab_->notice, "Can't undo the rename: \u201cbanana.txt\u201d is back in its place already.");
    EXPECT_TRUE(fs::exists(root_ + "/apricot.txt")) << "the refusal undid nothing else";
    EXPECT_EQ(trash_fixture::read(banana), "a new banana");

    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(fs::exists(apple)) << "the step before the refused one is undone";
    EXPECT_FALSE(tab_->notice) << "the refusal's notice goes once an undo worked";
    EXPECT_FALSE(tab_->notice_timing.text());
    EXPECT_FALSE(fs::exists(root_ + "/apricot.txt"));
    EXPECT_TRUE(fs::exists(root_ + "/blueberry.txt"));

    QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(fs::exists(root_ + "/apricot.txt")) << "redo takes the undone rename forward again";
    EXPECT_TRUE(fs::exists(root_ + "/blueberry.txt"));
    EXPECT_EQ(trash_fixture::read(banana), "a new banana");
    EXPECT_EQ(tab_->history.undo_list().size(), 1u);
    EXPECT_TRUE(tab_->history.redo_list().empty());
}

// A tab that shows the Trash follows what another tab of the window sends
// there and what its Ctrl+Z takes back out, keeping its own selection.
TEST_F(TabKeysUi, ATabShowingTheTrashFollowsTheOtherTabsTrashAndUndo) {
    env_.set("HOME", dir_.mkdir("home"));
    env_.set("XDG_DATA_HOME", dir_ / "data-home");
    // As the system lists them: the home Trash only once it is there.
    places::set_trash_folders([this] {
        const std::string home_trash = dir_ / "data-home/Trash";
        return std::filesystem::is_directory(home_trash + "/files") ? std::vector<std::string>{home_trash}
                                                                    : std::vector<std::string>{};
    });
    browser::Browser window(root_, std::nullopt, false);
    Finder* files = window.primary();
    ASSERT_TRUE(wait_for([&] { return files->items.size() == 4; }));
    Finder* trash = window.make_tab(root_, std::nullopt);
    ASSERT_NE(trash, files);
    trash->go_virtual(places::Virtual{places::VirtualKind::Trash, {}});
    ASSERT_TRUE(wait_for([&] { return trash->in_trash() && trash->listing_note.has_value(); })) << "an empty Trash";
    QWidget top;
    auto* view = show_focused(window, files, top);
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    auto trashed_names = [&] {
        std::vector<std::string> names;
        for (const auto& e : trash->items)
            names.push_back(e.name.str());
        std::sort(names.begin(), names.end());
        return names;
    };
    using V = std::vector<std::string>;

    files->select_only(0);
    ASSERT_EQ(selected(*files), V{"apple.txt"});
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_TRUE(wait_for([&] { return trashed_names() == V{"apple.txt"}; })) << "the Trash tab shows what went in";
    trash->select_only(0);
    const V picked = trash->selection_paths();

    ASSERT_TRUE(wait_for([&] { return files->items.size() == 3; }));
    files->select_only(0);
    ASSERT_EQ(selected(*files), V{"banana.txt"});
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_TRUE(wait_for([&] { return trashed_names() == (V{"apple.txt", "banana.txt"}); }));
    EXPECT_EQ(trash->selection_paths(), picked) << "the Trash tab keeps its selection";

    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(std::filesystem::exists(root_ + "/banana.txt"));
    ASSERT_TRUE(wait_for([&] { return trashed_names() == V{"apple.txt"}; })) << "and what the undo took back out";
    EXPECT_EQ(trash->selection_paths(), picked);
}

// The search's scope bar by keyboard alone, through the window's key
// dispatch: Ctrl+F and a word, then Tab reaches the segments (a ring on the
// focused one), Space and Return press them as a click does, Left and Right
// press the neighbour, a click presses one and leaves the focus where it is,
// the chips (Space opens the menu; Delete or Backspace takes a set one's
// filter off) and Save come next, Shift+Tab goes back
// through them into the field with the text kept, and Escape on a segment
// ends the search as Escape in the field does. The bar shows throughout. In
// a split window, where Tab switches the panes, Tab from the field reaches
// the bar all the same, with the ring, and the field stays open while a
// segment has the focus.
TEST_F(TabKeysUi, TheScopeBarAnswersTheKeyboard) {
    // A window as the application opens one, its searches answered by a
    // scripted engine.
    const auto port = std::make_shared<testing::FakePort>();
    testing::FakePort& engine = *port;
    const auto shared_before = browser::shared();
    browser::set_shared(port);
    browser_window::install();
    browser::Browser* b = browser::open(root_);
    ASSERT_TRUE(b);
    auto* w = browser_window::BrowserWindow::of(b);
    ASSERT_TRUE(w);
    struct Close {
        QPointer<QWidget> window;
        std::shared_ptr<SearchPort> engine;
        ~Close() {
            if (window)
                window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            browser::set_shared(engine);
        }
    } close{w, shared_before};
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    finder::Finder* tab = b->primary();
    ASSERT_TRUE(wait_for([&] { return tab->items.size() == 4; }));
    auto shown_view = [w](bool right) {
        return static_cast<tab_view::TabView*>(w->pane_stack(right)->currentWidget());
    };
    tab_view::TabView* view = shown_view(false);
    view->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    tab_view::ScopeBar* bar = view->scope_bar();
    QLineEdit* field = view->toolbar()->search_field();
    auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    auto focused = [] {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName().toStdString() : std::string();
    };
    // Runs `step` and waits for the one search it starts, by contents or by name.
    auto one_search = [&engine](bool contents, const std::function<void()>& step) {
        auto count = [&] { return contents ? engine.content_calls_copy().size() : engine.query_count(); };
        const std::size_t before = count();
        step();
        return wait_for([&] { return count() == before + 1; });
    };
    auto last_contents = [&engine] {
        const auto calls = engine.content_calls_copy();
        return calls.empty() ? std::optional<testing::FakePort::ContentCall>() : calls.back();
    };

    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), field) << focused();
    QTest::keyClicks(field, "report");
    ASSERT_TRUE(wait_for([&] { return tab->searching && engine.settled_on("report"); }));
    ASSERT_FALSE(tab->by_contents);
    ASSERT_FALSE(tab->this_mac);

    std::vector<std::string> stops;
    for (int i = 0; i < 8 && focused() != "by-contents"; ++i) {
        press(Qt::Key_Tab);
        stops.push_back(focused());
        EXPECT_TRUE(bar->isVisible()) << "after " << stops.back();
    }
    EXPECT_EQ(stops, (std::vector<std::string>{"scope-mac", "scope-folder", "by-name", "by-contents"}));
    ASSERT_EQ(focused(), "by-contents");
    EXPECT_TRUE(ui::shows_focus_ring(QApplication::focusWidget()));
    EXPECT_EQ(tab->this_mac, false) << "Tab alone presses nothing";
    EXPECT_FALSE(tab->by_contents);

    ASSERT_TRUE(one_search(true, [&] { press(Qt::Key_Space); })) << "a contents search ran";
    EXPECT_TRUE(tab->by_contents);
    EXPECT_EQ(last_contents()->text, "report");
    EXPECT_EQ(last_contents()->scope, std::optional<std::string>(root_));
    EXPECT_EQ(focused(), "by-contents");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(field->text(), "report");

    // Left and Right press the neighbour in the group and take the focus
    // there (not the files' cursor).
    EXPECT_TRUE(one_search(false, [&] { press(Qt::Key_Left); })) << "a name search ran";
    EXPECT_EQ(focused(), "by-name");
    EXPECT_FALSE(tab->by_contents);
    press(Qt::Key_Left);
    EXPECT_EQ(focused(), "by-name") << "the group's end";
    EXPECT_TRUE(one_search(true, [&] { press(Qt::Key_Right); }));
    EXPECT_EQ(focused(), "by-contents");
    EXPECT_TRUE(tab->by_contents);

    // A click presses a segment and leaves the focus on the focused one.
    QWidget* by_name = bar->findChild<QWidget*>("by-name");
    EXPECT_TRUE(one_search(false, [&] { QTest::mouseClick(by_name, Qt::LeftButton, {}, by_name->rect().center()); }));
    EXPECT_FALSE(tab->by_contents);
    EXPECT_EQ(focused(), "by-contents");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(one_search(true, [&] { press(Qt::Key_Return); }));
    EXPECT_TRUE(tab->by_contents);

    // On past the segments: Space opens a chip's menu below the chip, and
    // Return on Save keeps the search.
    std::optional<QPoint> menu_at;
    tab_view::set_chip_menu_runner([&](const std::vector<filters::MenuItem>&, QPoint at) {
        menu_at = at;
        return std::optional<int>(2);
    });
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), "filter-kind");
    EXPECT_TRUE(ui::shows_focus_ring(QApplication::focusWidget()));
    EXPECT_TRUE(one_search(true, [&] { press(Qt::Key_Space); }));
    tab_view::set_chip_menu_runner(nullptr);
    EXPECT_TRUE(tab->filters.is_set(filters::Chip::Kind));
    QWidget* kind = QApplication::focusWidget();
    EXPECT_EQ(menu_at, kind->mapToGlobal(QPoint(0, kind->height())));
    EXPECT_EQ(focused(), "filter-kind");
    // Delete and Backspace on a set chip take its filter off, and neither
    // reaches the window's Move to Trash or Back.
    int trashed = 0, back = 0;
    ui::on_action(
        w, "finder::MoveToTrash",
        [&](const ui::Action&) {
            ++trashed;
            return true;
        },
        ui::Phase::Capture);
    ui::on_action(
        w, "finder::GoBack",
        [&](const ui::Action&) {
            ++back;
            return true;
        },
        ui::Phase::Capture);
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        EXPECT_TRUE(one_search(true, [&] { press(key); })) << key;
        EXPECT_FALSE(tab->filters.is_set(filters::Chip::Kind)) << key;
        EXPECT_EQ(focused(), "filter-kind");
        tab_view::set_chip_menu_runner(
            [](const std::vector<filters::MenuItem>&, QPoint) { return std::optional<int>(2); });
        EXPECT_TRUE(one_search(true, [&] { press(Qt::Key_Space); }));
        tab_view::set_chip_menu_runner(nullptr);
        ASSERT_TRUE(tab->filters.is_set(filters::Chip::Kind));
    }
    EXPECT_EQ(trashed, 0);
    EXPECT_EQ(back, 0);
    for (const char* id : {"filter-date", "filter-size", "save-search"}) {
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), id);
    }
    press(Qt::Key_Return);
    ASSERT_TRUE(tab->notice.has_value());
    EXPECT_EQ(*tab->notice, "Saved \u201creport\u201d as a Smart Folder in the sidebar.");
    EXPECT_TRUE(bar->isVisible());

    // Back to "This Computer", and Return there searches everywhere.
    for (const char* id :
         {"filter-size", "filter-date", "filter-kind", "by-contents", "by-name", "scope-folder", "scope-mac"}) {
        press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), id);
        EXPECT_TRUE(bar->isVisible());
    }
    ASSERT_TRUE(one_search(true, [&] { press(Qt::Key_Return); }));
    EXPECT_TRUE(tab->this_mac);
    EXPECT_EQ(last_contents()->scope, std::nullopt);
    EXPECT_EQ(last_contents()->text, "report");

    // Shift+Tab from the first segment: the field, its text kept.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->text(), "report");
    EXPECT_EQ(tab->query, "report");
    EXPECT_TRUE(tab->searching);
    EXPECT_TRUE(bar->isVisible());

    // Escape on a segment ends the search as in the field.
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), "scope-mac");
    press(Qt::Key_Escape);
    EXPECT_FALSE(tab->searching);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; })) << "the files have the keys again";
    EXPECT_FALSE(bar->isVisible());

    // A split window: Tab from the empty field reaches the bar of its pane.
    ASSERT_TRUE(ui::dispatch(ui::Action{"browser::ToggleDualPane", nullptr}, view));
    ASSERT_TRUE(b->split());
    view = shown_view(false);
    bar = view->scope_bar();
    field = view->toolbar()->search_field();
    view->setFocus();
    ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view; }));
    const bool right = b->focused();
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), field);
    w->setAttribute(Qt::WA_KeyboardFocusChange, false);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), "scope-mac");
    EXPECT_TRUE(bar->isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(ui::shows_focus_ring(QApplication::focusWidget()));
    EXPECT_EQ(b->focused(), right) << "no switch to the other pane";
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(view->toolbar()->findChild<QWidget*>("search-expanded")->isVisible()) << "the field stays open";
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), "scope-folder");
    EXPECT_EQ(b->focused(), right);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_TRUE(bar->isVisible());
}

// Undo of a copy sends the copy to the Trash only as the copy left it: one
// that another program wrote to since stays, and a notice says why.
TEST_F(TabKeysUi, UndoOfACopyKeepsACopyChangedSince) {
    env_.set("HOME", dir_.mkdir("home"));
    env_.set("XDG_DATA_HOME", dir_ / "data-home");
    ASSERT_NO_FATAL_FAILURE(open_root());
    namespace fs = std::filesystem;
    const std::string copy = root_ + "/apple copy.txt";
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed since" : "as copied");
        ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 4 && QApplication::focusWidget() == view_; }));
        tab_->select_only(0);
        QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(view_, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(wait_for([&] { return fs::exists(copy) && transfer::Registry::instance().running() == 0; }));
        ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 5; }));
        if (changed)
            dir_.write("root/apple copy.txt", "x and the work of an afternoon");
        QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
        if (changed) {
            EXPECT_EQ(trash_fixture::read(copy), "x and the work of an afternoon");
            EXPECT_EQ(tab_->notice, "Can't undo the copy: \u201capple copy.txt\u201d was changed since.");
        } else {
            EXPECT_FALSE(fs::exists(copy));
            EXPECT_FALSE(tab_->notice);
        }
    }
}

// The Edit menu names a copy or a duplicate after what was copied, in Undo
// and in the Redo that follows, not after the copy's own name.
TEST_F(TabKeysUi, UndoOfACopyIsNamedAfterTheOriginal) {
    env_.set("HOME", dir_.mkdir("home"));
    env_.set("XDG_DATA_HOME", dir_ / "data-home");
    ASSERT_NO_FATAL_FAILURE(open_root());
    const struct {
        const char* what;
        std::vector<Qt::Key> keys;  // with Ctrl
        std::size_t picked;         // apple.txt alone, or banana.txt too
        const char* undo;
        const char* redo;
    } cases[] = {
        {"copy and paste",
         {Qt::Key_C, Qt::Key_V},
         1,
         "Undo Copy of \u201capple.txt\u201d",
         "Redo Copy of \u201capple.txt\u201d"},
        {"duplicate",
         {Qt::Key_D},
         1,
         "Undo Duplicate of \u201capple.txt\u201d",
         "Redo Duplicate of \u201capple.txt\u201d"},
        {"two duplicated", {Qt::Key_D}, 2, "Undo Duplicate of 2 Items", "Redo Duplicate of 2 Items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 4 && QApplication::focusWidget() == view_; }));
        tab_->select_only(0);
        if (c.picked == 2)
            tab_->extend_to(1);
        const std::size_t before = tab_->history.undo_list().size();
        for (Qt::Key key : c.keys)
            QTest::keyClick(view_, key, Qt::ControlModifier);
        ASSERT_TRUE(wait_for([&] {
            return tab_->history.undo_list().size() == before + 1 && transfer::Registry::instance().running() == 0;
        }));
        EXPECT_EQ(tab_->history.undo_list().back().label(false), c.undo);
        ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 4 + c.picked; }));
        QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_FALSE(tab_->history.redo_list().empty());
        EXPECT_EQ(tab_->history.redo_list().back().label(true), c.redo);
    }
}

// A folder renamed or moved in one tab, then put back with Ctrl+Z: a tab
// that shows it, or a folder inside it, goes along and lists it there.
TEST_F(TabKeysUi, ATabShowingARenamedFolderFollowsIt) {
    namespace fs = std::filesystem;
    dir_.write("root/fig/pit/stone.txt", "x");
    ASSERT_NO_FATAL_FAILURE(open_root(5));
    Finder* inside = window_->make_tab(root_ + "/fig/pit", std::nullopt);
    ASSERT_TRUE(wait_for([&] { return inside->items.size() == 1; }));
    inside->navigate(root_ + "/fig");
    ASSERT_TRUE(wait_for([&] { return inside->folder == root_ + "/fig" && inside->items.size() == 1; }));
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == view_; }));
        QTest::keyClick(view_, key, modifiers);
    };
    auto rename_fig = [&] {
        std::size_t at = 0;
        while (at < tab_->items.size() && tab_->items[at].path != root_ + "/fig")
            ++at;
        ASSERT_LT(at, tab_->items.size());
        tab_->select_only(at);
        QTest::keyClick(view_, Qt::Key_F2);
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(field && field->objectName() == "rename-field");
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, "grape");
        QTest::keyClick(field, Qt::Key_Return);
    };
    const struct {
        const char* what;
        std::function<void()> act;
        std::string shown;
    } steps[] = {
        {"renamed", rename_fig, "grape"},
        {"undone", [&] { press(Qt::Key_Z, Qt::ControlModifier); }, "fig"},
        {"redone", [&] { press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, "grape"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_NO_FATAL_FAILURE(step.act());
        const std::string at = root_ + "/" + step.shown;
        ASSERT_TRUE(fs::exists(at + "/pit/stone.txt"));
        EXPECT_EQ(inside->folder, at);
        EXPECT_EQ(inside->title(), step.shown);
        EXPECT_TRUE(wait_for([&] { return inside->items.size() == 1 && inside->items[0].path == at + "/pit"; }))
            << "listed where it is now";
        ASSERT_EQ(inside->back.size(), 1u);
        EXPECT_EQ(inside->back[0].folder, at + "/pit") << "going back goes there too";
    }
}

}  // namespace
}  // namespace finder
