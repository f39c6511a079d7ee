#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kestrin/content/grep.h"
#include "kestrin/content/lanes.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using kestrin::content::Helpers;
using kestrin::content::par_claim;
using kestrin::content::run_lanes;

TEST(ContentLanes, RunsEachLaneExactlyOnce) {
    Helpers pool(3);
    for (uint64_t n : {0, 1, 2, 4, 9, 40}) {
        SCOPED_TRACE(n);
        std::atomic<uint64_t> calls{0};
        std::mutex mu;
        std::set<std::thread::id> threads;
        auto lane = [&] {
            calls.fetch_add(1);
            std::lock_guard lock(mu);
            threads.insert(std::this_thread::get_id());
        };
        ASSERT_TRUE(run_lanes(n, lane, &pool).ok());
        EXPECT_EQ(calls.load(), std::max<uint64_t>(n, 1));
        // The pool has 3 helpers; the caller takes every slot they leave.
        EXPECT_LE(threads.size(), std::min<uint64_t>(std::max<uint64_t>(n, 1), 4));
        if (n < 2) {
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }
}

TEST(ContentLanes, OneLaneRunsInlineWithoutThePool) {
    bool before = kestrin::content::helpers_started();
    std::thread::id ran;
    auto lane = [&] { ran = std::this_thread::get_id(); };
    ASSERT_TRUE(run_lanes(1, lane).ok());
    EXPECT_EQ(ran, std::this_thread::get_id());
    EXPECT_EQ(kestrin::content::helpers_started(), before);
}

TEST(ContentLanes, FailingLaneIsReportedAfterTheOthersFinish) {
    testing_support::LogCapture log;
    Helpers pool(3);
    std::atomic<uint64_t> slot{0}, finished{0};
    auto lane = [&] {
        if (slot.fetch_add(1) == 2)
            throw std::runtime_error("boom");
        finished.fetch_add(1);
    };
    auto st = run_lanes(4, lane, &pool);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text, "A search lane panicked.");
    EXPECT_EQ(finished.load(), 3u);
    auto lines = log.taken();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "search lane failed: boom");
    // The pool still serves later runs.
    std::atomic<uint64_t> calls{0};
    auto ok_lane = [&] { calls.fetch_add(1); };
    EXPECT_TRUE(run_lanes(4, ok_lane, &pool).ok());
    EXPECT_EQ(calls.load(), 4u);
}

TEST(ContentLanes, ConcurrentRunsBothComplete) {
    Helpers pool(2);
    constexpr int kRuns = 50;
    std::atomic<uint64_t> a{0}, b{0};
    auto runner = [&](std::atomic<uint64_t>& count) {
        for (int i = 0; i < kRuns; ++i) {
            auto lane = [&] { count.fetch_add(1); };
            EXPECT_TRUE(run_lanes(8, lane, &pool).ok());
        }
    };
    std::thread t1(runner, std::ref(a));
    std::thread t2(runner, std::ref(b));
    t1.join();
    t2.join();
    EXPECT_EQ(a.load(), kRuns * 8u);
    EXPECT_EQ(b.load(), kRuns * 8u);
}

TEST(ContentLanes, GrowingPostStartsHelpersWhileOthersAreBusy) {
    Helpers pool(1, 3);
    std::atomic<bool> go{false};
    std::atomic<uint64_t> calls{0};
    auto wait_for_go = [&] {
        calls.fetch_add(1);
        while (!go.load())
            std::this_thread::yield();
    };
    auto job_of = [&](uint64_t n) {
        auto job = std::make_shared<kestrin::content::Lanes>();
        job->context = &wait_for_go;
        job->function = [](void* c) { (*static_cast<decltype(wait_for_go)*>(c))(); };
        job->n = n;
        return job;
    };
    auto busy = job_of(1);
    ASSERT_EQ(pool.post(busy, 1), 1u);
    while (calls.load() < 1)
        std::this_thread::yield();
    // The only helper is busy: a plain post finds no one, a growing one starts
    // helpers up to the pool's most.
    auto more = job_of(3);
    EXPECT_EQ(pool.post(more, 3), 0u);
    EXPECT_EQ(pool.post(more, 3, true), 2u);
    EXPECT_EQ(pool.size(), 3u);
    // At its most, a growing post leaves the job to the first helper that finishes.
    auto waiting = job_of(1);
    EXPECT_EQ(pool.post(waiting, 1, true), 0u);
    go = true;
    more->work();  // the slot no helper took
    while (busy->done.load() < 1 || more->done.load() < 3 || waiting->done.load() < 1)
        std::this_thread::yield();
    EXPECT_EQ(calls.load(), 5u);
    EXPECT_EQ(pool.size(), 3u);
    // Every helper becomes free again, and there are no more free than helpers.
    uint64_t free_now = 0;
    for (int i = 0; i < 10'000 && free_now < 3; ++i) {
        free_now = pool.post(job_of(0), 4);
        EXPECT_LE(free_now, 3u);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(free_now, 3u);
}

TEST(ContentLanes, ParClaimHandsEachItemOnceInOrder) {
    Helpers pool(7);
    {
        std::vector<int> none;
        auto r = par_claim(
            none, 8, [](int v) { return v; }, &pool);
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(r->empty());
    }
    {
        std::vector<std::string> three{"a", "b", "c"};
        auto r = par_claim(
            three, 8, [](const std::string& s) { return s + s; }, &pool);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, (std::vector<std::string>{"aa", "bb", "cc"}));
    }
    constexpr size_t kItems = 20000;
    std::vector<size_t> items(kItems);
    for (size_t i = 0; i < kItems; ++i)
        items[i] = i;
    std::vector<std::atomic<int>> seen(kItems);
    auto r = par_claim(
        items, 8,
        [&](size_t i) {
            seen[i].fetch_add(1);
            return i * 3;
        },
        &pool);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), kItems);
    for (size_t i = 0; i < kItems; ++i) {
        ASSERT_EQ(seen[i].load(), 1) << i;
        ASSERT_EQ((*r)[i], i * 3) << i;
    }
}

TEST(ContentLanes, ParClaimReportsAFailingItem) {
    Helpers pool(3);
    testing_support::LogCapture log;
    std::vector<int> items{1, 2, 3, 4, 5, 6};
    auto r = par_claim(
        items, 4,
        [](int v) {
            if (v == 4)
                throw std::runtime_error("bad item");
            return v;
        },
        &pool);
    EXPECT_FALSE(r.ok());
}

std::set<std::string> thread_names() {
    std::set<std::string> names;
    DIR* d = ::opendir("/proc/self/task");
    if (!d)
        return names;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(in, name);
        names.insert(name);
    }
    ::closedir(d);
    return names;
}

TEST(ContentLanes, ProcessPoolNamesItsHelpersFromOne) {
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    unsigned expected = std::max<long>(online > 0 ? online : 8, 8) - 1;
    EXPECT_EQ(kestrin::content::helper_count(), expected);
    // Earlier tests of this process may have started the pool and grown it
    // with greps under a budget: its size then is only at least the count.
    const bool fresh = !kestrin::content::helpers_started();
    auto& pool = kestrin::content::helpers();
    EXPECT_TRUE(kestrin::content::helpers_started());
    const size_t size = pool.size();
    if (fresh)
        ASSERT_EQ(size, expected);
    else
        ASSERT_GE(size, expected);
    auto names = thread_names();
    for (size_t i = 1; i <= size; ++i)
        EXPECT_TRUE(names.count("kestrin-help-" + std::to_string(i))) << i;
    EXPECT_FALSE(names.count("kestrin-help-0"));
    EXPECT_FALSE(names.count("kestrin-help-" + std::to_string(size + 1)));
}

TEST(ContentLanes, LaneCountFollowsPerformanceCores) {
    const struct {
        const char* name;
        std::optional<std::string> cores;
        long online;
        uint64_t lanes;
    } cases[] = {
        {"no core list, 8 processors", std::nullopt, 8, 6},
        {"no core list, 2 processors", std::nullopt, 2, 4},
        {"no core list, 5 processors", std::nullopt, 5, 5},
        {"unknown processor count", std::nullopt, -1, 4},
        {"four performance cores", "0-3\n", 16, 4},
        {"many performance cores", "0-7,16-23\n", 32, 6},
        {"single cpus", "0,2,4,6,8\n", 16, 5},
        {"unreadable list falls back", "garbage", 5, 5},
        {"empty list falls back", "", 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kestrin::content::lanes_for(c.cores, c.online), c.lanes);
    }
    auto n = kestrin::content::readers_more();
    EXPECT_GE(n, 4u);
    EXPECT_LE(n, 6u);
}

// Files 0..n-1; those in `hits` hold the pattern.
std::vector<std::string> make_files(const testing_support::TempDir& tmp, size_t n, const std::set<size_t>& hits) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < n; ++i)
        paths.push_back(tmp.write("f" + std::to_string(i) + ".txt", hits.count(i) ? "a\nneedle\n" : "a\nhay\n"));
    return paths;
}

kestrin::content::Grep needle_grep() {
    auto g = kestrin::content::Grep::with_case("needle", kestrin::content::KIND_LITERAL, kestrin::content::CASE_SMART);
    EXPECT_TRUE(g.ok());
    g->budget.reset();
    return std::move(g.value());
}

std::vector<uint64_t> result_items(kestrin::content::VerifyRun& run) {
    std::vector<uint64_t> out;
    for (const auto& [i, m] : run.results)
        out.push_back(i);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ContentVerify, StopsClaimingAtTheLimit) {
    testing_support::TempDir tmp;
    auto paths = make_files(tmp, 30, {2, 3, 5, 7, 11, 13, 17, 19, 23, 29});
    auto grep = needle_grep();
    auto of = [&](uint64_t i, std::string& out) {
        out = paths[i];
        return true;
    };
    const struct {
        const char* name;
        uint64_t limit, cursor;
        std::vector<uint64_t> results;
        uint64_t searched;
    } cases[] = {
        {"limit reached", 3, 0, {2, 3, 5}, 6},
        {"limit 0 claims nothing", 0, 0, {}, 0},
        {"cursor past the end", 5, 30, {}, 0},
        {"cursor inside", 2, 20, {23, 29}, 10},
        {"limit above the matches", 50, 0, {2, 3, 5, 7, 11, 13, 17, 19, 23, 29}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrin::content::VerifyRun run(grep, paths.size(), c.limit);
        run.cursor = c.cursor;
        ASSERT_TRUE(kestrin::content::verify_lanes(1, run, kestrin::content::path_of(of)).ok());
        EXPECT_EQ(result_items(run), c.results);
        EXPECT_EQ(run.searched.load(), c.searched);
        EXPECT_EQ(run.matched.load(), c.results.size());
    }
}

TEST(ContentVerify, BudgetLeavesTakenItemsUnstarted) {
    testing_support::TempDir tmp;
    auto paths = make_files(tmp, 20, {1, 4, 5, 9});
    auto grep = needle_grep();
    grep.budget = std::chrono::milliseconds(250);
    // One lane: item 5's path look-up moves the run's start an hour back, so
    // the budget is spent before item 5 is opened: it is taken but not started.
    kestrin::content::VerifyRun run(grep, paths.size(), 100);
    auto of = [&](uint64_t i, std::string& out) {
        if (i == 5)
            run.start -= std::chrono::hours(1);
        out = paths[i];
        return true;
    };
    ASSERT_TRUE(kestrin::content::verify_lanes(1, run, kestrin::content::path_of(of)).ok());
    EXPECT_EQ(result_items(run), (std::vector<uint64_t>{1, 4}));
    EXPECT_EQ(run.searched.load(), 5u);
    EXPECT_EQ(run.cursor.load(), 6u);
    EXPECT_EQ(run.reached(), 5u);

    // A start in the future (a clock that went back) counts as no time spent.
    kestrin::content::VerifyRun later(grep, paths.size(), 100);
    later.start += std::chrono::hours(1);
    auto plain = [&](uint64_t i, std::string& out) {
        out = paths[i];
        return true;
    };
    ASSERT_TRUE(kestrin::content::verify_lanes(4, later, kestrin::content::path_of(plain)).ok());
    EXPECT_EQ(result_items(later), (std::vector<uint64_t>{1, 4, 5, 9}));

    // A zero budget spent before the run: nothing is claimed.
    grep.budget = std::chrono::nanoseconds(0);
    kestrin::content::VerifyRun none(grep, paths.size(), 100);
    none.start -= std::chrono::seconds(1);
    ASSERT_TRUE(kestrin::content::verify_lanes(4, none, kestrin::content::path_of(plain)).ok());
    EXPECT_TRUE(none.results.empty());
    EXPECT_EQ(none.searched.load(), 0u);
    EXPECT_EQ(none.reached(), 0u);
}

// A clock that advances 1 ms for every 16 KiB the run has read: a budget of
// 250 ms is spent after 4,000 KiB, whatever the machine's load.
void clock_by_bytes(kestrin::content::VerifyRun& run) {
    run.clock = [&run] { return run.start + std::chrono::milliseconds(run.bytes.load() / 16'384); };
}
constexpr uint64_t kBudgetBytes = 250 * 16'384;

TEST(ContentVerify, BudgetStopsTheLanesWithinTheirHeldFiles) {
    testing_support::TempDir tmp;
    // 300 files of 16 KiB, every 7th holding the pattern on its last line. With
    // read-ahead a lane claims 64 items at once after its first 64 and keeps 8
    // open ahead: none of them is started once the budget is spent.
    std::string hay;
    while (hay.size() < 16'384 - 8)
        hay += "hay hay\n";
    std::vector<std::string> paths;
    for (size_t i = 0; i < 300; ++i)
        paths.push_back(tmp.write("f" + std::to_string(i) + ".txt", hay + (i % 7 ? "no hay!\n" : "needle!\n")));
    auto grep = needle_grep();
    grep.budget = std::chrono::milliseconds(250);
    for (uint64_t lanes : {1, 4}) {
        SCOPED_TRACE(testing::Message() << lanes << " lanes");
        kestrin::content::VerifyRun run(grep, paths.size(), 1000);
        run.read_ahead = true;
        clock_by_bytes(run);
        // Items named (and then opened ahead) after the budget was spent.
        std::atomic<uint64_t> late{0};
        auto of = [&](uint64_t i, std::string& out) {
            late += run.spent();
            out = paths[i];
            return true;
        };
        ASSERT_TRUE(kestrin::content::verify_lanes(lanes, run, kestrin::content::path_of(of)).ok());
        // Each lane may start one file before it sees the budget spent, and
        // name one item while another lane's read spends it.
        EXPECT_LE(run.bytes.load(), kBudgetBytes + lanes * 16'384);
        EXPECT_LE(late.load(), lanes - 1);
        EXPECT_EQ(run.bytes.load(), run.searched.load() * 16'384);
        // The items before the first one left out were all read, and their matches kept.
        const uint64_t reached = run.reached();
        EXPECT_LT(reached, paths.size());
        std::vector<uint64_t> want;
        for (uint64_t i = 0; i < reached; i += 7)
            want.push_back(i);
        std::vector<uint64_t> got;
        for (uint64_t i : result_items(run))
            if (i < reached)
                got.push_back(i);
        EXPECT_EQ(got, want);
    }
}

TEST(ContentVerify, BudgetCutsABigFileBetweenBlocks) {
    testing_support::TempDir tmp;
    // 10 MiB of text (the most a file may hold) with the pattern on the first
    // and the last line; the budget is spent after 4,000 KiB of it.
    std::string text;
    text.reserve(kestrin::content::kMaxFileBytes);
    text += "needle first\n";
    while (text.size() < kestrin::content::kMaxFileBytes - 200)
        text += "lorem ipsum dolor sit amet, consectetur adipiscing elit\n";
    text += "needle last\n";
    const std::string big = tmp.write("big.txt", text);
    const std::string small = tmp.write("small.txt", "needle small\n");
    const std::vector<std::string> paths{big, small};
    auto of = [&](uint64_t i, std::string& out) {
        out = paths[i];
        return true;
    };
    const struct {
        const char* name;
        std::optional<std::chrono::nanoseconds> budget;
        uint64_t max_lines;
        std::vector<std::string> lines;  // kept from the big file
        uint64_t reached;
    } cases[] = {
        // The match before the cut is kept, but the file may hold more lines.
        {"cut, fewer lines than it may keep", std::chrono::milliseconds(250), 5, {"needle first"}, 0},
        // One line is all it may give: the cut left nothing out.
        {"cut, every line it may keep", std::chrono::milliseconds(250), 1, {"needle first"}, 1},
        {"generous budget", std::chrono::seconds(10), 5, {"needle first", "needle last"}, 2},
        {"no budget", std::nullopt, 5, {"needle first", "needle last"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto grep = needle_grep();
        grep.budget = c.budget;
        grep.max_lines = c.max_lines;
        kestrin::content::VerifyRun run(grep, paths.size(), 100);
        clock_by_bytes(run);
        ASSERT_TRUE(kestrin::content::verify_lanes(1, run, kestrin::content::path_of(of)).ok());
        EXPECT_EQ(run.reached(), c.reached);
        const bool whole = c.reached == paths.size();
        if (whole)
            EXPECT_EQ(run.bytes.load(), text.size() + 13);
        else
            EXPECT_LE(run.bytes.load(), kBudgetBytes + kestrin::content::kReadBlock);
        std::vector<std::string> lines;
        for (const auto& [i, m] : run.results)
            if (i == 0)
                for (const auto& [n, shown] : m.lines)
                    lines.push_back(shown);
        EXPECT_EQ(lines, c.lines);
        // The small file after the big one is not started once the budget is spent.
        EXPECT_EQ(result_items(run).size(), whole ? 2u : lines.empty() ? 0u : 1u);
    }
}

// Holds a verification lane in a system call until released: in the open of
// the file named "slow.txt", or in the read of a pipe the open hands out as
// that file. Without a release it lets go after a minute by itself.
struct Holder {
    enum class In { Open, Read };

    explicit Holder(In where) : in(where) {
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        watchdog = std::thread([this] {
            std::unique_lock lock(mu);
            if (!cv.wait_for(lock, std::chrono::minutes(1), [&] { return released; }))
                gave_up = true;
            lock.unlock();
            let_go();
        });
    }
    ~Holder() {
        release();
        watchdog.join();
        ::close(fds[0]);
    }

    kestrin::content::OpenFile hook(const std::shared_ptr<Holder>& self) {
        return [self](const std::string& path) -> std::optional<kestrin::content::Opened> {
            if (!path.ends_with("/slow.txt"))
                return kestrin::content::open_sized(path);
            self->held = true;
            if (self->in == In::Read)
                return kestrin::content::Opened{kestrin::fs::Fd(::dup(self->fds[0])), 4096};
            char c;
            (void)!::read(self->fds[0], &c, 1);
            return kestrin::content::open_sized(path);
        };
    }

    void release() {
        {
            std::lock_guard lock(mu);
            released = true;
        }
        cv.notify_all();
    }

    // A byte for a held open; for a held read, less than the size it was given.
    void let_go() {
        std::string_view data = in == In::Read ? "needle slow\n" : "x";
        EXPECT_EQ(::write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
        ::close(fds[1]);
    }

    In in;
    int fds[2] = {-1, -1};
    std::atomic<bool> held{false};
    std::mutex mu;
    std::condition_variable cv;
    bool released = false;
    std::atomic<bool> gave_up{false};
    std::thread watchdog;
};

TEST(ContentVerify, LaneHeldInASystemCallIsLeftBehind) {
    testing_support::TempDir tmp;
    // Room to grow: a held helper is not free for the next run.
    Helpers pool(2, 6);
    const std::vector<std::string> names{"a.txt", "slow.txt", "c.txt", "d.txt", "e.txt"};
    std::vector<std::string> all;
    for (const auto& name : names)
        all.push_back(tmp.write(name, name == "d.txt" ? "hay\n" : "needle " + name + "\n"));
    for (Holder::In in : {Holder::In::Open, Holder::In::Read}) {
        SCOPED_TRACE(in == Holder::In::Open ? "held in open" : "held in read");
        auto holder = std::make_shared<Holder>(in);
        uint64_t reached = 0;
        {
            // Everything the caller owns goes away while the lane is still held.
            auto grep = needle_grep();
            grep.budget = std::chrono::milliseconds(250);
            std::vector<std::string> paths = all;
            auto of = [&](uint64_t i, std::string& out) {
                out = paths[i];
                return true;
            };
            kestrin::content::VerifyRun run(grep, paths.size(), 100);
            run.open = holder->hook(holder);
            // The budget is spent once one lane is held and the other has
            // matched the three other files; from then on the clock moves 1 ms
            // a call, so the margin passes on the caller's own look-ups.
            std::atomic<uint64_t> ticks{0};
            run.clock = [&run, &ticks, &holder] {
                if (!holder->held.load() || run.matched.load() < 3)
                    return run.start;
                return run.start + std::chrono::hours(1) + std::chrono::milliseconds(ticks.fetch_add(1));
            };
            ASSERT_TRUE(kestrin::content::verify_lanes(2, run, kestrin::content::path_of(of), &pool).ok());
            EXPECT_FALSE(holder->gave_up.load());
            EXPECT_EQ(result_items(run), (std::vector<uint64_t>{0, 2, 4}));
            // Not finished: the held file counts as unexamined.
            reached = run.reached();
            EXPECT_EQ(reached, 1u);
            EXPECT_EQ(run.cursor.load(), 5u);
            EXPECT_EQ(run.bytes.load(), 3 * 13 + 4);  // the other four files, and nothing of the held one
        }
        holder->release();
        // The next page starts at the held file and reads it.
        auto grep = needle_grep();
        kestrin::content::VerifyRun next(grep, all.size(), 100);
        next.cursor = reached;
        auto of = [&](uint64_t i, std::string& out) {
            out = all[i];
            return true;
        };
        ASSERT_TRUE(kestrin::content::verify_lanes(2, next, kestrin::content::path_of(of), &pool).ok());
        EXPECT_EQ(result_items(next), (std::vector<uint64_t>{1, 2, 4}));
    }
    // The pool's destruction joins the helper that was held, now free.
}

TEST(ContentVerify, ManyLanesFindEveryMatchOnce) {
    testing_support::TempDir tmp;
    std::set<size_t> hits;
    for (size_t i = 0; i < 300; i += 7)
        hits.insert(i);
    auto paths = make_files(tmp, 300, hits);
    // Declined items, links and folders are skipped.
    ASSERT_EQ(::symlink(paths[14].c_str(), (tmp / "link.txt").c_str()), 0);
    paths[14] = tmp / "link.txt";
    paths[21] = tmp.path();
    auto grep = needle_grep();
    auto of = [&](uint64_t i, std::string& out) {
        if (i == 28)
            return false;
        out = paths[i];
        return true;
    };
    std::vector<uint64_t> want;
    for (size_t i : hits)
        if (i != 14 && i != 21 && i != 28)
            want.push_back(i);
    // One lane takes all 300 items, so with read-ahead it reaches batch mode.
    for (auto [lanes, read_ahead] :
         {std::pair{1, false}, std::pair{1, true}, std::pair{6, false}, std::pair{6, true}}) {
        SCOPED_TRACE(testing::Message() << lanes << " lanes, read-ahead " << read_ahead);
        kestrin::content::VerifyRun run(grep, paths.size(), 1000);
        run.read_ahead = read_ahead;
        run.check_text = true;
        ASSERT_TRUE(kestrin::content::verify_lanes(lanes, run, kestrin::content::path_of(of)).ok());
        EXPECT_EQ(result_items(run), want);
        EXPECT_EQ(run.searched.load(), 299u);
        EXPECT_EQ(run.gate->load(), 0u);
        for (const auto& [i, m] : run.results)
            EXPECT_EQ(m.path, paths[i]);
    }
}

}  // namespace
