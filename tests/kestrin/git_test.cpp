#include "kestrin/git.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "kestrin/git/internal/common.h"
#include "kestrin/git/internal/sealed.h"
#include "kestrin/log.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kestrin::git {
namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;

constexpr uint32_t kT0 = 1'700'000'000;  // the injected "now" of history tests
constexpr uint32_t kDay = 86'400;

struct CmdResult {
    int status = -1;
    std::string out;
};

// Runs a program found on PATH with extra environment entries; stdout captured.
CmdResult run_cmd(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {}) {
    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e)
        env_store.emplace_back(*e);
    env_store.insert(env_store.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp, args;
    for (auto& s : env_store)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_store = argv;
    for (auto& s : argv_store)
        args.push_back(s.data());
    args.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    CmdResult res;
    if (rc != 0) {
        ::close(fds[0]);
        return res;
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        res.out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    res.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return res;
}

std::vector<std::string> dated(uint32_t t) {
    std::string d = "@" + std::to_string(t) + " +0000";
    return {"GIT_AUTHOR_DATE=" + d, "GIT_COMMITTER_DATE=" + d};
}

std::chrono::system_clock::time_point at(double unix_s) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(unix_s)));
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class GitTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string home = tmp.mkdir("home");
    std::string root = tmp.mkdir("repo");
    std::shared_ptr<std::chrono::system_clock::time_point> wall =
        std::make_shared<std::chrono::system_clock::time_point>(at(kT0));

    CmdResult git_in(const std::string& dir, std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), {"git", "-C", dir});
        return run_cmd(args, env);
    }
    void ok(const std::string& dir, std::vector<std::string> args, std::vector<std::string> env = {}) {
        auto r = git_in(dir, args, env);
        ASSERT_EQ(r.status, 0) << args[0];
    }
    void init(const std::string& dir) {
        ok(dir, {"init", "-q", "-b", "main"});
        ok(dir, {"config", "user.name", "Ann"});
        ok(dir, {"config", "user.email", "ann@example.org"});
        ok(dir, {"config", "commit.gpgsign", "false"});
    }
    void commit_all(const std::string& dir, uint32_t t = kT0, std::vector<std::string> extra = {}) {
        ok(dir, {"add", "-A"});
        std::vector<std::string> args = {"commit", "-q", "-m", "work"};
        args.insert(args.end(), extra.begin(), extra.end());
        ok(dir, args, dated(t));
    }
    std::shared_ptr<Git> make(Options o = {}) {
        if (o.home.empty())
            o.home = home;
        o.start_worker = false;
        auto w = wall;
        o.wall_clock = [w] { return *w; };
        return Git::create(std::move(o));
    }
    // Loads the repository at `dir` and refreshes it once on this thread.
    std::shared_ptr<const Snap> refresh(Git& g, const std::string& dir) {
        RepoPtr r = g.load(dir + "/.");
        if (!r)
            return nullptr;
        g.refresh(r);
        return r->latest();
    }
};

// ---- Parsing -------------------------------------------------------------------

TEST(GitParse, RecordsAndBits) {
    const std::string ord = " N... 100644 100644 100644 1111 2222 ";
    const struct {
        const char* name;
        std::string input;
        std::vector<std::pair<std::string, uint8_t>> want;
    } cases[] = {
        {"MM", "1 MM" + ord + "a.txt", {{"a.txt", 0x03}}},
        {".M", "1 .M" + ord + "a", {{"a", 0x01}}},
        {"A.", "1 A." + ord + "a", {{"a", 0x06}}},
        {"D.", "1 D." + ord + "a", {{"a", 0x12}}},
        {".D", "1 .D" + ord + "a", {{"a", 0x10}}},
        {"T.", "1 T." + ord + "a", {{"a", 0x02}}},
        {".A adds nothing", "1 .A" + ord + "a", {{"a", 0x00}}},
        {"rename eats old path",
         "2 R. N... 100644 100644 100644 1 2 R100 new name" + std::string("\0", 1) + "1 old",
         {{"new name", 0x0A}}},
        {"copy", "2 C. N... 100644 100644 100644 1 2 C90 c" + std::string("\0", 1) + "? x", {{"c", 0x0A}}},
        {"rename at the end", "2 R. N... 100644 100644 100644 1 2 R100 n", {{"n", 0x0A}}},
        {"unmerged", "u UU N... 100644 100644 100644 100644 1 2 3 f", {{"f", 0x80}}},
        {"untracked folder", "? dir/", {{"dir/", 0x20}}},
        {"ignored folder", "! build/", {{"build/", 0x40}}},
        {"newline kept", "? a\nb", {{"a\nb", 0x20}}},
        {"header and short records", "# branch.oid 1\0?\0? \0!\0" + std::string("1 M. x"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.input), c.want);
    }
    std::string several = std::string("? a\0\0! b/\0", 10) + "1 .M" + ord + "c";
    EXPECT_EQ(parse(several), (std::vector<std::pair<std::string, uint8_t>>{{"a", 0x20}, {"b/", 0x40}, {"c", 0x01}}));
}

TEST(GitSnap, StatusOfPaths) {
    Snap s;
    s.files = {{"src/a.c", 0x01}, {"top", 0x06}};
    s.folders = {{"new", 0x20}, {"build/out", 0x40}};
    EXPECT_EQ(s.status(".git"), 0x40);
    EXPECT_EQ(s.status(".git/config"), 0x40);
    EXPECT_EQ(s.status(".github"), 0);
    EXPECT_EQ(s.status("src/a.c"), 0x01);
    EXPECT_EQ(s.status("src"), 0);  // tracked folder with changes
    EXPECT_EQ(s.status("new"), 0x20);
    EXPECT_EQ(s.status("new/deep/file"), 0x20);
    EXPECT_EQ(s.status("build/out/x.o"), 0x40);
    EXPECT_EQ(s.status("build/x.o"), 0);
    Snap untrusted;
    untrusted.untrusted = true;
    EXPECT_EQ(untrusted.status(".git/HEAD"), 0x40);
}

TEST(GitHelpers, DurationFormat) {
    const struct {
        uint64_t ns;
        const char* want;
    } cases[] = {
        {0, "0.00ns"},
        {999, "999.00ns"},
        {1'000, "1.00\xC2\xB5s"},
        {1'234'567'890, "1.23s"},
        {612'500'000, "612.50ms"},
        {1'005, "1.01\xC2\xB5s"},  // half up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ns);
        EXPECT_EQ(internal::format_duration(c.ns), c.want);
    }
}

TEST(GitHelpers, UntrustedKeys) {
    const struct {
        const char* key;
        const char* value;
        bool want;
    } cases[] = {
        {"filter.lfs.clean", "x", true},
        {"filter.a.b.smudge", "x", true},
        {"filter.x.process", "x", true},
        {"filter.x.required", "true", false},
        {"diff.external", "x", true},
        {"diff.pdf.textconv", "x", true},
        {"diff.pdf.command", "x", true},
        {"diff.renames", "true", false},
        {"core.fsmonitor", "false", false},
        {"core.fsmonitor", "true", false},
        {"core.fsmonitor", "/bin/hook", true},
        {"core.pager", "less", true},
        {"core.sshcommand", "ssh", true},
        {"core.hookspath", "hooks", false},
        {"pager.status", "false", false},
        {"pager.log", "evil", true},
        {"gpg.program", "g", true},
        {"gpg.ssh.program", "g", true},
        {"user.email", "a@b", false},
        {"remote.origin.url", "u", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        EXPECT_EQ(untrusted_key(c.key, c.value), c.want);
    }
}

TEST(GitHelpers, WeighCommits) {
    auto files = [](const char* prefix, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += prefix + std::to_string(i) + "\n";
        return s;
    };
    std::string log = std::string("\0", 1) + std::to_string(kT0) + "\n\na\nb\n" + std::string("\0", 1) +
                      std::to_string(kT0 - 14 * kDay) + "\n\na\n" + std::string("\0", 1) + "+" +
                      std::to_string(kT0 + 50) + "\n\nfuture\n" + std::string("\0", 1) + "garbage\n\nold\n" +
                      std::string("\0", 1) + std::to_string(kT0) + "\n\n" + files("f", 50) + std::string("\0", 1) +
                      std::to_string(kT0) + "\n\n" + files("g", 51) + std::string("\0", 1) + std::to_string(kT0) + "\n";
    HistoryMap w = weigh_commits(log, kT0);
    EXPECT_FLOAT_EQ(w["a"], 1.5f);
    EXPECT_FLOAT_EQ(w["b"], 1.0f);
    EXPECT_FLOAT_EQ(w["future"], 1.0f);
    EXPECT_LT(w["old"], 1e-30f);  // an unreadable time counts as 1970
    EXPECT_TRUE(w.contains("old"));
    EXPECT_FLOAT_EQ(w["f49"], 1.0f);  // the 50-file commit counts; the 51-file one does not
    EXPECT_FALSE(w.contains("g0"));
    EXPECT_NEAR(decay(kHalfLife), 0.5f, 1e-6);
}

// ---- Finding git ------------------------------------------------------------------

TEST(GitFind, PathAndFallbacks) {
    TempDir tmp;
    std::string with = tmp.mkdir("with");
    std::string plain = tmp.mkdir("plain");
    std::string git = tmp.write("with/git", "#!/bin/sh\n");
    ::chmod(git.c_str(), 0755);
    tmp.write("plain/git", "not executable");
    std::span<const std::string_view> none;
    std::string_view fallback[] = {std::string_view(with)};

    EXPECT_EQ(find_git(plain + ":" + with + "/", none), with + "/git");
    EXPECT_EQ(find_git(plain, none), std::nullopt);  // not executable
    EXPECT_EQ(find_git("relative:" + std::string(":"), none), std::nullopt);
    EXPECT_EQ(find_git(std::nullopt, fallback), with + "/git");
    EXPECT_EQ(find_git(plain, fallback), with + "/git");
    EXPECT_TRUE(find_git("", kSystemGitDirs).has_value());  // Debian installs git only in /usr/bin
}

TEST_F(GitTest, WithoutGitNothingIsFound) {
    init(root);
    auto g = make({.git = ""});
    tmp.write("repo/a", "x");
    EXPECT_EQ(g->repo(root + "/a"), nullptr);
    EXPECT_EQ(g->load(root + "/."), nullptr);
    Change c{root, true};
    g->changed(std::span(&c, 1));
    EXPECT_EQ(g->known_repos(), 0u);
    EXPECT_EQ(g->run(root, std::array<std::string_view, 1>{"status"}), std::nullopt);
}

// ---- Discovery -------------------------------------------------------------------------

TEST_F(GitTest, DiscoveryAndCache) {
    init(root);
    std::string inner = tmp.mkdir("repo/sub/inner");
    init(inner);
    tmp.mkdir("repo/a/b/c");
    tmp.mkdir("plain");
    ok(home, {"init", "-q"});  // a repository in the home folder is never a root
    std::string proj = tmp.mkdir("home/proj");
    init(proj);
    auto g = make();

    RepoPtr r = g->repo(root + "/file");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->root(), root);
    EXPECT_EQ(g->repo(root + "/."), r);
    EXPECT_EQ(g->repo(root), nullptr);  // the folder holding the repository folder
    EXPECT_EQ(g->repo(inner + "/x")->root(), inner);
    EXPECT_EQ(g->repo(home + "/x"), nullptr);
    EXPECT_EQ(g->repo(proj + "/x")->root(), proj);
    EXPECT_EQ(g->repo(tmp.path() + "/plain/x"), nullptr);
    EXPECT_EQ(g->repo(root + "/a/b/c/file"), r);
    EXPECT_EQ(g->known_repos(), 3u);

    // A repository appears at a folder cached as outside any: the engine
    // reports the folder, and the cache is emptied.
    std::string plain = tmp.path() + "/plain";
    init(plain);
    EXPECT_EQ(g->repo(plain + "/x"), nullptr);
    Change p{plain, false};
    g->changed(std::span(&p, 1));
    ASSERT_NE(g->repo(plain + "/x"), nullptr);
    EXPECT_EQ(g->repo(plain + "/x")->root(), plain);

    // Folders passed on the way are remembered: no second look at the disk.
    EXPECT_EQ(g->repo(root + "/a/b/c/file"), r);
    ASSERT_EQ(::rename((root + "/.git").c_str(), (root + "/.git-away").c_str()), 0);
    EXPECT_EQ(g->repo(root + "/a/b/file"), r);
    // The engine reports the root folder changed: the cache is emptied.
    Change c{root, false};
    g->changed(std::span(&c, 1));
    EXPECT_EQ(g->repo(root + "/a/b/file"), nullptr);
}

TEST_F(GitTest, CacheIsEmptiedPastItsLimit) {
    init(root);
    tmp.mkdir("repo/a/b/c/d");
    auto g = make({.cache_limit = 3});
    g->repo(root + "/a/b/c/d/x");  // visits d, c, b, a, repo: 5 entries
    EXPECT_EQ(g->cached_folders(), 5u);
    // Cache above the limit: emptied, then this lookup's folders ("/nowhere"
    // and "/", however deep TMPDIR puts the test's own).
    g->repo("/nowhere/x");
    EXPECT_LE(g->cached_folders(), 3u);
    EXPECT_EQ(g->repo(root + "/a/x")->root(), root);
}

// ---- Change notes ---------------------------------------------------------------------------

TEST_F(GitTest, ChangesBecomePendingWork) {
    std::string other = tmp.mkdir("top/one");
    std::string two = tmp.mkdir("top/two");
    init(root);
    init(other);
    init(two);
    auto g = make();
    RepoPtr r = g->repo(root + "/.");
    RepoPtr r1 = g->repo(other + "/.");
    RepoPtr r2 = g->repo(two + "/.");

    std::vector<Change> notes = {{root + "/.git/objects/ab", false}};
    g->changed(notes);
    EXPECT_FALSE(r->queued.load());
    EXPECT_TRUE(r->pending().paths.empty());
    EXPECT_FALSE(r->pending().full);

    notes = {{root + "/.git/refs/heads", false}, {root + "/src", false}, {root, false}, {root + "/src", true}};
    g->changed(notes);
    Pending p = r->pending();
    EXPECT_TRUE(p.full);
    EXPECT_EQ(p.paths.size(), 2u);
    EXPECT_TRUE(p.paths.at("src"));
    EXPECT_FALSE(p.paths.at(""));
    EXPECT_TRUE(r->queued.load());
    EXPECT_GT(r->changed_at.load(), 0u);

    notes = {{tmp.path() + "/top", true}};
    g->changed(notes);
    EXPECT_TRUE(r1->pending().paths.at(""));
    EXPECT_TRUE(r2->pending().paths.at(""));
    EXPECT_EQ(r->pending().paths.size(), 2u);

    for (const char* meta : {"/.git", "/.git/info"}) {
        std::vector<Change> m = {{other + meta, false}};
        g->changed(m);
    }
    EXPECT_TRUE(r1->pending().full);
}

TEST_F(GitTest, DueAndIdleRules) {
    init(root);
    uint64_t clock = 5'000'000;
    auto g = make({.clock = [&clock] { return clock; }});
    RepoPtr r = g->load(root + "/.");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->queued.load());  // no snapshot yet: queued by the first load
    std::vector<RepoPtr> waiting = {r};
    EXPECT_EQ(Git::take_due(waiting, clock), r);  // and read at once
    g->refresh(r);
    ASSERT_NE(r->latest(), nullptr);
    EXPECT_FALSE(r->queued.load());
    g->load(root + "/x");  // a repository with a snapshot is not queued again
    EXPECT_FALSE(r->queued.load());
    r->changed_at = 1000;
    waiting = {r};
    EXPECT_EQ(Git::take_due(waiting, 1099), nullptr);
    EXPECT_EQ(Git::take_due(waiting, 1100), r);
    EXPECT_TRUE(waiting.empty());

    r->used_at = clock;
    g->sweep_idle(clock + 1'200'000);
    EXPECT_EQ(g->known_repos(), 1u);
    g->sweep_idle(clock + 1'200'001);
    EXPECT_EQ(g->known_repos(), 0u);
    RepoPtr again = g->repo(root + "/.");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, r);  // found anew, without a snapshot
    EXPECT_EQ(again->latest(), nullptr);
}

// ---- Status snapshots on real repositories ------------------------------------------------

TEST_F(GitTest, StatusBitsOfARealRepository) {
    init(root);
    tmp.write("repo/modified.txt", "one\n");
    tmp.write("repo/staged.txt", "one\n");
    tmp.write("repo/old name.txt", "rename me\n");
    tmp.write("repo/gone.txt", "x\n");
    tmp.write("repo/conflict.txt", "base\n");
    tmp.write("repo/.gitignore", "*.log\nbuild/\n");
    commit_all(root);
    ok(root, {"checkout", "-q", "-b", "side"});
    tmp.write("repo/conflict.txt", "side\n");
    commit_all(root);
    ok(root, {"checkout", "-q", "main"});
    tmp.write("repo/conflict.txt", "main\n");
    commit_all(root);
    EXPECT_NE(git_in(root, {"merge", "-q", "side"}).status, 0);

    tmp.write("repo/modified.txt", "two\n");
    tmp.write("repo/staged.txt", "two\n");
    ok(root, {"add", "staged.txt"});
    ok(root, {"mv", "old name.txt", "new name.txt"});
    ASSERT_EQ(::unlink((root + "/gone.txt").c_str()), 0);
    tmp.write("repo/added.txt", "new\n");
    ok(root, {"add", "added.txt"});
    tmp.write("repo/untracked.txt", "u\n");
    tmp.write("repo/fresh/inner.txt", "u\n");
    tmp.write("repo/debug.log", "i\n");
    tmp.write("repo/build/out.o", "i\n");

    auto g = make();
    auto s = refresh(*g, root);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->untrusted);
    EXPECT_FALSE(s->head.empty());
    const struct {
        const char* path;
        uint8_t want;
    } cases[] = {
        {"modified.txt", kWorkModified},
        {"staged.txt", kStaged},
        {"new name.txt", kStaged | kRenamed},
        {"old name.txt", 0},
        {"gone.txt", kDeleted},
        {"added.txt", kStaged | kAdded},
        {"conflict.txt", kConflicted},
        {"untracked.txt", kUntracked},
        {"fresh", kUntracked},
        {"fresh/inner.txt", kUntracked},
        {"debug.log", kIgnored},
        {"build/out.o", kIgnored},
        {".gitignore", 0},
        {".git/index", kIgnored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(s->status(c.path), c.want);
    }
    EXPECT_TRUE(s->folders.contains("fresh"));
    EXPECT_TRUE(g->repo(root + "/x")->ready());
}

TEST_F(GitTest, PartialRefreshReadsOnlyChangedFolders) {
    init(root);
    tmp.write("repo/sub/a.txt", "1\n");
    tmp.write("repo/other/b.txt", "1\n");
    tmp.write("repo/top.txt", "1\n");
    commit_all(root);
    auto g = make();
    RepoPtr r = g->load(root + "/.");
    g->refresh(r);
    auto first = r->latest();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->files.empty());

    tmp.write("repo/sub/a.txt", "2\n");
    tmp.write("repo/other/b.txt", "2\n");  // changed, but never reported
    tmp.write("repo/sub/new.txt", "n\n");
    std::vector<Change> notes = {{root + "/sub", false}};
    g->changed(notes);
    g->refresh(r);
    auto s = r->latest();
    EXPECT_NE(s, first);
    EXPECT_EQ(s->status("sub/a.txt"), kWorkModified);
    EXPECT_EQ(s->status("sub/new.txt"), kUntracked);
    EXPECT_EQ(s->status("other/b.txt"), 0);

    // A change at the root lists its entries: "other" is a folder, read by its direct entries.
    ASSERT_EQ(::unlink((root + "/sub/new.txt").c_str()), 0);
    tmp.write("repo/top.txt", "2\n");
    notes = {{root, false}, {root + "/sub", false}, {root + "/other", false}};
    g->changed(notes);
    g->refresh(r);
    s = r->latest();
    EXPECT_EQ(s->status("top.txt"), kWorkModified);
    EXPECT_EQ(s->status("other/b.txt"), kWorkModified);
    EXPECT_EQ(s->status("sub/new.txt"), 0);

    // Without pathspecs (a root that has vanished) the snapshot is republished unchanged.
    std::string moved = tmp.path() + "/moved";
    ASSERT_EQ(::rename(root.c_str(), moved.c_str()), 0);
    notes = {{root, false}};
    g->changed(notes);
    g->refresh(r);
    EXPECT_EQ(r->latest()->files, s->files);
}

TEST_F(GitTest, ManyChangedFoldersFallBackToACompleteRead) {
    init(root);
    tmp.write("repo/x/f.txt", "1\n");
    commit_all(root);
    for (size_t count : {size_t(2000), size_t(2001)}) {
        SCOPED_TRACE(count);
        ok(root, {"checkout", "-q", "--", "x/f.txt"});
        auto g = make();
        RepoPtr r = g->load(root + "/.");
        g->refresh(r);
        ASSERT_EQ(r->latest()->status("x/f.txt"), 0);
        tmp.write("repo/x/f.txt", "2\n");  // x itself is never reported
        std::vector<Change> notes;
        for (size_t i = 0; i < count; ++i)
            notes.push_back({root + "/d" + std::to_string(i), false});
        g->changed(notes);
        g->refresh(r);
        EXPECT_EQ(r->latest()->status("x/f.txt"), count == 2000 ? 0 : kWorkModified);
    }
}

TEST_F(GitTest, FreshIgnoreFileWidensAFolderChange) {
    init(root);
    tmp.write("repo/a/b/c/f.txt", "1\n");
    commit_all(root);
    std::string ignore = tmp.write("repo/a/b/.gitignore", "*.tmp\n");
    timespec times[2] = {{kT0, 0}, {kT0, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, ignore.c_str(), times, 0), 0);
    for (double age : {5.0, 4.9}) {
        SCOPED_TRACE(age);
        *wall = at(kT0);
        auto g = make();
        RepoPtr r = g->load(root + "/.");
        ASSERT_NE(r, nullptr);
        ok(root, {"checkout", "-q", "--", "a/b/c/f.txt"});
        g->refresh(r);
        tmp.write("repo/a/b/c/f.txt", "2\n");
        *wall = at(kT0 + age);
        std::vector<Change> notes = {{root + "/a/b", false}};
        g->changed(notes);
        g->refresh(r);
        auto s = r->latest();
        EXPECT_EQ(s->status("a/b/.gitignore"), kUntracked);
        EXPECT_EQ(s->status("a/b/c/f.txt"), age < 5.0 ? kWorkModified : 0);
    }
}

TEST_F(GitTest, MetadataChangesRereadStagedFilesAndHistory) {
    init(root);
    tmp.write("repo/f.txt", "1\n");
    commit_all(root, kT0 - kDay);
    *wall = at(kT0);
    auto g = make();
    RepoPtr r = g->load(root + "/.");
    g->refresh(r);
    auto first = r->latest();
    EXPECT_EQ(first->history_at, kT0);
    EXPECT_TRUE(first->history.contains("f.txt"));

    tmp.write("repo/f.txt", "2\n");
    ok(root, {"add", "f.txt"});
    *wall = at(kT0 + 100);
    std::vector<Change> meta = {{root + "/.git", false}};
    g->changed(meta);
    g->refresh(r);
    auto staged = r->latest();
    EXPECT_EQ(staged->status("f.txt"), kStaged);  // f's folder was never reported
    EXPECT_EQ(staged->history_at, kT0);           // HEAD unchanged: weights kept

    ok(root, {"commit", "-q", "-m", "more"}, dated(kT0 + 100));
    g->changed(meta);
    g->refresh(r);
    auto committed = r->latest();
    EXPECT_EQ(committed->status("f.txt"), 0);
    EXPECT_NE(committed->head, staged->head);
    EXPECT_EQ(committed->history_at, kT0 + 100);
    EXPECT_NEAR(committed->history.at("f.txt"), 1.0f + decay(kDay + 100), 1e-5);
}

// Staging and committing change only git's own data. git reports a folder
// with nothing tracked below it as one untracked entry; once something below
// it is added or committed, that entry goes and its files answer for
// themselves. What a commit took in without the worker seeing it staged
// comes clean all the same.
TEST_F(GitTest, StatusFollowsWhatIsAddedAndCommittedWithoutWorkTreeChanges) {
    init(root);
    tmp.write("repo/f.txt", "1\n");
    commit_all(root);
    tmp.write("repo/fresh/a.txt", "a\n");
    tmp.write("repo/fresh/b.txt", "b\n");
    tmp.write("repo/d/e/f.txt", "f\n");
    tmp.write("repo/g/h.txt", "h\n");
    auto g = make();
    RepoPtr r = g->load(root + "/.");
    g->refresh(r);
    EXPECT_EQ(r->latest()->status("fresh"), kUntracked);
    EXPECT_EQ(r->latest()->status("d"), kUntracked);

    // Staging one file of the folder: only the index changed.
    ok(root, {"add", "fresh/a.txt"});
    std::vector<Change> meta = {{root + "/.git", false}};
    g->changed(meta);
    g->refresh(r);
    auto s = r->latest();
    EXPECT_EQ(s->status("fresh"), 0);
    EXPECT_EQ(s->status("fresh/a.txt"), kStaged | kAdded);
    EXPECT_EQ(s->status("fresh/b.txt"), kUntracked);

    ok(root, {"commit", "-q", "-m", "a"}, dated(kT0));
    g->changed(meta);
    g->refresh(r);
    s = r->latest();
    EXPECT_EQ(s->status("fresh/a.txt"), 0);
    EXPECT_EQ(s->status("fresh/b.txt"), kUntracked);
    EXPECT_EQ(s->status("fresh"), 0);

    // Added, committed and one file edited before the worker looked: nothing
    // is staged any more, and the edit is reported as a change of its folder.
    commit_all(root, kT0);
    tmp.write("repo/d/e/f.txt", "g\n");
    std::vector<Change> both = {{root + "/.git", false}, {root + "/d/e", false}};
    g->changed(both);
    g->refresh(r);
    s = r->latest();
    EXPECT_EQ(s->status("d"), 0);
    EXPECT_EQ(s->status("d/e"), 0);
    EXPECT_EQ(s->status("d/e/f.txt"), kWorkModified);
    EXPECT_EQ(s->status("fresh/b.txt"), 0);
    EXPECT_EQ(s->status("g"), 0);  // committed, and nothing changed in it since
    EXPECT_EQ(s->status("g/h.txt"), 0);

    // An edit committed with commit -a is never seen staged.
    tmp.write("repo/f.txt", "2\n");
    std::vector<Change> top = {{root, false}};
    g->changed(top);
    g->refresh(r);
    EXPECT_EQ(r->latest()->status("f.txt"), kWorkModified);
    ok(root, {"commit", "-q", "-a", "-m", "edit"}, dated(kT0));
    g->changed(meta);
    g->refresh(r);
    EXPECT_EQ(r->latest()->status("f.txt"), 0);
}

std::mutex g_log_mutex;
std::vector<std::string> g_log;

// The lines the git service logs while `run` runs.
std::vector<std::string> logged(const std::function<void()>& run) {
    set_log_sink([](std::string_view line) {
        std::lock_guard lock(g_log_mutex);
        g_log.emplace_back(line);
    });
    run();
    set_log_sink(nullptr);
    std::lock_guard lock(g_log_mutex);
    return std::exchange(g_log, {});
}

TEST_F(GitTest, LogsFirstReadsAndUntrustedRepositories) {
    init(root);
    // A loaded machine can make any read slow: none counts as slow here.
    auto g = make({.slow_read = std::chrono::hours(1)});
    RepoPtr r;
    std::vector<std::string> log = logged([&] {
        r = g->load(root + "/.");
        g->refresh(r);
        std::vector<Change> notes = {{root, false}};
        g->changed(notes);
        g->refresh(r);  // fast and not the first: quiet
        ok(root, {"config", "filter.x.smudge", "cat"});
        notes = {{root + "/.git", false}};
        g->changed(notes);
        g->refresh(r);
    });
    ASSERT_EQ(log.size(), 2u);
    std::string prefix = std::to_string(kT0) + " git: ";
    EXPECT_TRUE(log[0].starts_with(prefix + "read " + root + " in ")) << log[0];
    EXPECT_EQ(log[1], prefix + root + " configures its own filters; not reading its status");
    EXPECT_TRUE(r->latest()->untrusted);
}

// A refresh slower than the option is logged even when it is not the first.
TEST_F(GitTest, LogsSlowReads) {
    init(root);
    auto g = make({.slow_read = std::chrono::nanoseconds(0)});
    std::vector<std::string> log = logged([&] {
        RepoPtr r = g->load(root + "/.");
        g->refresh(r);
        std::vector<Change> notes = {{root, false}};
        g->changed(notes);
        g->refresh(r);
    });
    ASSERT_EQ(log.size(), 2u);
    for (const std::string& line : log)
        EXPECT_TRUE(line.starts_with(std::to_string(kT0) + " git: read " + root + " in ")) << line;
}

// ---- Untrusted repositories --------------------------------------------------------------

TEST_F(GitTest, RepositoryWithItsOwnFilterIsNeverRead) {
    const char* setups[] = {"worktree", "include"};
    for (std::string setup : setups) {
        SCOPED_TRACE(setup);
        std::string dir = tmp.mkdir(setup);
        std::string marker = tmp.path() + "/ran-" + setup;
        init(dir);
        tmp.write(setup + "/.gitattributes", "*.txt filter=evil\n");
        tmp.write(setup + "/a.txt", "one\n");
        commit_all(dir);
        std::string command = "touch " + marker + "; cat";
        if (setup == "worktree") {
            ok(dir, {"config", "extensions.worktreeConfig", "true"});
            ok(dir, {"config", "--worktree", "filter.evil.clean", command});
        } else {
            tmp.write(setup + "/.git/evil.cfg", "[filter \"evil\"]\n\tclean = " + command + "\n");
            ok(dir, {"config", "include.path", "evil.cfg"});
        }
        tmp.write(setup + "/a.txt", "two\n");

        auto g = make();
        RepoPtr r = g->load(dir + "/.");
        g->refresh(r);
        auto s = r->latest();
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->untrusted);
        EXPECT_TRUE(s->files.empty());
        EXPECT_EQ(s->status("a.txt"), 0);
        EXPECT_EQ(s->history_at, 0u);

        // Work-tree changes are dropped; a metadata change checks again.
        std::vector<Change> notes = {{dir, false}};
        g->changed(notes);
        g->refresh(r);
        notes = {{dir + "/.git", false}};
        g->changed(notes);
        g->refresh(r);
        EXPECT_TRUE(r->latest()->untrusted);
        EXPECT_FALSE(exists(marker));

        // The repository really would run it: plain git does.
        git_in(dir, {"status", "--porcelain"});
        EXPECT_TRUE(exists(marker));
    }
}

TEST_F(GitTest, ConfigurationSwappedWhileReadingNeverRunsItsFilter) {
    init(root);
    tmp.write("repo/.gitattributes", "*.txt filter=evil\n");
    tmp.write("repo/a.txt", "one\n");
    commit_all(root);
    // A time unlike the index's makes every status run read the file through its filter.
    const timespec later[2] = {{kT0 + 3600, 0}, {kT0 + 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/a.txt").c_str(), later, 0), 0);

    const std::string config = root + "/.git/config";
    const std::string marker = tmp.path() + "/ran";
    std::string plain;
    {
        std::ifstream in(config);
        plain.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(plain.empty());
    const std::string evil = plain + "[filter \"evil\"]\n\tclean = touch " + marker + "; cat\n";
    auto put = [&](const std::string& text) {
        std::ofstream(config + ".new", std::ios::trunc) << text;
        return ::rename((config + ".new").c_str(), config.c_str()) == 0;
    };

    auto g = make();
    RepoPtr r = g->load(root + "/.");
    ASSERT_NE(r, nullptr);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop.load())
            if (!put(plain) || !put(evil))
                return;
    });
    // Complete and partial reads for a few seconds, on until both
    // configurations were seen.
    int trusted = 0, untrusted = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0;; ++i) {
        const auto spent = std::chrono::steady_clock::now() - start;
        if ((spent > 3s && trusted > 0 && untrusted > 0) || spent > 120s)
            break;
        std::optional<Snap> s;
        if (i % 2 == 0) {
            s = g->read_all(root);
        } else {
            std::vector<Change> notes = {{root, false}};
            g->changed(notes);
            g->refresh(r);
            if (auto latest = r->latest())
                s = *latest;
        }
        if (s)
            ++(s->untrusted ? untrusted : trusted);
    }
    stop.store(true);
    swapper.join();
    EXPECT_GT(trusted, 0);
    EXPECT_GT(untrusted, 0);
    EXPECT_FALSE(exists(marker)) << "the repository's filter ran";

    // The swapped-in configuration does run the filter in plain git.
    ASSERT_TRUE(put(evil));
    git_in(root, {"status", "--porcelain"});
    EXPECT_TRUE(exists(marker));
}

TEST_F(GitTest, ReadsLeaveNoCopyOfTheConfigurationBehind) {
    init(root);
    tmp.write("repo/f.txt", "1\n");
    commit_all(root);
    const std::string scratch = tmp.mkdir("scratch");
    testing_support::EnvGuard env("TMPDIR", scratch);
    auto g = make();
    auto s = g->read_all(root);
    env.restore();
    ASSERT_TRUE(s.has_value());
    EXPECT_FALSE(s->untrusted);
    EXPECT_EQ(s->status("f.txt"), 0);
    DIR* d = ::opendir(scratch.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> left;
    while (dirent* e = ::readdir(d))
        if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")
            left.emplace_back(e->d_name);
    ::closedir(d);
    EXPECT_TRUE(left.empty()) << left.front();
}

// The names in `dir`, "." and ".." left out.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")
                out.emplace_back(e->d_name);
        ::closedir(d);
    }
    return out;
}

// A process that ends while it reads a repository, by exiting or killed,
// leaves no copy of the configuration in its temporary folder.
TEST_F(GitTest, AProcessEndingMidReadLeavesNoCopyOfTheConfigurationBehind) {
    init(root);
    tmp.write("repo/f.txt", "1\n");
    commit_all(root);
    const std::string started = tmp.path() + "/started";
    // git itself, but its status call says it started and waits until the
    // reading process is gone.
    const std::string script =
        tmp.write("stopgit", "#!/bin/sh\nfor a; do\n  if [ \"$a\" = status ]; then\n    : > '" + started +
                                 "'\n    while kill -0 $PPID 2>/dev/null; do sleep 0.05; done\n    exit 1\n  fi\ndone\n"
                                 "exec git \"$@\"\n");
    ::chmod(script.c_str(), 0755);
    for (const char* how : {"exit", "kill"}) {
        SCOPED_TRACE(how);
        const std::string scratch = tmp.mkdir(std::string("scratch-") + how);
        ::unlink(started.c_str());
        std::vector<std::string> env_store;
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("TMPDIR="))
                env_store.emplace_back(*e);
        env_store.push_back("TMPDIR=" + scratch);
        std::vector<std::string> argv_store = {GIT_READ_HELPER, root, script, started,
                                               std::string_view(how) == "exit" ? "exit" : "wait"};
        std::vector<char*> envp, args;
        for (auto& e : env_store)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        for (auto& a : argv_store)
            args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()), 0);
        auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!exists(started) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(exists(started)) << "the read didn't reach git status";
        if (std::string_view(how) == "kill") {
            const auto during = names_in(scratch);
            EXPECT_EQ(during.size(), 1u) << "the copy is there while the read is under way";
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        deadline = std::chrono::steady_clock::now() + 120s;
        while (!names_in(scratch).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        const auto left = names_in(scratch);
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

TEST_F(GitTest, LinkedWorktreeIsReadThroughItsCommonFolder) {
    init(root);
    tmp.write("repo/f.txt", "1\n");
    commit_all(root);
    const std::string wt = tmp.path() + "/wt";
    ok(root, {"worktree", "add", "-q", "-b", "side", wt});
    tmp.write("wt/f.txt", "2\n");
    tmp.write("wt/new.txt", "n\n");
    auto g = make();
    auto s = g->read_all(wt);
    ASSERT_TRUE(s.has_value());
    EXPECT_FALSE(s->untrusted);
    EXPECT_EQ(s->status("f.txt"), kWorkModified);
    EXPECT_EQ(s->status("new.txt"), kUntracked);
    EXPECT_EQ(s->head, git_in(wt, {"rev-parse", "-q", "--verify", "HEAD"}).out);
    EXPECT_EQ(g->read_all(root)->status("f.txt"), 0);
}

// A linked work tree and a submodule keep their index and HEAD in a git
// folder outside the work tree; staging and committing there change only that
// folder, and the work tree's status follows.
TEST_F(GitTest, WorkTreesWithTheirGitFolderElsewhereFollowStagingAndCommits) {
    init(root);
    tmp.write("repo/f.txt", "1\n");
    commit_all(root);
    ok(root, {"worktree", "add", "-q", "-b", "side", tmp.path() + "/wt"});
    const std::string lib = tmp.mkdir("lib");
    init(lib);
    tmp.write("lib/g.txt", "1\n");
    commit_all(lib);
    ok(root, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib, "sub"});
    commit_all(root);
    ok(root + "/sub", {"config", "user.email", "ann@example.org"});  // the clone's identity for its commits
    ok(root + "/sub", {"config", "user.name", "Ann"});

    auto g = make();
    RepoPtr main_repo = g->repo(root + "/.");
    struct Case {
        std::string tree, file;
    };
    for (const Case& c : {Case{"wt", "f.txt"}, Case{"repo/sub", "g.txt"}}) {
        SCOPED_TRACE(c.tree);
        const std::string tree = tmp.path() + "/" + c.tree;
        std::string git_dir = git_in(tree, {"rev-parse", "--absolute-git-dir"}).out;
        while (!git_dir.empty() && git_dir.back() == '\n')
            git_dir.pop_back();
        ASSERT_FALSE(git_dir.starts_with(tree + "/"));
        tmp.write(c.tree + "/" + c.file, "2\n");
        RepoPtr r = g->load(tree + "/.");
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->root(), tree);
        g->refresh(r);
        EXPECT_EQ(r->latest()->status(c.file), kWorkModified);

        ok(tree, {"add", c.file});
        std::vector<Change> meta = {{git_dir, false}};  // the index lies directly in it
        g->changed(meta);
        EXPECT_TRUE(r->pending().full);
        EXPECT_FALSE(main_repo->pending().full);  // the enclosing repository's data did not change
        g->refresh(r);
        EXPECT_EQ(r->latest()->status(c.file), kStaged);

        const std::string before = r->latest()->head;
        ok(tree, {"commit", "-q", "-m", "more"}, dated(kT0));
        g->changed(meta);
        g->refresh(r);
        EXPECT_EQ(r->latest()->status(c.file), 0);
        EXPECT_NE(r->latest()->head, before);
    }
}

TEST(GitSealed, ConfigurationTextReadsBackAsWritten) {
    using internal::ConfigEntry;
    const std::vector<ConfigEntry> entries = {
        {"core.repositoryformatversion", "0"},
        {"core.bare", std::nullopt},
        {"user.name", "  Ann \"the\" Coder; # not a comment  "},
        {"remote.origin.url", "/srv/a b\\c"},
        {"remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"},
        {"remote.origin.fetch", "+refs/tags/*:refs/tags/*"},
        {"branch.we\"ird.b\\ranch.merge", "refs/heads/x"},
        {"alias.two-lines", "one\ntwo\tand tab"},
        {"x.empty", ""},
        {"x.bytes", "caf\xE9 \x01"},
    };
    auto text = internal::config_text(entries);
    ASSERT_TRUE(text.has_value());
    TempDir dir;
    std::string file = dir.write("config", *text);
    CmdResult r = run_cmd({"git", "config", "-f", file, "--list", "-z"});
    ASSERT_EQ(r.status, 0) << *text;
    std::vector<ConfigEntry> back;
    std::string_view rest = r.out;
    while (!rest.empty()) {
        size_t nul = rest.find('\0');
        std::string_view kv = rest.substr(0, nul);
        size_t lf = kv.find('\n');
        back.push_back({std::string(kv.substr(0, lf)),
                        lf == std::string_view::npos ? std::nullopt : std::optional<std::string>(kv.substr(lf + 1))});
        rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    }
    ASSERT_EQ(back.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].key);
        EXPECT_EQ(back[i].key, entries[i].key);
        EXPECT_EQ(back[i].value, entries[i].value);
    }

    const std::vector<ConfigEntry> unwritable[] = {
        {{"nosection", "v"}},
        {{"bad section.x", "v"}},
        {{"core.9name", "v"}},
        {{"sub.line\nbreak.name", "v"}},
    };
    for (const auto& e : unwritable) {
        SCOPED_TRACE(e[0].key);
        EXPECT_EQ(internal::config_text(e), std::nullopt);
    }
}

// ---- Running git ------------------------------------------------------------------------

bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string line;
    std::getline(stat, line);
    size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] == 'Z';
}

size_t thread_count() {
    size_t n = 0;
    DIR* d = ::opendir("/proc/self/task");
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    ::closedir(d);
    return n;
}

TEST_F(GitTest, TimeOutKillsTheWholeProcessGroup) {
    std::string pids = tmp.path() + "/pids";
    std::string script = tmp.write("slowgit", "#!/bin/sh\nsleep 600 &\necho $! > " + pids + "\necho $$ >> " + pids +
                                                  "\necho partial\nexec sleep 600\n");
    ::chmod(script.c_str(), 0755);
    size_t threads = thread_count();
    std::string_view args[] = {"status"};
    // The limit must pass after the fake has written both ids; on a busy
    // machine its start may take longer, so a run that ended too early is
    // repeated with twice the limit.
    pid_t child = 0, shell = 0;
    for (auto limit = 300ms; limit <= 80s && shell <= 0; limit *= 2) {
        ::unlink(pids.c_str());
        auto g = make({.git = script, .timeout = limit});
        EXPECT_EQ(g->run(tmp.path(), args), std::nullopt);
        EXPECT_EQ(thread_count(), threads);
        std::ifstream in(pids);
        child = shell = 0;
        in >> child >> shell;
    }
    ASSERT_GT(child, 0);
    ASSERT_GT(shell, 0);
    auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!(gone(child) && gone(shell)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(gone(shell));
    EXPECT_TRUE(gone(child));
}

// Destroying the service while a git command runs kills the command at once
// instead of waiting out its time limit.
TEST_F(GitTest, DestroyingTheServiceKillsTheRunningCommand) {
    std::string started = tmp.path() + "/started";
    std::string script = tmp.write("stuckgit", "#!/bin/sh\necho $$ > " + started + "\nexec sleep 600\n");
    ::chmod(script.c_str(), 0755);
    tmp.mkdir("stuck/.git");
    auto g = Git::create({.home = home, .git = script});
    ASSERT_NE(g->load(tmp.path() + "/stuck/."), nullptr);
    pid_t stuck = 0;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (stuck <= 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        std::ifstream in(started);
        in >> stuck;
    }
    ASSERT_GT(stuck, 0);
    const auto t0 = std::chrono::steady_clock::now();
    g.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_TRUE(gone(stuck));
}

TEST_F(GitTest, RunPassesHardenedOptionsAndACleanEnvironment) {
    std::string script = tmp.write("fakegit",
                                   "#!/bin/sh\nprintf '%s\\n' \"$@\"\nenv | grep -E '^(GIT_|PAGER)' | sort\n"
                                   "[ \"$2\" = fail ] && exit 3\nexit 0\n");
    ::chmod(script.c_str(), 0755);
    auto g = make({.git = script});
    testing_support::EnvGuard env;
    env.set("GIT_DIR", "/nonexistent");
    env.set("PAGER", "evil");
    std::string_view args[] = {"status", "-z"};
    std::vector<std::string> paths = {"-not-an-option", "b c"};
    auto out = g->run(root, args, paths);
    env.restore();
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);)
        got.push_back(l);
    std::vector<std::string> want = {"-C",
                                     root,
                                     "--no-pager",
                                     "--no-optional-locks",
                                     "-c",
                                     "core.quotePath=false",
                                     "-c",
                                     "core.preloadIndex=false",
                                     "-c",
                                     "core.fsmonitor=false",
                                     "-c",
                                     "log.showSignature=false",
                                     "-c",
                                     "core.hooksPath=/dev/null",
                                     "-c",
                                     "protocol.allow=never",
                                     "status",
                                     "-z",
                                     "--",
                                     "-not-an-option",
                                     "b c",
                                     "GIT_OPTIONAL_LOCKS=0",
                                     "GIT_PROTOCOL_FROM_USER=0",
                                     "GIT_TERMINAL_PROMPT=0"};
    EXPECT_EQ(got, want);

    // A non-zero exit answers nothing, even with output.
    auto g2 = make({.git = script});
    EXPECT_EQ(g2->run("fail", args), std::nullopt);
}

// ---- History weights ----------------------------------------------------------------------

TEST_F(GitTest, HistoryWeightsFromTheUsersCommits) {
    init(root);
    tmp.write("repo/ancient.txt", "1\n");
    commit_all(root, kT0 - 61 * kDay);
    tmp.write("repo/once.txt", "1\n");
    commit_all(root, kT0);
    tmp.write("repo/twice.txt", "1\n");
    commit_all(root, kT0 - 14 * kDay);
    tmp.write("repo/twice.txt", "2\n");
    commit_all(root, kT0);
    tmp.write("repo/theirs.txt", "1\n");
    commit_all(root, kT0, {"--author=Bob <bob@example.org>"});
    for (int i = 0; i < 51; ++i)
        tmp.write("repo/bulk/" + std::to_string(i), "x\n");
    commit_all(root, kT0);
    std::string odd = "odd\xFFname.txt";
    tmp.write("repo/" + odd, "1\n");
    commit_all(root, kT0);

    *wall = at(kT0);
    auto g = make();
    RepoPtr r = g->load(root + "/.");
    g->refresh(r);
    ASSERT_EQ(r->latest()->history_at, kT0);

    const struct {
        const char* name;
        std::string path;
        uint32_t now;
        float want;
    } cases[] = {
        {"at commit time", "once.txt", kT0, 1.0f},
        {"14 days later", "once.txt", kT0 + 14 * kDay, 0.5f},
        {"28 days later", "once.txt", kT0 + 28 * kDay, 0.25f},
        {"now before computing", "once.txt", kT0 - 100, 1.0f},
        {"two commits 14 days apart", "twice.txt", kT0, 1.5f},
        {"another author", "theirs.txt", kT0, 0.0f},
        {"older than 60 days", "ancient.txt", kT0, 0.0f},
        {"commit of 51 files", "bulk/3", kT0, 0.0f},
        {"folder", "bulk", kT0, 0.0f},
        {"non-UTF-8 name", odd, kT0, 1.0f},
        {"never committed", "nothing.txt", kT0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(g->history(root + "/" + c.path, c.now), c.want, 1e-5);
    }

    // Without a configured address every weight reads 0.
    ok(root, {"config", "--unset", "user.email"});
    auto g2 = make();
    RepoPtr r2 = g2->load(root + "/.");
    g2->refresh(r2);
    EXPECT_TRUE(r2->latest()->history.empty());
    EXPECT_EQ(r2->latest()->history_at, kT0);
    EXPECT_EQ(g2->history(root + "/once.txt", kT0), 0.0f);
}

// ---- The worker thread ---------------------------------------------------------------------

TEST_F(GitTest, WorkerPublishesAndFollowsChanges) {
    init(root);
    tmp.write("repo/f.txt", "1\n");
    commit_all(root);
    auto g = Git::create({.home = home});
    RepoPtr r = g->load(root + "/.");
    ASSERT_NE(r, nullptr);
    auto s = r->snap(120s);  // the first read starts at once
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(r->ready());
    EXPECT_EQ(s->status("f.txt"), 0);

    tmp.write("repo/f.txt", "2\n");
    std::vector<Change> notes = {{root, false}};
    g->changed(notes);
    auto deadline = std::chrono::steady_clock::now() + 120s;
    while (r->latest()->status("f.txt") != kWorkModified && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(r->latest()->status("f.txt"), kWorkModified);

    // A failed first read still wakes the waiter.
    std::string broken = tmp.mkdir("broken");
    tmp.write("broken/.git", "gitdir: /nonexistent\n");
    RepoPtr b = g->load(broken + "/.");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->snap(120s), nullptr);
    EXPECT_TRUE(b->ready());
}

}  // namespace
}  // namespace kestrin::git
