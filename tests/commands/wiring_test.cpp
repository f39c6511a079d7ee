// Password copies and stopping a listener as the application carries them
// out: the launcher's command runner from app_ports, the real clipboard
// (offscreen) and a real listening process.
#include <gtest/gtest.h>
#include <signal.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <string>
#include <vector>

#include "commands/catalog.h"
#include "commands/command.h"
#include "commands/run.h"
#include "listening/listening.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel/tool_rows.h"
#include "recent/recent.h"
#include "search/search.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

struct Said {
    std::vector<std::string> notes;
    quick_panel::Note note() {
        return [this](const std::string& title, const std::string& detail) { notes.push_back(title + " | " + detail); };
    }
};

TEST(CommandWiring, PasswordIsCopiedConcealedAndNeverShown) {
    Said said;
    auto ports = quick_panel::app_ports(nullptr, said.note());
    ASSERT_TRUE(ports.run_command);
    const std::string pin = "83021946";
    ports.run_command(quick_panel::password_run(pin));
    ASSERT_TRUE(testing_support::wait_for([&] { return !said.notes.empty(); }));
    EXPECT_EQ(said.notes, std::vector<std::string>{
                              "Password Copied | Kept out of clipboard history, and off the clipboard in 90 seconds."});
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), pin);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret") << "clipboard managers are told to skip it";
}

// A listener of the test's own: a Python server socket on a free port.
class Listener : public ::testing::Test {
protected:
    void SetUp() override {
        server.start("/usr/bin/python3", {"-c",
                                          "import socket,sys,time\n"
                                          "s=socket.socket()\n"
                                          "s.bind(('127.0.0.1',0))\n"
                                          "s.listen()\n"
                                          "print(s.getsockname()[1],flush=True)\n"
                                          "time.sleep(600)\n"});
        ASSERT_TRUE(server.waitForStarted(testing_support::kPatienceMs));
        ASSERT_TRUE(testing_support::wait_for([&] { return server.canReadLine(); }));
        port = static_cast<std::uint16_t>(server.readLine().trimmed().toUInt());
        ASSERT_NE(port, 0);
    }
    void TearDown() override {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(testing_support::kPatienceMs);
        }
    }
    std::optional<listening::Listener> found() const {
        for (const auto& l : listening::read())
            if (l.pid == server.processId() && l.port == port)
                return l;
        return std::nullopt;
    }

    QProcess server;
    std::uint16_t port = 0;
};

TEST_F(Listener, StoppingEndsOnlyThatProcessAndAStaleRowNothing) {
    const auto listener = found();
    ASSERT_TRUE(listener) << "the server's socket is listed";
    Said said;
    auto ports = quick_panel::app_ports(nullptr, said.note());

    // A row that no longer matches (another port): nothing is signalled.
    auto stale = *listener;
    stale.port = static_cast<std::uint16_t>(port == 65535 ? 1 : port + 1);
    ports.run_command(quick_panel::stop_run(stale));
    ASSERT_TRUE(testing_support::wait_for([&] { return !said.notes.empty(); }));
    EXPECT_EQ(said.notes.front(), "Not Stopped | " + listener->command + " no longer listens on port " +
                                      std::to_string(stale.port) + " (pid " + std::to_string(listener->pid) + ").");
    EXPECT_EQ(server.state(), QProcess::Running);
    EXPECT_EQ(::kill(static_cast<pid_t>(listener->pid), 0), 0);

    said.notes.clear();
    ports.run_command(quick_panel::stop_run(*listener));
    ASSERT_TRUE(testing_support::wait_for([&] { return !said.notes.empty(); }));
    EXPECT_EQ(said.notes.front(), "Stopped " + listener->command + " | What was listening on port " +
                                      std::to_string(port) + " (pid " + std::to_string(listener->pid) + ").");
    ASSERT_TRUE(testing_support::wait_for([&] { return server.state() == QProcess::NotRunning; }));
    EXPECT_EQ(server.exitStatus(), QProcess::CrashExit) << "ended by a signal";
}

}  // namespace

namespace {

// The clipboard tools and the UUID row on the real (offscreen) clipboard.
TEST(CommandWiring, ClipboardToolsTransformTheClipboardInPlace) {
    Said said;
    auto ports = quick_panel::app_ports(nullptr, said.note());
    const struct {
        dev::Tool tool;
        const char* before;
        const char* after;  // the clipboard afterwards
        const char* note;
    } cases[] = {
        {dev::Tool::EncodeBase64, "abc", "YWJj", "Encode Base64: Copied | YWJj"},
        {dev::Tool::MinifyJson, "{ \"b\": 1,\n \"a\": [] }", "{\"b\":1,\"a\":[]}",
         "Minify JSON: Copied | {\"b\":1,\"a\":[]}"},
        // A failure leaves the clipboard as it was.
        {dev::Tool::DecodeBase64, "YW*j", "YW*j", "Couldn't decode base64 | That's not Base64."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.before));
        said.notes.clear();
        ports.run_command(commands::Run::DevTool{c.tool});
        ASSERT_TRUE(testing_support::wait_for([&] { return !said.notes.empty(); }));
        EXPECT_EQ(said.notes, std::vector<std::string>{c.note});
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.after);
    }

    said.notes.clear();
    ports.run_command(commands::Run::CopyUuid{});
    ASSERT_TRUE(testing_support::wait_for([&] { return !said.notes.empty(); }));
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(said.notes, std::vector<std::string>{"Copied a UUID | " + copied});
    EXPECT_EQ(copied.size(), 36u);
    EXPECT_EQ(copied[14], '4') << "a version-4 UUID";
}

}  // namespace

namespace {

// Tidy Up Downloads chosen in the launcher with no Downloads folder says so
// and is not remembered among the recents; once the folder is there it opens
// the tidy window and is.
TEST(CommandWiring, OnlyACommandThatRanJoinsTheRecents) {
    testing_support::TempDir home;
    testing_support::EnvGuard env;
    env.set("HOME", home.path());
    env.set("XDG_CONFIG_HOME", home / "config");
    std::vector<std::string> tidied;
    commands::Windows& windows = commands::windows();
    const auto saved = windows.tidy_up;
    windows.tidy_up = [&](const std::string& folder) { tidied.push_back(folder); };

    Said said;
    quick_panel::Ports ports = quick_panel::app_ports(
        [](std::string query, quick_panel::Mode, const search::Search*, quick_panel::Extra, const ui::StopFlag&) {
            quick_panel::Output out;
            for (auto& e : commands::catalog())
                if (e.command.title == query)
                    out.items.push_back(quick_panel::Item::Command{e.command});
            return out;
        },
        said.note());
    ports.search = [] { return std::make_shared<search::Search>(nullptr, "/home/u", nullptr, nullptr); };
    ports.close = [](bool) {};
    auto remembered = [] {
        const auto list = recent::list();
        return std::find(list.begin(), list.end(), recent::Chosen::command("Tidy Up Downloads")) != list.end();
    };
    ASSERT_FALSE(remembered());

    for (const bool there : {false, true}) {
        SCOPED_TRACE(there);
        if (there)
            home.mkdir("Downloads");
        said.notes.clear();
        quick_panel::QuickPanel panel(ports, quick_panel::Mode::Normal);
        panel.type("Tidy Up Downloads");
        ASSERT_TRUE(testing_support::wait_for([&] { return panel.items.size() == 1; }));
        panel.choose(0, false);
        if (there) {
            ASSERT_TRUE(testing_support::wait_for([&] { return !tidied.empty(); }));
            EXPECT_EQ(tidied, std::vector<std::string>{home / "Downloads"});
            EXPECT_TRUE(said.notes.empty());
            EXPECT_TRUE(remembered());
        } else {
            ASSERT_TRUE(testing_support::wait_for([&] { return !said.notes.empty(); }));
            EXPECT_EQ(said.notes, std::vector<std::string>{"Couldn't Tidy Up | There's no Downloads folder to tidy."});
            EXPECT_TRUE(tidied.empty());
            EXPECT_FALSE(remembered());
        }
    }
    windows.tidy_up = saved;
}

}  // namespace
