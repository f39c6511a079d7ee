// The Settings window in the running application (the whole start-up
// sequence, offscreen): opened by the application's Settings action, its
// Sidebar page changes what the open file-manager windows' sidebars show, and
// other pages' choices reach new tabs, the launcher panel and the desktop
// watcher.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "browser_window/browser_window.h"
#include "commands/run.h"
#include "finder/places/sidebar_places.h"
#include "finder/tidy_cmd.h"
#include "hotkeys/hotkeys.h"
#include "macos/files.h"
#include "main/hooks.h"
#include "main/steps.h"
#include "quick_panel/open_ui.h"
#include "settings/global.h"
#include "settings_window/window_ui.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/scope_bar.h"
#include "tab_view/sidebar.h"
#include "tab_view/tab_view.h"
#include "ui/actions.h"
#include "ui/dispatch.h"

namespace {

using settings_window::SettingsWindow;
using testing_support::wait_for;

class SettingsInTheApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = new testing_support::TempDir;
        root->mkdir("start");
        // A folder and a file whose extension is hidden: names and order the
        // Advanced page's switches change.
        root->mkdir("start/b");
        hidden_ext = macos::set_hidden_extension(root->write("start/a.txt"), true) == std::nullopt;
        // A terminal the Open in rows can offer, installed before anything lists them.
        const std::string program = root->write("bin/kitty", "#!/bin/sh\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
        std::filesystem::create_directories(apps);
        std::ofstream(apps + "/kitty.desktop")
            << "[Desktop Entry]\nType=Application\nName=kitty\nExec=" << program << "\n";
        // The hot keys the application asks the desktop for, by id.
        // Those in `held` belong to another client: the desktop refuses them.
        hotkeys::set_registrar([](uint32_t id, int32_t key, uint32_t mods) {
            if (key >= 0 && held.count({static_cast<uint32_t>(key), mods})) {
                grabbed.erase(id);
                return false;
            }
            if (key < 0)
                grabbed.erase(id);
            else
                grabbed[id] = {static_cast<uint32_t>(key), mods};
            return true;
        });
        startup::RunSequence sequence;
        startup::wire(sequence);
        state.first_folder = *root / "start";
        sequence.run(state);
    }
    static void TearDownTestSuite() {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        state = {};
        delete root;
    }

    static tab_view::PlacesList* places() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible())
                if (auto* list = main->findChild<tab_view::PlacesList*>())
                    return list;
        return nullptr;
    }
    static bool shows(const std::string& title) {
        const auto& sections = places()->sections();
        return std::any_of(sections.begin(), sections.end(), [&](const auto& s) { return s.title == title; });
    }
    static bool has_favorite(const std::string& name) {
        const auto& rows = places()->sections().front().rows;
        return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.name == name; });
    }
    // The names the open file window's list shows, top to bottom.
    static std::vector<std::string> shown_names() {
        std::vector<std::string> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible())
                if (auto* rows = main->findChild<QListView*>("rows")) {
                    for (int r = 0; r < rows->model()->rowCount(); ++r)
                        out.push_back(rows->model()->index(r, 0).data().toString().toStdString());
                    break;
                }
        return out;
    }
    static bool has_row(std::size_t section, const std::string& name) {
        const auto& sections = places()->sections();
        if (section >= sections.size())
            return false;
        const auto& rows = sections[section].rows;
        return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.name == name; });
    }
    // The tab view the visible file window shows in its left pane.
    static tab_view::TabView* shown_view() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<browser_window::BrowserWindow*>(w); main && main->isVisible())
                return static_cast<tab_view::TabView*>(main->pane_stack(false)->currentWidget());
        return nullptr;
    }
    static void open_page(std::uint8_t page, const char* control) {
        ASSERT_TRUE(ui::dispatch(ui::Action{"finder::OpenSettings", nullptr}));
        ASSERT_NE(settings_window::window(), nullptr);
        click(QString("section%1").arg(page).toUtf8().constData());
        ASSERT_TRUE(wait_for([&] { return settings_window::window()->findChild<QWidget*>(control) != nullptr; }));
    }
    static void click(const char* id) {
        QWidget* c = settings_window::window()->findChild<QWidget*>(id);
        ASSERT_NE(c, nullptr) << id;
        QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
    }

    static inline std::map<uint32_t, std::pair<uint32_t, uint32_t>> grabbed;
    static inline std::set<std::pair<uint32_t, uint32_t>> held;
    static inline bool hidden_ext = false;
    static inline startup::StartState state;
    static inline testing_support::TempDir* root = nullptr;
};

TEST_F(SettingsInTheApp, OpenInRowsOfferTheInstalledTerminals) {
    ASSERT_TRUE(ui::dispatch(ui::Action{"finder::OpenSettings", nullptr}));
    auto* w = settings_window::open_on(0);
    w->render();
    QWidget* kitty = w->findChild<QWidget*>("kitty.desktop");
    ASSERT_NE(kitty, nullptr) << "an installed known terminal has its chip";
    click("kitty.desktop");
    EXPECT_EQ(settings::current().terminal, "kitty.desktop");
    EXPECT_TRUE(wait_for([&] {
        QWidget* chip = w->findChild<QWidget*>("kitty.desktop");
        return chip && chip->property("selected").toBool();
    }));
    w->close();
    EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
}

// The launcher's "Manage Snippets" reaches the Settings window's Snippets
// page through the program's own windows, as start-up wired them.
TEST_F(SettingsInTheApp, ManageSnippetsOpensTheSnippetsPage) {
    std::vector<std::string> notes;
    commands::Exec exec;
    exec.main = [](std::function<void()> fn) { fn(); };
    exec.note = [&](const commands::Notice& n) { notes.push_back(n.title); };
    exec.activate = [] {};
    exec.give_back = [] {};
    commands::run(commands::Run::OpenSettings{"snippets"}, commands::System{}, commands::windows(), exec);
    EXPECT_TRUE(notes.empty());
    ASSERT_TRUE(wait_for([] { return settings_window::window() && settings_window::window()->page() == 3; }));
    ASSERT_TRUE(wait_for([] { return settings_window::window()->findChild<QWidget*>("snippet-list") != nullptr; }));
    settings_window::window()->close();
    EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
}

// With the application's key dispatch in place, the sidebar's keys reach it:
// Down and End show the page after and the last page.
TEST_F(SettingsInTheApp, SidebarKeysPassTheApplicationsKeyDispatch) {
    ASSERT_TRUE(ui::dispatch(ui::Action{"finder::OpenSettings", nullptr}));
    SettingsWindow* w = settings_window::window();
    ASSERT_NE(w, nullptr);
    // The file window the start-up opens can take the activation back while
    // it comes up: ask again until the Settings window holds it.
    ASSERT_TRUE(wait_for([&] {
        if (QApplication::activeWindow() != w)
            w->activateWindow();
        return QApplication::activeWindow() == w;
    }));
    QWidget* sidebar = w->findChild<QWidget*>("sidebar");
    sidebar->setFocus(Qt::OtherFocusReason);
    const std::uint8_t page = w->page();
    QTest::keyClick(sidebar, Qt::Key_Down);
    EXPECT_EQ(w->page(), page + 1);
    QTest::keyClick(sidebar, Qt::Key_End);
    EXPECT_EQ(w->page(), settings_window::kPageCount - 1);
    EXPECT_EQ(QApplication::focusWidget(), sidebar);
    w->close();
    EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
}

TEST_F(SettingsInTheApp, SidebarPageChangesTheOpenWindowsSidebars) {
    ASSERT_TRUE(wait_for([] { return places() != nullptr; }));
    ASSERT_TRUE(shows("Tags"));
    // The application's Settings action, as its key and menu item run it.
    ASSERT_TRUE(ui::dispatch(ui::Action{"finder::OpenSettings", nullptr}));
    ASSERT_NE(settings_window::window(), nullptr);
    EXPECT_EQ(settings_window::window()->page(), 0);
    click("section7");
    ASSERT_TRUE(wait_for([] { return settings_window::window()->findChild<QWidget*>("sb-tags") != nullptr; }));
    for (const char* gone : {"sb-airdrop", "sb-icloud"})
        EXPECT_EQ(settings_window::window()->findChild<QWidget*>(gone), nullptr) << gone << ": not a Linux place";
    click("sb-tags");
    EXPECT_TRUE(wait_for([] { return !shows("Tags"); })) << "the open window's sidebar follows at once";
    click("sb-tags");
    EXPECT_TRUE(wait_for([] { return shows("Tags"); }));
    // The Favorites rows with a switch of their own.
    const std::pair<const char*, std::string> rows[] = {{"sb-recents", "Recents"}, {"sb-trash", macos::trash_word()}};
    for (const auto& [id, shown] : rows) {
        SCOPED_TRACE(id);
        const std::string& name = shown;  // clang 14 lambdas can't capture a structured binding
        ASSERT_TRUE(has_row(0, name));
        click(id);
        EXPECT_TRUE(wait_for([&] { return !has_row(0, name); }));
        click(id);
        EXPECT_TRUE(wait_for([&] { return has_row(0, name); }));
    }

    // Custom favourites go back to the built-in list on the second click.
    settings::update([](settings::Settings& s) { s.favorites = std::vector<settings::Favorite>{{"/tmp", "Only"}}; });
    ASSERT_TRUE(wait_for([] { return has_favorite("Only"); }));
    click("fav-defaults");
    EXPECT_TRUE(settings::current().favorites);
    click("fav-defaults");
    EXPECT_FALSE(settings::current().favorites);
    EXPECT_TRUE(wait_for([] { return !has_favorite("Only"); }));
    settings_window::window()->close();
}

// The Advanced page's name switches change the open window's list at once:
// each click, in turn, shows its rows.
TEST_F(SettingsInTheApp, AdvancedPageChangesTheOpenWindowsList) {
    if (!hidden_ext)
        GTEST_SKIP() << "the test folder's file system keeps no user extended attributes";
    ASSERT_TRUE(wait_for([] {
        return shown_names() == std::vector<std::string>{"b", "a"};
    })) << "folders on top, the extension hidden";
    open_page(8, "exts");
    const struct {
        const char* id;
        std::vector<std::string> rows;
    } steps[] = {
        {"exts", {"b", "a.txt"}},
        {"folders-top", {"a.txt", "b"}},
        {"exts", {"a", "b"}},
        {"folders-top", {"b", "a"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        click(step.id);
        EXPECT_TRUE(wait_for([&] { return shown_names() == step.rows; })) << ::testing::PrintToString(shown_names());
    }
    settings_window::window()->close();
    EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
}

// The Advanced page's search scope is where a tab opened afterwards searches,
// as its scope bar shows; a tab already open keeps the scope it had.
TEST_F(SettingsInTheApp, SearchScopeIsWhereNewTabsSearch) {
    ASSERT_TRUE(wait_for([] { return shown_view() != nullptr; }));
    open_page(8, "scope-mac");
    const struct {
        const char* choice;
        bool this_mac;
    } steps[] = {{"scope-mac", true}, {"scope-folder", false}, {"scope-mac", true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.choice);
        tab_view::TabView* before = shown_view();
        const bool kept = before->tab()->this_mac;
        click(step.choice);
        ASSERT_TRUE(ui::dispatch(ui::Action{"browser::NewTab", nullptr}, before));
        ASSERT_TRUE(wait_for([&] { return shown_view() != before; }));
        tab_view::TabView* view = shown_view();
        EXPECT_EQ(view->tab()->this_mac, step.this_mac);
        QWidget* mac = view->scope_bar()->findChild<QWidget*>("scope-mac");
        QWidget* folder = view->scope_bar()->findChild<QWidget*>("scope-folder");
        ASSERT_TRUE(mac && folder);
        EXPECT_EQ(mac->property("selected").toBool(), step.this_mac);
        EXPECT_EQ(folder->property("selected").toBool(), !step.this_mac);
        EXPECT_EQ(before->tab()->this_mac, kept);
    }
    settings_window::window()->close();
    EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
}

// "Keep the Desktop tidy" on the Screenshots page: while it is on, the
// watcher that start-up began moves screenshots on the Desktop into its
// Screenshots folder; off, they stay where they are.
TEST_F(SettingsInTheApp, TidyDesktopSwitchMovesScreenshotsOnlyWhileOn) {
    namespace fs = std::filesystem;
    const fs::path desktop = finder::tidy_cmd::desktop_folder();
    fs::remove_all(desktop / "Screenshots");
    fs::create_directories(desktop);
    auto put = [&](const std::string& name) {
        std::ofstream(desktop / name) << "png";
        fs::last_write_time(desktop / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    auto moved = [&](const std::string& name) {
        return fs::exists(desktop / "Screenshots" / name) && !fs::exists(desktop / name);
    };
    const std::string first = "Screenshot 2024-05-01 at 10.00.00.png";
    const std::string second = "Screenshot 2024-05-01 at 10.00.01.png";
    put(first);
    open_page(6, "tidy-shots");
    click("tidy-shots");
    ASSERT_TRUE(settings::current().shots.tidy_desktop);
    EXPECT_TRUE(wait_for([&] { return moved(first); }));

    ASSERT_TRUE(wait_for([] { return settings_window::window()->findChild<QWidget*>("tidy-shots") != nullptr; }));
    click("tidy-shots");
    ASSERT_FALSE(settings::current().shots.tidy_desktop);
    put(second);
    // The watcher looks every 5 seconds: two of its turns leave it in place.
    EXPECT_FALSE(wait_for([&] { return !fs::exists(desktop / second); }, 11000));
    fs::remove(desktop / second);
    settings_window::window()->close();
    EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
}

// The key that puts the keyboard on a capture's card is only held while a
// card shows, so the Screenshots page is where a user reads it.
TEST_F(SettingsInTheApp, ScreenshotsPageNamesTheCardKey) {
    open_page(6, "card-key");
    auto* note = settings_window::window()->findChild<QLabel*>("card-key");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().startsWith("Shift+Super+Return puts the keyboard on")) << note->text().toStdString();
    // No card shows here, so the key is not taken from other programs.
    EXPECT_EQ(grabbed.count(hotkeys::kFocusCard), 0u);
    settings_window::window()->close();
    EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
}

// The Quick Open page's font and text size are what the next panel's search
// field is drawn in.
TEST_F(SettingsInTheApp, QuickOpenFontIsThePanelsFont) {
    const struct {
        const char* font;
        const char* size;
        QString family;
        int pixels;
    } cases[] = {
        {"mono", "text-size18", "DejaVu Sans Mono", 18},
        {"serif", "text-size22", "DejaVu Serif", 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        open_page(1, c.font);
        click(c.font);
        ASSERT_TRUE(wait_for([&] { return settings_window::window()->findChild<QWidget*>(c.size) != nullptr; }));
        click(c.size);
        settings_window::window()->close();
        ASSERT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
        quick_panel::open(std::nullopt, 0);
        QWidget* panel = nullptr;
        ASSERT_TRUE(wait_for([&] { return (panel = quick_panel::panel_window()) != nullptr; }));
        auto* field = panel->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(QFontInfo(field->font()).family(), c.family);
        EXPECT_EQ(field->font().pixelSize(), c.pixels);
        QPointer<QWidget> open(panel);
        panel->close();
        ASSERT_TRUE(wait_for([&] { return open.isNull() || !open->isVisible(); }));
    }
}

// A shortcut recorded in any slot of the window is what the application
// holds from the desktop from then on, for that slot's action.
TEST_F(SettingsInTheApp, RecordedShortcutsAreTheHotKeysTheApplicationHolds) {
    const struct {
        std::uint8_t page;
        int recorder;
        uint32_t hot_key;
    } slots[] = {
        {1, 900, hotkeys::kQuickOpen},      {1, 901, hotkeys::kSelectedText},   {4, 100, hotkeys::kClipboardHistory},
        {4, 101, hotkeys::kEmoji},          {5, 200, hotkeys::kFirstPlace},     {5, 222, hotkeys::kFirstPlace + 22},
        {6, 0, hotkeys::kFirstCapture},     {6, 1, hotkeys::kFirstCapture + 1}, {6, 2, hotkeys::kFirstCapture + 2},
        {6, 3, hotkeys::kFirstCapture + 3}, {6, 4, hotkeys::kFirstCapture + 5},  // Scan QR Code is listed before Pick
                                                                                 // Color
        {6, 5, hotkeys::kFirstCapture + 4}, {6, 6, hotkeys::kFirstCapture + 6}, {6, 7, hotkeys::kFirstCapture + 7},
    };
    int letter = 0;
    for (const auto& slot : slots) {
        SCOPED_TRACE(slot.recorder);
        const QString record = QString("record%1").arg(slot.recorder);
        open_page(slot.page, record.toUtf8().constData());
        click(record.toUtf8().constData());
        const char key = static_cast<char>('a' + letter);
        QTest::keyClick(settings_window::window(), static_cast<Qt::Key>(Qt::Key_A + letter),
                        Qt::MetaModifier | Qt::AltModifier);
        ++letter;
        const auto combo = hotkeys::parse(std::string("alt-cmd-") + key);
        ASSERT_TRUE(combo);
        EXPECT_TRUE(wait_for([&] {
            auto it = grabbed.find(slot.hot_key);
            return it != grabbed.end() && it->second == std::pair(combo->key_code, combo->modifiers);
        }));
    }
    settings_window::window()->close();
    EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
}

// A shortcut recorded in one slot that another slot held moves: the new
// slot's action holds it from the desktop, the old one's lets it go, and the
// page says nothing of another app. The slots' groups register in the order
// launcher, captures, window places.
TEST_F(SettingsInTheApp, RecordedShortcutMovesFromTheSlotThatHeldIt) {
    const struct {
        std::uint8_t from_page;
        int from;
        uint32_t from_key;
        std::uint8_t to_page;
        int to;
        uint32_t to_key;
        const char* to_note;
    } moves[] = {
        {6, 0, hotkeys::kFirstCapture, 1, 900, hotkeys::kQuickOpen, "quick-open-taken"},        // capture to launcher
        {4, 100, hotkeys::kClipboardHistory, 1, 900, hotkeys::kQuickOpen, "quick-open-taken"},  // within the launcher
        {5, 200, hotkeys::kFirstPlace, 6, 1, hotkeys::kFirstCapture + 1, "taken1"},     // window place to capture
        {5, 222, hotkeys::kFirstPlace + 22, 5, 200, hotkeys::kFirstPlace, "taken200"},  // within the places
        {1, 900, hotkeys::kQuickOpen, 5, 201, hotkeys::kFirstPlace + 1, "taken201"},    // launcher to window place
    };
    int letter = 0;
    for (const auto& move : moves) {
        SCOPED_TRACE(move.to);
        const auto key = static_cast<Qt::Key>(Qt::Key_A + letter);
        const auto combo = hotkeys::parse(std::string("ctrl-alt-") + static_cast<char>('a' + letter));
        ++letter;
        ASSERT_TRUE(combo);
        const std::pair pressed(combo->key_code, combo->modifiers);
        auto holds = [&](uint32_t id) {
            auto it = grabbed.find(id);
            return it != grabbed.end() && it->second == pressed;
        };
        for (auto [page, recorder] : {std::pair(move.from_page, move.from), std::pair(move.to_page, move.to)}) {
            const QString record = QString("record%1").arg(recorder);
            open_page(page, record.toUtf8().constData());
            click(record.toUtf8().constData());
            QTest::keyClick(settings_window::window(), key, Qt::ControlModifier | Qt::AltModifier);
            if (recorder == move.from) {
                ASSERT_TRUE(wait_for([&] { return holds(move.from_key); }));
            }
        }
        EXPECT_TRUE(wait_for([&] { return holds(move.to_key); }));
        EXPECT_FALSE(holds(move.from_key));
        EXPECT_EQ(hotkeys::held(move.from_key), std::nullopt);
        settings_window::window()->render();
        EXPECT_EQ(settings_window::window()->findChild<QWidget*>(move.to_note), nullptr);
    }
    settings_window::window()->close();
    EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
}

// A recorded shortcut that another client holds: the page says so beside
// it, for each kind of global shortcut.
TEST_F(SettingsInTheApp, ShortcutsAnotherAppHoldsAreSaidToBeTaken) {
    const struct {
        std::uint8_t page;
        int recorder;
        const char* note;
    } slots[] = {
        {1, 900, "quick-open-taken"},  // Quick Open
        {1, 901, "taken901"},          // selected text
        {4, 100, "taken100"},          // clipboard history
        {4, 101, "taken101"},          // emoji and symbols
        {5, 200, "taken200"},          // the first window place
        {5, 222, "taken222"},          // the last window place
        {6, 0, "taken0"},              // a capture
    };
    int letter = 0;
    for (const auto& slot : slots) {
        SCOPED_TRACE(slot.note);
        const auto combo = hotkeys::parse(std::string("shift-cmd-") + static_cast<char>('a' + letter));
        ASSERT_TRUE(combo);
        held.insert({combo->key_code, combo->modifiers});
        const QString record = QString("record%1").arg(slot.recorder);
        open_page(slot.page, record.toUtf8().constData());
        EXPECT_EQ(settings_window::window()->findChild<QWidget*>(slot.note), nullptr);
        click(record.toUtf8().constData());
        QTest::keyClick(settings_window::window(), static_cast<Qt::Key>(Qt::Key_A + letter),
                        Qt::MetaModifier | Qt::ShiftModifier);
        ++letter;
        EXPECT_TRUE(wait_for([&] { return settings_window::window()->findChild<QWidget*>(slot.note) != nullptr; }));
    }
    held.clear();
    settings_window::window()->close();
    EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
}

}  // namespace
