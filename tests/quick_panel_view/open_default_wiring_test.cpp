// Handing a web search and a file to the desktop's default application from
// Quick Open, through the application's own ports and command runner, with a
// stand-in xdg-open first on PATH: its arguments reach it, the panel never
// waits for it, it is reaped, and when it fails a notice says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "finder/places/virtual_listing.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel_view/app_wiring.h"
#include "recent/recent.h"
#include "search/search.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::wait_for;

// Children of this process named xdg-open, running or ended and not reaped.
int xdg_open_children() {
    int count = 0;
    const std::string me = std::to_string(::getpid());
    std::error_code ec;
    for (const auto& d : fs::directory_iterator("/proc", ec)) {
        std::string stat = read_file(d.path() / "stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state, parent;
        fields >> state >> parent;
        if (parent == me && stat.substr(open + 1, close - open - 1) == "xdg-open")
            ++count;
    }
    return count;
}

std::optional<std::size_t> web_row(const QuickPanel& panel) {
    for (std::size_t i = 0; i < panel.items.size(); ++i)
        if (auto* c = panel.items[i].as<Item::Command>();
            c && c->command.run.as<commands::Run::OpenUrl>() && c->command.title.starts_with("Search the web for"))
            return i;
    return std::nullopt;
}

class OpenDefaultWiring : public ::testing::Test {
protected:
    void SetUp() override {
        settings::install(settings::Settings{});
        bin_ = dir_.mkdir("bin");
        env_.set("PATH", bin_ + ":/usr/bin:/bin");
    }
    // A stand-in xdg-open: writes its arguments, one a line, then waits until
    // it is released (when `release` is set) or the test's folder is gone, and
    // exits with `code`.
    void stand_in(int code, bool wait_for_release = false) {
        std::string body = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args_.string() + ".tmp'\nmv '" + args_.string() +
                           ".tmp' '" + args_.string() + "'\n";
        if (wait_for_release)
            body += "while [ ! -e '" + release_.string() + "' ] && [ -d '" + bin_ + "' ]; do sleep 0.05; done\n";
        body += "exit " + std::to_string(code) + "\n";
        const std::string script = dir_.write("bin/xdg-open", body);
        ::chmod(script.c_str(), 0755);
    }
    void search_the_web(QuickPanel& panel) {
        panel.type("zebra stripes");
        ASSERT_TRUE(wait_for([&] { return web_row(panel).has_value(); })) << "no web search row";
        panel.choose(*web_row(panel), false);
    }

    TempDir dir_;
    testing_support::EnvGuard env_;
    std::string bin_;
    fs::path args_ = dir_ / "arguments";
    fs::path release_ = dir_ / "release";
};

TEST_F(OpenDefaultWiring, TheWebSearchReachesXdgOpenWhichIsReaped) {
    stand_in(0);
    std::vector<std::string> notes;
    QuickPanel panel(app_wiring(&notes), Mode::Normal);
    search_the_web(panel);
    ASSERT_TRUE(wait_for([&] { return fs::exists(args_); }));
    const std::string args = read_file(args_);
    EXPECT_TRUE(args.ends_with("zebra+stripes\n")) << args;
    EXPECT_EQ(args.find('\n'), args.size() - 1) << "one argument: " << args;
    EXPECT_TRUE(wait_for([] { return xdg_open_children() == 0; })) << "xdg-open wasn't reaped";
    QCoreApplication::processEvents();
    EXPECT_TRUE(notes.empty()) << notes.front();
}

// The panel goes on while xdg-open runs; once it fails, a notice says why.
TEST_F(OpenDefaultWiring, AFailureIsToldOnceXdgOpenEnds) {
    const struct {
        int code;
        std::string said;
    } cases[] = {
        {3, "Couldn't Open It | No web browser is set to open links."},
        {4, "Couldn't Open It | The app set to open it didn't manage to."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        fs::remove(args_);
        fs::remove(release_);
        stand_in(c.code, true);
        std::vector<std::string> notes;
        QuickPanel panel(app_wiring(&notes), Mode::Normal);
        search_the_web(panel);
        // Chosen and back: xdg-open runs, waiting, and nothing is said yet.
        ASSERT_TRUE(wait_for([&] { return fs::exists(args_); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(notes.empty());
        std::ofstream(release_) << "";
        ASSERT_TRUE(wait_for([&] { return !notes.empty(); })) << "the failure wasn't told";
        EXPECT_EQ(notes, std::vector<std::string>{c.said});
        EXPECT_TRUE(wait_for([] { return xdg_open_children() == 0; }));
    }
}

TEST_F(OpenDefaultWiring, NoXdgOpenIsTold) {
    env_.set("PATH", bin_);  // holds no xdg-open
    std::vector<std::string> notes;
    QuickPanel panel(app_wiring(&notes), Mode::Normal);
    search_the_web(panel);
    ASSERT_TRUE(wait_for([&] { return !notes.empty(); }));
    EXPECT_EQ(notes, std::vector<std::string>{"Couldn't Open It | xdg-open isn't installed."});
}

// An application whose program can't be started says so, as the panel is
// gone by then.
TEST_F(OpenDefaultWiring, AnApplicationThatDoesNotStartIsTold) {
    const std::string entry =
        dir_.write("org.example.Gone.desktop",
                   "[Desktop Entry]\nType=Application\nName=Gone\nExec=" + (dir_ / "no-such-program") + "\n");
    std::vector<std::string> notes;
    Ports p = app_wiring(&notes);
    EXPECT_FALSE(p.launch_app(entry));
    ASSERT_TRUE(wait_for([&] { return !notes.empty(); }));
    // Its name and why, not the path of its program.
    EXPECT_EQ(notes, std::vector<std::string>{"Couldn't Open It | Gone didn't start: its program can't be found."});
}

// Choosing an application row puts it first among the recents only when it
// started: one that failed is told, and not offered again as used.
TEST_F(OpenDefaultWiring, OnlyAnApplicationThatStartedIsRecent) {
    const struct {
        std::string exec;
        bool starts;
    } cases[] = {
        {dir_ / "no-such-program", false},
        {"true", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        const std::string entry =
            dir_.write("org.example.App.desktop", "[Desktop Entry]\nType=Application\nName=App\nExec=" + c.exec + "\n");
        std::vector<std::string> notes;
        QuickPanel panel(app_wiring(&notes), Mode::Normal);
        panel.items = {Item::App{*listing::Entry::from_path(entry)}};
        panel.choose(0, false);
        QCoreApplication::processEvents();
        const auto recents = recent::list();
        const bool first = !recents.empty() && recents.front() == recent::Chosen::path(entry);
        EXPECT_EQ(first, c.starts);
        EXPECT_EQ(notes.empty(), c.starts);
    }
}

// A file chosen in Quick Open stays among the recents only when it opened:
// recent at once while xdg-open runs (on a plain desktop it lasts as long as
// the program it started), taken back when xdg-open fails, and a file chosen
// before goes back to where it stood.
TEST_F(OpenDefaultWiring, OnlyAFileThatOpenedIsRecent) {
    const std::string file = dir_.write("report.txt", "x");
    const std::string other = dir_.write("other.txt", "y");
    const auto index_of = [](const std::string& path) -> std::optional<std::size_t> {
        const auto recents = recent::list();
        for (std::size_t i = 0; i < recents.size(); ++i)
            if (recents[i] == recent::Chosen::path(path))
                return i;
        return std::nullopt;
    };
    const struct {
        const char* name;
        int code;
        bool chosen_before;
        std::optional<std::size_t> after;  // where the file stands once xdg-open ended
    } cases[] = {
        {"opened", 0, false, 0},
        {"failed", 3, false, std::nullopt},
        {"failed, chosen before", 4, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recent::store().take_back(recent::Chosen::path(file), std::nullopt);
        if (c.chosen_before)
            recent::chose(recent::Chosen::path(file));
        recent::chose(recent::Chosen::path(other));
        fs::remove(args_);
        fs::remove(release_);
        stand_in(c.code, true);
        std::vector<std::string> notes;
        QuickPanel panel(app_wiring(&notes), Mode::Normal);
        panel.items = {Item::File{*listing::Entry::from_path(file)}};
        panel.choose(0, false);
        ASSERT_TRUE(wait_for([&] { return fs::exists(args_); }));
        EXPECT_EQ(read_file(args_), file + "\n");
        QCoreApplication::processEvents();
        EXPECT_EQ(index_of(file), std::optional<std::size_t>(0)) << "recent while xdg-open runs";
        std::ofstream(release_) << "";
        ASSERT_TRUE(wait_for([] { return xdg_open_children() == 0; })) << "xdg-open wasn't reaped";
        if (c.code != 0) {
            ASSERT_TRUE(wait_for([&] { return !notes.empty(); })) << "the failure wasn't told";
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(index_of(file), c.after);
        EXPECT_EQ(notes.empty(), c.code == 0);
    }
}

// A file opened from Quick Open goes into the desktop's recently-used list,
// which the file manager's Recents shows; the list's other files stay.
TEST_F(OpenDefaultWiring, AFileOpenedIsInTheRecentlyUsedList) {
    const std::string file = dir_.write("report.txt", "x");
    const std::string other = dir_.write("other.txt", "y");
    const std::string list = finder::places::recently_used_file();
    fs::create_directories(fs::path(list).parent_path());
    std::ofstream(list) << *finder::places::with_opened("", other, "text/plain", 1'700'000'000);
    stand_in(0);
    std::vector<std::string> notes;
    QuickPanel panel(app_wiring(&notes), Mode::Normal);
    panel.items = {Item::File{*listing::Entry::from_path(file)}};
    panel.choose(0, false);
    ASSERT_TRUE(wait_for([&] { return fs::exists(args_); }));
    std::vector<std::string> listed;
    for (const auto& f : finder::places::read_recently_used(read_file(list)))
        listed.push_back(f.path);
    EXPECT_EQ(listed, (std::vector<std::string>{other, file}));
    EXPECT_TRUE(wait_for([] { return xdg_open_children() == 0; }));
}

}  // namespace
}  // namespace quick_panel
