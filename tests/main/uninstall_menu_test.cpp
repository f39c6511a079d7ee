// The file manager's Uninstall item through the application's own wiring:
// the run sequence opens a browser window on a folder holding a desktop
// application installed in the home folder; its item menu offers
// "Uninstall…" live, and choosing it opens the uninstaller window, whose
// Move to Trash moves the application and shows the application's notice.
// A system application's entry gets no such item. Quick Open's
// "uninstall …" offers the user's own applications and opens the same window.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "finder/finder.h"
#include "finder/menu/command.h"
#include "main/hooks.h"
#include "main/steps.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel_view/app_wiring.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/popup_menu.h"
#include "tab_view/tab_view.h"

namespace {

using testing_support::wait_for;

class UninstallMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = new testing_support::TempDir(testing_support::home_base());  // trashed into the home
        ::setenv("TOLVANE_CLEANUP_ROOT", root->path().c_str(), 1);
        const std::string program = root->write("Applications/Editor.AppImage", std::string(2000, 'x'));
        ::chmod(program.c_str(), 0755);
        root->write("apps/org.example.Editor.desktop",
                    "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + program + "\n");
        root->write("apps/org.example.Shell.desktop", "[Desktop Entry]\nType=Application\nName=Shell\nExec=/bin/sh\n");
        root->write(".config/org.example.Editor/settings", "s");
        // Installed applications, as Quick Open finds them.
        ::setenv("XDG_DATA_HOME", (*root / ".local/share").c_str(), 1);
        const std::string quillet = root->write("Applications/Quillet.AppImage", std::string(1000, 'q'));
        ::chmod(quillet.c_str(), 0755);
        root->write(".local/share/applications/org.example.Quillet.desktop",
                    "[Desktop Entry]\nType=Application\nName=Quillet\nExec=" + quillet + "\n");
        root->write(".local/share/applications/org.example.Quiet.desktop",
                    "[Desktop Entry]\nType=Application\nName=Quiet Shell\nExec=/bin/sh\n");
        startup::hooks().notice = [](const std::string& title, const std::string& detail) {
            notices.push_back(title + " | " + detail);
        };
        startup::RunSequence sequence;
        startup::wire(sequence);
        state.first_folder = *root / "apps";
        sequence.run(state);
    }
    static void TearDownTestSuite() {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        state = {};
        ::unsetenv("TOLVANE_CLEANUP_ROOT");
        ::unsetenv("XDG_DATA_HOME");
        delete root;
    }

    static QMainWindow* browser_window() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<QMainWindow*>(w);
                main && main->isVisible() && main->findChild<tab_view::TabView*>())
                return main;
        return nullptr;
    }
    static QWidget* uninstaller() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "uninstaller" && w->isVisible())
                return w;
        return nullptr;
    }

    static inline startup::StartState state;
    static inline testing_support::TempDir* root = nullptr;
    static inline std::vector<std::string> notices;
};

TEST_F(UninstallMenu, OfferedForTheUsersAppAndRunsThroughTheWindow) {
    QMainWindow* window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = browser_window()) != nullptr; }));
    finder::Finder* tab = window->findChild<tab_view::TabView*>()->tab();
    ASSERT_TRUE(wait_for([&] { return tab->items.size() == 2; }));
    auto index_of = [&](const std::string& name) {
        for (std::size_t i = 0; i < tab->items.size(); ++i)
            if (tab->items[i].path == *root / ("apps/" + name))
                return i;
        return tab->items.size();
    };

    std::vector<macos::MenuItem> shown;
    std::optional<std::int32_t> choose;
    tab_view::set_menu_shower([&](const std::vector<macos::MenuItem>& rows,
                                  std::optional<macos::ScreenPoint>) -> std::optional<std::int32_t> {
        shown = rows;
        return choose;
    });
    auto row = [&](const std::string& title) -> const macos::MenuItem* {
        for (const auto& r : shown)
            if (r.title && *r.title == title)
                return &r;
        return nullptr;
    };

    // The system's program: no Uninstall item.
    tab->select_only(index_of("org.example.Shell.desktop"));
    tab_view::show_menu(*tab, {finder::menu::Target::Items{}});
    ASSERT_TRUE(wait_for([&] { return !shown.empty(); }));
    EXPECT_EQ(row("Uninstall\u2026"), nullptr);

    // The user's own application: the item is live, and choosing it opens
    // the uninstaller.
    shown.clear();
    tab->select_only(index_of("org.example.Editor.desktop"));
    tab_view::show_menu(*tab, {finder::menu::Target::Items{}});
    ASSERT_TRUE(wait_for([&] { return !shown.empty(); }));
    const macos::MenuItem* item = row("Uninstall\u2026");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->enabled);
    choose = item->tag;
    shown.clear();
    tab_view::show_menu(*tab, {finder::menu::Target::Items{}});
    QWidget* dialog = nullptr;
    ASSERT_TRUE(wait_for([&] { return (dialog = uninstaller()) != nullptr; }));
    tab_view::set_menu_shower({});
    auto* list = dialog->findChild<QTreeWidget*>("leftovers");
    ASSERT_TRUE(wait_for(
        [&] { return list->topLevelItemCount() == 1 && !list->topLevelItem(0)->data(0, Qt::UserRole).isNull(); }));
    EXPECT_EQ(list->topLevelItem(0)->text(0), "~/.config/org.example.Editor");
    dialog->findChild<QPushButton*>("uninstall")->click();
    ASSERT_TRUE(wait_for([&] { return !notices.empty(); }));
    EXPECT_TRUE(notices[0].starts_with("Uninstalled Editor | 3 items moved to the ")) << notices[0];
    EXPECT_FALSE(std::filesystem::exists(*root / "apps/org.example.Editor.desktop"));
    EXPECT_FALSE(std::filesystem::exists(*root / "Applications/Editor.AppImage"));
    EXPECT_FALSE(std::filesystem::exists(*root / ".config/org.example.Editor"));
    EXPECT_TRUE(wait_for([&] { return uninstaller() == nullptr; }));
}

// "uninstall" and a name in Quick Open lists the user's own applications
// of that name (a system program is never offered); Return runs the command
// through the runner the run sequence wired, which opens the uninstaller
// (it asks before anything moves).
TEST_F(UninstallMenu, QuickOpenOffersTheUsersApplicationsByName) {
    ASSERT_TRUE(wait_for([&] { return browser_window() != nullptr; }));
    quick_panel::QuickPanel panel(quick_panel::app_wiring(), quick_panel::Mode::Normal);
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& item : panel.items)
            if (const auto* c = item.as<quick_panel::Item::Command>())
                out.push_back(c->command.title);
        return out;
    };
    panel.type("uninstall qui");
    ASSERT_TRUE(wait_for([&] { return !titles().empty(); }));
    EXPECT_EQ(titles(), std::vector<std::string>{"Uninstall Quillet"});
    ASSERT_TRUE(panel.items[panel.selected].as<quick_panel::Item::Command>());

    panel.enter(false);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(wait_for([&] { return (dialog = uninstaller()) != nullptr; }));
    EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "Uninstall Quillet?");
    EXPECT_TRUE(std::filesystem::exists(*root / "Applications/Quillet.AppImage")) << "opening it moves nothing";
    dialog->close();
    EXPECT_TRUE(wait_for([&] { return uninstaller() == nullptr; }));
}

}  // namespace
