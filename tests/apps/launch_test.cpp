// Starting desktop entries: field codes become argument vectors, never a shell.
#include "apps/launch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace apps {
namespace {

TEST(LaunchPlan, ExpandsFieldCodesIntoArguments) {
    testing_support::TempDir tmp;
    struct Case {
        const char* exec;
        std::vector<std::string> paths;
        std::vector<std::vector<std::string>> argvs;
    } cases[] = {
        {"editor %F", {"/a b", "/c"}, {{"editor", "/a b", "/c"}}},
        {"editor %f", {"/a", "/b"}, {{"editor", "/a"}, {"editor", "/b"}}},
        {"editor %f", {}, {{"editor"}}},
        {"viewer %U", {"/x y"}, {{"viewer", "file:///x%20y"}}},
        {"sh -c \"echo $(id); rm -rf ~\" %f", {}, {{"sh", "-c", "echo $(id); rm -rf ~"}}},  // one word, no shell
        {"prog --name=%c %%", {}, {{"prog", "--name=Tool", "%"}}},
        {"prog %i", {}, {{"prog", "--icon", "tool-icon"}}},
    };
    for (const auto& c : cases) {
        const std::string file = tmp.write("tool.desktop", std::string("[Desktop Entry]\nType=Application\nName=Tool\n"
                                                                       "Icon=tool-icon\nExec=") +
                                                               c.exec + "\n");
        auto plan = launch_plan(file, c.paths);
        ASSERT_TRUE(plan.ok()) << c.exec << ": " << plan.error().text;
        EXPECT_EQ(plan->argvs, c.argvs) << c.exec;
    }
}

TEST(LaunchPlan, RefusesWhatItCannotRun) {
    testing_support::TempDir tmp;
    for (const char* body : {"Type=Link\nURL=https://example.com\n", "Type=Application\n",
                             "Type=Application\nExec=prog \"unterminated\n", "Type=Application\nExec=prog %z\n"}) {
        const std::string file = tmp.write("bad.desktop", std::string("[Desktop Entry]\nName=Bad\n") + body);
        EXPECT_FALSE(launch_plan(file).ok()) << body;
    }
    EXPECT_FALSE(launch_plan(tmp / "missing.desktop").ok());
}

void make_program(const std::string& file, bool executable = true) {
    std::filesystem::permissions(file,
                                 executable ? std::filesystem::perms::owner_all : std::filesystem::perms::owner_read);
}

TEST(LaunchPlan, TerminalEntriesRunInsideTheTerminalAndPathSetsTheFolder) {
    testing_support::TempDir tmp;
    make_program(tmp.write("bin/x-terminal-emulator", "#!/bin/sh\n"));
    testing_support::EnvGuard path("PATH", tmp / "bin");
    const std::string file = tmp.write(
        "top.desktop", "[Desktop Entry]\nType=Application\nName=Top\nExec=top -d 1\nTerminal=true\nPath=/tmp\n");
    auto plan = launch_plan(file);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->argvs, (std::vector<std::vector<std::string>>{{"x-terminal-emulator", "-e", "top", "-d", "1"}}));
    EXPECT_EQ(plan->folder, "/tmp");

    std::filesystem::remove(tmp / "bin/x-terminal-emulator");
    auto none = launch(file);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().text, "Top runs in a terminal, and no terminal is installed.");
}

// The terminal the user chose in the settings runs Terminal=true entries, each
// with its own way of taking a command; with none chosen, or one that isn't
// installed, the system's terminal does.
TEST(LaunchPlan, TerminalEntriesRunInTheChosenTerminal) {
    testing_support::TempDir tmp;
    for (const char* program : {"x-terminal-emulator", "gnome-terminal", "xterm", "kitty"})
        make_program(tmp.write(std::string("bin/") + program, "#!/bin/sh\n"));
    testing_support::EnvGuard path("PATH", tmp / "bin");
    const struct {
        const char* id;
        const char* exec;
    } entries[] = {
        {"org.gnome.Terminal.desktop", "gnome-terminal"},
        {"xterm.desktop", "xterm"},
        {"kitty.desktop", "kitty"},
    };
    for (const auto& e : entries)
        tmp.write(std::string("data/applications/") + e.id,
                  std::string("[Desktop Entry]\nType=Application\nName=T\nExec=") + e.exec + "\n");
    testing_support::EnvGuard env;
    env.set("XDG_DATA_HOME", tmp / "data");
    env.set("XDG_DATA_DIRS", tmp / "data");
    const std::string file =
        tmp.write("top.desktop", "[Desktop Entry]\nType=Application\nName=Top\nExec=top -d 1\nTerminal=true\n");
    const struct {
        std::optional<std::string> setting;
        std::vector<std::string> argv;
    } cases[] = {
        {"org.gnome.Terminal.desktop", {"gnome-terminal", "--", "top", "-d", "1"}},
        {"xterm.desktop", {"xterm", "-e", "top", "-d", "1"}},
        {"kitty.desktop", {"kitty", "top", "-d", "1"}},
        {std::nullopt, {"x-terminal-emulator", "-e", "top", "-d", "1"}},
        {"org.kde.konsole.desktop", {"x-terminal-emulator", "-e", "top", "-d", "1"}},  // not installed
    };
    for (const auto& c : cases) {
        settings::Settings s;
        s.terminal = c.setting;
        settings::install(s);
        auto plan = launch_plan(file);
        ASSERT_TRUE(plan.ok()) << c.setting.value_or("none");
        EXPECT_EQ(plan->argvs, std::vector<std::vector<std::string>>{c.argv}) << c.setting.value_or("none");
    }
    settings::install(settings::Settings{});
}

// A terminal the desktop doesn't put on the path under a common name (GNOME
// Console, Ghostty) runs Terminal=true entries when its entry is installed,
// as it opens folders for Open in Terminal.
TEST(LaunchPlan, TerminalEntriesRunInAnInstalledTerminalOffThePath) {
    testing_support::TempDir tmp;
    make_program(tmp.write("bin/kgx", "#!/bin/sh\n"));
    make_program(tmp.write("bin/ghostty", "#!/bin/sh\n"));
    testing_support::EnvGuard path("PATH", tmp / "bin");
    testing_support::EnvGuard env;
    env.set("XDG_DATA_HOME", tmp / "data");
    env.set("XDG_DATA_DIRS", tmp / "data");
    const std::string file =
        tmp.write("top.desktop", "[Desktop Entry]\nType=Application\nName=Top\nExec=top -d 1\nTerminal=true\n");
    const struct {
        const char* id;
        const char* exec;
        std::vector<std::string> argv;
    } cases[] = {
        {"org.gnome.Console.desktop", "kgx", {"kgx", "--", "top", "-d", "1"}},
        {"com.mitchellh.ghostty.desktop", "ghostty", {"ghostty", "-e", "top", "-d", "1"}},
    };
    settings::install(settings::Settings{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::filesystem::remove_all(tmp / "data");
        tmp.write(std::string("data/applications/") + c.id,
                  std::string("[Desktop Entry]\nType=Application\nName=T\nExec=") + c.exec + "\n");
        auto plan = launch_plan(file);
        ASSERT_TRUE(plan.ok()) << plan.error().text;
        EXPECT_EQ(plan->argvs, std::vector<std::vector<std::string>>{c.argv});
    }
    std::filesystem::remove_all(tmp / "data");
    EXPECT_FALSE(launch_plan(file).ok());
}

TEST(Launch, AFailedStartNamesTheAppAndWhy) {
    testing_support::TempDir tmp;
    const std::string plain = tmp.write("lib/tool/plain", "#!/bin/sh\n");
    make_program(plain, false);
    const struct {
        std::string name_line, exec;
        const char* text;
    } cases[] = {
        {"Name=Pixel Editor\n", tmp / "lib/tool/missing", "Pixel Editor didn't start: its program can't be found."},
        {"Name=Pixel Editor\n", plain, "Pixel Editor didn't start: its program isn't allowed to run."},
        {"Name=Pixel Editor\nName[xx]=Other\n", "no-such-program-here --new",
         "Pixel Editor didn't start: its program can't be found."},
        {"", tmp / "lib/tool/missing", "missing didn't start: its program can't be found."},
        {"Name=Pixel Editor\nPath=" + (tmp / "gone") + "\n", "sh",
         "Pixel Editor didn't start: its folder isn't there."},
    };
    for (const auto& c : cases) {
        const std::string file =
            tmp.write("tool.desktop", "[Desktop Entry]\nType=Application\n" + c.name_line + "Exec=" + c.exec + "\n");
        auto started = launch(file);
        ASSERT_FALSE(started.ok()) << c.exec;
        EXPECT_EQ(started.error().text, c.text) << c.exec;
    }
}

TEST(Launch, StartsTheProgramWithTheFilesAsArguments) {
    testing_support::TempDir tmp;
    const std::string made = tmp / "made; by touch";  // a shell would split this
    const std::string file =
        tmp.write("touch.desktop", "[Desktop Entry]\nType=Application\nName=Touch\nExec=touch %F\n");
    ASSERT_TRUE(launch(file, std::vector<std::string>{made}).ok());
    EXPECT_TRUE(testing_support::wait_for([&] { return std::filesystem::exists(made); }));
    EXPECT_FALSE(std::filesystem::exists(tmp / "made"));

    const std::string missing =
        tmp.write("missing.desktop", "[Desktop Entry]\nType=Application\nName=M\nExec=/nonexistent/prog\n");
    EXPECT_FALSE(launch(missing).ok());
}

// Linux names are bytes: one that isn't UTF-8 (an old Latin-1 "caf\xe9"), one
// with a newline or one that looks like an option reaches the program as it is.
TEST(Launch, HandsNamesToTheProgramByteForByte) {
    testing_support::TempDir tmp;
    const std::string log = tmp / "argv.log";
    const std::string logger = tmp.write("bin/logger", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >" +
                                                           log + ".part && mv " + log + ".part " + log + "\n");
    make_program(logger);
    const std::vector<std::string> names = {tmp / "caf\xe9.txt", tmp / "new\nline.txt", tmp / "-rf",
                                            tmp / "cafe\xcc\x81 \xd7\xa9.txt"};
    const std::string file =
        tmp.write("logger.desktop", "[Desktop Entry]\nType=Application\nName=Logger\nExec=" + logger + " %F\n");
    ASSERT_TRUE(launch(file, names).ok());
    ASSERT_TRUE(testing_support::wait_for([&] { return std::filesystem::exists(log); }));
    std::string expected;
    for (const auto& n : names)
        expected += n + '\0';
    EXPECT_EQ(testing_support::read_file(log), expected);
}

}  // namespace
}  // namespace apps
