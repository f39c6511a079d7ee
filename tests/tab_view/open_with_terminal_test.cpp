// Open With from a tab's item menu on a terminal app (Terminal=true): it runs
// in the terminal chosen in the settings, with that terminal's way of taking a
// command. A program of its own: the installed terminals are read once per
// process, so no other test may read them first.
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>

#include "finder/finder.h"
#include "finder/menu/context_menu.h"
#include "macos/menu.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/popup_menu.h"

namespace {

namespace menu = finder::menu;
using testing_support::TempDir;
using testing_support::wait_for;

TEST(OpenWithTerminal, ATerminalAppRunsInTheChosenTerminal) {
    TempDir dir;
    testing_support::EnvGuard env;
    env.set("TOLVANE_SETTINGS", dir / "data");
    env.set("XDG_DATA_HOME", dir / "data-home");
    const std::string root = dir.mkdir("root");
    dir.write("root/a.txt", "a");
    const std::string said = dir / "terminal-args";
    const std::string terminal = dir.write("bin/my-terminal", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + said + "\n");
    std::filesystem::permissions(terminal, std::filesystem::perms::owner_all);
    dir.write("data-home/applications/xterm.desktop",
              "[Desktop Entry]\nType=Application\nName=XTerm\nExec=" + terminal + "\n");
    const std::string app = dir.write("data-home/applications/org.example.Pager.desktop",
                                      "[Desktop Entry]\nType=Application\nName=Pager\nExec=less %f\nTerminal=true\n");
    settings::Settings chosen;
    chosen.terminal = "xterm.desktop";
    settings::install(chosen);

    finder::Finder tab(root, std::nullopt, nullptr);
    menu::Menu m;
    m.add("Pager", menu::Command::OpenWith{{root + "/a.txt"}, app});
    tab_view::set_menu_shower([](const std::vector<macos::MenuItem>& rows, std::optional<macos::ScreenPoint>) {
        for (const auto& r : rows)
            if (r.title == "Pager")
                return std::optional<std::int32_t>(r.tag);
        return std::optional<std::int32_t>();
    });
    tab_view::pop_up(std::move(m), &tab);
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(said) && std::filesystem::file_size(said) > 0; }));
    QFile out(QString::fromStdString(said));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll().toStdString(), "-e\nless\n" + root + "/a.txt\n");
    EXPECT_FALSE(tab.notice);
    tab_view::set_menu_shower({});
    settings::wait_for_saves();
}

}  // namespace
