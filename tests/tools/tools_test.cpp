#include "tools/tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kestrin/fs.h"
#include "settings/settings.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "tools/spawn.h"

using testing_support::TempDir;

namespace {

using Argv = std::vector<std::string>;

// A fake installation: programs in bin/, entries in sys/ and home/.
struct Fixture {
    TempDir tmp;

    std::string program(const std::string& name) const {
        std::string p = tmp.write("bin/" + name, "#!/bin/sh\n");
        ::chmod(p.c_str(), 0755);
        return p;
    }
    std::string entry(const std::string& dir, const std::string& id, const std::string& body) const {
        return tmp.write(dir + "/applications/" + id, "[Desktop Entry]\nType=Application\n" + body);
    }
    std::vector<std::string> dirs() const { return {tmp / "home", tmp / "sys"}; }
};

std::vector<std::string> ids(const std::vector<tools::Tool>& list) {
    std::vector<std::string> out;
    for (const auto& t : list)
        out.emplace_back(t.id);
    return out;
}

TEST(ToolsInstalled, KeepsTableOrderAndSkipsWhatCannotRun) {
    Fixture f;
    const std::string kitty = f.program("kitty");
    const std::string gnome = f.program("gnome-terminal");
    f.entry("sys", "org.gnome.Terminal.desktop", "Name=Terminal\nExec=" + gnome + "\n");
    f.entry("home", "org.gnome.Terminal.desktop", "Name=My Terminal\nName[de]=Mein Terminal\nExec=" + gnome + "\n");
    f.entry("sys", "kitty.desktop", "Name=kitty\nExec=" + kitty + "\n");
    f.entry("sys", "org.kde.konsole.desktop", "Name=Konsole\nHidden=true\nExec=" + gnome + "\n");
    f.entry("sys", "xterm.desktop", "Name=XTerm\nTryExec=/nonexistent/xterm\nExec=" + gnome + "\n");
    f.entry("sys", "Alacritty.desktop", "Name=Alacritty\nExec=/nonexistent/alacritty\n");
    f.entry("sys", "foot.desktop", "Name=Foot\nExec=\"" + kitty + "\n");  // unterminated quote
    f.tmp.write("sys/applications/org.wezfurlong.wezterm.desktop", "[Desktop Entry]\nType=Link\nExec=" + kitty + "\n");
    f.entry("sys", "some-other-terminal.desktop", "Name=Other\nExec=" + kitty + "\n");

    auto terminals = tools::find_installed(false, f.dirs(), "de_DE.UTF-8");
    EXPECT_EQ(ids(terminals), (std::vector<std::string>{"kitty.desktop", "org.gnome.Terminal.desktop"}));
    ASSERT_EQ(terminals.size(), 2u);
    EXPECT_EQ(terminals[1].name, "Mein Terminal");
    EXPECT_EQ(terminals[1].path, f.tmp / "home/applications/org.gnome.Terminal.desktop");

    f.entry("sys", "code.desktop", "Name=Visual Studio Code\nExec=" + kitty + " %F\n");
    f.entry("sys", "dev.zed.Zed.desktop", "Name=Zed\nExec=" + kitty + " %U\n");
    auto editors = tools::find_installed(true, f.dirs(), "C");
    EXPECT_EQ(ids(editors), (std::vector<std::string>{"dev.zed.Zed.desktop", "code.desktop"}));
}

TEST(ToolsChoose, SettingElseFirstInstalled) {
    const std::vector<tools::Tool> list = {{"Zed", "/z", "dev.zed.Zed.desktop"}, {"Code", "/c", "code.desktop"}};
    const struct {
        const char* name;
        std::optional<std::string> setting;
        std::optional<std::string> expected;
    } cases[] = {
        {"setting names an installed tool", "code.desktop", "code.desktop"},
        {"setting names a missing tool", "cursor.desktop", "dev.zed.Zed.desktop"},
        {"no setting", std::nullopt, "dev.zed.Zed.desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tool = tools::choose(list, c.setting);
        ASSERT_TRUE(tool.has_value());
        EXPECT_EQ(std::string(tool->id), *c.expected);
    }
    EXPECT_FALSE(tools::choose({}, "code.desktop").has_value());
}

TEST(ToolsChoose, InstalledListsFollowTheDataFolders) {
    TempDir tmp;
    testing_support::EnvGuard env;
    env.set("XDG_DATA_HOME", tmp / "home");
    env.set("XDG_DATA_DIRS", tmp / "sys");
    tmp.write("sys/applications/code.desktop", "[Desktop Entry]\nType=Application\nName=Code\nExec=sh %F\n");
    EXPECT_EQ(ids(tools::installed(true)), (std::vector<std::string>{"code.desktop"}));
    EXPECT_EQ(tools::chosen(true, std::nullopt)->name, "Code");

    // Tools installed or removed while the application runs are seen on the next look.
    tmp.write("home/applications/dev.zed.Zed.desktop", "[Desktop Entry]\nType=Application\nName=Zed\nExec=sh %U\n");
    EXPECT_EQ(ids(tools::installed(true)), (std::vector<std::string>{"dev.zed.Zed.desktop", "code.desktop"}));
    EXPECT_EQ(tools::chosen(true, "dev.zed.Zed.desktop")->name, "Zed");
    EXPECT_TRUE(tools::installed(false).empty());
    tmp.write("sys/applications/xterm.desktop", "[Desktop Entry]\nType=Application\nName=XTerm\nExec=sh\n");
    EXPECT_EQ(ids(tools::installed(false)), (std::vector<std::string>{"xterm.desktop"}));
    const Argv in_xterm = *tools::in_terminal(Argv{"top"}, std::string("xterm.desktop"));
    EXPECT_EQ(in_xterm, (Argv{"sh", "-e", "top"}));

    settings::Settings record;
    record.editor = "code.desktop";
    record.terminal = "code.desktop";
    EXPECT_EQ(tools::chosen(true, record)->name, "Code");
    EXPECT_EQ(tools::chosen(false, record)->name, "XTerm");

    ASSERT_EQ(::unlink((tmp / "sys/applications/code.desktop").c_str()), 0);
    EXPECT_EQ(ids(tools::installed(true)), (std::vector<std::string>{"dev.zed.Zed.desktop"}));
    EXPECT_EQ(tools::chosen(true, record)->name, "Zed");
    ASSERT_EQ(::unlink((tmp / "sys/applications/xterm.desktop").c_str()), 0);
    EXPECT_TRUE(tools::installed(false).empty());
    EXPECT_FALSE(tools::chosen(false, record).has_value());
}

TEST(ToolsTargets, TerminalsGetFoldersOnceEditorsGetFiles) {
    TempDir tmp;
    const std::string dir = tmp.mkdir("proj");
    const std::string a = tmp.write("proj/a.txt"), b = tmp.write("proj/b.txt"), c = tmp.write("proj/c.txt");
    const std::string sub = tmp.mkdir("proj/sub");
    const struct {
        const char* name;
        bool editor;
        Argv paths;
        Argv targets;
    } cases[] = {
        {"three files of one folder", false, {a, b, c}, {dir}},
        {"a folder and a file inside it", false, {dir, a}, {dir}},
        {"a subfolder stays itself", false, {sub, a}, {sub, dir}},
        {"the root folder", false, {"/"}, {"/"}},
        {"a file with no parent", false, {"no-parent.txt"}, {"no-parent.txt"}},
        {"same file twice to an editor", true, {a, a}, {a}},
        {"spellings of one path", true, {a, tmp / "proj//./a.txt"}, {a}},
        {"editors keep files and order", true, {b, dir, a}, {b, dir, a}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(tools::targets(t.editor, t.paths), t.targets);
    }
}

TEST(ToolsLaunch, BuildsTheArgumentVectorPerTool) {
    Fixture f;
    const struct {
        const char* name;
        const char* id;
        bool editor;
        std::string exec;
        Argv argv;
        std::string workdir;
    } cases[] = {
        {"joined directory option",
         "org.gnome.Terminal.desktop",
         false,
         "gnome-terminal --window",
         {"gnome-terminal", "--window", "--working-directory=/w d"},
         "/w d"},
        {"separate directory option",
         "org.kde.konsole.desktop",
         false,
         "konsole",
         {"konsole", "--workdir", "/w d"},
         "/w d"},
        {"kitty: working directory only", "kitty.desktop", false, "kitty", {"kitty"}, "/w d"},
        {"working directory only", "debian-xterm.desktop", false, "xterm", {"xterm"}, "/w d"},
        {"wezterm keeps its own cwd argument",
         "org.wezfurlong.wezterm.desktop",
         false,
         "wezterm start --cwd .",
         {"wezterm", "start", "--cwd", "."},
         "/w d"},
        {"terminal field codes get no files",
         "Alacritty.desktop",
         false,
         "alacritty %F",
         {"alacritty", "--working-directory", "/w d"},
         "/w d"},
        {"editor with %F",
         "code.desktop",
         true,
         "/usr/share/code/code --unity-launch %F",
         {"/usr/share/code/code", "--unity-launch", "/w d"},
         ""},
        {"editor with %U", "dev.zed.Zed.desktop", true, "zed %U", {"zed", "file:///w%20d"}, ""},
        {"editor without a field code", "org.gnome.gedit.desktop", true, "gedit", {"gedit", "/w d"}, ""},
        {"a literal percent is no field code",
         "org.kde.kate.desktop",
         true,
         "kate --x=100%%f",
         {"kate", "--x=100%f", "/w d"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = f.entry("sys", c.id, "Name=X\nExec=" + c.exec + "\n");
        auto launch = tools::launch_for(path, c.editor, "/w d");
        ASSERT_TRUE(launch.ok()) << launch.error().text;
        EXPECT_EQ(launch->argv, c.argv);
        EXPECT_EQ(launch->workdir, c.workdir);
    }
    const std::string broken = f.entry("sys", "cursor.desktop", "Exec=cursor \"%f\"\n");
    EXPECT_FALSE(tools::launch_for(broken, true, "/x").ok());
    EXPECT_FALSE(tools::launch_for(f.tmp / "missing.desktop", true, "/x").ok());
}

// The terminal entries of Debian's packages, as they ship them: each is
// found installed, opens a folder with its own directory option (or only the
// working directory) and runs a command after its own run option, its words
// passed the way that terminal takes them apart again.
TEST(ToolsLaunch, DebianTerminalEntries) {
    Fixture f;
    const Argv command = {"/opt/my tools/top", "it's \"x\"", "$HOME;", "-d"};
    const Argv apart = command;
    const Argv shell_line = {"'/opt/my tools/top' 'it'\\''s \"x\"' '$HOME;' '-d'"};
    const Argv quoted_program = {"\"/opt/my tools/top\"", "it's \"x\"", "$HOME;", "-d"};
    const struct {
        const char* id;
        const char* program;
        Argv open;  // after the program, for the folder "/w d"
        const char* run;
        const Argv& words;  // after the run option
    } cases[] = {
        {"org.gnome.Terminal.desktop", "gnome-terminal", {"--working-directory=/w d"}, "--", apart},
        {"org.kde.konsole.desktop", "konsole", {"--workdir", "/w d"}, "-e", apart},
        {"xfce4-terminal.desktop", "xfce4-terminal", {"--working-directory=/w d"}, "-x", apart},
        {"mate-terminal.desktop", "mate-terminal", {"--working-directory=/w d"}, "-x", apart},
        {"lxterminal.desktop", "lxterminal", {"--working-directory=/w d"}, "-e", apart},
        {"qterminal.desktop", "qterminal", {"--workdir", "/w d"}, "-e", quoted_program},
        {"sakura.desktop", "sakura", {"--working-directory=/w d"}, "-e", shell_line},
        {"terminology.desktop", "terminology", {"--current-directory=/w d"}, "-e", shell_line},
        {"rxvt-unicode.desktop", "urxvt", {"-cd", "/w d"}, "-e", apart},
        {"debian-xterm.desktop", "xterm", {}, "-e", apart},
        {"debian-uxterm.desktop", "uxterm", {}, "-e", apart},
        {"kitty.desktop", "kitty", {}, nullptr, apart},
        {"Alacritty.desktop", "alacritty", {"--working-directory", "/w d"}, "-e", apart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string program = f.program(c.program);
        const std::string path =
            f.entry("sys", c.id, std::string("Name=T\nTryExec=") + program + "\nExec=" + program + "\n");
        auto installed = tools::find_installed(false, f.dirs(), "C");
        const auto found =
            std::find_if(installed.begin(), installed.end(), [&](const auto& t) { return t.id == c.id; });
        ASSERT_NE(found, installed.end()) << "not known as a terminal";

        auto launch = tools::launch_for(path, false, "/w d");
        ASSERT_TRUE(launch.ok()) << launch.error().text;
        Argv open = {program};
        open.insert(open.end(), c.open.begin(), c.open.end());
        EXPECT_EQ(launch->argv, open);
        EXPECT_EQ(launch->workdir, "/w d");

        Argv run = {program};
        if (c.run)
            run.push_back(c.run);
        run.insert(run.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(tools::in_terminal(command, installed, std::string(c.id)), std::optional<Argv>(run));
    }
    // QTerminal's quotes take no escapes: a double quote goes inside single ones.
    const auto installed = tools::find_installed(false, f.dirs(), "C");
    const auto odd = tools::in_terminal(Argv{"/opt/a\"b/top", "x"}, installed, std::string("qterminal.desktop"));
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(Argv(odd->begin() + 1, odd->end()), (Argv{"-e", "'/opt/a\"b/top'", "x"}));
}

// With no terminal chosen, x-terminal-emulator runs the command; when it
// leads to a terminal of the table, that terminal's own way is taken.
TEST(ToolsLaunch, SystemTerminalByWhatItLeadsTo) {
    const Argv command = {"/opt/my tools/top", "it's"};
    const struct {
        const char* name;
        const char* leads_to;  // a program in bin/, or none
        Argv run;
    } cases[] = {
        {"a terminal that splits again", "sakura", {"sakura", "-e", "'/opt/my tools/top' 'it'\\''s'"}},
        {"a terminal that takes words apart", "xterm", {"xterm", "-e", "/opt/my tools/top", "it's"}},
        {"a program of no known entry", "lxterm", {"x-terminal-emulator", "-e", "/opt/my tools/top", "it's"}},
        {"a link to nothing: the next terminal on the path", nullptr, {"xterm", "-e", "/opt/my tools/top", "it's"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        testing_support::EnvGuard env;
        env.set("PATH", f.tmp / "bin");
        for (const char* name : {"sakura", "xterm", "lxterm"})
            f.program(name);
        f.entry("sys", "sakura.desktop", "Name=Sakura\nExec=sakura\n");
        f.entry("sys", "debian-xterm.desktop", "Name=XTerm\nExec=xterm\n");
        const std::string link = f.tmp / "bin/x-terminal-emulator";
        if (c.leads_to) {
            ASSERT_EQ(::symlink(c.leads_to, link.c_str()), 0);
        } else {
            ASSERT_EQ(::symlink("missing", link.c_str()), 0);
        }
        const auto installed = tools::find_installed(false, f.dirs(), "C");
        ASSERT_EQ(installed.size(), 2u);
        const auto out = tools::in_terminal(command, installed, std::nullopt);
        EXPECT_EQ(out, std::optional<Argv>(c.run));
    }
}

bool wait_for_file(const std::string& path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        auto text = kestrin::fs::read_file(path);
        if (text.ok() && !text->empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ToolsSpawn, StartsDetachedInTheFolderWithByteArguments) {
    TempDir tmp;
    const std::string odd = "caf\xe9 \"quoted\" $HOME;";  // not UTF-8, shell characters
    auto started =
        tools::spawn_detached({"sh", "-c", "printf '%s' \"$1\" > out.tmp && mv out.tmp out", "sh", odd}, tmp.path());
    ASSERT_TRUE(started.ok()) << started.error().text;
    ASSERT_TRUE(wait_for_file(tmp / "out"));
    EXPECT_EQ(*kestrin::fs::read_file(tmp / "out"), odd);

    EXPECT_FALSE(tools::spawn_detached({"/nonexistent/program"}, "").ok());
    EXPECT_FALSE(tools::spawn_detached({"sh", "-c", "true"}, tmp / "missing-folder").ok());
    EXPECT_FALSE(tools::spawn_detached({}, "").ok());
}

}  // namespace
