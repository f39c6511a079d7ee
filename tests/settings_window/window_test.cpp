// The Settings window offscreen: opening and raising, each page's controls
// writing their setting (and settings.json through the one saver), shortcut
// recording with hot keys suspended meanwhile, the quicklink and snippet
// form, two-click deletes, and the default folder viewer switch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "clips/history.h"
#include "hotkeys/hotkeys.h"
#include "main/takeover.h"
#include "permissions/permissions.h"
#include "settings/global.h"
#include "settings/store.h"
#include "settings_window/box_ui.h"
#include "settings_window/window_ui.h"
#include "shots/keys.h"
#include "style/appearance_ui.h"
#include "style/symbol.h"
#include "support/env_guard.h"
#include "support/focus_ring.h"
#include "support/tab_reach.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tools/tools.h"
#include "ui/globals.h"

namespace {

using settings_window::SettingsWindow;
using testing_support::wait_for;

std::vector<std::tuple<uint32_t, int32_t, uint32_t>> registered;

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::install(settings::Settings{});
        hotkeys::reset_for_tests();
        registered.clear();
        hotkeys::set_registrar([](uint32_t id, int32_t key, uint32_t mods) {
            registered.emplace_back(id, key, mods);
            return true;
        });
    }
    void TearDown() override {
        if (SettingsWindow* w = settings_window::window())
            w->close();
        EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
        settings::wait_for_saves();
    }

    static SettingsWindow* open(std::uint8_t page) {
        SettingsWindow* w = settings_window::open_on(page);
        w->render();
        return w;
    }
    // The control with this element id on the page shown now.
    static QWidget* find(const QString& id) {
        SettingsWindow* w = settings_window::window();
        return w ? w->findChild<QWidget*>(id) : nullptr;
    }
    static void click(const QString& id) {
        QWidget* c = find(id);
        ASSERT_NE(c, nullptr) << id.toStdString();
        QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
    }
    static QString text_of(const QString& id) {
        auto* l = settings_window::window()->findChild<QLabel*>(id);
        return l ? l->text() : QString();
    }
    // Waits until the window rendered after the last settings change.
    static bool rendered() {
        SettingsWindow* w = settings_window::window();
        const auto before = w->renders();
        return wait_for([&] { return w->renders() > before; });
    }
};

TEST_F(SettingsWindowTest, OpensOneWindowAndKeepsOrSwitchesItsPage) {
    SettingsWindow* w = settings_window::open_on(settings_window::kKeepPage);
    EXPECT_EQ(w->page(), 0) << "a new window asked for no page shows General";
    EXPECT_EQ(w->windowTitle(), "Settings");
    EXPECT_EQ(w->size(), QSize(780, 620));
    EXPECT_EQ(settings_window::open_on(7), w);
    EXPECT_EQ(w->page(), 7);
    EXPECT_EQ(settings_window::open_on(settings_window::kKeepPage), w);
    EXPECT_EQ(w->page(), 7) << "an open window keeps its page";
    EXPECT_EQ(settings_window::open_at("Permissions")->page(), 0) << "names compare exactly";
    EXPECT_EQ(settings_window::open_at("snippets")->page(), 3);
    EXPECT_EQ(settings_window::open_at("permissions")->page(), 9);

    // Closed, the next open makes a fresh window on the page asked for.
    QPointer<SettingsWindow> old(w);
    w->close();
    ASSERT_TRUE(wait_for([&] { return old.isNull(); }));
    SettingsWindow* fresh = open(5);
    EXPECT_EQ(fresh->page(), 5);
    EXPECT_EQ(text_of("page-title"), "Windows");
    // A page number past the list shows General, in an open window and a new one.
    EXPECT_EQ(settings_window::open_on(42)->page(), 0);
    old = fresh;
    fresh->close();
    ASSERT_TRUE(wait_for([&] { return old.isNull(); }));
    EXPECT_EQ(open(200)->page(), 0);
    EXPECT_EQ(text_of("page-title"), "General");
}

TEST_F(SettingsWindowTest, ControlsWriteTheirSettingAndShowTheStoredValue) {
    const std::string home = std::getenv("HOME");
    const struct {
        std::uint8_t page;
        const char* id;
        const char* shows;  // the property that tells the control's state
        bool shown;
        std::function<bool(const settings::Settings&)> written;
    } cases[] = {
        {0, "nw-desktop", "selected", true, [&](auto& s) { return s.new_window_folder == home + "/Desktop"; }},
        {0, "type-search", "selected", true, [](auto& s) { return s.typing_searches; }},
        {0, "take-finder", "on", true, [](auto& s) { return s.take_finder_windows; }},
        {1, "alt-space", "selected", true, [](auto& s) { return s.quick_open_shortcut == "alt-space"; }},
        {1, "screen-main", "selected", true,
         [](auto& s) { return s.quick_open_screen == settings::QuickOpenScreen::Main; }},
        {1, "text-size18", "selected", true, [](auto& s) { return s.quick_open_text_size == 18; }},
        {3, "expand", "on", false, [](auto& s) { return !s.snippet_expansion; }},
        {4, "clip-history", "on", false, [](auto& s) { return !s.clipboard_history; }},
        {4, "keep2", "selected", true, [](auto& s) { return s.clipboard_keep == 1000; }},
        {4, "paste1", "selected", true, [](auto& s) { return !s.paste_on_return; }},
        {5, "gap2", "selected", true, [](auto& s) { return s.window_gap == 8; }},
        {6, "Pictures", "selected", true, [&](auto& s) { return s.shots.folder == home + "/Pictures"; }},
        {6, "shot-save", "on", true, [](auto& s) { return s.shots.save; }},
        {7, "sb-tags", "on", false, [](auto& s) { return !s.sidebar.tags; }},
        {8, "sizes", "on", true, [](auto& s) { return s.calculate_sizes; }},
        {8, "scope-mac", "selected", true, [](auto& s) { return s.search_this_mac; }},
        {8, "lean-drawing", "on", false, [](auto& s) { return !s.lean_drawing; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        open(c.page);
        ASSERT_NE(find(c.id), nullptr);
        EXPECT_NE(find(c.id)->property(c.shows).toBool(), c.shown) << "before the click";
        click(c.id);
        EXPECT_TRUE(c.written(settings::current()));
        EXPECT_TRUE(wait_for([&] { return find(c.id) && find(c.id)->property(c.shows).toBool() == c.shown; }));
    }
    // Every change went through the saver: the file holds the last state.
    settings::wait_for_saves();
    EXPECT_EQ(settings::load(), settings::current());
}

// On every page Tab goes from the sidebar through every control of the page;
// the sidebar is one stop, never one per page row. Space or Return on a
// focused control clicks it, and the control keeps the focus when the page
// shows the new value.
TEST_F(SettingsWindowTest, TabReachesEveryControlOfEveryPage) {
    for (std::uint8_t page = 0; page < settings_window::kPageCount; ++page) {
        SCOPED_TRACE(static_cast<int>(page));
        SettingsWindow* w = open(page);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        find("sidebar")->setFocus(Qt::OtherFocusReason);
        const std::set<std::string> stops = testing_support::tab_stops(w, 150);
        std::set<std::string> missing;
        for (const std::string& name : testing_support::clickable_controls(find("body")))
            if (!stops.count(name))
                missing.insert(name);
        EXPECT_EQ(missing, std::set<std::string>());
        EXPECT_TRUE(stops.count("sidebar"));
        for (std::uint8_t row = 0; row < settings_window::kPageCount; ++row)
            EXPECT_FALSE(stops.count("section" + std::to_string(row))) << "a Tab stop of its own: row " << int(row);
        EXPECT_EQ(w->page(), page) << "Tab only moves the focus";
    }

    open(8);
    find("sidebar")->setFocus(Qt::OtherFocusReason);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        const bool before = settings::current().calculate_sizes;
        for (int i = 0; i < 150 && QApplication::focusWidget()->objectName() != "sizes"; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            testing_support::settle_events();
        }
        ASSERT_EQ(QApplication::focusWidget()->objectName(), "sizes");
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_NE(settings::current().calculate_sizes, before) << key;
        ASSERT_TRUE(wait_for([&] { return find("sizes")->property("on").toBool() != before; }));
        testing_support::settle_events();
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), "sizes") << "kept after the page was drawn again";
        EXPECT_EQ(QApplication::focusWidget(), find("sizes"));
    }
}

// Tab goes round every page's controls and back to the sidebar, with no stop
// on the window itself, which shows nothing focused.
TEST_F(SettingsWindowTest, TabGoesRoundWithoutStoppingOnTheWindow) {
    for (std::uint8_t page = 0; page < settings_window::kPageCount; ++page) {
        SCOPED_TRACE(static_cast<int>(page));
        SettingsWindow* w = open(page);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QWidget* first = find("sidebar");
        first->setFocus(Qt::OtherFocusReason);
        int presses = 0;
        do {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            testing_support::settle_events();
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            ASSERT_NE(QApplication::focusWidget(), w) << "after " << presses << " presses";
        } while (++presses < 200 && QApplication::focusWidget() != first);
        EXPECT_LT(presses, 200) << "Tab never came back to the sidebar";
    }
}

// The sidebar by keys: Shift+Tab from the page comes back to it with the
// shown page's row ringed; Up, Down, Home and End show the page they reach
// (none past either end), the focus staying in the sidebar and the ring on
// the row of the page shown; a page chosen so closes the open form, as a
// click does.
TEST_F(SettingsWindowTest, SidebarKeysShowEachPageAsTheyReachIt) {
    // How the row of a page looks with and without the sidebar's focus.
    auto ring_shown = [](std::uint8_t page) {
        const QString row = QString("section%1").arg(page);
        const QImage ringed = find(row)->grab().toImage();
        find("sidebar")->clearFocus();
        testing_support::settle_events();
        return testing_support::ring_share(find(row)->grab().toImage(), ringed) > 0.5;
    };
    SettingsWindow* w = open(0);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QWidget* sidebar = find("sidebar");
    sidebar->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(sidebar, Qt::Key_Tab);
    testing_support::settle_events();
    ASSERT_NE(QApplication::focusWidget(), sidebar);
    const QImage unfocused = sidebar->grab().toImage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    testing_support::settle_events();
    ASSERT_EQ(QApplication::focusWidget(), sidebar);
    EXPECT_LT(testing_support::ring_share(unfocused, sidebar->grab().toImage()), 0.1)
        << "one ring, on the row, not another round the whole sidebar";
    EXPECT_TRUE(ring_shown(0));

    const std::uint8_t last = settings_window::kPageCount - 1;
    const struct {
        std::uint8_t from;
        Qt::Key key;
        std::uint8_t to;
    } cases[] = {
        {0, Qt::Key_Down, 1},       {4, Qt::Key_Up, 3},     {0, Qt::Key_Up, 0},
        {last, Qt::Key_Down, last}, {2, Qt::Key_End, last}, {6, Qt::Key_Home, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        open(c.from);
        sidebar->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(sidebar, c.key);
        EXPECT_EQ(w->page(), c.to);
        const auto title = settings_window::pages()[c.to].title;
        EXPECT_TRUE(wait_for([&] { return text_of("page-title") == QString::fromUtf8(title.data(), title.size()); }))
            << "the page reached is shown";
        testing_support::settle_events();
        EXPECT_EQ(QApplication::focusWidget(), sidebar) << "the focus stays in the sidebar";
        EXPECT_TRUE(ring_shown(c.to)) << "the shown page's row shows the focus";
    }

    open(2);
    click("add-quicklink");
    ASSERT_TRUE(w->editing().has_value());
    sidebar->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(sidebar, Qt::Key_Down);
    EXPECT_EQ(w->page(), 3);
    EXPECT_FALSE(w->editing().has_value()) << "the form closes as on a click";
}

// Escape closes the window, from a control or from the sidebar; while a
// recorder listens it stops the recording, and while the quicklink form is
// open it closes nothing.
TEST_F(SettingsWindowTest, EscapeClosesTheWindowUnlessARecorderOrTheFormHasIt) {
    struct Case {
        const char* what;
        std::uint8_t page;
        const char* focus;  // the control focused, or clicked first
        bool click = false;
        bool closes = true;
        bool form = false;  // the form stays open with what was typed
    };
    const Case cases[] = {
        {"the sidebar", 3, "sidebar"},
        {"a switch on the page", 8, "sizes"},
        {"a recorder listening", 1, "record900", true, false},
        {"the quicklink form", 2, "add-quicklink", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsWindow* w = open(c.page);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        if (c.click)
            click(c.focus);
        else
            find(c.focus)->setFocus(Qt::OtherFocusReason);
        testing_support::settle_events();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        testing_support::settle_events();
        if (c.closes) {
            EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
            continue;
        }
        ASSERT_EQ(settings_window::window(), w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->recorder().active());
        EXPECT_EQ(w->editing().has_value(), c.form);
        w->close();
        ASSERT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
    }
}

TEST_F(SettingsWindowTest, ClickingACheckRowTwiceLeavesItAsItWas) {
    open(8);
    click("sizes");
    ASSERT_TRUE(wait_for([] { return find("sizes") && find("sizes")->property("on").toBool(); }));
    click("sizes");
    ASSERT_TRUE(wait_for([] { return find("sizes") && !find("sizes")->property("on").toBool(); }));
    EXPECT_EQ(settings::current(), settings::Settings{});
}

TEST_F(SettingsWindowTest, ChangesMadeElsewhereShowAtOnce) {
    open(4);
    ASSERT_FALSE(find("keep0")->property("selected").toBool());
    settings::update([](settings::Settings& s) { s.clipboard_keep = 50; });
    EXPECT_TRUE(wait_for([] { return find("keep0") && find("keep0")->property("selected").toBool(); }));
    // A value no chip has selects none.
    settings::update([](settings::Settings& s) { s.clipboard_keep = 77; });
    EXPECT_TRUE(rendered());
    for (const char* id : {"keep0", "keep1", "keep2"})
        EXPECT_FALSE(find(id)->property("selected").toBool()) << id;
}

// Ctrl+Page Down and Ctrl+Page Up go through the pages, round the ends.
TEST_F(SettingsWindowTest, KeysGoToThePageBeforeOrAfter) {
    SettingsWindow* w = open(0);
    QTest::keyClick(w, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w->page(), 1);
    QTest::keyClick(w, Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(w->page(), settings_window::kPageCount - 1);
    QTest::keyClick(w, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w->page(), 0);
    QTest::keyClick(w, Qt::Key_PageDown);  // without Ctrl: not a page key
    EXPECT_EQ(w->page(), 0);
}

TEST_F(SettingsWindowTest, RecordingSuspendsHotKeysAndStoresTheShortcutInOneSlotOnly) {
    settings::update([](settings::Settings& s) { s.shots.area = "alt-cmd-k"; });
    SettingsWindow* w = open(1);
    EXPECT_EQ(text_of("record900-text"), "Super+Space");
    click("record900");
    ASSERT_TRUE(rendered());
    EXPECT_EQ(text_of("record900-text"), "Type a shortcut…");
    EXPECT_TRUE(hotkeys::suspended());
    // A key that can't be a shortcut is ignored and recording goes on.
    QTest::keyClick(w, Qt::Key_A);
    EXPECT_TRUE(hotkeys::suspended());
    QTest::keyClick(w, Qt::Key_K, Qt::MetaModifier | Qt::AltModifier);
    EXPECT_FALSE(hotkeys::suspended());
    EXPECT_EQ(settings::current().quick_open_shortcut, "alt-cmd-k");
    EXPECT_EQ(settings::current().shots.area, std::nullopt) << "taken from the area capture";
    ASSERT_TRUE(wait_for([] { return text_of("record900-text") == "Alt+Super+K"; }));

    // Escape stops without writing; Backspace clears (Quick Open stores "off").
    click("record900");
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(hotkeys::suspended());
    EXPECT_EQ(settings::current().quick_open_shortcut, "alt-cmd-k");
    click("record900");
    QTest::keyClick(w, Qt::Key_Backspace);
    EXPECT_EQ(settings::current().quick_open_shortcut, "off");
    ASSERT_TRUE(wait_for([] { return text_of("record900-text") == "Record Shortcut"; }));
    EXPECT_FALSE(find("clear900")->property("shown").toBool());
}

TEST_F(SettingsWindowTest, RecordingMovesBetweenSlotsAndTheClearButtonClears) {
    settings::update([](settings::Settings& s) { s.window_shortcuts["left-half"] = "ctrl-alt-left"; });
    open(5);
    click("record200");
    click("record201");
    ASSERT_TRUE(rendered());
    EXPECT_EQ(text_of("record201-text"), "Type a shortcut…");
    EXPECT_NE(text_of("record200-text"), "Type a shortcut…");
    EXPECT_TRUE(hotkeys::suspended()) << "still recording, now the second slot";
    click("record201");
    EXPECT_FALSE(hotkeys::suspended()) << "a second click on the recording slot stops";
    EXPECT_EQ(settings::current().window_shortcuts.count("right-half"), 0u);

    ASSERT_TRUE(find("clear200")->property("shown").toBool());
    click("clear200");
    EXPECT_EQ(settings::current().window_shortcuts.count("left-half"), 0u);
    ASSERT_TRUE(wait_for([] { return text_of("record200-text") == "Record Shortcut"; }));
}

TEST_F(SettingsWindowTest, APageRenderedAnewKeepsItsScrollPosition) {
    SettingsWindow* w = open(5);
    auto* body = w->findChild<QScrollArea*>("body");
    ASSERT_NE(body, nullptr);
    QScrollBar* bar = body->verticalScrollBar();
    ASSERT_TRUE(wait_for([&] { return bar->maximum() > 0; })) << "the Windows page is taller than the window";
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    click("record222");
    ASSERT_TRUE(rendered());
    EXPECT_EQ(text_of("record222-text"), "Type a shortcut…");
    EXPECT_EQ(bar->value(), scrolled);
    click("record222");
    // Another page starts at the top.
    click("section6");
    ASSERT_TRUE(rendered());
    EXPECT_EQ(bar->value(), 0);
}

// What on the page shown lies past the body's visible width, and the texts
// given less room than they need, one line each.
std::vector<std::string> cut_off(SettingsWindow* w) {
    std::vector<std::string> out;
    auto* body = w->findChild<QScrollArea*>("body");
    QWidget* viewport = body->viewport();
    for (QWidget* c : body->widget()->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(w))
            continue;
        auto* l = qobject_cast<QLabel*>(c);
        const std::string what = (l && !l->text().isEmpty() ? l->text() : c->objectName()).toStdString();
        const QRect r(c->mapTo(viewport, QPoint(0, 0)), c->size());
        if (r.left() < 0 || r.right() >= viewport->width())
            out.push_back("past the edge: " + what);
        if (!l || l->text().isEmpty())
            continue;
        if (l->wordWrap() ? l->height() < l->heightForWidth(l->width()) : l->width() < l->sizeHint().width())
            out.push_back("cut: " + what);
    }
    return out;
}

TEST_F(SettingsWindowTest, EveryPageFitsAtTheDefaultAndTheSmallestSize) {
    // Every terminal and editor the General page knows, installed, each
    // named as its file is ("org.gnome.Terminal.desktop" is "Terminal").
    testing_support::TempDir data(testing_support::home_base());
    const auto install = [&](std::string_view id) {
        std::string name(id.substr(0, id.rfind('.')));
        name = name.substr(name.rfind('.') + 1);
        data.write("applications/" + std::string(id),
                   "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n");
    };
    for (const auto& t : tools::known_terminals())
        install(t.id);
    for (const auto id : tools::known_editors())
        install(id);
    testing_support::EnvGuard env;
    env.set("XDG_DATA_HOME", data.path());
    env.set("XDG_DATA_DIRS", data.path());
    ASSERT_EQ(tools::installed(false).size(), tools::known_terminals().size());

    SettingsWindow* w = open(0);
    const struct {
        const char* name;
        QSize ask;
    } sizes[] = {{"default", w->size()}, {"smallest", QSize(1, 1)}};
    for (const auto& size : sizes) {
        w->resize(size.ask);
        const QSize expected = size.ask.expandedTo(w->minimumSize());
        ASSERT_TRUE(wait_for([&] { return w->size() == expected; })) << size.name;
        for (std::uint8_t page = 0; page < settings_window::kPageCount; ++page) {
            w->set_page(page);
            w->render();
            QApplication::processEvents();
            for (const std::string& fault : cut_off(w))
                ADD_FAILURE() << size.name << " size " << w->width() << "x" << w->height() << ", page " << int(page)
                              << ": " << fault;
        }
    }
}

TEST_F(SettingsWindowTest, ClosingTheWindowWhileRecordingResumesHotKeys) {
    ASSERT_TRUE(hotkeys::set(hotkeys::kQuickOpen, "cmd-space"));
    open(4);
    click("record100");
    ASSERT_TRUE(hotkeys::suspended());
    const auto before = registered.size();
    settings_window::window()->close();
    ASSERT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
    EXPECT_FALSE(hotkeys::suspended());
    ASSERT_GT(registered.size(), before) << "the suspended hot key was registered again";
    EXPECT_EQ(std::get<0>(registered.back()), hotkeys::kQuickOpen);
    EXPECT_GE(std::get<1>(registered.back()), 0);
}

TEST_F(SettingsWindowTest, WindowPresetsWriteEveryPlaceInOneClick) {
    settings::update([](settings::Settings& s) {
        s.window_shortcuts["center"] = "ctrl-alt-c";
        s.clipboard_shortcut = "alt-cmd-v";
    });
    open(5);
    click("preset-rectangle");
    EXPECT_FALSE(settings::current().window_shortcuts.empty());
    click("preset-none");
    EXPECT_TRUE(settings::current().window_shortcuts.empty());
    EXPECT_EQ(settings::current().clipboard_shortcut, "alt-cmd-v");
}

TEST_F(SettingsWindowTest, FormAddsEditsAndRefusesWithItsReasons) {
    settings::update([](settings::Settings& s) {
        s.quicklinks = {{"One", "1", "https://one"}, {"Two", "2", "~/Downloads"}};
    });
    SettingsWindow* w = open(2);
    EXPECT_EQ(find("quicklink0")->findChild<QWidget*>()->property("symbol"), "link");
    EXPECT_EQ(find("quicklink1")->findChild<QWidget*>()->property("symbol"), "folder.fill");
    click("add-quicklink");
    ASSERT_TRUE(w->editing());
    EXPECT_EQ(find("add-quicklink"), nullptr) << "the add button hides while its form is open";
    click("form-save");
    ASSERT_TRUE(wait_for([] { return text_of("form-error") == "Give it a name."; }));
    w->editing()->name->setText("  Docs  ");
    click("form-save");
    ASSERT_TRUE(wait_for([] { return text_of("form-error") == "Give it a link: a web address, or a folder's path."; }));
    EXPECT_EQ(w->editing()->name->text(), "  Docs  ") << "a refused save keeps what was typed";
    // A change made elsewhere renders the page anew; typing goes on in the same field.
    w->activateWindow();
    w->editing()->link->setFocus();
    w->editing()->link->setText("~/Docu");
    settings::update([](settings::Settings& s) { s.recent_folders.push_back("/tmp"); });
    ASSERT_TRUE(rendered());
    EXPECT_TRUE(w->editing()->link->hasFocus());
    QTest::keyClicks(w->editing()->link, "ments");
    EXPECT_EQ(w->editing()->link->text(), "~/Documents");
    click("form-save");
    EXPECT_FALSE(w->editing());
    ASSERT_EQ(settings::current().quicklinks.size(), 3u);
    EXPECT_EQ(settings::current().quicklinks[2], (settings::Quicklink{"Docs", "", "~/Documents"}));

    // Editing the second keeps it second.
    ASSERT_TRUE(wait_for([] { return find("quicklink10001") != nullptr; }));
    click("quicklink10001");
    ASSERT_TRUE(w->editing());
    EXPECT_EQ(w->editing()->link->text(), "~/Downloads");
    auto* row = qobject_cast<settings_window::Box*>(find("quicklink1"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->fill().has_value()) << "the row in the form is filled";
    EXPECT_FALSE(qobject_cast<settings_window::Box*>(find("quicklink0"))->fill().has_value());
    w->editing()->name->setText("Downloads");
    click("form-save");
    EXPECT_EQ(settings::current().quicklinks[1].name, "Downloads");

    // Cancel writes nothing.
    ASSERT_TRUE(wait_for([] { return find("add-quicklink") != nullptr; }));
    const auto before = settings::current();
    click("add-quicklink");
    w->editing()->name->setText("Gone");
    click("form-cancel");
    EXPECT_FALSE(w->editing());
    EXPECT_EQ(settings::current(), before);
}

TEST_F(SettingsWindowTest, SnippetFormKeepsTheTextAsTypedAndSurvivesOpenOn) {
    settings::update([](settings::Settings& s) { s.snippets.clear(); });
    SettingsWindow* w = open(3);
    click("add-snippet");
    ASSERT_TRUE(w->editing());
    EXPECT_TRUE(w->editing()->snippet);
    EXPECT_EQ(w->editing()->keyword->placeholderText(), ";sig");
    w->editing()->name->setText("Sig");
    w->editing()->text->setPlainText(" ");
    // Sent to another page and back by open_on, the form stays.
    settings_window::open_on(7);
    w->render();
    settings_window::open_on(3);
    w->render();
    ASSERT_TRUE(w->editing());
    EXPECT_EQ(w->editing()->name->text(), "Sig");
    click("form-save");
    ASSERT_EQ(settings::current().snippets.size(), 1u);
    EXPECT_EQ(settings::current().snippets[0].text, " ");

    // A click on a sidebar row drops an open form.
    ASSERT_TRUE(wait_for([] { return find("add-snippet") != nullptr; }));
    click("add-snippet");
    ASSERT_TRUE(w->editing());
    click("section7");
    EXPECT_FALSE(w->editing());
}

TEST_F(SettingsWindowTest, DeletingTakesASecondClickAndClosesTheForm) {
    settings::update([](settings::Settings& s) { s.snippets = {{"A", "a", "alpha\nmore"}, {"B", "b", "beta"}}; });
    SettingsWindow* w = open(3);
    EXPECT_EQ(text_of("snippet0-preview"), "alpha");
    click("snippet10001");
    ASSERT_TRUE(w->editing());
    click("snippet20000");
    EXPECT_EQ(settings::current().snippets.size(), 2u) << "one click only arms the delete";
    click("snippet20000");
    ASSERT_EQ(settings::current().snippets.size(), 1u);
    EXPECT_EQ(settings::current().snippets[0].name, "B");
    EXPECT_FALSE(w->editing()) << "a delete closes the form, also of another item";
}

TEST_F(SettingsWindowTest, ClearHistoryTakesASecondClickAndKeepsPinnedClips) {
    clips::history().change([](std::vector<clips::Clip>& list) {
        list.clear();
        clips::Clip pinned, loose;
        pinned.id = 1, pinned.pinned = true, pinned.what = clips::What{clips::What::Text{"keep me"}};
        loose.id = 2, loose.what = clips::What{clips::What::Text{"drop me"}};
        list = {pinned, loose};
        return true;
    });
    open(4);
    click("clear-clips");
    EXPECT_EQ(clips::list().size(), 2u) << "the first click only asks";
    EXPECT_EQ(text_of("clear-clips-text"), "Click Again to Clear");
    click("clear-clips");
    ASSERT_EQ(clips::list().size(), 1u);
    EXPECT_TRUE(clips::list()[0].pinned);
}

TEST_F(SettingsWindowTest, RestoringDefaultFavoritesTakesASecondClick) {
    settings::update([](settings::Settings& s) { s.favorites = std::vector<settings::Favorite>{{"/tmp", "Temp"}}; });
    open(7);
    click("fav-defaults");
    EXPECT_TRUE(settings::current().favorites);
    click("fav-defaults");
    EXPECT_FALSE(settings::current().favorites);
}

TEST_F(SettingsWindowTest, GeneralPageShowsACustomFolderWithItsPath) {
    const std::string home = std::getenv("HOME");
    settings::update([&](settings::Settings& s) { s.new_window_folder = home + "/Projects/"; });
    open(0);
    EXPECT_TRUE(find("nw-other")->property("selected").toBool());
    EXPECT_EQ(find("nw-other")->findChild<QLabel*>()->text(), "Projects…");
    EXPECT_EQ(text_of("nw-path"), QString::fromStdString(home + "/Projects/"));
    for (const char* id : {"nw-home", "nw-desktop", "nw-documents", "nw-downloads", "nw-mac"})
        EXPECT_FALSE(find(id)->property("selected").toBool()) << id;
    click("nw-home");
    EXPECT_EQ(settings::current().new_window_folder, std::nullopt);
    ASSERT_TRUE(wait_for([] { return find("nw-home")->property("selected").toBool() && !find("nw-path"); }));
}

// Only rows the user can decide on show: files, the clipboard, input and
// capture are never asked for here, and calendars only with a server for them.
TEST_F(SettingsWindowTest, PermissionCardsOfferOnlyWhatThisSystemHas) {
    open(9);
    int cards = 0;
    for (int i = 0; i < 7; ++i) {
        QWidget* card = find(QString("permission%1").arg(i));
        const bool decidable = !permissions::nothing_to_decide(static_cast<permissions::Permission>(i));
        ASSERT_EQ(card != nullptr, decidable) << i;
        if (!card)
            continue;
        ++cards;
        const bool granted = card->property("granted").toBool();
        const bool available = card->property("available").toBool();
        // Exactly one ending: the badge, the button, or "not available" with no link anywhere.
        EXPECT_EQ(find(QString("allowed%1").arg(i)) != nullptr, granted) << i;
        EXPECT_EQ(find(QString("allow%1").arg(i)) != nullptr, !granted && available) << i;
        EXPECT_EQ(find(QString("unavailable%1").arg(i)) != nullptr, !available) << i;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(find(QString("permission%1").arg(i)), nullptr) << i << ": nothing to decide on Linux";
    EXPECT_EQ(find("nothing-to-allow") != nullptr, cards == 0);
}

TEST_F(SettingsWindowTest, WithoutX11TheWarningsSaySoAndOfferNoButton) {
    testing_support::EnvGuard wayland("WAYLAND_DISPLAY", "wayland-0");
    open(9);
    EXPECT_EQ(find("permission1"), nullptr) << "Accessibility isn't there to ask for";
    EXPECT_EQ(find("allow1"), nullptr);
    open(5);
    auto texts = [] {
        QStringList all;
        for (auto* l : settings_window::window()->findChildren<QLabel*>())
            all << l->text();
        return all.join("\n");
    };
    EXPECT_TRUE(texts().contains("Moving other apps' windows needs an X11 session"));
    EXPECT_EQ(find("allow-windows"), nullptr);
    // The snippet warning follows the expansion switch at once.
    open(3);
    ASSERT_TRUE(settings::current().snippet_expansion);
    EXPECT_TRUE(texts().contains("keywords aren't expanded here"));
    click("expand");
    ASSERT_TRUE(rendered());
    EXPECT_FALSE(texts().contains("keywords aren't expanded here"));
}

TEST_F(SettingsWindowTest, ScreenshotRowsListQrBeforeColorAndMarkRefusedShortcuts) {
    ui::set_global(shots::Taken{{shots::Action::ScanQrCode}});
    SettingsWindow* w = open(6);
    // Row 4 is Scan QR Code: its warning and its recorder belong to action 5.
    EXPECT_NE(find("taken4"), nullptr);
    for (int row : {0, 1, 2, 3, 5, 6, 7})
        EXPECT_EQ(find(QString("taken%1").arg(row)), nullptr) << row;
    // Clicks in recordings and a window's shadow: nothing here does them.
    for (const char* gone : {"record-clicks", "shot-shadow"})
        EXPECT_EQ(find(gone), nullptr) << gone;
    click("record4");
    QTest::keyClick(w, Qt::Key_Q, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(settings::current().shots.qr, "shift-cmd-q");
    EXPECT_EQ(settings::current().shots.color, std::nullopt);
    ui::set_global(shots::Taken{});
}

TEST_F(SettingsWindowTest, OtherFolderAsksForAFolderAndStoresTheChosenOne) {
    const std::string chosen = std::string(std::getenv("HOME")) + "/Projects";
    std::filesystem::create_directories(chosen);
    open(0);
    click("nw-other");
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(wait_for([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "new-window-folder-dialog" && top->isVisible())
                dialog = qobject_cast<QFileDialog*>(top);
        return dialog != nullptr;
    }));
    // Cancelled: nothing changes.
    dialog->reject();
    EXPECT_EQ(settings::current().new_window_folder, std::nullopt);
    click("nw-other");
    dialog = nullptr;
    ASSERT_TRUE(wait_for([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "new-window-folder-dialog" && top->isVisible())
                dialog = qobject_cast<QFileDialog*>(top);
        return dialog != nullptr;
    }));
    dialog->setDirectory(QString::fromStdString(chosen));
    dialog->selectFile(QString::fromStdString(chosen));
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(wait_for([&] { return settings::current().new_window_folder.has_value(); }));
    EXPECT_TRUE(settings::same_path(*settings::current().new_window_folder, chosen));
    EXPECT_TRUE(wait_for([] { return find("nw-other") && find("nw-other")->property("selected").toBool(); }));
}

// xdg-mime in the private XDG folders, as the desktop would run it.
TEST_F(SettingsWindowTest, DefaultViewerButtonSwitchesAndGivesTheRoleBack) {
    if (QStandardPaths::findExecutable("xdg-mime").isEmpty())
        GTEST_SKIP() << "needs xdg-mime (xdg-utils)";
    const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    std::filesystem::create_directories(apps);
    std::filesystem::create_directories(std::getenv("XDG_CONFIG_HOME"));
    for (const std::string& id : {std::string("org.example.Files.desktop"), std::string(takeover::kDesktopId)})
        std::ofstream(apps + "/" + id) << "[Desktop Entry]\nType=Application\nName=" << id
                                       << "\nExec=true %U\nMimeType=inode/directory;\n";
    QProcess set;
    set.start("xdg-mime", {"default", "org.example.Files.desktop", "inode/directory"});
    ASSERT_TRUE(set.waitForFinished(60000));

    SettingsWindow* w = open(0);
    ASSERT_FALSE(w->default_viewer());
    EXPECT_EQ(text_of("viewer-text"), "Use Tolvane");
    click("viewer");
    ASSERT_TRUE(wait_for([&] { return w->default_viewer() || w->viewer_error(); }));
    EXPECT_EQ(w->viewer_error(), std::nullopt);
    ASSERT_TRUE(w->default_viewer());
    EXPECT_EQ(takeover::default_viewer(), std::string(takeover::kDesktopId));
    ASSERT_TRUE(wait_for([] { return text_of("viewer-text") == "Use the Previous One Again"; }));
    click("viewer");
    ASSERT_TRUE(wait_for([&] { return !w->default_viewer(); }));
    EXPECT_EQ(takeover::default_viewer(), "org.example.Files.desktop") << "the earlier viewer is back";
    // Nothing remembered any more: giving back again says why it can't.
    w->use_as_default_viewer(false);
    ASSERT_TRUE(wait_for([&] { return w->viewer_error().has_value(); }));
    EXPECT_TRUE(wait_for([] { return text_of("viewer-error").startsWith("That didn't work: "); }));
}

// An open window follows the appearance both ways: its fill, the sidebar,
// the title and the rows of the page and the sidebar take the new palette.
TEST_F(SettingsWindowTest, AnOpenWindowFollowsTheAppearanceBothWays) {
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    SettingsWindow* w = open(0);
    w->show();
    const struct {
        const char* name;
        QPalette app;
        style::Appearance appearance;
    } steps[] = {{"light", light, style::Appearance::Light},
                 {"dark", dark, style::Appearance::Dark},
                 {"light again", light, style::Appearance::Light}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        QApplication::setPalette(step.app);
        QApplication::processEvents();
        w->render();
        const style::Palette p = style::window_palette(step.appearance);
        const QImage shot = w->grab().toImage();
        const QWidget* sidebar = w->findChild<QWidget*>("sidebar");
        ASSERT_TRUE(sidebar);
        EXPECT_EQ(shot.pixelColor(4, shot.height() - 4), style::to_qcolor(p.surface)) << "sidebar";
        EXPECT_EQ(shot.pixelColor(shot.width() - 40, shot.height() - 4), style::to_qcolor(p.background)) << "page";
        const auto* rule = w->findChild<settings_window::Box*>("sidebar-rule");
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->fill(), style::to_qcolor(p.overlay));
        const QRgb text = style::to_qcolor(p.text).rgba();
        EXPECT_EQ(w->findChild<QLabel*>("page-title")->palette().color(QPalette::WindowText).rgba(), text);
        for (const QLabel* l : sidebar->findChildren<QLabel*>()) {
            if (!l->text().isEmpty()) {
                EXPECT_EQ(l->palette().color(QPalette::WindowText).rgba(), text) << l->text().toStdString();
            }
        }
        // The page's controls, made on every render.
        const QLabel* chip = nullptr;
        for (const QLabel* l : w->findChildren<QLabel*>())
            if (l->text() == "Selects items by name")
                chip = l;
        ASSERT_TRUE(chip);
        EXPECT_EQ(chip->palette().color(QPalette::WindowText).rgba(), text);
    }
    QApplication::setPalette(light);
}

}  // namespace
