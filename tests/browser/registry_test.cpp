// The window registry, the front window, frame choice and promised files.
#include "browser/registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace browser {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

TEST(Frame, SavedFrameIsUsedOnlyWhenBigEnoughAndOnScreen) {
    std::vector<Rect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    Rect centred{(1920 - 1100) / 2.0f, (1080 - 700) / 2.0f, 1100, 700};
    struct Case {
        std::optional<std::array<float, 4>> saved;
        std::size_t open;
        Rect want;
        const char* what;
    } cases[] = {
        {std::nullopt, 0, centred, "first launch: centred on the main screen"},
        {std::nullopt, 1, {centred.x + 24, centred.y + 24, 1100, 700}, "one window open: cascaded"},
        {std::nullopt, 8, centred, "eight open: back at the base position"},
        {std::array<float, 4>{100, 100, 700, 500}, 0, centred, "too narrow"},
        {std::array<float, 4>{100, 100, 800, 390}, 0, centred, "too low"},
        {std::array<float, 4>{100, 100, 720, 400}, 0, {100, 100, 720, 400}, "exactly the minimum"},
        {std::array<float, 4>{2000, 50, 900, 600}, 0, {2000, 50, 900, 600}, "on the second screen"},
        {std::array<float, 4>{4000, 50, 900, 600}, 0, centred, "off every screen"},
        {std::array<float, 4>{100, -500, 900, 600}, 0, centred, "title bar above the screens"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(choose_frame(c.saved, screens, c.open), c.want);
    }
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        a_ = dir_.mkdir("a");
        b_ = dir_.mkdir("b");
    }
    void TearDown() override {
        for (auto* w : Browsers::instance().all())
            delete w;
        set_window_system({});
        settings::wait_for_saves();
    }
    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string a_, b_;
};

TEST_F(Registry, FrontWindowIsTheLastActivated) {
    EXPECT_EQ(front_browser(), nullptr);
    EXPECT_EQ(front_folder(), std::nullopt);
    toggle_dual_pane();  // no window: nothing
    Browser* first = open(a_);
    Browser* second = open(b_);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(front_browser(), first);  // never activated: opening order
    Browsers::instance().note_activated(second->id());
    EXPECT_EQ(front_browser(), second);
    EXPECT_EQ(front_folder(), b_);
    delete second;
    EXPECT_EQ(front_browser(), first);
    EXPECT_EQ(Browsers::instance().find(first->id()), first);
}

TEST_F(Registry, ShowNavigatesThePrimaryTabOfTheFrontWindow) {
    Browser* w = open(a_);
    ASSERT_TRUE(w);
    w->set_split(true);
    w->note_focus(w->active_tab(true));
    show(b_, false);
    EXPECT_EQ(w->primary()->folder, b_);
    EXPECT_EQ(w->active_tab(true)->folder, a_);
    show_trash();
    ASSERT_TRUE(w->primary()->place);
    EXPECT_EQ(w->primary()->place->kind, finder::places::VirtualKind::Trash);
}

TEST_F(Registry, TidyUpRunsOnThePrimaryTabOfTheWindowShown) {
    std::string tidied;
    set_tidy_up_handler([&](finder::Finder& tab) { tidied = tab.folder; });
    tidy_up(b_);  // no window yet: one opens on the folder
    ASSERT_NE(front_browser(), nullptr);
    EXPECT_TRUE(wait_for([&] { return !tidied.empty(); }));
    EXPECT_EQ(tidied, b_);
    set_tidy_up_handler(nullptr);
}

// Tidy Up Desktop from Quick Open: with no handler of its own the tab's Tidy
// Up runs, moving the loose files into their category folders.
TEST_F(Registry, TidyUpTidiesTheFolderShown) {
    const std::string loose = dir_.write("desk/photo.png", "png");
    tidy_up(dir_ / "desk");
    EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(dir_ / "desk/Images/photo.png"); }));
    EXPECT_FALSE(std::filesystem::exists(loose));
}

// A download in progress keeps its place: the browser writes the unfinished
// part beside a placeholder under the final name, and renames the part over
// that placeholder when it is done.
TEST_F(Registry, TidyUpLeavesADownloadInProgressWhereItIs) {
    const std::string placeholder = dir_.write("desk/report.pdf");
    dir_.write("desk/report.pdf.part", "half");
    const std::string other = dir_.write("desk/movie.mkv", "m");
    dir_.write("desk/movie.mkv.CRDOWNLOAD", "half");
    dir_.write("desk/zebra.png", "png");  // planned last
    tidy_up(dir_ / "desk");
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(dir_ / "desk/Images/zebra.png"); }));
    EXPECT_TRUE(std::filesystem::exists(placeholder));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "desk/Documents"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "desk/Videos"));
}

TEST_F(Registry, NewWindowsFollowTheDualPaneSettingAndTheWindowSystem) {
    settings::update([](settings::Settings& s) { s.dual_pane = true; });
    std::vector<Rect> made;
    WindowSystem ws;
    ws.screens = [] { return std::vector<Rect>{{0, 0, 1600, 900}}; };
    ws.window_count = [] { return std::size_t{1}; };
    ws.make_window = [&](Browser&, const Rect& r) {
        made.push_back(r);
        return made.size() < 2;
    };
    set_window_system(ws);
    Browser* w = open(a_);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->split());
    EXPECT_EQ(w->active_tab(true)->folder, a_);
    EXPECT_FALSE(w->focused());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], (Rect{250 + 24, 100 + 24, 1100, 700}));
    EXPECT_EQ(open(b_), nullptr);  // the window system refused
    EXPECT_EQ(Browsers::instance().all().size(), 1u);
}

TEST_F(Registry, PromisedFilesGoToThePrimaryTabsFolder) {
    init();
    Browser* w = open(a_);
    ASSERT_TRUE(w);
    std::vector<std::string> got;
    std::string dest;
    QObject::connect(w->primary(), &finder::Finder::transfer_requested,
                     [&](const std::vector<std::string>& paths, const std::string& d, int mode) {
                         EXPECT_EQ(mode, 2);
                         got = paths;
                         dest = d;
                     });
    on_promised(w->id(), "/tmp/p/one\n/tmp/p/two\n");
    on_promised(w->id() + 1000, "/tmp/p/lost");
    ASSERT_TRUE(wait_for([&] { return !got.empty(); }));
    EXPECT_EQ(got, (std::vector<std::string>{"/tmp/p/one", "/tmp/p/two"}));
    EXPECT_EQ(dest, a_);
}

}  // namespace
}  // namespace browser
