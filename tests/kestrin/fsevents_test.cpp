#include "kestrin/fsevents.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "deep_tree.h"
#include "kestrin/log.h"
#include "support/temp_dir.h"

namespace kestrin::fsevents {
namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;

std::mutex g_log_mutex;
std::vector<std::string> g_log;

void capture(std::string_view line) {
    std::lock_guard lock(g_log_mutex);
    g_log.emplace_back(line);
}

// Receives records until `done` says so or the deadline passes.
struct Collector {
    EventReceiver rx;
    std::vector<Event> seen;

    bool wait_for(const std::function<bool(const std::vector<Event>&)>& done,
                  std::chrono::milliseconds limit = 120s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done(seen)) {
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                return false;
            Batch b;
            if (rx.recv_for(deadline - now, b) != Recv::Value)
                continue;
            for (Event& e : b)
                seen.push_back(std::move(e));
        }
        return true;
    }
    bool wait_path(const std::string& path, uint32_t flags = 0) {
        return wait_for([&](const std::vector<Event>& evs) {
            for (const Event& e : evs)
                if (e.path == path && (e.flags & flags) == flags)
                    return true;
            return false;
        });
    }
    // Drops what arrived so far (after the start records).
    void drain() {
        Batch b;
        while (rx.recv_for(50ms, b) == Recv::Value) {
        }
        seen.clear();
    }
};

// Context switches so far of this process's threads named `name`.
uint64_t switches_of(const std::string& name) {
    uint64_t total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string got;
        std::getline(comm, got);
        if (got != name)
            continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                total += std::stoull(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

void append(const std::string& path, const char* text) {
    std::FILE* fp = std::fopen(path.c_str(), "a");
    std::fputs(text, fp);
    std::fclose(fp);
}

// Modes hold for the calling thread, and the threads it starts, as for an
// ordinary user: root's rights to read and search past them are dropped
// from its effective set, and put back at the end.
class ModesHold {
public:
    ModesHold() {
        ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
        less[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ok_ = ok_ && ::syscall(SYS_capset, &header_, less) == 0;
    }
    ~ModesHold() {
        if (ok_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool ok_ = false;
};

// A stream started over a tree, and what it sent; `started` once its start
// records (up to the end of history) arrived.
struct Started {
    std::pair<EventSender, EventReceiver> ch = make_channel<Batch>();
    Collector col{std::move(ch.second), {}};
    std::unique_ptr<Stream> stream;
    bool started = false;

    Started(Options o, uint64_t since, uint32_t generation)
        : stream(Stream::start(std::move(o), std::move(ch.first), since, generation)) {
        started = col.wait_path("/", kHistoryDone);
    }
};

// Options for a stream over `root` with `watches` watches, fewer than its
// folders: the rest are re-checked every 20 ms, and the shortfall is logged
// through a flag of the test's own (other tests of the process may have used
// the process-wide one).
Options capped(const std::string& root, size_t watches, std::atomic<bool>& shortfall_logged) {
    Options o;
    o.roots = {root};
    o.max_watches = watches;
    o.recheck_interval = 20ms;
    o.shortfall_logged = &shortfall_logged;
    return o;
}

// A stream over a small tree (a/deep, a/one.txt, b), started with what it
// sent at the start dropped.
struct Fixture {
    TempDir tmp;
    Started on;
    Collector& col = on.col;
    std::unique_ptr<Stream>& stream = on.stream;

    explicit Fixture(Options o = {}) : on(with_tree(tmp, std::move(o)), current_event_id(), 7) {
        EXPECT_TRUE(on.started);
        col.drain();
    }

private:
    static Options with_tree(const TempDir& tmp, Options o) {
        tmp.mkdir("a/deep");
        tmp.mkdir("b");
        tmp.write("a/one.txt", "1");
        if (o.roots == std::vector<std::string>{"/"})
            o.roots = {tmp.path()};
        return o;
    }
};

TEST(FsEvents, EventIdsIncreaseAndStartAfterProcessStart) {
    uint64_t a = current_event_id();
    uint64_t b = current_event_id();
    EXPECT_LT(a, b);
    EXPECT_LE(process_start_id(), a);
    StreamState st;
    EXPECT_EQ(st.begin(5), 1u);
    EXPECT_EQ(st.begin(9), 2u);
    EXPECT_EQ(st.since.load(), 9u);
    EXPECT_TRUE(st.replaying.load());
}

TEST(FsEvents, TheWatchBudgetLeavesAQuarterOfTheUsersLimitToOtherPrograms) {
    struct Case {
        const char* limit;
        size_t budget;
    } cases[] = {
        {"8192\n", 6144},
        {"1048576\n", 786432},
        {"1\n", 1},    // never "no limit of its own"
        {"0\n", 0},    // no limit read: the kernel's
        {"", 0},
        {"none", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(watch_budget(c.limit), c.budget) << c.limit;
}

TEST(FsEvents, StartReportsHistoryOnlyWhenItPredatesTheProcess) {
    for (bool old : {false, true}) {
        SCOPED_TRACE(old ? "since before the process" : "since now");
        TempDir tmp;
        Options o;
        o.roots = {tmp.path()};
        Started s(o, old ? process_start_id() - 1 : current_event_id(), 3);
        ASSERT_TRUE(s.started);
        Collector& col = s.col;
        std::vector<Event> expect;
        if (old)
            expect.push_back({"/", 0, kMustScanSubDirs, 3});
        expect.push_back({"/", 0, kHistoryDone, 3});
        for (Event& e : col.seen)
            e.id = 0;
        EXPECT_EQ(col.seen, expect);
    }
}

TEST(FsEvents, ChangesArriveAsFolderRecords) {
    Fixture f;
    const TempDir& t = f.tmp;
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> folders;
        std::string never = {};  // a path that must not be reported
    };
    std::vector<Step> steps = {
        {"create a file", [&] { t.write("a/new.txt", "x"); }, {t / "a"}},
        {"append to a file", [&] { append(t / "a/new.txt", "more"); }, {t / "a"}},
        {"rename a file", [&] { std::filesystem::rename(t / "a/new.txt", t / "a/renamed.txt"); }, {t / "a"}},
        {"move a file across",
         [&] { std::filesystem::rename(t / "a/renamed.txt", t / "b/moved.txt"); },
         {t / "a", t / "b"}},
        {"delete a file", [&] { std::filesystem::remove(t / "b/moved.txt"); }, {t / "b"}},
        {"file in a deep folder", [&] { t.write("a/deep/x", ""); }, {t / "a/deep"}},
        {"new folder", [&] { std::filesystem::create_directory(t / "b/sub"); }, {t / "b"}},
        {"file in the new folder", [&] { t.write("b/sub/f", ""); }, {t / "b/sub"}},
        {"move a folder across", [&] { std::filesystem::rename(t / "b/sub", t / "a/sub2"); }, {t / "a", t / "b"}},
        {"file in the moved folder", [&] { t.write("a/sub2/g", ""); }, {t / "a/sub2"}, t / "b/sub"},
        {"delete a folder tree", [&] { std::filesystem::remove_all(t / "a/deep"); }, {t / "a"}},
        {"folder with a name that is not UTF-8", [&] { t.mkdir("b/\xff\xfe"); }, {t / "b"}},
        {"file in it", [&] { t.write("b/\xff\xfe/f"); }, {t / "b/\xff\xfe"}},
    };
    uint64_t last_id = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        f.col.seen.clear();
        s.act();
        for (const std::string& folder : s.folders)
            EXPECT_TRUE(f.col.wait_path(folder)) << folder;
        for (const Event& e : f.col.seen) {
            EXPECT_EQ(e.generation, 7u);
            EXPECT_GT(e.id, last_id);
            last_id = e.id;
            EXPECT_NE(e.path, s.never);
        }
        f.col.drain();
    }
}

TEST(FsEvents, ContentChangesSettleWhileNameChangesGoOutAtOnce) {
    Options o;
    o.settle = std::chrono::hours(1);
    Fixture f(o);
    const TempDir& t = f.tmp;
    struct Case {
        const char* name;
        std::function<void()> act;  // changes something in a/
        bool at_once;
    };
    std::vector<Case> cases = {
        {"append to a file", [&] { append(t / "a/one.txt", "more"); }, false},
        {"change a file's mode",
         [&] {
             using std::filesystem::perms;
             std::filesystem::permissions(t / "a/one.txt", perms::owner_read | perms::owner_write);
         },
         false},
        {"create a file", [&] { t.write("a/two.txt", "2"); }, true},
        {"rename a file", [&] { std::filesystem::rename(t / "a/two.txt", t / "a/three.txt"); }, true},
        {"delete a file", [&] { std::filesystem::remove(t / "a/three.txt"); }, true},
        {"write to a file, then make one", [&] {
             append(t / "a/one.txt", "more");
             t.write("a/four.txt");
         },
         true},
    };
    int marker = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.col.seen.clear();
        c.act();
        // A name change elsewhere afterwards: a name change in a/ arrives no later.
        std::string mark = "b/mark" + std::to_string(++marker);
        t.write(mark);
        ASSERT_TRUE(f.col.wait_path(t / "b"));
        bool seen_a = false;
        for (const Event& e : f.col.seen)
            seen_a = seen_a || e.path == t / "a";
        EXPECT_EQ(seen_a, c.at_once);
        f.col.drain();
    }
}

TEST(FsEvents, ContentChangesOfAFolderArriveAsOneRecordPerSettle) {
    Options o;
    o.settle = 2s;
    Fixture f(o);
    // Written 50 times well within a settle.
    for (int i = 0; i < 50; ++i) {
        append(f.tmp / "a/one.txt", "line\n");
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(f.col.wait_path(f.tmp / "a"));
    f.col.drain();
    size_t records = 0;
    for (const Event& e : f.col.seen)
        records += e.path == f.tmp / "a" ? 1 : 0;
    EXPECT_LE(records, 1u);  // the rest of the 50 writes came before the first record
}

TEST(FsEvents, TheEventThreadSleepsWithNothingToDoAndIsPacedInAFlood) {
    Options o;
    o.recheck_interval = 10ms;  // would wake it all the time if it re-checked with nothing unwatched
    o.latency = 100ms;
    Fixture f(o);
    uint64_t before = switches_of("kestrin-events");
    std::this_thread::sleep_for(500ms);
    EXPECT_LE(switches_of("kestrin-events") - before, 1u) << "woke with nothing to do";

    // 300 files in about 600 ms: the queue is read about once per latency, not once per file.
    before = switches_of("kestrin-events");
    for (int i = 0; i < 300; ++i) {
        f.tmp.write("b/f" + std::to_string(i));
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(f.col.wait_path(f.tmp / "b"));
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(switches_of("kestrin-events") - before, 40u);
}

// A file closed after every write, and nothing else: the queue is read about
// once per content pace, not once per latency; a name made meanwhile still
// goes out with the names.
TEST(FsEvents, AFileWrittenAllTheTimeIsReadAtTheContentPace) {
    Options o;
    o.latency = 10ms;
    o.content_pace = 200ms;
    o.settle = std::chrono::hours(1);
    Fixture f(o);
    // 200 closes in about 600 ms.
    uint64_t before = switches_of("kestrin-events");
    for (int i = 0; i < 200; ++i) {
        append(f.tmp / "a/one.txt", "line\n");
        std::this_thread::sleep_for(3ms);
    }
    std::this_thread::sleep_for(250ms);
    EXPECT_LE(switches_of("kestrin-events") - before, 16u) << "read at the latency's pace";

    f.col.seen.clear();
    for (int i = 0; i < 20; ++i) {
        append(f.tmp / "a/one.txt", "line\n");
        std::this_thread::sleep_for(3ms);
    }
    f.tmp.write("b/made");
    ASSERT_TRUE(f.col.wait_path(f.tmp / "b"));
    for (const Event& e : f.col.seen)
        EXPECT_NE(e.path, f.tmp / "a") << "the contents went out before they settled";
}

TEST(FsEvents, FolderCreatedWithContentsIsWatchedBeforeItsParentIsReported) {
    Fixture f;
    // Made elsewhere, then moved in whole: no event was seen for its insides.
    TempDir outside;
    outside.write("tree/x/y/z.txt", "z");
    std::filesystem::rename(outside / "tree", f.tmp / "b/tree");
    ASSERT_TRUE(f.col.wait_path(f.tmp / "b"));
    f.col.drain();
    f.tmp.write("b/tree/x/y/later.txt");
    EXPECT_TRUE(f.col.wait_path(f.tmp / "b/tree/x/y"));
    // Moved out: its watches go, nothing more is reported from it.
    std::filesystem::rename(f.tmp / "b/tree", outside / "back");
    ASSERT_TRUE(f.col.wait_path(f.tmp / "b"));
    size_t before = f.stream->watch_count();
    EXPECT_EQ(before, 4u);  // root, a, a/deep, b
}

// A folder made in a new folder just before that one is renamed: its creation
// is read after the rename happened but before the rename's own event.
TEST(FsEvents, AFolderMadeJustBeforeItsParentWasRenamedIsWatched) {
    Options o;
    o.latency = 500ms;  // what follows the first read waits in the queue
    Fixture f(o);
    const TempDir& t = f.tmp;
    const size_t before = f.stream->watch_count();
    t.mkdir("b/new");
    for (int i = 0; i < 60'000 && f.stream->watch_count() == before; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(f.stream->watch_count(), before + 1);
    t.mkdir("b/new/inner/deeper");
    std::filesystem::rename(t / "b/new", t / "b/renamed");
    ASSERT_TRUE(f.col.wait_path(t / "b"));
    f.col.drain();

    t.write("b/renamed/inner/deeper/f");
    EXPECT_TRUE(f.col.wait_path(t / "b/renamed/inner/deeper"));
    EXPECT_EQ(f.stream->watch_count(), before + 3);
}

// Past PATH_MAX a folder can't be watched by its path (ENAMETOOLONG): it is
// watched all the same, whether it was there at the start or made later.
TEST(FsEvents, FoldersBeyondPathMaxAreWatched) {
    for (bool before_start : {true, false}) {
        SCOPED_TRACE(before_start ? "made before the start" : "made while watched");
        TempDir t;
        t.mkdir("a");
        std::optional<deep_tree::Chain> chain;
        if (before_start)
            chain.emplace(t / "a");
        Options o;
        o.roots = {t.path()};
        auto [tx, rx] = make_channel<Batch>();
        Source src(tx, o);
        src.watch(current_event_id());
        Collector col{std::move(rx), {}};
        ASSERT_TRUE(col.wait_path("/", kHistoryDone));
        if (!before_start) {
            chain.emplace(t / "a");
            ASSERT_TRUE(col.wait_path(t / "a"));
        }
        for (int i = 0; i < 60'000 && src.watch_count() != 2 + chain->levels(); ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(src.watch_count(), 2 + chain->levels());
        EXPECT_TRUE(src.follows(chain->deepest()));
        col.drain();

        chain->write("made-deep");
        EXPECT_TRUE(col.wait_path(chain->deepest()));
        // Watch first, list second, below the limit as above it.
        chain->mkdir("new");
        ASSERT_TRUE(col.wait_path(chain->deepest()));
        col.drain();
        chain->write("new/in-new");
        EXPECT_TRUE(col.wait_path(chain->deepest() + "/new"));
    }
}

// A folder that can't be read can't be watched, and its relisting fails;
// once its mode lets it be read again it is watched and reported, so that
// what it holds reaches the index.
TEST(FsEvents, AFolderReadableAgainIsWatchedAndReported) {
    TempDir t;
    const std::string locked = t.mkdir("a/locked");
    t.mkdir("a/locked/inner");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    ModesHold modes;
    ASSERT_TRUE(modes.ok());
    Options o;
    o.roots = {t.path()};
    o.settle = 20ms;
    Started s(o, current_event_id(), 1);
    ASSERT_TRUE(s.started);
    ASSERT_EQ(s.stream->watch_count(), 2u) << "the locked folder has no watch";
    s.col.drain();

    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
    EXPECT_TRUE(s.col.wait_path(locked));
    for (int i = 0; i < 60'000 && s.stream->watch_count() != 4; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(s.stream->watch_count(), 4u);
    t.write("a/locked/inner/f");
    EXPECT_TRUE(s.col.wait_path(t / "a/locked/inner"));

    // Locked while watched and opened again: relisted again.
    for (mode_t mode : {0, 0755}) {
        SCOPED_TRACE(mode);
        s.col.drain();
        ASSERT_EQ(::chmod(locked.c_str(), mode), 0);
        EXPECT_TRUE(s.col.wait_path(locked));
    }
}

TEST(FsEvents, OverflowReportsDroppedEventsAndRewatches) {
    Fixture f;
    size_t watches = f.stream->watch_count();
    f.stream->inject_overflow();
    ASSERT_TRUE(f.col.wait_path("/", kMustScanSubDirs | kKernelDropped));
    EXPECT_EQ(f.stream->watch_count(), watches);
    f.tmp.write("a/deep/after-overflow");
    EXPECT_TRUE(f.col.wait_path(f.tmp / "a/deep"));
}

TEST(FsEvents, RunningOutOfWatchesFallsBackToRechecks) {
    {
        std::lock_guard lock(g_log_mutex);
        g_log.clear();
    }
    set_log_sink(capture);
    std::atomic<bool> shortfall_logged{false};
    Fixture f(capped("/", 2, shortfall_logged));  // "/": the fixture's own tree
    EXPECT_EQ(f.stream->watch_count(), 2u);
    EXPECT_EQ(f.stream->unwatched_count(), 2u);
    f.tmp.write("b/unwatched-change");
    f.tmp.write("a/deep/unwatched-change");
    EXPECT_TRUE(f.col.wait_path(f.tmp / "b"));
    EXPECT_TRUE(f.col.wait_path(f.tmp / "a/deep"));
    std::filesystem::create_directory(f.tmp / "b/newsub");
    ASSERT_TRUE(f.col.wait_path(f.tmp / "b"));
    f.col.drain();
    f.tmp.write("b/newsub/inner");
    EXPECT_TRUE(f.col.wait_path(f.tmp / "b/newsub"));
    set_log_sink(nullptr);
    std::lock_guard lock(g_log_mutex);
    size_t shortfall = 0;
    for (const std::string& line : g_log)
        if (line.find("sysctl fs.inotify.max_user_watches=") != std::string::npos)
            ++shortfall;
    EXPECT_EQ(shortfall, 1u);
}

TEST(FsEvents, RechecksListOnlyFoldersNewSinceTheLastCheck) {
    // One watch: the home folder u/h has it; its subfolders, the root, u and
    // w with its subtree are re-checked by time.
    TempDir t;
    for (int i = 0; i < 5; ++i) {
        t.mkdir("u/h/s" + std::to_string(i));
        t.mkdir("w/" + std::to_string(i) + "/x");
    }
    std::atomic<bool> shortfall_logged{false};
    Options o = capped(t.path(), 1, shortfall_logged);
    o.home = t / "u/h";
    Started s(o, current_event_id(), 1);
    ASSERT_TRUE(s.started);
    Collector& col = s.col;
    auto& stream = s.stream;
    ASSERT_EQ(stream->watch_count(), 1u);
    col.drain();

    struct Step {
        const char* what;
        std::function<void()> act;
        std::string reported;  // the folder whose record shows the step was seen
        uint64_t most_listed;  // the folders the re-checks may list for it
    };
    const Step steps[] = {
        // u is listed for new folders; the watched u/h below it is not walked again.
        {"a file made in a re-checked folder above a watched one", [&] { t.write("u/file"); }, t / "u", 1},
        // The freed watch goes to the root; u and w below it are known and not walked again.
        {"a watch freed", [&] { std::filesystem::remove_all(t / "u/h"); }, t / "u", 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        uint64_t before = stream->folders_listed();
        step.act();
        ASSERT_TRUE(col.wait_path(step.reported));
        std::this_thread::sleep_for(300ms);  // about fifteen more re-checks with nothing new
        EXPECT_LE(stream->folders_listed() - before, step.most_listed);
        col.drain();
    }
    // What is re-checked still reports its changes.
    EXPECT_EQ(stream->watch_count(), 1u);
    t.write("w/3/x/later");
    EXPECT_TRUE(col.wait_path(t / "w/3/x"));
}

// At the watch cap nothing is asked of the kernel for a folder without a
// watch: adding a watch to take it back leaves an event in the queue, and a
// start or re-check over more folders than the queue holds overflowed it,
// which swept the whole tree again, and again.
TEST(FsEvents, FoldersBeyondTheCapLeaveNothingInTheQueue) {
    TempDir t;
    for (int i = 0; i < 20; ++i)
        t.mkdir("w/" + std::to_string(i));
    std::atomic<bool> shortfall_logged{false};
    Started s(capped(t.path(), 1, shortfall_logged), current_event_id(), 1);
    ASSERT_TRUE(s.started);
    Collector& col = s.col;
    auto& stream = s.stream;
    ASSERT_EQ(stream->watch_count(), 1u);
    EXPECT_EQ(stream->unwatched_count(), 21u);
    std::this_thread::sleep_for(300ms);  // about fifteen re-checks
    EXPECT_EQ(stream->events_read(), 0u);
    // The folders without a watch are still followed by the re-checks.
    t.write("w/3/later");
    EXPECT_TRUE(col.wait_path(t / "w/3"));
}

TEST(FsEvents, TheHomeFolderIsWatchedFirst) {
    TempDir t;
    t.mkdir("a/deep");
    t.mkdir("b/sub");
    Options o;
    o.roots = {t.path()};
    o.home = t / "b";
    o.max_watches = 2;  // b and b/sub; the root, a and a/deep go without
    Started s(o, current_event_id(), 1);
    ASSERT_TRUE(s.started);
    Collector& col = s.col;
    auto& stream = s.stream;
    EXPECT_EQ(stream->watch_count(), 2u);
    EXPECT_EQ(stream->unwatched_count(), 3u);
    t.write("b/sub/in-home");
    EXPECT_TRUE(col.wait_path(t / "b/sub"));
}

// A source follows a folder when its stream reaches the folder and holds a
// watch for it: not beyond a link, not in a skipped folder, not outside the
// roots, and not where no watch was left (home first: b and b/sub take both).
TEST(FsEvents, ASourceFollowsTheFoldersItsStreamWatches) {
    TempDir t;
    t.mkdir("root/a/deep");
    t.mkdir("root/b/sub");
    t.mkdir("root/skipped");
    t.mkdir("elsewhere");
    std::filesystem::create_directory_symlink(t / "root/b", t / "root/link");
    auto [tx, rx] = make_channel<Batch>();
    std::atomic<bool> shortfall_logged{false};
    Options o;
    o.roots = {t / "root"};
    o.home = t / "root/b";
    o.skip = {t / "root/skipped"};
    o.max_watches = 2;
    o.shortfall_logged = &shortfall_logged;
    Source src(tx, o);
    src.watch(current_event_id());
    ASSERT_EQ(src.watch_count(), 2u);
    struct Case {
        std::string folder;
        bool follows;
    };
    const std::vector<Case> cases = {
        {t / "root/b", true},         {t / "root/b/sub", true}, {t / "root/b/sub/", true},   {t / "root/a", false},
        {t / "root/a/deep", false},   {t / "root", false},      {t / "root/skipped", false}, {t / "root/link", false},
        {t / "root/link/sub", false}, {t / "elsewhere", false}, {"relative/b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(src.follows(c.folder), c.follows) << c.folder;
}

TEST(FsEvents, SourceReplacesItsStreamWithANewGeneration) {
    TempDir tmp;
    auto [tx, rx] = make_channel<Batch>();
    Options o;
    o.roots = {tmp.path()};
    Source src(tx, o);
    src.watch(current_event_id());
    src.watch(current_event_id());
    EXPECT_EQ(src.state().generation.load(), 2u);
    EXPECT_TRUE(src.state().replaying.load());
    Collector col{std::move(rx), {}};
    ASSERT_TRUE(col.wait_for([](const std::vector<Event>& evs) {
        int done = 0;
        for (const Event& e : evs)
            done += (e.flags & kHistoryDone) ? 1 : 0;
        return done == 2;
    }));
    col.drain();
    tmp.write("f");
    ASSERT_TRUE(col.wait_path(tmp.path()));
    for (const Event& e : col.seen)
        EXPECT_EQ(e.generation, 2u);
    EXPECT_TRUE(src.inject_overflow());
}

}  // namespace
}  // namespace kestrin::fsevents
