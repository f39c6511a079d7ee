// Git status of rows against a real repository.
#include "kestrin/git.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <algorithm>

#include "finder/fake_port.h"
#include "finder/finder.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

bool git_in(const std::string& dir, QStringList args) {
    args = QStringList{"-C", QString::fromStdString(dir), "-c", "user.name=t",
                       "-c", "user.email=t@example.com",  "-c", "commit.gpgsign=false"} +
           args;
    return QProcess::execute("git", args) == 0;
}

class GitRows : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        repo_ = dir_.mkdir("work/repo");
        dir_.write("work/repo/src/main.c", "int main;\n");
        dir_.write("work/repo/notes.txt", "a\n");
        dir_.write("work/repo/.gitignore", "*.log\n");
        ASSERT_TRUE(git_in(repo_, {"init", "-q"}));
        ASSERT_TRUE(git_in(repo_, {"add", "-A"}));
        ASSERT_TRUE(git_in(repo_, {"commit", "-q", "-m", "first"}));
        dir_.write("work/repo/src/main.c", "int main(void);\n");  // modified, not staged
        dir_.write("work/repo/fresh/new.txt", "n");               // untracked folder
        dir_.write("work/repo/debug.log", "l");                   // ignored
        port_ = std::make_shared<testing::FakePort>();
        port_->git_service = kestrin::git::Git::create({.home = dir_ / "home"});
    }
    void TearDown() override { settings::wait_for_saves(); }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string repo_;
    std::shared_ptr<testing::FakePort> port_;
};

TEST_F(GitRows, RowsCarryTheirStatusAndFoldersTheChangesBelow) {
    Finder tab(repo_, std::nullopt, port_);
    EXPECT_TRUE(wait_for([&] { return tab.git.count(repo_ + "/src") && tab.git.count(repo_ + "/fresh"); }));
    EXPECT_EQ(tab.git[repo_ + "/src"], kestrin::git::kWorkModified);
    EXPECT_EQ(tab.git[repo_ + "/fresh"], kestrin::git::kUntracked);
    EXPECT_FALSE(tab.git.count(repo_ + "/notes.txt"));  // clean
    EXPECT_FALSE(tab.git.count(repo_ + "/debug.log"));  // ignored
    EXPECT_FALSE(tab.git.count(repo_ + "/.git"));

    // From the folder above, the repository's row rolls its changes up.
    Finder above(dir_ / "work", std::nullopt, port_);
    EXPECT_TRUE(wait_for([&] { return above.git.count(repo_); }));
    EXPECT_EQ(above.git[repo_], kestrin::git::kWorkModified | kestrin::git::kUntracked);

    // Search results stop the watch and clear the map.
    tab.show_found({});
    tab.watch_git();
    EXPECT_TRUE(tab.git.empty());
}

TEST_F(GitRows, FolderShownByNameFirstGetsItsStatusAfterTheRows) {
    // A newly opened large folder shows its rows by name first and looks up
    // git status once they are painted; the status still comes.
    std::string empty = dir_.mkdir("empty");
    Finder tab(empty, std::nullopt, port_);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.names_first_from = 1;
    tab.navigate(repo_);
    EXPECT_TRUE(wait_for([&] { return tab.git.count(repo_ + "/src") && tab.git.count(repo_ + "/fresh"); }));
    EXPECT_EQ(tab.git[repo_ + "/src"], kestrin::git::kWorkModified);
    EXPECT_FALSE(tab.git.count(repo_ + "/notes.txt"));
    EXPECT_TRUE(wait_for([&] { return !tab.facts_pending(); }));
}

TEST_F(GitRows, FolderOutsideAnyRepositoryHasNoStatus) {
    std::string plain = dir_.mkdir("plain");
    dir_.write("plain/x.txt", "x");
    Finder tab(plain, std::nullopt, port_);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    tab.git[plain + "/x.txt"] = 1;  // stale from an earlier folder
    tab.watch_git();
    EXPECT_TRUE(wait_for([&] { return tab.git.empty(); }));
}

// A file coming and going all the time in a folder outside any repository
// (a log, a scratch file) re-renders its own row only: the git look-up that
// follows each change finds nothing to clear and leaves the tab alone.
TEST_F(GitRows, ChangesOutsideAnyRepositoryLeaveTheRestOfTheTabAlone) {
    std::string plain = dir_.mkdir("plain");
    dir_.write("plain/x.txt", "x");
    Finder tab(plain, std::nullopt, port_);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    int changed = 0;
    QObject::connect(&tab, &Finder::changed, [&] { ++changed; });
    auto shows = [&](const std::string& path) {
        return std::any_of(tab.items.begin(), tab.items.end(), [&](const auto& e) { return e.path == path; });
    };

    dir_.write("plain/scratch.tmp", "s");
    port_->emit_changes({{plain, 0}});
    ASSERT_TRUE(wait_for([&] { return shows(plain + "/scratch.tmp"); }));
    EXPECT_FALSE(wait_for([&] { return changed > 0; }, 2000));

    // The same look-up still clears marks left from before.
    tab.git[plain + "/x.txt"] = 1;
    dir_.write("plain/other.tmp", "o");
    port_->emit_changes({{plain, 0}});
    EXPECT_TRUE(wait_for([&] { return tab.git.empty() && changed == 1; }));
}

}  // namespace
}  // namespace finder
