// The terminals of the table that are installed here, started for real on a
// private X server: Open in Terminal (tools::open) starts the user's shell in
// the folder (seen from /proc), and a program run in a terminal (tools::in_terminal) gets its
// words as they were. A terminal that isn't installed is left out.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrin/fs.h"
#include "support/bus_config.h"
#include "support/env_guard.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_server.h"
#include "tools/spawn.h"
#include "tools/tools.h"

namespace {

using Argv = std::vector<std::string>;
using testing_support::TempDir;

// The processes whose working folder is `folder` or inside it, and whose
// program is `program` when one is given.
std::vector<pid_t> working_in(const std::string& folder, const std::string& program = {}) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path wanted = fs::canonical(folder, error);
    const fs::path exe = program.empty() ? fs::path() : fs::canonical(program, error);
    std::vector<pid_t> out;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code gone;
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", gone);
        const auto [end, rest] = std::mismatch(wanted.begin(), wanted.end(), cwd.begin(), cwd.end());
        if (gone || end != wanted.end() || (!program.empty() && fs::read_symlink(entry.path() / "exe", gone) != exe))
            continue;
        out.push_back(std::stoi(name));
    }
    return out;
}

// The text of `path` once it is there; empty when it never came.
std::string wait_for_text(const std::string& path) {
    std::string text;
    testing_support::wait_for([&] {
        auto read = kestrin::fs::read_file(path);
        if (read.ok())
            text = *read;
        return !text.empty();
    });
    return text;
}

TEST(X11Terminals, OpenTheFolderAndRunTheCommandAsGiven) {
    const std::vector<std::string> system_dirs = {"/usr/local/share", "/usr/share"};
    const std::vector<tools::Tool> installed = tools::find_installed(false, system_dirs, "C");
    if (installed.empty())
        GTEST_SKIP() << "no terminal of the table is installed";
    testing_support::XServer x;
    if (!x.start(true))
        GTEST_SKIP() << x.why();

    // The shell is bash (some terminals take the account's shell, not $SHELL).
    struct passwd* account = ::getpwuid(::getuid());
    if (!account || std::filesystem::path(account->pw_shell).filename() != "bash")
        GTEST_SKIP() << "the account's shell isn't bash";
    const char* home_env = std::getenv("HOME");
    ASSERT_NE(home_env, nullptr);
    const std::string home = home_env;
    testing_support::EnvGuard env;
    env.set("SHELL", "/bin/bash");

    // GNOME Terminal's windows belong to a server started by the session bus.
    QProcess bus;
    testing_support::die_with_parent(bus);
    const std::string conf =
        testing_support::write_bus_config(home + "/terminal-bus", "session", {"org.gnome.Terminal"});
    bus.start("dbus-daemon", {QString::fromStdString("--config-file=" + conf), "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted(10000) && bus.waitForReadyRead(20000)) << "dbus-daemon didn't start";
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed().toStdString());

    TempDir tmp;
    const std::string folder = tmp.mkdir("-a \"quoted\" 'folder' $HOME;");
    const std::string said = tmp / "said";
    const std::string probe =
        tmp.write("my tools/it's probe", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + said +
                                             ".tmp\" && mv \"" + said + ".tmp\" \"" + said + "\"\n");
    ASSERT_EQ(::chmod(probe.c_str(), 0755), 0);
    const Argv command = {probe, "two words", "it's \"x\"", "$HOME;", "-d", "back\\slash"};
    std::string expected_words;
    for (size_t i = 1; i < command.size(); ++i)
        expected_words += command[i] + "\n";

    for (const tools::Tool& terminal : installed) {
        SCOPED_TRACE(std::string(terminal.id));
        const std::string file_inside = tmp.write("-a \"quoted\" 'folder' $HOME;/file.txt");
        tools::open(terminal.path, false, Argv{file_inside});
        EXPECT_TRUE(testing_support::wait_for([&] { return !working_in(folder, "/bin/bash").empty(); }))
            << "no shell started in the folder";

        std::filesystem::remove(said);
        const auto run = tools::in_terminal(command, installed, std::string(terminal.id));
        ASSERT_TRUE(run.has_value());
        auto started = tools::spawn_detached(*run, tmp.path());
        ASSERT_TRUE(started.ok()) << started.error().text;
        EXPECT_EQ(wait_for_text(said), expected_words);
        // The terminals started here end before the next one starts.
        for (pid_t pid : working_in(tmp.path()))
            ::kill(pid, SIGKILL);
    }
    testing_support::stop(bus);
}

}  // namespace
