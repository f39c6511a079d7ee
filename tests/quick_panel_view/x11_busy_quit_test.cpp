// What is slowing the computer down, on a private X server with openbox: the
// launcher wired as the application wires it lists two running windows of a
// test application among the busy rows; Force Quit asks first and then ends
// only the process of its row, and Quit closes the other one's window.
#include <gtest/gtest.h>

#include <QProcess>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "quick_panel/ports_ui.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "search/search.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace quick_panel {
namespace {

using testing_support::wait_for;

std::optional<std::size_t> quit_row(const QuickPanel& panel, std::int32_t pid) {
    for (std::size_t i = 0; i < panel.items.size(); ++i)
        if (const auto* c = panel.items[i].as<Item::Command>())
            if (const auto* quit = c->command.run.as<commands::Run::QuitApp>(); quit && quit->pid == pid)
                return i;
    return std::nullopt;
}

class X11BusyQuit : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::XServer::shared(true).running())
            GTEST_SKIP() << testing_support::XServer::shared(true).why();
        const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
        std::filesystem::create_directories(apps);
        std::ofstream(apps + "/org.example.Busy.desktop")
            << "[Desktop Entry]\nType=Application\nName=Busy Helper\nExec="
            << std::filesystem::canonical(X_WINDOW_HELPER).string() << "\n";
        for (QProcess* p : {&first_, &second_}) {
            p->start(X_WINDOW_HELPER, {p == &first_ ? "busy-first" : "busy-second"});
            ASSERT_TRUE(p->waitForStarted(30000));
        }
        ports_ = app_ports(nullptr, [this](const std::string& title, const std::string&) { notes_.push_back(title); });
        set_producer_ports(ports_);
        ports_.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
        // The rows of this query need no index.
        ports_.produce = [real = ports_.produce](std::string q, Mode m, const search::Search*, Extra e,
                                                 const ui::StopFlag& stop) {
            return real(std::move(q), m, nullptr, std::move(e), stop);
        };
        ports_.close = [this](bool) { ++closes_; };
    }
    void TearDown() override {
        for (QProcess* p : {&first_, &second_})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
    }

    // Asks until the process is listed (the window list and the installed
    // applications settle first); each round waits for its sample's rows.
    void ask(QuickPanel& panel, std::int32_t pid) {
        for (int round = 0; round < 20 && !quit_row(panel, pid); ++round) {
            panel.items.clear();
            panel.type(round % 2 ? "what's slowing my computer" : "what's slowing my computer?");
            ASSERT_TRUE(wait_for([&] { return !panel.items.empty() && panel.items[0].is<Item::Answer>(); }, 60000));
        }
        std::string shown;
        for (const auto& item : panel.items)
            if (const auto* c = item.as<Item::Command>())
                shown += c->command.title + "; ";
        ASSERT_TRUE(quit_row(panel, pid)) << shown;
    }

    QProcess first_, second_;
    Ports ports_;
    std::vector<std::string> notes_;
    int closes_ = 0;
};

TEST_F(X11BusyQuit, ForceQuitAsksThenEndsOnlyItsProcessAndQuitClosesTheWindow) {
    QuickPanel panel(ports_, Mode::Normal);
    const auto first = static_cast<std::int32_t>(first_.processId());
    const auto second = static_cast<std::int32_t>(second_.processId());
    ask(panel, first);
    ASSERT_TRUE(quit_row(panel, second).has_value()) << "each window's process has its row";
    panel.selected = *quit_row(panel, first);
    const auto list = panel.actions();
    ASSERT_TRUE(std::any_of(list.begin(), list.end(), [](const Action& a) { return a.act == Act::ForceQuit; }));

    panel.perform(Act::ForceQuit);
    ASSERT_TRUE(panel.question.has_value());
    EXPECT_FALSE(first_.waitForFinished(300)) << "nothing ends before the question is answered";
    panel.enter(false);
    ASSERT_TRUE(wait_for([&] { return first_.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(first_.exitStatus(), QProcess::CrashExit) << "killed";
    EXPECT_EQ(second_.state(), QProcess::Running) << "the other process is untouched";

    // The plain Quit: the window manager closes the window politely.
    ask(panel, second);
    panel.selected = *quit_row(panel, second);
    panel.perform(Act::Quit);
    ASSERT_TRUE(wait_for([&] { return second_.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit) << "closed, not killed";
}

}  // namespace
}  // namespace quick_panel
