// Volumes that come and go under a tab: the drive is a tmpfs mounted in a
// mount namespace of this program's own (made before any thread starts), over
// a tmpfs on /mnt, so nothing of it reaches the machine.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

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

// unshare refuses a process with threads: this runs during static start-up.
const bool kOwnMounts = [] {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/mnt", "tmpfs", 0, "size=1m") == 0;
}();

class Volumes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kOwnMounts)
            GTEST_SKIP() << "no mount namespace of our own here";
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        std::filesystem::create_directories(kDrive);
    }
    void TearDown() override {
        if (kOwnMounts) {
            settings::wait_for_saves();
            ::umount2(kDrive, MNT_DETACH);
        }
    }
    static void plug() {
        ASSERT_EQ(::mount("none", kDrive, "tmpfs", 0, "size=1m"), 0);
        std::filesystem::create_directories(std::string(kDrive) + "/Photos/Summer");
    }
    static bool shows(const Finder& tab, const std::string& path) {
        return std::any_of(tab.items.begin(), tab.items.end(), [&](const auto& e) { return e.path == path; });
    }

    static bool on_drive(const Finder& tab) {
        return std::find(tab.volumes.begin(), tab.volumes.end(), kDrive) != tab.volumes.end();
    }

    static constexpr const char* kDrive = "/mnt/Stick";
    testing_support::EnvGuard env_;
    TempDir dir_;
};

// The engine reports nothing for a drive it does not index: a tab that shows
// a folder on a drive that goes lists it again (and finds it gone), and one
// that shows the empty mount point lists the drive once it comes.
TEST_F(Volumes, ATabOnADriveThatComesOrGoesListsItsFolderAgain) {
    struct Case {
        const char* name;
        std::string shown;
        bool plugged_first;  // the drive is there when the tab opens, then goes; else it comes
        std::string before;  // an item shown first, or empty for none
        std::string after;   // an item shown after the change, or empty for none
    };
    const std::string drive = kDrive;
    const std::vector<Case> cases = {
        {"folder on a drive that goes", drive + "/Photos", true, drive + "/Photos/Summer", ""},
        {"drive's top that goes", drive, true, drive + "/Photos", ""},
        {"mount point a drive comes to", drive, false, "", drive + "/Photos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plugged_first)
            plug();
        auto port = std::make_shared<testing::FakePort>();
        Finder tab(c.shown, std::nullopt, port);
        ASSERT_TRUE(wait_for([&] { return tab.listed.has_value(); }));
        ASSERT_TRUE(wait_for([&] { return on_drive(tab) == c.plugged_first; }));
        if (!c.before.empty()) {
            ASSERT_TRUE(shows(tab, c.before));
        }
        if (c.plugged_first)
            ASSERT_EQ(::umount2(kDrive, MNT_DETACH), 0);
        else
            plug();
        EXPECT_TRUE(wait_for([&] {
            return on_drive(tab) != c.plugged_first && (c.after.empty() ? tab.items.empty() : shows(tab, c.after));
        }));
        ::umount2(kDrive, MNT_DETACH);
    }
}

}  // namespace
}  // namespace finder
