// File rows through the application's own ports: Move to Trash puts the file
// in the freedesktop Trash with a Put Back record after the question, Ctrl+Z
// in the panel puts it back (and, with a file window open, Ctrl+Z in that
// window after the panel closed), and Quick Look opens the application's preview
// window on the file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>

#include "browser/registry.h"
#include "browser_window/browser_window.h"
#include "browser_window/preview_window.h"
#include "finder/places/trash_records.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/quick_panel.h"
#include "search/search.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/tab_view.h"
#include "ui/actions.h"
#include "ui/dispatch.h"

namespace quick_panel {
namespace {

namespace fs = std::filesystem;
using testing_support::wait_for;

struct Wired {
    std::vector<std::string> notes;
    std::string listed;

    Ports ports() {
        Ports p = app_ports(
            [this](std::string, Mode, const search::Search*, Extra, const ui::StopFlag&) {
                Output out;
                if (auto e = listing::Entry::from_path(listed))
                    out.items.push_back(Item::File{*e});
                return out;
            },
            [this](const std::string& title, const std::string& detail) { notes.push_back(title + " | " + detail); });
        p.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
        p.close = [](bool) {};
        return p;
    }
};

bool shows(const QuickPanel& panel, const std::string& path) {
    return panel.items.size() == 1 && panel.items[0].as<Item::File>() &&
           panel.items[0].as<Item::File>()->entry.path == path;
}

TEST(TrashWiring, MovedAfterTheQuestionRecordedAndPutBackWithCtrlZ) {
    testing_support::TempDir dir;
    testing_support::EnvGuard env;
    env.set("XDG_DATA_HOME", dir / "data-home");
    env.set("TOLVANE_SETTINGS", dir / "settings");
    settings::install(settings::Settings{});
    const std::string file = dir.write("docs/draft.txt", "first draft");

    Wired wired;
    wired.listed = file;
    QuickPanel panel(wired.ports(), Mode::Normal);
    panel.type("draft");
    ASSERT_TRUE(wait_for([&] { return shows(panel, file); }));
    panel.selected = 0;
    const auto list = panel.actions();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().act, Act::MoveToTrash);

    panel.perform(Act::MoveToTrash);
    EXPECT_TRUE(fs::exists(file)) << "nothing moves before the question is answered";
    panel.enter(false);
    EXPECT_FALSE(fs::exists(file));
    const fs::path in_trash = dir / "data-home/Trash/files/draft.txt";
    EXPECT_TRUE(fs::exists(in_trash));
    const auto records = finder::places::trash_records();
    ASSERT_EQ(records.count(in_trash.string()), 1u) << "remembered for Put Back";
    EXPECT_EQ(records.at(in_trash.string()), file);
    ASSERT_FALSE(wired.notes.empty());
    EXPECT_EQ(wired.notes.back().substr(0, wired.notes.back().find(" | ")), "Moved to the Trash");

    ASSERT_TRUE(wait_for([&] { return panel.items.empty(); })) << "the query ran again without the file";
    EXPECT_TRUE(panel.key(Key{"z", true}));
    EXPECT_TRUE(fs::exists(file)) << "Ctrl+Z put it back";
    EXPECT_FALSE(fs::exists(in_trash));
    EXPECT_FALSE(fs::exists(dir / "data-home/Trash/info/draft.txt.trashinfo"));
    ASSERT_TRUE(wait_for([&] { return shows(panel, file); }));

    // A file that went away meanwhile: the failure is said, nothing is undone later.
    panel.selected = 0;
    fs::remove(file);
    panel.perform(Act::MoveToTrash);
    panel.enter(false);
    ASSERT_TRUE(panel.notice.has_value());
    EXPECT_EQ(wired.notes.back().substr(0, wired.notes.back().find(" | ")), "Couldn't Move to the Trash");
    EXPECT_FALSE(panel.key(Key{"z", true}));
    settings::wait_for_saves();
}

// With a file window open, the launcher's trash goes on its focused tab's
// undo list: after the panel closed, Ctrl+Z in the window puts the file back
// (not the window's older Compress), and the card says so.
TEST(TrashWiring, AFileWindowsCtrlZPutsBackWhatTheLauncherTrashed) {
    testing_support::TempDir dir;
    testing_support::EnvGuard env;
    env.set("XDG_DATA_HOME", dir / "data-home");
    env.set("TOLVANE_SETTINGS", dir / "settings");
    settings::install(settings::Settings{});
    browser_window::install();
    const std::string file = dir.write("docs/report.txt", "report");
    const std::string older = dir.write("docs/older.zip", "zip");
    browser::Browser* window = browser::open(dir / "docs");
    ASSERT_NE(window, nullptr);
    finder::Finder* tab = window->current();
    tab->record(finder::undo::Op::of({}, {older}).named("Compress"));

    Wired wired;
    wired.listed = file;
    {
        QuickPanel panel(wired.ports(), Mode::Normal);
        panel.type("report");
        ASSERT_TRUE(wait_for([&] { return shows(panel, file); }));
        panel.selected = 0;
        panel.perform(Act::MoveToTrash);
        panel.enter(false);
        ASSERT_FALSE(fs::exists(file));
    }
    ASSERT_FALSE(wired.notes.empty());
    EXPECT_NE(wired.notes.back().find("in the file window puts it back"), std::string::npos) << wired.notes.back();
    ASSERT_EQ(tab->history.undo_list().size(), 2u);
    EXPECT_EQ(tab->history.undo_list().back().label(false), "Undo Move to Trash of \u201creport.txt\u201d");

    // Ctrl+Z as the window's key dispatch delivers it.
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->findChild<tab_view::TabView*>())
            shown = w;
    ASSERT_NE(shown, nullptr);
    auto undo = ui::ActionRegistry::instance().build("finder::Undo");
    ASSERT_TRUE(undo);
    ui::dispatch(*undo, ui::dispatch_target_in(shown));
    EXPECT_TRUE(fs::exists(file)) << "the window's Ctrl+Z put it back";
    EXPECT_TRUE(fs::exists(older)) << "the older Compress stays";
    shown->close();
    settings::wait_for_saves();
}

browser_window::PreviewWindow* preview() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<browser_window::PreviewWindow*>(w))
            return p;
    return nullptr;
}

TEST(QuickLookWiring, OpensTheApplicationsPreviewOnTheFile) {
    testing_support::TempDir dir;
    const std::string file = dir.write("notes.txt", "shopping list\nbread\n");
    browser_window::install();

    Wired wired;
    wired.listed = file;
    QuickPanel panel(wired.ports(), Mode::Normal);
    panel.type("notes");
    ASSERT_TRUE(wait_for([&] { return shows(panel, file); }));
    panel.selected = 0;
    // Ctrl+Y is the entry's key cap.
    EXPECT_TRUE(panel.key(Key{"y", true}));
    ASSERT_TRUE(wait_for([] { return preview() && preview()->visible(); }));
    EXPECT_EQ(preview()->paths(), std::vector<std::string>{file});
    EXPECT_EQ(preview()->shown_kind(), "text");
    preview()->close();
}

}  // namespace
}  // namespace quick_panel
