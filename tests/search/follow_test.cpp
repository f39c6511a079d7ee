// A tab over the real seam and a real engine whose root is one folder: a
// shown folder the engine does not watch (outside its root, or on a tmpfs
// mounted below it after it started) is watched by the tab itself, so files
// another program adds, removes or renames there show without a relisting;
// a folder the engine watches is left to the engine. A drive (an ext4 image
// on a loop device) mounted below the root while the engine runs, or while it
// is stopped, is indexed and followed; unmounted, its files are gone from the
// results. Mounts are made in a mount namespace of this program's own.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "finder/finder.h"
#include "fixture.h"
#include "kestrin/query/query.h"
#include "search/finder_port.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/run.h"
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

// Runs a system tool that may lie outside PATH.
bool run_tool(std::vector<std::string> argv) {
    if (testing_support::run_ok(argv))
        return true;
    argv[0] = "/usr/sbin/" + argv[0];
    return testing_support::run_ok(argv);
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
        if (ram_mounted_)
            ::umount2(ram_.c_str(), MNT_DETACH);
    }

    // Makes an ext4 image holding `files` (paths relative to its top); false
    // where that can't be done here.
    bool make_image(const std::vector<std::string>& files) {
        const std::string from = h_.tmp.mkdir("image-files");
        for (const std::string& f : files)
            h_.tmp.write("image-files/" + f, "x");
        return run_tool({"mkfs.ext4", "-q", "-F", "-d", from, image_, "4M"});
    }
    // Mounts the image at drive_ through a loop device.
    bool mount_image() {
        mounted_ = run_tool({"mount", "-o", "loop", image_, drive_});
        return mounted_;
    }
    void unmount_image() {
        ASSERT_EQ(::umount2(drive_.c_str(), 0), 0);
        mounted_ = false;
    }

    // Whether a name search for `name` finds `path`.
    bool finds(const std::string& name, const std::string& path) const {
        auto q = kestrin::query::Query::parse(name, h_.home);
        if (!q.ok())
            return false;
        auto found = h_.search->engine->search(*q);
        return found.ok() && std::any_of(found->begin(), found->end(), [&](const auto& f) { return f.path == path; });
    }

    // Stops the engine and starts another on the same index folder.
    void restart(const std::function<void()>& meanwhile) {
        port_.reset();
        h_.search->engine->stop();
        h_.search.reset();
        meanwhile();
        h_.start(std::string(), h_.home + "/indexed");
    }

    testing_support::EnvGuard env_;
    Home h_;
    std::shared_ptr<FinderPort> port_;
    const std::string drive_ = h_.home + "/indexed/Stick";
    const std::string ram_ = h_.home + "/indexed/Ram";
    const std::string image_ = h_.tmp / "stick.img";
    bool mounted_ = false;
    bool ram_mounted_ = false;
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

// Another program renames or moves the shown folder, or a folder above it:
// the tab shows it at its new place, lists it there and its back list
// follows, both where the engine reports the move and where the tab's own
// watch does.
TEST_F(Follow, ATabFollowsItsFolderMovedByAnotherProgram) {
    struct Case {
        const char* name;
        std::string shown;  // the folder the tab shows (holding old.txt and inner/)
        std::string from;   // what the other program moves ...
        std::string to;     // ... and where
        bool own;           // the tab watches the folder itself
    };
    const std::string in = h_.home + "/indexed";
    const std::string out = h_.home + "/outside";
    const std::vector<Case> cases = {
        {"renamed, the engine reports it", in + "/watched/Project", in + "/watched/Project", in + "/watched/Proj2",
         false},
        {"moved to another folder, the engine reports it", in + "/watched/Trip", in + "/watched/Trip",
         in + "/elsewhere/Trip", false},
        {"a folder above renamed, the engine reports it", in + "/work/Site/src", in + "/work", in + "/job", false},
        {"renamed, the tab's watch reports it", out + "/Project", out + "/Project", out + "/Proj2", true},
        {"a folder above renamed, the tab's watch reports it", out + "/Site/src", out + "/Site", out + "/Page", true},
    };
    std::filesystem::create_directories(in + "/elsewhere");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(c.shown + "/inner");
        touch(c.shown + "/old.txt");
        if (!c.own) {
            ASSERT_TRUE(wait_for([&] { return h_.search->engine->follows(c.shown + "/inner"); }));
        }
        const std::string now = c.to + c.shown.substr(c.from.size());
        finder::Finder tab(c.shown + "/inner", std::nullopt, port_);
        ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
        tab.navigate(c.shown);
        ASSERT_TRUE(wait_for([&] { return tab.listed == c.shown && shows(tab, c.shown + "/old.txt"); }));
        ASSERT_EQ(tab.back.size(), 1u);
        EXPECT_EQ(tab.own_watches(), c.own ? std::vector<std::string>{c.shown} : std::vector<std::string>{});

        std::filesystem::rename(c.from, c.to);
        ASSERT_TRUE(wait_for([&] { return tab.folder == now && tab.listed == now && shows(tab, now + "/old.txt"); }))
            << "the tab shows " << tab.folder;
        EXPECT_EQ(tab.back.at(0).folder, now + "/inner");
        EXPECT_FALSE(tab.listing_note.has_value());

        // It keeps following what happens there.
        touch(now + "/added.txt");
        EXPECT_TRUE(wait_for([&] { return shows(tab, now + "/added.txt"); }));
    }
}

// A folder moved where nothing watches is shown as gone, at its old path,
// and listed again once it is moved back.
TEST_F(Follow, AFolderMovedWhereNothingWatchesIsShownGoneUntilItComesBack) {
    const std::string shown = h_.home + "/indexed/watched";
    const std::string away = h_.home + "/outside/away";
    finder::Finder tab(shown, std::nullopt, port_);
    ASSERT_TRUE(wait_for([&] { return tab.listed && shows(tab, shown + "/old.txt"); }));

    std::filesystem::rename(shown, away);
    ASSERT_TRUE(wait_for([&] { return tab.listing_note.has_value() && tab.items.empty(); }));
    EXPECT_EQ(tab.folder, shown);

    std::filesystem::rename(away, shown);
    EXPECT_TRUE(wait_for([&] { return !tab.listing_note && shows(tab, shown + "/old.txt"); }));
    EXPECT_EQ(tab.folder, shown);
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

TEST_F(Follow, ADriveMountedWhileTheEngineRunsIsIndexedUntilItIsUnmounted) {
    if (!kOwnMounts)
        GTEST_SKIP() << "no mount namespace of our own here";
    if (!make_image({"Trip/zanzibar-beach.jpg", "notes-on-stick.txt"}))
        GTEST_SKIP() << "no mkfs.ext4 here";
    const std::string covered = drive_ + "/covered-by-stick.txt";
    touch(covered);
    ASSERT_TRUE(wait_for([&] { return finds("covered-by-stick", covered); }));

    // A tmpfs keeps nothing: it is never indexed, before or after the drive.
    std::filesystem::create_directories(ram_);
    ASSERT_EQ(::mount("none", ram_.c_str(), "tmpfs", 0, "size=1m"), 0);
    ram_mounted_ = true;
    touch(ram_ + "/ram-only-file.txt");

    if (!mount_image())
        GTEST_SKIP() << "no loop device here";
    const std::string trip = drive_ + "/Trip";
    ASSERT_TRUE(wait_for([&] { return finds("zanzibar-beach", trip + "/zanzibar-beach.jpg"); }));
    EXPECT_TRUE(finds("notes-on-stick", drive_ + "/notes-on-stick.txt"));
    EXPECT_TRUE(wait_for([&] { return !finds("covered-by-stick", covered); }))
        << "the folder under the drive is hidden";
    EXPECT_FALSE(finds("ram-only-file", ram_ + "/ram-only-file.txt"));
    EXPECT_TRUE(h_.search->engine->follows(trip));

    // Changes on the drive are followed live.
    touch(trip + "/added-on-stick.txt");
    ASSERT_TRUE(wait_for([&] { return finds("added-on-stick", trip + "/added-on-stick.txt"); }));

    // A change next to the drive relists its parent, where the drive shows as a
    // mount point; saved and loaded again, the index still holds the drive.
    touch(h_.home + "/indexed/beside-stick.txt");
    ASSERT_TRUE(wait_for([&] { return finds("beside-stick", h_.home + "/indexed/beside-stick.txt"); }));
    h_.search->engine->request_compaction();
    ASSERT_TRUE(wait_for([&] { return h_.search->engine->status().overlay_entries == 0; }));
    EXPECT_TRUE(finds("zanzibar-beach", trip + "/zanzibar-beach.jpg"));
    EXPECT_TRUE(finds("added-on-stick", trip + "/added-on-stick.txt"));

    unmount_image();
    EXPECT_TRUE(wait_for([&] { return !finds("zanzibar-beach", trip + "/zanzibar-beach.jpg"); }));
    EXPECT_FALSE(finds("added-on-stick", trip + "/added-on-stick.txt"));
    EXPECT_TRUE(wait_for([&] { return finds("covered-by-stick", covered); }));
    EXPECT_FALSE(h_.search->engine->follows(trip));
}

TEST_F(Follow, ADriveMountedOrUnmountedWhileTheEngineWasStoppedIsTakenAsItIsNow) {
    if (!kOwnMounts)
        GTEST_SKIP() << "no mount namespace of our own here";
    if (!make_image({"Trip/zanzibar-beach.jpg"}))
        GTEST_SKIP() << "no mkfs.ext4 here";
    const std::string photo = drive_ + "/Trip/zanzibar-beach.jpg";
    const std::string covered = drive_ + "/covered-by-stick.txt";
    touch(covered);
    ASSERT_TRUE(wait_for([&] { return finds("covered-by-stick", covered); }));
    h_.search->engine->request_compaction();
    ASSERT_TRUE(wait_for([&] { return h_.search->engine->status().overlay_entries == 0; }));

    // The saved index was made without the drive.
    bool mounted = false;
    restart([&] { mounted = mount_image(); });
    if (!mounted)
        GTEST_SKIP() << "no loop device here";
    ASSERT_TRUE(wait_for([&] { return finds("zanzibar-beach", photo); }));
    EXPECT_TRUE(wait_for([&] { return !finds("covered-by-stick", covered); }));
    h_.search->engine->request_compaction();
    ASSERT_TRUE(wait_for([&] { return h_.search->engine->status().overlay_entries == 0; }));

    // The saved index holds the drive, which is gone at the next start.
    restart([&] { unmount_image(); });
    EXPECT_TRUE(wait_for([&] { return !finds("zanzibar-beach", photo); }));
    EXPECT_TRUE(wait_for([&] { return finds("covered-by-stick", covered); }));
}

}  // namespace
}  // namespace search
