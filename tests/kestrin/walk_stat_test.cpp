// The walker's two ways of reading metadata (statx, and io_uring when asked
// for), and its two ways of opening folders (openat2 staying on the mount, and
// openat with a statx of the folder where openat2 is refused), list the same
// tree. Each case runs in a child process (a fresh run of the test), where a
// seccomp filter refuses one system call for real.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

#include "kestrin/walk.h"
#include "support/io_uring_permitted.h"
#include "support/refuse_syscalls.h"
#include "support/temp_dir.h"
#include "walk_listing.h"

namespace kw = kestrin::walk;
using testing_support::refuse_syscalls;
using testing_support::ring_permitted;
using testing_support::TempDir;
using walk_testing::flatten;
using walk_testing::Item;

namespace {

uint8_t kind_of(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    if (S_ISDIR(mode)) return 1;
    if (S_ISLNK(mode)) return 2;
    return 3;
}

uint8_t kind_of_entry(unsigned char type) {
    switch (type) {
        case DT_REG:
            return 0;
        case DT_DIR:
            return 1;
        case DT_LNK:
            return 2;
        default:
            return 3;
    }
}

// The kinds of the items in `folder` as its listing gives them: the only
// thing known of an item in a folder that may be read but not searched.
std::map<std::string, uint8_t> listed_kinds(const std::string& folder) {
    std::map<std::string, uint8_t> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            out[name] = kind_of_entry(e->d_type);
    }
    ::closedir(d);
    return out;
}

// What lstat says about every item below root. Items in `unsearchable` (a
// folder that may be read but not searched by the walking user) keep only
// their kind, which lstat can't say of them where this process is that user;
// items in `unreadable` (a folder the walking user may not open) are not
// listed.
std::map<std::string, Item> reference(const std::string& root, const std::string& unsearchable,
                                      const std::string& unreadable) {
    std::map<std::string, Item> out;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().string().substr(root.size() + 1);
        if (!unreadable.empty() && rel.starts_with(unreadable + "/")) continue;
        if (!unsearchable.empty() && rel.starts_with(unsearchable + "/")) {
            const auto kinds = listed_kinds(it->path().parent_path());
            const auto kind = kinds.find(it->path().filename());
            EXPECT_NE(kind, kinds.end()) << rel;
            if (kind != kinds.end())
                out[rel] = Item{kind->second, 0, 0};
            continue;
        }
        struct stat st;
        EXPECT_EQ(::lstat(it->path().c_str(), &st), 0) << rel;
        out[rel] = Item{kind_of(st.st_mode), S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size),
                        st.st_mtime < 0 ? 0 : static_cast<uint32_t>(st.st_mtime)};
    }
    return out;
}

// Files, a link, a fifo, odd names, an empty folder, a folder large enough for
// several batches, and a folder the walking user may list but not search.
void make_stat_fixture(const TempDir& t) {
    t.write("a.txt", "hello");
    t.write("docs/report final.pdf", std::string(5000, 'x'));
    t.write("docs/deep/er/x.bin", "12345678");
    t.write("docs/deep/\xff\xfe raw", "ff");
    t.write("docs/line\nfeed", "nl");
    t.write(".dotfile", "d");
    t.mkdir("empty");
    for (int i = 0; i < 300; ++i) t.write("many/f" + std::to_string(i), std::string(static_cast<size_t>(i), 'm'));
    ASSERT_EQ(::symlink("docs", (t / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
    t.write("listed/secret", "s");
    t.mkdir("listed/sub");
    ASSERT_EQ(::chmod((t / "listed").c_str(), 0444), 0);
    t.write("sealed/inner/x", "x");
    ASSERT_EQ(::chmod((t / "sealed").c_str(), 0), 0);
}

// Opens what make_stat_fixture closed, so that the tree can be removed.
void reopen_fixture(const TempDir& t) {
    ::chmod((t / "listed").c_str(), 0755);
    ::chmod((t / "sealed").c_str(), 0755);
}

struct Refusal {
    const char* name;
    bool ring;  // whether the ring is asked for
    long nr;    // 0: nothing refused
    int err;
};

// Exit codes of the child.
enum : int { kSame = 0, kSetupFailed = 2, kWrongWay = 3, kDiffers = 4 };

// In the child: refuses the call, gives up root for the nobody account where it
// runs as root (so that "listed" can't be searched), walks the tree the three
// ways the walker runs (one thread, a pool, a yielding pool), and compares.
int walk_refused(const TempDir& t, const Refusal& r, bool ring_expected) {
    std::string unsearchable, unreadable;
    const struct passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody) unsearchable = "listed", unreadable = "sealed";
    auto want = reference(t.path(), unsearchable, unreadable);
    if (::geteuid() == 0 && nobody) {
        for (auto& p : std::filesystem::recursive_directory_iterator(t.path())) {
            if (::lchown(p.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return kSetupFailed;
        }
        if (::lchown(t.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
            ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
            ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
            return kSetupFailed;
        }
    }
    if (r.nr != 0 && !refuse_syscalls({{r.nr, r.err}}))
        return kSetupFailed;
    kw::use_ring(r.ring);
    int code = kSame;
    const bool same = flatten(kw::scan_with(t.path(), 1, false)) == want &&
                      flatten(kw::scan_with(t.path(), 4, false)) == want &&
                      flatten(kw::scan_with(t.path(), 2, true)) == want;
    if (!same) code = kDiffers;
    else if ((kw::stat_way() == kw::StatWay::Ring) != ring_expected) code = kWrongWay;
    reopen_fixture(t);
    std::error_code ec;
    std::filesystem::remove_all(t.path(), ec);
    return code;
}

}  // namespace

TEST(WalkStat, RingAndStatxListTheSameTree) {
    const Refusal refusals[] = {
        {"statx", false, 0, 0},
        {"ring", true, 0, 0},
        {"ring, set-up refused (seccomp)", true, SYS_io_uring_setup, EPERM},
        {"ring, no io_uring in the kernel", true, SYS_io_uring_setup, ENOSYS},
        {"ring, probe refused", true, SYS_io_uring_register, EPERM},
        {"ring, submission refused", true, SYS_io_uring_enter, EPERM},
        {"statx, openat2 refused (seccomp)", false, SYS_openat2, EPERM},
        {"statx, no openat2 in the kernel", false, SYS_openat2, ENOSYS},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        TempDir t;
        make_stat_fixture(t);
        ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
        const bool ring_expected = r.ring && r.nr == 0 && ring_permitted();
        EXPECT_EXIT(_exit(walk_refused(t, r, ring_expected)), ::testing::ExitedWithCode(kSame), "");
        reopen_fixture(t);
    }
}
