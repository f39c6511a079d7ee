// A tab over the real seam and a real engine whose root is one folder: a
// shown folder the engine does not watch (outside its root, or on a drive
// mounted below it after it started) is watched by the tab itself, so files
// another program adds, removes or renames there show without a relisting;
// a folder the engine watches is left to the engine. The drive is a tmpfs
// mounted in a mount namespace of this program's own.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "finder/finder.h"
#include "fixture.h"
#include "search/finder_port.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/wait_for.h"

namespace search {
namespace {

using testing::Home;
using testing_support::wait_for;

// unshare refuses a process with threads: this runs during static start-up.
const bool kOwnMounts = [] {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

bool shows(const finder::Finder& tab, const std::string& path) {
    return std::any_of(tab.items.begin(), tab.items.end(), [&](const auto& e) { return e.path == path; });
}

void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

// Files added, removed and renamed in `dir` by another program show in the tab.
void follows_live(finder::Finder& tab, const std::string& dir) {
    ASSERT_TRUE(wait_for([&] { return shows(tab, dir + "/old.txt"); }));
    touch(dir + "/added.txt");
    ASSERT_TRUE(wait_for([&] { return shows(tab, dir + "/added.txt"); })) << "added in " << dir;
    std::filesystem::remove(dir + "/old.txt");
    ASSERT_TRUE(wait_for([&] { return !shows(tab, dir + "/old.txt"); })) << "removed in " << dir;
    std::filesystem::rename(dir + "/added.txt", dir + "/renamed.txt");
    ASSERT_TRUE(wait_for([&] { return shows(tab, dir + "/renamed.txt") && !shows(tab, dir + "/added.txt"); }))
        << "renamed in " << dir;
}

class Follow : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", h_.tmp / "data");
        settings::install(settings::Settings{});
        h_.write("indexed/watched/old.txt", "1");
        h_.write("outside/old.txt", "2");
        std::filesystem::create_directories(drive_);
        h_.start(std::string(), h_.home + "/indexed");
        port_ = std::make_shared<FinderPort>(h_.search);
    }
    void TearDown() override {
        settings::wait_for_saves();
        if (mounted_)
            ::umount2(drive_.c_str(), MNT_DETACH);
    }

    testing_support::EnvGuard env_;
    Home h_;
    std::shared_ptr<FinderPort> port_;
    const std::string drive_ = h_.home + "/indexed/Stick";
    bool mounted_ = false;
};

TEST_F(Follow, TheTabWatchesWhatTheEngineDoesNot) {
    struct Case {
        const char* name;
        std::string folder;
        bool own;  // the tab watches the folder itself
    };
    const std::vector<Case> cases = {
        {"outside the engine's root", h_.home + "/outside", true},
        {"inside it", h_.home + "/indexed/watched", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        finder::Finder tab(c.folder, std::nullopt, port_);
        ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
        EXPECT_EQ(tab.own_watches(), c.own ? std::vector<std::string>{c.folder} : std::vector<std::string>{});
        follows_live(tab, c.folder);

        // Going to the other folder moves the tab's own watch with it.
        const auto& other = cases[&c == &cases[0] ? 1 : 0];
        tab.navigate(other.folder);
        ASSERT_TRUE(wait_for([&] { return tab.listed && *tab.listed == other.folder; }));
        EXPECT_EQ(tab.own_watches(), other.own ? std::vector<std::string>{other.folder} : std::vector<std::string>{});
    }
}

TEST_F(Follow, AFolderOnADriveMountedAfterTheStartFollowsLive) {
    if (!kOwnMounts)
        GTEST_SKIP() << "no mount namespace of our own here";
    ASSERT_EQ(::mount("none", drive_.c_str(), "tmpfs", 0, "size=1m"), 0);
    mounted_ = true;
    const std::string photos = drive_ + "/Photos";
    std::filesystem::create_directories(photos);
    touch(photos + "/old.txt");

    finder::Finder tab(photos, std::nullopt, port_);
    ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
    EXPECT_EQ(tab.own_watches(), std::vector<std::string>{photos});
    follows_live(tab, photos);

    // Back on the engine's own disk the tab watches nothing.
    tab.navigate(h_.home + "/indexed/watched");
    ASSERT_TRUE(wait_for([&] { return tab.listed && *tab.listed == h_.home + "/indexed/watched"; }));
    EXPECT_TRUE(tab.own_watches().empty());
}

}  // namespace
}  // namespace search
