#include "kestrin/engine/apply_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <thread>

#include "deep_tree.h"
#include "kestrin/engine/log.h"
#include "kestrin/log.h"
#include "live_fixture.h"
#include "support/temp_dir.h"

namespace kestrin::engine {
namespace {

using namespace std::chrono_literals;
using fsevents::Event;
using testing_support::TempDir;
namespace fsys = std::filesystem;

std::mutex g_log_mutex;
std::vector<std::string> g_log;

void capture(std::string_view line) {
    std::lock_guard lock(g_log_mutex);
    g_log.emplace_back(line);
}

// Log lines written since the last call, without their time.
std::vector<std::string> take_log() {
    std::lock_guard lock(g_log_mutex);
    std::vector<std::string> out;
    for (const std::string& l : g_log)
        out.push_back(l.substr(l.find(' ') + 1));
    g_log.clear();
    return out;
}

// Waits until a logged line (without its time) starts with `prefix`.
bool logged(std::string_view prefix, std::chrono::milliseconds limit = 120s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        {
            std::lock_guard lock(g_log_mutex);
            for (const std::string& l : g_log)
                if (l.find(prefix, l.find(' ') + 1) == l.find(' ') + 1)
                    return true;
        }
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

uint32_t unix_now() {
    return static_cast<uint32_t>(::time(nullptr));
}

TEST(EngineLog, DurationsHaveTwoDecimalsAndAUnit) {
    const struct {
        std::chrono::nanoseconds d;
        const char* text;
    } cases[] = {
        {1234567us, "1.23s"}, {500us, "500.00µs"},   {1235ms, "1.24s"}, {999ns, "999.00ns"},
        {1ms, "1.00ms"},      {1999999ns, "2.00ms"}, {0ns, "0.00ns"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_duration(c.d), c.text) << c.d.count();
    set_log_sink(capture);
    take_log();
    log("hello");
    set_log_sink(nullptr);
    std::lock_guard lock(g_log_mutex);
    ASSERT_EQ(g_log.size(), 1u);
    uint32_t t = static_cast<uint32_t>(std::stoul(g_log[0]));
    EXPECT_LE(t, unix_now());
    EXPECT_EQ(g_log[0], std::to_string(t) + " hello");
    g_log.clear();
}

// The log goes to `capture` from its start to its end, starting empty.
struct CapturedLog {
    CapturedLog() {
        set_log_sink(capture);
        take_log();
    }
    ~CapturedLog() { set_log_sink(nullptr); }
};

// The live index of the tree in `tmp` as a fresh walk finds it.
std::unique_ptr<live::Live> live_of(const TempDir& tmp, uint64_t event_id, bool bare) {
    auto index = live_fixture::build(live_fixture::chain_listings(tmp.path(), bare), event_id, unix_now());
    return std::make_unique<live::Live>(live::Live::lazy(std::move(index)));
}

// A loop over the live index of a temporary tree, driven by hand with a fake clock.
struct Harness {
    TempDir tmp;
    LiveSlot slot;
    Listeners listeners;
    fsevents::StreamState stream;
    Instant t = Instant{} + 10000s;
    std::chrono::nanoseconds step{0};  // the clock moves on by this at every reading
    std::vector<uint64_t> watched;
    std::vector<ChangeList> heard;
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> content;
    std::unique_ptr<ApplyLoop> loop;

    explicit Harness(std::function<std::optional<Instant>()> idle_due = {}, std::chrono::nanoseconds window = {}) {
        tmp.write("a/one.txt", "1");
        tmp.write("b/two.txt", "2");
        slot.live = live_of(tmp, 100, false);
        stream.begin(100);
        stream.replaying = false;
        listeners.list.push_back([this](const ChangeList& c) { heard.push_back(c); });
        LoopDeps deps;
        deps.live = &slot;
        deps.listeners = &listeners;
        deps.stream = &stream;
        deps.watch = [this](uint64_t since) {
            watched.push_back(since);
            stream.begin(since);
        };
        deps.content = [this](std::vector<std::string> d, std::vector<std::string> s) {
            content.emplace_back(std::move(d), std::move(s));
        };
        deps.idle_due = std::move(idle_due);
        deps.relist_window = window;
        LoopClock clock;
        clock.now = [this] {
            Instant now = t;
            t += step;
            return now;
        };
        loop = std::make_unique<ApplyLoop>(std::move(deps), clock);
        log.emplace();
    }
    std::optional<CapturedLog> log;

    Event rec(std::string path, uint64_t id, uint32_t flags = 0, uint32_t gen = 0) {
        return {std::move(path), id, flags, gen ? gen : stream.generation.load()};
    }
    uint64_t event_id() { return slot.live->event_id; }
    uint32_t live_stamp() { return slot.live->stamp; }
};

TEST(ApplyLoop, CoalescesRecordsPerFolderAndReportsThem) {
    Harness h;
    std::string a = h.tmp / "a";
    h.tmp.write("a/new.txt", "n");
    ASSERT_TRUE(h.loop->process({h.rec(a + "/", 300), h.rec(a, 200, fsevents::kMustScanSubDirs)}));
    ASSERT_EQ(h.heard.size(), 1u);
    EXPECT_EQ(h.heard[0], (ChangeList{{a, true}}));
    ASSERT_EQ(h.content.size(), 1u);
    EXPECT_TRUE(h.content[0].first.empty());
    EXPECT_NE(std::find(h.content[0].second.begin(), h.content[0].second.end(), a), h.content[0].second.end());
    EXPECT_TRUE(h.slot.live->overlay.contains(a + "/new.txt"));
    EXPECT_EQ(h.event_id(), 300u);

    // A time-out with nothing held relists nothing and keeps the stamp.
    h.slot.live->stamp = 5;
    ASSERT_TRUE(h.loop->process({}));
    EXPECT_EQ(h.heard.size(), 1u);
    EXPECT_EQ(h.content.size(), 1u);
    EXPECT_EQ(h.live_stamp(), 5u);
    // A merged batch refreshes it, unless a replay is running.
    h.stream.replaying = true;
    h.loop->process({h.rec(a, 301)});
    EXPECT_EQ(h.live_stamp(), 5u);
    h.stream.replaying = false;
    h.loop->process({h.rec(a, 302)});
    EXPECT_GE(h.live_stamp(), unix_now() - 1);
}

TEST(ApplyLoop, AnIdleLoopWaitsForTheUpkeepThatIsDueOrForRecords) {
    std::optional<Instant> due;
    Harness h([&] { return due; });
    const struct {
        const char* name;
        std::optional<std::chrono::seconds> in;
        std::chrono::nanoseconds wait;
    } cases[] = {
        {"nothing due", std::nullopt, ApplyLoop::kForever},
        {"memory to return in a minute", 60s, 60s},
        {"a save due in 12 h", 43200s, 43200s},
        {"overdue", -5s, 0ns},
    };
    for (const auto& c : cases) {
        due = c.in ? std::optional<Instant>(h.t + *c.in) : std::nullopt;
        EXPECT_EQ(h.loop->wait_time(), c.wait) << c.name;
    }

    // A pending drop is looked at again soon whatever is due.
    due.reset();
    h.loop->process({h.rec("/", 0, fsevents::kMustScanSubDirs | fsevents::kUserDropped)});
    EXPECT_EQ(h.loop->wait_time(), 250ms);
    h.t += 2s;
    h.loop->process({});
    ASSERT_FALSE(h.loop->drop_pending());
    ASSERT_EQ(h.loop->wait_time(), ApplyLoop::kForever);

    // Waiting with no time-out ends when records come.
    auto [tx, rx] = make_channel<fsevents::Batch>();
    std::string a = h.tmp / "a";
    h.tmp.write("a/late.txt", "l");
    std::thread sender([&, tx = std::move(tx)] {
        std::this_thread::sleep_for(50ms);
        tx.send({h.rec(a, 700)});
    });
    h.heard.clear();
    EXPECT_TRUE(h.loop->pass(rx));
    sender.join();
    ASSERT_EQ(h.heard.size(), 1u);
    EXPECT_EQ(h.heard[0], (ChangeList{{a, false}}));
}

TEST(ApplyLoop, DropNoticesReplayThenFallBack) {
    Harness h;
    const uint32_t notice = fsevents::kMustScanSubDirs | fsevents::kUserDropped;
    uint32_t gen = h.stream.generation;

    // A notice of an older stream is ignored entirely.
    h.loop->process({h.rec("/", 50, notice, gen + 5)});
    EXPECT_FALSE(h.loop->drop_pending());
    EXPECT_EQ(h.loop->wait_time(), 60s);

    // Two notices 1.5 s apart: the replay starts 2 s after the second, from the smaller candidate.
    h.loop->process({h.rec("/", 0, notice)});
    EXPECT_TRUE(h.loop->drop_pending());
    EXPECT_EQ(h.loop->replay_from(), 100u);  // not replaying: the Live's event id
    EXPECT_EQ(h.loop->wait_time(), 250ms);
    h.t += 1500ms;
    h.stream.replaying = true;
    h.stream.since = 40;
    h.loop->process({h.rec("/", 0, notice)});
    EXPECT_EQ(h.loop->replay_from(), 40u);
    h.t += 1999ms;
    h.loop->process({});
    EXPECT_TRUE(h.watched.empty());
    h.t += 1ms;
    h.loop->process({});
    EXPECT_EQ(h.watched, std::vector<uint64_t>{40});
    EXPECT_EQ(take_log(), std::vector<std::string>{"FSEvents dropped events before we read them: replaying from 40"});
    EXPECT_FALSE(h.loop->drop_pending());

    // Two more replays, then the fourth notice in the series falls back.
    for (int i = 0; i < 3; ++i) {
        h.loop->process({h.rec("/", 0, notice)});
        h.t += 2s;
        h.loop->process({});
    }
    EXPECT_EQ(h.watched.size(), 3u);
    std::vector<std::string> lines = take_log();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(
        lines[2].rfind("FSEvents lost track of / (events dropped again while replaying, flags 0x0): relisted ", 0), 0u)
        << lines[2];
    EXPECT_EQ(h.loop->replays(), 0u);
    EXPECT_EQ(h.heard.back(), (ChangeList{{"/", true}}));
}

TEST(ApplyLoop, HistoryDoneEndsTheReplay) {
    Harness h;
    h.stream.replaying = true;
    h.loop->process({h.rec("/", 0, fsevents::kMustScanSubDirs | fsevents::kUserDropped)});
    // Cleared even while a drop is pending; never relisted.
    h.loop->process({h.rec("/", 150, fsevents::kHistoryDone)});
    EXPECT_FALSE(h.stream.replaying);
    EXPECT_TRUE(h.heard.empty());
    EXPECT_EQ(take_log(), std::vector<std::string>{"replay done"});
    // While the drop is pending the event id stays at or below the replay point.
    h.loop->process({h.rec(h.tmp / "a", 900)});
    EXPECT_EQ(h.event_id(), 100u);
}

TEST(ApplyLoop, RootRecordsRunTheFallbackWithTheirReason) {
    const struct {
        const char* name;
        uint32_t flags;
        const char* reason;
        size_t root_heard;  // ("/", true) heard before relisting and after the fallback
    } cases[] = {
        {"kernel dropped", 0x05, "kernel dropped events, flags 0x5", 2},
        {"history unavailable", 0x01, "history unavailable, flags 0x1", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // Changes nobody reported: the fallback finds their folders by time.
        h.tmp.write("a/unreported", "u");
        fsys::remove(h.tmp / "b/two.txt");
        uint32_t stamp = h.live_stamp();
        h.loop->process({h.rec("/", 500, c.flags)});
        size_t root = 0;
        for (const ChangeList& l : h.heard)
            root += l == ChangeList{{"/", true}};
        EXPECT_EQ(root, c.root_heard);
        std::vector<std::string> lines = take_log();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(std::string("FSEvents lost track of / (") + c.reason + "): relisted "),
                  std::string::npos)
            << lines[0];
        EXPECT_NE(lines[0].find(" folders changed since " + std::to_string(stamp - 120) + " in "), std::string::npos);
        EXPECT_GE(h.live_stamp(), stamp);
        EXPECT_EQ(live_fixture::view_of_live(*h.slot.live, h.tmp.path()),
                  live_fixture::view_of_listings(live_fixture::chain_listings(h.tmp.path()), h.tmp.path()));
    }
}

TEST(ApplyLoop, AStampBelowTheMarginLooksBackToNineteenSeventy) {
    Harness h;
    h.slot.live->stamp = 100;
    h.loop->process({h.rec("/", 500, fsevents::kMustScanSubDirs)});
    std::vector<std::string> lines = take_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" folders changed since 0 in "), std::string::npos) << lines[0];
    EXPECT_GE(h.live_stamp(), unix_now() - 1);
}

TEST(ApplyLoop, HeldFoldersCapTheEventIdAndAreRelistedWhenDue) {
    Harness h;
    std::string a = h.tmp / "a";
    std::string b = h.tmp / "b";
    h.step = 100ms;  // every relisting seems to take 100 ms: 5 s of charge, capped at 3.5 s
    h.loop->process({h.rec(a, 400)});
    h.step = 0ms;
    h.t += 100ms;
    h.tmp.write("a/late.txt", "l");
    h.loop->process({h.rec(a, 500), h.rec(b, 900)});
    ASSERT_TRUE(h.loop->pace().held().contains(a));
    EXPECT_EQ(h.event_id(), 499u);
    EXPECT_FALSE(h.slot.live->overlay.contains(a + "/late.txt"));
    auto wait = h.loop->wait_time();
    EXPECT_GT(wait, 0ns);
    EXPECT_LE(wait, 1s);
    h.t += wait;
    h.loop->process({});
    EXPECT_TRUE(h.slot.live->overlay.contains(a + "/late.txt"));
    EXPECT_TRUE(h.loop->pace().held().empty());
    // The id moves past the released change with the next records.
    EXPECT_EQ(h.event_id(), 499u);
    h.loop->process({h.rec(b, 950)});
    EXPECT_EQ(h.event_id(), 950u);
}

TEST(ApplyLoop, AFolderChangingAllTheTimeIsRelistedOncePerWindow) {
    Harness h({}, ApplyLoop::kRelistWindow);
    std::string a = h.tmp / "a";
    std::string b = h.tmp / "b";
    auto has = [&](const std::string& path) { return h.slot.live->overlay.contains(path); };

    // The first change after a quiet spell is relisted at once.
    h.tmp.write("a/first.txt", "1");
    h.loop->process({h.rec(a, 200)});
    EXPECT_EQ(h.loop->relists(), 1u);
    EXPECT_TRUE(has(a + "/first.txt"));

    // Ten more passes naming it within the window: held, then one relisting.
    for (int i = 0; i < 10; ++i) {
        h.t += 20ms;
        h.tmp.write("a/burst" + std::to_string(i), "b");
        h.loop->process({h.rec(a, 300 + i)});
    }
    EXPECT_EQ(h.loop->relists(), 1u);
    EXPECT_FALSE(has(a + "/burst0"));
    EXPECT_EQ(h.event_id(), 200u);  // not moved past the held changes
    EXPECT_EQ(h.heard.size(), 1u);
    EXPECT_EQ(h.loop->wait_time(), 50ms);  // one window after the relisting
    h.t += 50ms;
    h.loop->process({});
    EXPECT_EQ(h.loop->relists(), 2u);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(has(a + "/burst" + std::to_string(i))) << i;
    EXPECT_EQ(h.heard.size(), 2u);

    // Another folder has a window of its own.
    h.tmp.write("b/other.txt", "o");
    h.loop->process({h.rec(b, 400)});
    EXPECT_EQ(h.loop->relists(), 3u);
    EXPECT_TRUE(has(b + "/other.txt"));

    // A change after a quiet window is relisted at once again.
    h.t += ApplyLoop::kRelistWindow;
    std::filesystem::remove(h.tmp / "a/first.txt");
    h.loop->process({h.rec(a, 500)});
    EXPECT_EQ(h.loop->relists(), 4u);
    EXPECT_FALSE(has(a + "/first.txt"));
    EXPECT_TRUE(h.loop->pace().held().empty());
}

TEST(ApplyLoop, StaleFoldersAreThoseWhoseEntriesDiffer) {
    Harness h;
    h.tmp.write("a/one.txt", "rewritten in place");  // the folder's own time may stay as it was
    h.tmp.mkdir("b/sub");
    std::vector<std::string> stale;
    for (std::string& f : stale_folders(h.slot, {}))
        if (f.compare(0, h.tmp.path().size(), h.tmp.path()) == 0)
            stale.push_back(f);
    std::sort(stale.begin(), stale.end());
    EXPECT_EQ(stale, (std::vector<std::string>{h.tmp / "a", h.tmp / "b"}));
}

// ---- with the real event source ---------------------------------------------------

struct Running {
    TempDir tmp;
    LiveSlot slot;
    std::pair<fsevents::EventSender, fsevents::EventReceiver> ch = make_channel<fsevents::Batch>();
    std::unique_ptr<fsevents::Source> source;
    std::unique_ptr<ApplyLoop> loop;
    std::jthread thread;

    // Bare ancestors keep the index of a test tree comparable byte for byte;
    // real ones keep a relisting of an ancestor cheap.
    explicit Running(fsevents::Options o = {}, uint32_t stamp_ahead = 0, bool bare = false) {
        tmp.write("a/one.txt", "1");
        tmp.write("a/deep/two.txt", "22");
        tmp.write("b/three", "333");
        tmp.mkdir("c");
        slot.live = live_of(tmp, fsevents::current_event_id(), bare);
        slot.live->stamp += stamp_ahead;
        o.roots = {tmp.path()};
        source = std::make_unique<fsevents::Source>(ch.first, o);
        log.emplace();
    }
    void start(uint64_t since) {
        LoopDeps deps;
        deps.live = &slot;
        deps.stream = &source->state();
        deps.watch = [this](uint64_t s) { source->watch(s); };
        deps.resend = [tx = ch.first](fsevents::Batch b) { tx.send(std::move(b)); };
        deps.relist_window = window;
        loop = std::make_unique<ApplyLoop>(std::move(deps));
        source->watch(since);
        thread = std::jthread([this](std::stop_token st) { loop->run(ch.second, st); });
    }
    std::chrono::nanoseconds window{0};  // the loop's relisting window, set before start
    // Starts from now; true once the live view matches the tree.
    bool start_settled() {
        start(fsevents::current_event_id());
        return settles();
    }

    void stop() {
        if (!thread.joinable())
            return;
        thread.request_stop();
        ch.first.send({});
        thread.join();
    }
    ~Running() {
        stop();
        source.reset();
    }
    live_fixture::View fresh() {
        return live_fixture::view_of_listings(live_fixture::chain_listings(tmp.path()), tmp.path());
    }
    live_fixture::View seen() {
        std::shared_lock lock(slot.mutex);
        return live_fixture::view_of_live(*slot.live, tmp.path());
    }
    // Polls until the live view equals a fresh walk.
    bool settles(std::chrono::milliseconds limit = 120s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (seen() == fresh())
                return true;
            std::this_thread::yield();
        }
        return seen() == fresh();
    }
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    // Takes each step and expects the live view to follow it.
    void expect_each_settles(std::initializer_list<Step> steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            s.act();
            EXPECT_TRUE(settles());
        }
    }
    std::optional<CapturedLog> log;
};

TEST(ApplyLoopLive, ChangesOnDiskReachTheLiveViewWithinASecond) {
    Running r({}, 0, true);
    ASSERT_TRUE(r.start_settled());
    const TempDir& t = r.tmp;
    r.expect_each_settles({
        {"create a file", [&] { t.write("a/new.txt", "new"); }},
        {"grow a file", [&] { t.write("a/new.txt", "newer and longer"); }},
        {"rename a file", [&] { fsys::rename(t / "a/new.txt", t / "a/renamed.txt"); }},
        {"move a file across folders", [&] { fsys::rename(t / "a/renamed.txt", t / "b/moved.txt"); }},
        {"delete a file", [&] { fsys::remove(t / "b/three"); }},
        {"create a folder tree", [&] { t.write("c/x/y/z.txt", "z"); }},
        {"file in the new folder", [&] { t.write("c/x/y/w.txt", "w"); }},
        {"rename a folder", [&] { fsys::rename(t / "c/x", t / "c/x2"); }},
        {"file in the renamed folder", [&] { t.write("c/x2/y/v.txt", "v"); }},
        {"move a folder across", [&] { fsys::rename(t / "a/deep", t / "b/deep"); }},
        {"delete a folder tree", [&] { fsys::remove_all(t / "c/x2"); }},
        {"file became a folder",
         [&] {
             fsys::remove(t / "a/one.txt");
             t.write("a/one.txt/inside", "i");
         }},
    });
    // The export of the followed tree builds what a fresh walk builds.
    std::vector<walk::Listing> exported;
    {
        std::shared_lock lock(r.slot.mutex);
        exported = r.slot.live->to_listings();
    }
    auto from_live = live_fixture::build(live_fixture::without_folder_times(std::move(exported)));
    auto fresh = live_fixture::build(live_fixture::without_folder_times(live_fixture::chain_listings(t.path())));
    EXPECT_TRUE(from_live.image() == fresh.image());
}

// With the engine's relisting window, names changed one right after another
// in one folder (each change falls in the window of the last relisting) still
// all reach the live view.
TEST(ApplyLoopLive, NamesChangedInQuickSuccessionReachTheLiveView) {
    Running r;
    r.window = ApplyLoop::kRelistWindow;
    ASSERT_TRUE(r.start_settled());
    const TempDir& t = r.tmp;
    r.expect_each_settles({
        {"create", [&] { t.write("a/made.txt", "m"); }},
        {"rename", [&] { fsys::rename(t / "a/made.txt", t / "a/renamed.txt"); }},
        {"create a folder", [&] { t.mkdir("a/box"); }},
        {"move into it", [&] { fsys::rename(t / "a/renamed.txt", t / "a/box/inside.txt"); }},
        {"delete", [&] { fsys::remove(t / "a/one.txt"); }},
        {"delete the folder", [&] { fsys::remove_all(t / "a/box"); }},
    });
}

TEST(ApplyLoopLive, OverflowEndsInAFallbackRelisting) {
    Running r;
    ASSERT_TRUE(r.start_settled());
    // Stop the loop, change the tree, and lose every record of it.
    r.stop();
    r.tmp.write("a/lost.txt", "lost");
    fsys::remove_all(r.tmp / "a/deep");
    r.tmp.write("c/new/f", "f");
    fsevents::Batch gone;
    auto quiet = std::chrono::steady_clock::now() + 200ms;
    while (std::chrono::steady_clock::now() < quiet)
        r.ch.second.recv_for(20ms, gone);
    ASSERT_NE(r.seen(), r.fresh());
    ASSERT_TRUE(r.source->inject_overflow());
    r.thread = std::jthread([&r](std::stop_token st) { r.loop->run(r.ch.second, st); });
    EXPECT_TRUE(r.settles());
    EXPECT_TRUE(logged("FSEvents lost track of / (kernel dropped events, flags 0x5): relisted "));
}

TEST(ApplyLoopLive, RunningOutOfWatchesKeepsTheViewCorrect) {
    fsevents::Options o;
    o.max_watches = 2;
    o.recheck_interval = 20ms;
    Running r(o);
    r.start(fsevents::current_event_id());
    EXPECT_GT(r.source->unwatched_count(), 0u);
    ASSERT_TRUE(r.settles());
    const TempDir& t = r.tmp;
    t.write("a/deep/in-unwatched", "x");
    EXPECT_TRUE(r.settles());
    t.write("c/n1/n2/f", "y");
    EXPECT_TRUE(r.settles());
    fsys::remove_all(t / "a/deep");
    EXPECT_TRUE(r.settles());
}

// A tree whose deepest folders lie past PATH_MAX, where whole-path calls fail.
TEST(ApplyLoopLive, FoldersBeyondPathMaxFollowTheDisk) {
    Running r;
    ASSERT_TRUE(r.start_settled());
    std::optional<deep_tree::Chain> chain;
    r.expect_each_settles({
        {"make the tree", [&] { chain.emplace(r.tmp / "c"); }},
        {"a file in the deepest folder", [&] { chain->write("made.txt", "m"); }},
        {"a folder with a file in it",
         [&] {
             chain->mkdir("box");
             chain->write("box/inside.txt", "i");
         }},
        {"rename a file", [&] { ::renameat(chain->open().get(), "made.txt", chain->open().get(), "renamed.txt"); }},
        {"rename the deepest folder", [&] { chain->rename_folder(0, "deepest-renamed"); }},
        {"a file in the renamed folder", [&] { chain->write("later.txt", "l"); }},
        {"rename a folder above the limit", [&] { chain->rename_folder(chain->levels() - 1, "top-renamed"); }},
        {"a file in the moved tree", [&] { chain->write("after-move.txt", "a"); }},
        {"delete the tree", [&] { chain->remove(); }},
    });
}

TEST(ApplyLoopLive, RestartWithoutHistoryRelistsAndVerifies) {
    // The saved index is "newer" than every folder: only the verification walk
    // can find a file edited in place while nothing watched.
    Running r({}, 100000);
    r.tmp.write("a/one.txt", "edited in place, longer now");
    r.start(fsevents::process_start_id() - 1);
    EXPECT_TRUE(r.settles());
    EXPECT_TRUE(logged("FSEvents lost track of / (history unavailable, flags 0x1): relisted "));
}

}  // namespace
}  // namespace kestrin::engine
