// What the primitives do at mount points and bind mounts. Mounting needs
// privileges: each test is skipped where mount(2) is refused.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/fileops.h"
#include "fileops/fixture.h"
#include "support/temp_dir.h"

namespace {

using fileops_test::exists;
using fileops_test::fail_with;
using fileops_test::HookFs;
using fileops_test::names_in;
using fileops_test::read;
using testing_support::TempDir;

// A mount that is taken away (lazily) when the test ends.
class Mount {
public:
    Mount(const std::string& source, const std::string& at, const char* type, unsigned long flags) : at_(at) {
        ok_ = ::mount(source.c_str(), at.c_str(), type, flags, nullptr) == 0;
    }
    ~Mount() {
        if (ok_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool ok() const { return ok_; }

private:
    std::string at_;
    bool ok_ = false;
};

TEST(MountPoints, RemoveTreeStopsAtAnotherDevice) {
    TempDir t;
    t.write("tree/a.txt", "a");
    t.mkdir("tree/mnt");
    Mount m("none", t / "tree/mnt", "tmpfs", 0);
    if (!m.ok())
        GTEST_SKIP() << "mounting is not allowed here";
    t.write("tree/mnt/other-device.txt", "keep");
    auto s = fileops::remove_tree(t / "tree");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().sys_errno, EXDEV);
    EXPECT_EQ(read(t / "tree/mnt/other-device.txt"), "keep");
}

TEST(MountPoints, AFolderHoldingOneIsNotMovedAcrossDevices) {
    TempDir t;
    t.write("src/a.txt", "a");
    t.mkdir("src/mnt");
    t.mkdir("dest");
    Mount m("none", t / "src/mnt", "tmpfs", 0);
    if (!m.ok())
        GTEST_SKIP() << "mounting is not allowed here";
    t.write("src/mnt/inside.txt", "inside");
    HookFs hooks(t / "trash");
    hooks.on_rename = [&](const char* from, const char*, unsigned) {
        return std::string(from) == t / "src" ? fail_with(EXDEV) : 0;
    };
    fileops::ScopedFs scoped(hooks);
    fileops::Progress progress;
    auto s = fileops::move_tracked(t / "src", t / "dest/src", progress);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "“src” holds the mount point “mnt” and can't be moved to another device.");
    EXPECT_EQ(read(t / "src/mnt/inside.txt"), "inside");
    EXPECT_EQ(read(t / "src/a.txt"), "a");
    EXPECT_TRUE(names_in(t / "dest").empty());
}

TEST(MountPoints, ABindMountDoesNotHideInsideItself) {
    TempDir t;
    t.write("A/x.txt", "x");
    t.mkdir("B/view");
    Mount m(t / "A", t / "B/view", nullptr, MS_BIND);
    if (!m.ok())
        GTEST_SKIP() << "mounting is not allowed here";
    EXPECT_TRUE(fileops::lies_inside(t / "B/view/new", t / "A"));
    fileops::Progress progress;
    auto s = fileops::copy_tracked(t / "A", t / "B/view/A", progress);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "“A” can't go inside itself.");
    EXPECT_EQ(names_in(t / "A"), std::vector<std::string>{"x.txt"});
}

}  // namespace
