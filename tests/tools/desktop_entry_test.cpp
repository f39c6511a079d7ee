#include "native/desktop_entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "support/env_guard.h"
#include "support/temp_dir.h"

using testing_support::TempDir;

namespace {

using Argv = std::vector<std::string>;

TEST(DesktopEntryParse, ReadsTheMainGroupWithEscapesAndLocales) {
    auto e = desktop_entry::parse(
        "# comment before the group\n"
        "[Desktop Entry]\n"
        "Type = Application\n"
        "Name=Text Editor\n"
        "Name[de]=Texteditor\n"
        "Name[sr@latin]=Uređivač\n"
        "Comment=a\\sb\\tc\\nd\\\\e\\qf\r\n"
        "NoDisplay=true\n"
        "\n"
        "[Desktop Action new-window]\n"
        "Name=New Window\n"
        "Exec=other\n");
    ASSERT_TRUE(e.ok()) << e.error().text;
    EXPECT_EQ(e->get("Type"), "Application");
    EXPECT_EQ(e->get("Name"), "Text Editor");
    EXPECT_EQ(e->get("Exec"), std::nullopt);  // only the action group has one
    EXPECT_EQ(e->get("Comment"), "a b\tc\nd\\e\\qf");
    EXPECT_TRUE(e->flag("NoDisplay"));
    EXPECT_FALSE(e->flag("Hidden"));

    const struct {
        const char* locale;
        const char* name;
    } locales[] = {
        {"de_DE.UTF-8", "Texteditor"},  {"de", "Texteditor"}, {"sr_RS@latin", "Uređivač"},
        {"fr_FR.UTF-8", "Text Editor"}, {"C", "Text Editor"}, {"", "Text Editor"},
    };
    for (const auto& l : locales) {
        SCOPED_TRACE(l.locale);
        EXPECT_EQ(e->localized("Name", l.locale), l.name);
    }
}

TEST(DesktopEntryParse, RejectsMalformedFiles) {
    const char* bad[] = {
        "Name=No group\n",
        "[Other]\nName=x\n",
        "[Desktop Entry]\nthis line has no equals sign\n",
        "[Desktop Entry]\nBad_Key=x\n",
        "[Desktop Entry]\nName[=x\n",
        "[Desktop Entry\nName=x\n",
        "[Desktop Entry]\n[Desktop Entry]\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(desktop_entry::parse(text).ok());
    }
}

TEST(DesktopEntryExec, ExpandsQuotingAndFieldCodes) {
    desktop_entry::ExecContext ctx{"My App", "my-icon", "/usr/share/applications/my.desktop"};
    const struct {
        const char* name;
        const char* exec;
        Argv paths;
        Argv argv;
    } cases[] = {
        {"plain words", "foo  --bar\tbaz", {}, {"foo", "--bar", "baz"}},
        {"quoted program with a space", R"("/opt/my app/run" --x)", {}, {"/opt/my app/run", "--x"}},
        {"escapes inside quotes", R"(sh -c "echo \"a\" \$HOME \\ \`")", {}, {"sh", "-c", "echo \"a\" $HOME \\ `"}},
        {"quotes join with plain text", R"(app --name="a b"c)", {}, {"app", "--name=a bc"}},
        {"empty quoted argument", R"(app "")", {}, {"app", ""}},
        {"%f takes the file", "edit %f", {"/tmp/a b"}, {"edit", "/tmp/a b"}},
        {"%f without a file is dropped", "edit %f", {}, {"edit"}},
        {"%F takes every file", "edit --new %F --end", {"/a", "/b"}, {"edit", "--new", "/a", "/b", "--end"}},
        {"%U gives URIs", "zed %U", {"/tmp/a b#%", "/ü"}, {"zed", "file:///tmp/a%20b%23%25", "file:///%C3%BC"}},
        {"%u inside a word", "app --open=%u", {"/x"}, {"app", "--open=file:///x"}},
        {"%% is a percent sign", "printf 100%%", {}, {"printf", "100%"}},
        {"%% inside quotes", R"(sh -c "echo 5%%")", {}, {"sh", "-c", "echo 5%"}},
        {"deprecated codes are dropped", "app %d %D %n %N %v %m x", {}, {"app", "x"}},
        {"%i gives the icon", "app %i %f", {"/f"}, {"app", "--icon", "my-icon", "/f"}},
        {"%c and %k",
         "app --title %c --from=%k",
         {},
         {"app", "--title", "My App", "--from=/usr/share/applications/my.desktop"}},
        {"flatpak forwarding markers pass through",
         "flatpak run --file-forwarding org.x @@u %U @@",
         {"/a"},
         {"flatpak", "run", "--file-forwarding", "org.x", "@@u", "file:///a", "@@"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto argv = desktop_entry::exec_argv(c.exec, c.paths, ctx);
        ASSERT_TRUE(argv.ok()) << argv.error().text;
        EXPECT_EQ(*argv, c.argv);
    }
}

TEST(DesktopEntryExec, RejectsInvalidLines) {
    const struct {
        const char* name;
        const char* exec;
        Argv paths;
    } cases[] = {
        {"unterminated quote", R"(app "abc)", {}},
        {"invalid escape inside quotes", R"(app "\n")", {}},
        {"field code inside quotes", R"(app "%f")", {}},
        {"unknown field code", "app %x", {}},
        {"two file field codes", "app %f %U", {}},
        {"%F inside a word", "app --files=%F", {}},
        {"%i inside a word", "app --icon=%i", {}},
        {"blank line", "   ", {}},
        {"program from a field code", "%f --x", {"/bin/sh"}},
        {"lone trailing percent", "app 100%", {}},
        {"trailing backslash", "app \\", {}},
        {"%f with two files", "app %f", {"/a", "/b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(desktop_entry::exec_argv(c.exec, c.paths).ok());
    }
}

TEST(DesktopEntryExec, StringEscapesComeBeforeQuoting) {
    // Four backslashes in the file are one literal backslash in the argument.
    auto e = desktop_entry::parse("[Desktop Entry]\nExec=sh -c \"echo \\\\\\\\ done\"\n");
    ASSERT_TRUE(e.ok());
    auto argv = desktop_entry::exec_argv(*e->get("Exec"), {});
    ASSERT_TRUE(argv.ok()) << argv.error().text;
    EXPECT_EQ(*argv, (Argv{"sh", "-c", "echo \\ done"}));
}

TEST(DesktopEntryExec, OneLaunchPerFileForSingleFileLines) {
    const Argv two = {"/a", "/b"};
    auto each = desktop_entry::exec_argv_each("app %f", two);
    ASSERT_TRUE(each.ok());
    EXPECT_EQ(*each, (std::vector<Argv>{{"app", "/a"}, {"app", "/b"}}));
    auto all = desktop_entry::exec_argv_each("app %F", two);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(*all, (std::vector<Argv>{{"app", "/a", "/b"}}));
    EXPECT_FALSE(desktop_entry::exec_argv_each("app \"", two).ok());

    EXPECT_TRUE(desktop_entry::takes_files("app --x=%u"));
    EXPECT_TRUE(desktop_entry::takes_files("app %F"));
    EXPECT_FALSE(desktop_entry::takes_files("app 100%%f"));
    EXPECT_FALSE(desktop_entry::takes_files("app \"%%f\""));
    EXPECT_FALSE(desktop_entry::takes_files("app \"%f"));
}

TEST(DesktopEntryFind, FirstDataFolderWinsAndDashesMayBeFolders) {
    TempDir tmp;
    tmp.write("home/applications/org.example.Tool.desktop", "[Desktop Entry]\n");
    tmp.write("sys/applications/org.example.Tool.desktop", "[Desktop Entry]\n");
    tmp.write("sys/applications/kde4/okular.desktop", "[Desktop Entry]\n");
    tmp.write("sys/secret.desktop", "[Desktop Entry]\n");
    const std::vector<std::string> dirs = {tmp / "home", tmp / "sys"};

    EXPECT_EQ(desktop_entry::find_file("org.example.Tool.desktop", dirs),
              tmp / "home/applications/org.example.Tool.desktop");
    EXPECT_EQ(desktop_entry::find_file("kde4-okular.desktop", dirs), tmp / "sys/applications/kde4/okular.desktop");
    EXPECT_EQ(desktop_entry::find_file("missing.desktop", dirs), std::nullopt);
    for (const char* escaping : {"../secret.desktop", "kde4/okular.desktop", ".hidden.desktop", ""}) {
        SCOPED_TRACE(escaping);
        EXPECT_EQ(desktop_entry::find_file(escaping, dirs), std::nullopt);
    }
}

// Anything in an applications folder may be named *.desktop: only regular
// files up to the cap are read, and nothing waits on a FIFO or reads a device
// without end.
TEST(DesktopEntryRead, ReadsRegularFilesUpToTheCapOnly) {
    TempDir tmp;
    const std::string good = "[Desktop Entry]\nType=Application\nName=Good\nExec=good\n";
    tmp.write("plain.desktop", good);
    std::filesystem::create_symlink(tmp / "plain.desktop", tmp / "link.desktop");
    std::string at_cap = good;
    at_cap += "#" + std::string(desktop_entry::kMaxFileBytes - at_cap.size() - 2, 'x') + "\n";
    tmp.write("at-cap.desktop", at_cap);
    tmp.write("over-cap.desktop", at_cap + "#\n");
    ASSERT_EQ(::mkfifo((tmp / "stuck.desktop").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", tmp / "zero.desktop");
    tmp.mkdir("folder.desktop");
    std::filesystem::create_symlink(tmp / "gone", tmp / "dangling.desktop");

    const struct {
        const char* file;
        bool read;
    } cases[] = {
        {"plain.desktop", true},     {"link.desktop", true},    {"at-cap.desktop", true},
        {"over-cap.desktop", false}, {"stuck.desktop", false},  {"zero.desktop", false},
        {"folder.desktop", false},   {"dangling.desktop", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = tmp / c.file;
        auto reading = std::async(std::launch::async, [path] { return desktop_entry::read(path); });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // A reader waiting for a FIFO's writer: give it one, so the test ends.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            ADD_FAILURE() << "reading didn't end";
            continue;
        }
        auto entry = reading.get();
        EXPECT_EQ(entry.ok(), c.read) << (entry.ok() ? std::string() : entry.error().text);
        if (entry.ok()) {
            EXPECT_EQ(entry->get("Name"), "Good");
        }
    }
}

TEST(DesktopEntryFind, DataDirsFollowTheEnvironment) {
    testing_support::EnvGuard env;
    env.set("XDG_DATA_HOME", "/data/home");
    env.set("XDG_DATA_DIRS", "/a::relative:/b");
    EXPECT_EQ(desktop_entry::data_dirs(), (std::vector<std::string>{"/data/home", "/a", "/b"}));
    env.set("XDG_DATA_HOME", "relative");
    env.unset("XDG_DATA_DIRS");
    EXPECT_EQ(desktop_entry::data_dirs(), (std::vector<std::string>{std::string(std::getenv("HOME")) + "/.local/share",
                                                                    "/usr/local/share", "/usr/share"}));
    EXPECT_TRUE(desktop_entry::program_exists("sh"));
    EXPECT_TRUE(desktop_entry::program_exists("/bin/sh"));
    EXPECT_FALSE(desktop_entry::program_exists("/nonexistent/program"));
    EXPECT_FALSE(desktop_entry::program_exists("/tmp"));
    auto sh = desktop_entry::find_program("sh");
    ASSERT_TRUE(sh.has_value());
    EXPECT_EQ(sh->front(), '/');
    EXPECT_EQ(std::filesystem::path(*sh).filename(), "sh");
    env.set("PATH", ".:bin");  // relative folders are never searched
    EXPECT_EQ(desktop_entry::find_program("sh"), std::nullopt);
}

std::string program(const testing_support::TempDir& tmp, const std::string& rel, bool executable = true) {
    const std::string file = tmp.write(rel, "#!/bin/sh\n");
    std::filesystem::permissions(file, executable
                                           ? std::filesystem::perms::owner_all
                                           : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return file;
}

TEST(DesktopEntryRun, TellsWhyAProgramCannotStart) {
    testing_support::TempDir tmp;
    program(tmp, "bin/ready");
    const std::string plain = program(tmp, "bin/plain", false);
    tmp.mkdir("bin/folder");
    testing_support::EnvGuard path("PATH", tmp / "bin");
    const struct {
        std::string program;
        std::string why;
    } cases[] = {
        {"ready", ""},
        {tmp / "bin/ready", ""},
        {"plain", "isn't allowed to run"},
        {plain, "isn't allowed to run"},
        {"folder", "isn't allowed to run"},
        {"missing", "can't be found"},
        {tmp / "bin/missing", "can't be found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktop_entry::why_not_runnable(c.program), c.why) << c.program;
}

TEST(DesktopEntryRun, TerminalEntriesRunInTheFirstInstalledTerminal) {
    const struct {
        std::vector<std::string> installed;
        std::optional<std::vector<std::string>> argv;
    } cases[] = {
        {{"xterm", "gnome-terminal", "x-terminal-emulator"}, {{"x-terminal-emulator", "-e", "top", "-d 1"}}},
        {{"xterm", "gnome-terminal"}, {{"gnome-terminal", "--", "top", "-d 1"}}},
        {{"xterm", "kitty"}, {{"kitty", "top", "-d 1"}}},
        {{"xterm"}, {{"xterm", "-e", "top", "-d 1"}}},
        {{"unknown-terminal"}, std::nullopt},
    };
    for (const auto& c : cases) {
        testing_support::TempDir tmp;
        for (const std::string& name : c.installed)
            program(tmp, "bin/" + name);
        testing_support::EnvGuard path("PATH", tmp / "bin");
        const std::vector<std::string> argv{"top", "-d 1"};
        EXPECT_EQ(desktop_entry::in_terminal(argv), c.argv) << c.installed.front();
    }
}

}  // namespace
