// The engine in one process: start, ownership within the process, early
// listings, search and status, compaction and reloading, and the upkeep rules.
#include "kestrin/engine/engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "kestrin/engine/gated.h"
#include "kestrin/engine/listing.h"
#include "kestrin/engine/pool.h"
#include "kestrin/engine/saving.h"
#include "kestrin/index.h"
#include "kestrin/log.h"
#include "kestrin/walk.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

namespace ke = kestrin::engine;
using namespace std::chrono_literals;
using testing_support::TempDir;

template <typename Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = 120s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Captures the library's log lines.
struct LogCapture {
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    LogCapture() {
        std::lock_guard lock(mutex());
        lines().clear();
        kestrin::set_log_sink([](std::string_view line) {
            std::lock_guard lock(mutex());
            lines().emplace_back(line);
        });
    }
    ~LogCapture() { kestrin::set_log_sink(nullptr); }
    size_t count(std::string_view needle) const {
        std::lock_guard lock(mutex());
        size_t n = 0;
        for (const auto& l : lines()) n += l.find(needle) != std::string::npos;
        return n;
    }
};

kestrin::query::Query parse(const std::string& text, const std::string& home = "/nonexistent-home") {
    auto q = kestrin::query::Query::parse(text, home);
    EXPECT_TRUE(q.ok()) << text;
    return std::move(*q);
}

std::vector<std::string> paths_of(const kestrin::Result<std::vector<ke::Found>>& r) {
    std::vector<std::string> out;
    if (r) {
        for (const auto& f : *r) out.push_back(f.path);
    }
    return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// A tree to index and an index folder beside it, not in /tmp, which may be a
// tmpfs the index leaves out.
struct Fixture {
    TempDir tmp{testing_support::home_base()};
    std::string root, dir;
    Fixture() {
        root = tmp.mkdir("tree");
        dir = tmp / "index";
        tmp.write("tree/notes.txt", "hello");
        tmp.write("tree/src/main.cpp", "int main() {}");
        tmp.write("tree/src/deep/alpha_report.md", "# report");
    }
    ke::Config config(bool watch = true) const {
        ke::Config c;
        c.dir = dir;
        c.home = tmp.path();
        c.root = root;
        c.watch = watch;
        return c;
    }
};

TEST(Engine, StartFailsWithTheSystemsText) {
    TempDir tmp;
    tmp.write("file");
    ke::Config c;
    c.dir = tmp / "file/index";
    c.home = tmp.path();
    auto e = ke::Engine::start(c);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().text, std::strerror(ENOTDIR));
}

TEST(Engine, ProgressText) {
    uint64_t saved = kestrin::walk::LISTED.load();
    kestrin::walk::LISTED.store(0);
    EXPECT_EQ(ke::progress_text(), "indexing: 0.0M entries so far (the first run lists the whole disk, ~25s)");
    kestrin::walk::LISTED.store(1'260'000);
    EXPECT_EQ(ke::progress_text(), "indexing: 1.3M entries so far (the first run lists the whole disk, ~25s)");
    kestrin::walk::LISTED.store(saved);
}

TEST(Engine, OwnerBuildsSearchesFollowsTheDiskAndCompacts) {
    Fixture fx;
    LogCapture logs;
    auto started = ke::Engine::start(fx.config());
    ASSERT_TRUE(started.ok()) << started.error().text;
    ke::Engine& engine = *started;
    ASSERT_TRUE(eventually([&] { return engine.status().index_ready; }));
    ke::Status st = engine.status();
    EXPECT_TRUE(st.owner);
    EXPECT_TRUE(st.whole_disk);
    EXPECT_GT(st.index_bytes, 0u);
    EXPECT_EQ(logs.count("indexed "), 1u);

    struct stat dst {};
    ASSERT_EQ(::stat(fx.dir.c_str(), &dst), 0);
    EXPECT_EQ(dst.st_mode & 0777, 0700u);
    struct stat ist {};
    ASSERT_EQ(::stat((fx.dir + "/index.bin").c_str(), &ist), 0);
    EXPECT_EQ(ist.st_mode & 0777, 0600u);

    auto found = engine.search(parse("alpha_report"));
    ASSERT_TRUE(found.ok()) << found.error().text;
    ASSERT_FALSE(found->empty());
    EXPECT_EQ(found->front().path, fx.root + "/src/deep/alpha_report.md");
    EXPECT_EQ(found->front().size, 8u);
    EXPECT_EQ(found->front().kind & 3, 0);

    // A new file shows up through the event stream and the apply loop; listeners hear of its folder first.
    std::mutex heard_mutex;
    std::vector<std::pair<std::string, bool>> heard;
    engine.on_change([&](const ke::ChangeList& changes) {
        std::lock_guard lock(heard_mutex);
        heard.insert(heard.end(), changes.begin(), changes.end());
    });
    fx.tmp.write("tree/src/zebra_quartz.txt", "z");
    ASSERT_TRUE(eventually([&] { return has(paths_of(engine.search(parse("zebra_quartz"))), fx.root + "/src/zebra_quartz.txt"); }));
    EXPECT_GT(engine.status().overlay_entries, 0u);
    {
        std::lock_guard lock(heard_mutex);
        EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(fx.root + "/src", false)), heard.end());
    }

    // Compaction folds the overlay into a fresh saved index.
    uint64_t entries_before = engine.status().entries;
    engine.request_compaction();
    ASSERT_TRUE(eventually([&] { return engine.status().overlay_entries == 0 && engine.status().entries > entries_before; }));
    EXPECT_TRUE(eventually([&] { return logs.count("compacted to ") == 1; }));
    auto saved_id = kestrin::index::Index::saved_event_id(fx.dir + "/index.bin");
    ASSERT_TRUE(saved_id.has_value());
    EXPECT_EQ(*saved_id, engine.status().event_id);
    EXPECT_TRUE(has(paths_of(engine.search(parse("zebra_quartz"))), fx.root + "/src/zebra_quartz.txt"));
    auto skipped = kestrin::fs::read_file(fx.dir + "/skipped");
    ASSERT_TRUE(skipped.ok());
    struct stat sst {};
    ASSERT_EQ(::stat((fx.dir + "/skipped").c_str(), &sst), 0);
    EXPECT_EQ(sst.st_mode & 0777, 0600u);

    // A second engine in the same process follows: the lock belongs to the first open file.
    // A search right after its start waits for the saved index to be installed.
    auto second = ke::Engine::start(fx.config(false));
    ASSERT_TRUE(second.ok());
    auto at_once = second->search(parse("alpha_report"));
    ASSERT_TRUE(at_once.ok()) << at_once.error().text;
    EXPECT_TRUE(has(paths_of(at_once), fx.root + "/src/deep/alpha_report.md"));
    EXPECT_TRUE(second->status().index_ready);
    EXPECT_FALSE(second->status().owner);
    EXPECT_EQ(second->status().entries, engine.status().entries);
    EXPECT_TRUE(has(paths_of(second->search(parse("zebra_quartz"))), fx.root + "/src/zebra_quartz.txt"));
    second->stop();
    engine.stop();
}

// Holds the engine's thread at the log line that opens a phase until the
// engine is being stopped, so that the stop lands inside that phase.
struct PhaseStop {
    static inline std::string opens;
    static inline std::atomic<int> skip{0};  // earlier lines of the same kind let through
    static inline std::atomic<ke::Shared*> shared{nullptr};
    static inline std::atomic<bool> reached{false};
    static inline std::atomic<int> done_lines{0};
    static inline std::string done;

    PhaseStop(std::string open_line, int skipped, std::string done_line) {
        opens = std::move(open_line);
        done = std::move(done_line);
        skip = skipped;
        shared = nullptr;
        reached = false;
        done_lines = 0;
        kestrin::set_log_sink(&sink);
    }
    ~PhaseStop() { kestrin::set_log_sink(nullptr); }

    static void sink(std::string_view line) {
        if (line.find(done) != std::string_view::npos) ++done_lines;
        if (line.find(opens) == std::string_view::npos || skip-- > 0) return;
        reached = true;
        eventually([] {
            ke::Shared* s = shared.load();
            return s && s->stop.stop_requested();
        });
    }
};

// Engine::stop() ends every long phase of the apply thread wherever it is,
// and what the phase would have made is dropped: the first index is neither
// built nor saved, a compaction swaps and saves nothing.
TEST(Engine, StopEndsTheLongPhasesOfTheApplyThread) {
    const struct {
        const char* phase;
        const char* opens;
        int skip;
        bool first;  // the first index, or a compaction after it
    } cases[] = {
        {"building the first index", ": building the index", 0, true},
        {"saving the first index", "saving ", 0, true},
        {"compaction: listing the live index", "compacting ", 0, false},
        {"compaction: saving", "saving ", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        Fixture fx;
        PhaseStop hold(c.opens, c.skip, c.first ? "indexed " : "compacted to ");
        auto started = ke::Engine::start(fx.config(false));
        ASSERT_TRUE(started.ok()) << started.error().text;
        ke::Engine& engine = *started;
        PhaseStop::shared = engine.shared().get();
        const std::string saved = fx.dir + "/index.bin";
        struct stat before {};
        if (!c.first) {
            ASSERT_TRUE(eventually([&] { return engine.status().index_ready; }));
            ASSERT_EQ(::stat(saved.c_str(), &before), 0);
            engine.request_compaction();
        }
        ASSERT_TRUE(eventually([] { return PhaseStop::reached.load(); }));
        engine.stop();
        EXPECT_EQ(PhaseStop::done_lines.load(), 0);
        EXPECT_FALSE(std::filesystem::exists(fx.dir + "/index.tmp"));
        if (c.first) {
            EXPECT_FALSE(std::filesystem::exists(saved));
            EXPECT_FALSE(engine.status().index_ready);
        } else {
            struct stat after {};
            ASSERT_EQ(::stat(saved.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
            EXPECT_TRUE(has(paths_of(engine.search(parse("alpha_report"))), fx.root + "/src/deep/alpha_report.md"));
        }
    }
}

// A stop while a pass relists its folders drops the pass: what it found comes
// again from the event stream at the next start.
TEST(Engine, StopDropsTheRelistsOfAPass) {
    Fixture fx;
    auto started = ke::Engine::start(fx.config(false));
    ASSERT_TRUE(started.ok()) << started.error().text;
    ke::Engine& engine = *started;
    ASSERT_TRUE(eventually([&] { return engine.status().index_ready; }));
    ke::Shared* shared = engine.shared().get();
    std::atomic<bool> heard{false};
    engine.on_change([&](const ke::ChangeList&) {
        heard = true;  // listeners hear of a pass's folders right before they are relisted
        eventually([&] { return shared->stop.stop_requested(); });
    });
    fx.tmp.write("tree/src/zebra_quartz.txt", "z");
    // The record the file-system watch sends for the folder (the machine's watches may have run out).
    shared->events.send({{fx.root + "/src", 1, 0, 0}});
    ASSERT_TRUE(eventually([&] { return heard.load(); }));
    engine.stop();
    EXPECT_FALSE(has(paths_of(engine.search(parse("zebra_quartz"))), fx.root + "/src/zebra_quartz.txt"));
    EXPECT_EQ(engine.status().overlay_entries, 0u);
}

TEST(Engine, FollowerWithoutIndexListsEarlyThenTakesOver) {
    Fixture fx;
    fx.tmp.write("tree/a/b/c/inner_doc.txt", "x");
    fx.tmp.write("tree/a/bc/outer_doc.txt", "x");
    ASSERT_TRUE(kestrin::fs::make_dirs(fx.dir).ok());
    // This test holds the ownership lock, so the engine starts as a follower without an index.
    kestrin::fs::Fd holder(::open((fx.dir + "/daemon.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    LogCapture logs;
    auto started = ke::Engine::start(fx.config(false));
    ASSERT_TRUE(started.ok());
    ke::Engine& engine = *started;
    ke::Status none = engine.status();
    EXPECT_FALSE(none.owner);
    EXPECT_FALSE(none.index_ready);
    EXPECT_EQ(none.entries + none.folders + none.overlay_entries + none.hidden_entries + none.event_id +
                  none.index_bytes,
              0u);

    // No folder, or "/": the progress error.
    for (const char* text : {"inner_doc", "inner_doc in:/"}) {
        SCOPED_TRACE(text);
        auto r = engine.search(parse(text));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text.rfind("indexing: ", 0), 0u);
    }
    // An in: folder is listed early; a folder below it reuses the listing.
    auto r1 = engine.search(parse("inner_doc in:" + fx.root + "/a/b"));
    ASSERT_TRUE(r1.ok()) << r1.error().text;
    EXPECT_TRUE(has(paths_of(r1), fx.root + "/a/b/c/inner_doc.txt"));
    auto r2 = engine.search(parse("inner_doc in:" + fx.root + "/a/b/c"));
    ASSERT_TRUE(r2.ok());
    EXPECT_TRUE(has(paths_of(r2), fx.root + "/a/b/c/inner_doc.txt"));
    EXPECT_EQ(logs.count("listed " + fx.root + "/a/b first: "), 1u);
    EXPECT_EQ(logs.count(" first: "), 1u);
    // /a/bc is not below /a/b.
    auto r3 = engine.search(parse("outer_doc in:" + fx.root + "/a/bc"));
    ASSERT_TRUE(r3.ok());
    EXPECT_TRUE(has(paths_of(r3), fx.root + "/a/bc/outer_doc.txt"));
    EXPECT_EQ(logs.count(" first: "), 2u);
    // A folder that does not exist: an Early over the partial chain, nothing found.
    auto r4 = engine.search(parse("inner_doc in:" + fx.root + "/missing/x"));
    ASSERT_TRUE(r4.ok());
    EXPECT_TRUE(r4->empty());

    // Releasing the lock: the follower takes over and builds.
    holder.reset();
    ASSERT_TRUE(eventually([&] { return engine.status().index_ready; }));
    EXPECT_TRUE(engine.status().owner);
    EXPECT_EQ(logs.count("took over the index from a previous owner"), 1u);
    EXPECT_EQ(engine.shared()->early_listing(fx.root + "/a/b"), nullptr);
    auto r5 = engine.search(parse("outer_doc"));
    ASSERT_TRUE(r5.ok());
    EXPECT_TRUE(has(paths_of(r5), fx.root + "/a/bc/outer_doc.txt"));
    engine.stop();
}

TEST(Engine, FollowersSeeTheOwnersWalkMove) {
    Fixture fx;
    for (const char* f : {"tree/a/b/c/d/e/x.txt", "tree/f/g/h/y.txt"})
        fx.tmp.write(f, "x");
    // Held foreground work slows the owner's walk to a folder per ~2 s.
    struct Hold {
        bool held = true;
        Hold() { kestrin::walk::HOLD.fetch_add(1); }
        void release() {
            if (std::exchange(held, false)) kestrin::walk::HOLD.fetch_sub(1);
        }
        ~Hold() { release(); }
    } hold;
    auto owner = ke::Engine::start(fx.config(false));
    ASSERT_TRUE(owner.ok());
    ASSERT_TRUE(owner->status().owner);
    auto follower = ke::Engine::start(fx.config(false));
    ASSERT_TRUE(follower.ok());
    ASSERT_FALSE(follower->status().owner);

    // While the owner walks, the follower reads its count, not its own (none).
    ASSERT_TRUE(eventually([&] { return follower->status().listed > 0; }));
    ASSERT_FALSE(owner->status().index_ready);
    const uint64_t seen = follower->status().listed;
    EXPECT_LE(seen, kestrin::walk::LISTED.load());
    auto r = follower->search(parse("x"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text.rfind("indexing: ", 0), 0u);

    // The count moves during the walk; the file goes with the walk.
    ASSERT_TRUE(eventually([&] { return follower->status().listed > seen; }, 30s));
    hold.release();
    ASSERT_TRUE(eventually([&] { return owner->status().index_ready; }, 60s));
    EXPECT_FALSE(ke::read_progress(fx.dir).has_value());
    EXPECT_EQ(follower->status().listed, 0u);
    owner->stop();
    follower->stop();
}

std::string fallback_folder() { return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/kestrin-index"; }

TEST(Engine, UnsafeIndexFolderIsNotUsed) {
    struct Case {
        const char* what;
        std::function<void(const Fixture&)> make;
        bool root_only;
    };
    const auto with_mode = [](mode_t mode) {
        return [mode](const Fixture& fx) {
            ASSERT_TRUE(kestrin::fs::make_dirs(fx.dir).ok());
            ASSERT_EQ(::chmod(fx.dir.c_str(), mode), 0);
        };
    };
    const Case cases[] = {
        {"world writable", with_mode(0777), false},
        {"group writable", with_mode(0770), false},
        {"another user's",
         [](const Fixture& fx) {
             ASSERT_TRUE(kestrin::fs::make_dirs(fx.dir).ok());
             ASSERT_EQ(::chown(fx.dir.c_str(), 65534, 65534), 0);
         },
         true},
        {"a link to a private folder",
         [](const Fixture& fx) {
             std::string target = fx.tmp.mkdir("elsewhere");
             ASSERT_EQ(::chmod(target.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(target.c_str(), fx.dir.c_str()), 0);
         },
         false},
        {"inside a folder everyone may write",
         [](const Fixture& fx) {
             ASSERT_TRUE(kestrin::fs::make_dirs(fx.dir).ok());
             ASSERT_EQ(::chmod(fx.tmp.path().c_str(), 0777), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.root_only && ::geteuid() != 0) continue;  // only root can give a folder away
        Fixture fx;
        c.make(fx);
        auto started = ke::Engine::start(fx.config(false));
        ASSERT_TRUE(started.ok()) << started.error().text;
        std::string used = started->shared()->dir;
        EXPECT_EQ(used, fallback_folder());
        ASSERT_TRUE(eventually([&] { return started->status().index_ready; }, 120s));
        EXPECT_TRUE(started->status().owner);
        EXPECT_FALSE(std::filesystem::exists(fx.dir + "/index.bin"));
        EXPECT_FALSE(std::filesystem::exists(fx.tmp / "elsewhere/index.bin"));
        EXPECT_TRUE(std::filesystem::exists(used + "/index.bin"));
        struct stat st {};
        ASSERT_EQ(::lstat(used.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        // A second start shares the one fallback folder instead of making another.
        auto second = ke::Engine::start(fx.config(false));
        ASSERT_TRUE(second.ok()) << second.error().text;
        EXPECT_EQ(second->shared()->dir, used);
        EXPECT_FALSE(second->status().owner);
        second->stop();
        started->stop();
        ::chmod(fx.tmp.path().c_str(), 0700);
        std::filesystem::remove_all(used);
    }
}

TEST(Engine, StartRemovesUnusedPrivateIndexFolders) {
    Fixture fx;
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    auto index_folder = [&](const std::string& dir) {
        ASSERT_TRUE(kestrin::fs::make_dirs(dir + "/content").ok());
        ASSERT_TRUE(kestrin::fs::write_file_atomic(dir + "/daemon.lock", "").ok());
        ASSERT_TRUE(kestrin::fs::write_file_atomic(dir + "/index.bin", "stale").ok());
    };
    const std::string per_start = runtime + "/kestrin-Ab12Cd", held = runtime + "/kestrin-Zz99zz",
                      other = runtime + "/kestrin-notes", fallback = fallback_folder();
    for (const std::string& d : {per_start, held, other, fallback}) index_folder(d);
    // A folder whose lock another engine holds stays.
    kestrin::fs::Fd lock(::open((held + "/daemon.lock").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(lock.valid());
    ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);

    auto started = ke::Engine::start(fx.config(false));
    ASSERT_TRUE(started.ok()) << started.error().text;
    EXPECT_EQ(started->shared()->dir, fx.dir);
    EXPECT_FALSE(std::filesystem::exists(per_start));
    EXPECT_FALSE(std::filesystem::exists(fallback));
    EXPECT_TRUE(std::filesystem::exists(held + "/index.bin"));
    EXPECT_TRUE(std::filesystem::exists(other + "/index.bin"));
    started->stop();
    for (const std::string& d : {held, other}) std::filesystem::remove_all(d);
}

TEST(Engine, HomeLosesTrailingSlashes) {
    Fixture fx;
    ke::Config c = fx.config(false);
    c.home = fx.tmp.path() + "///";
    auto e = ke::Engine::start(c);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e->shared()->home, fx.tmp.path());
    e->stop();
    c.home = "/";
    c.dir = fx.tmp / "index2";
    auto root_home = ke::Engine::start(c);
    ASSERT_TRUE(root_home.ok());
    EXPECT_EQ(root_home->shared()->home, "/");
    root_home->stop();
}

// Engine state over an index built from a list of paths, without threads.
struct Bare {
    TempDir tmp;
    ke::Shared s;
    explicit Bare(uint64_t event_id) {
        s.dir = tmp.path();
        s.home = tmp.path();
        s.watching = false;
        s.live.live = std::make_unique<kestrin::live::Live>(kestrin::live::Live::lazy(build(event_id)));
    }
    static kestrin::index::Index build(uint64_t event_id, bool extra = false) {
        std::vector<kestrin::index::Item> items = {{"/r/a.txt", 0, 3, 10}, {"/r/b.txt", 0, 4, 10}};
        if (extra) items.push_back({"/r/c.txt", 0, 5, 10});
        return kestrin::index::Index::build(kestrin::index::listings_of(items), event_id, 5, "/home/ann");
    }
};

TEST(Engine, FollowerTakesUpOnlyNewerSaves) {
    Bare b(100);
    LogCapture logs;
    EXPECT_FALSE(ke::follow_save(b.s));  // nothing saved
    ASSERT_TRUE(Bare::build(100, true).save(b.tmp / "index.bin").ok());
    EXPECT_FALSE(ke::follow_save(b.s));  // the same id
    ASSERT_TRUE(Bare::build(101, true).save(b.tmp / "index.bin").ok());
    EXPECT_TRUE(ke::follow_save(b.s));
    EXPECT_EQ(b.s.live.live->index.event_id(), 101u);
    uint64_t entries = b.s.live.live->index.entries();
    EXPECT_EQ(logs.count("following the owner's save: " + std::to_string(entries) + " entries, replaying since 101"),
              1u);
}

TEST(Engine, CompactionSavesTheOverlay) {
    Bare b(100);
    LogCapture logs;
    kestrin::live::OEnt rec;
    rec.size = 9;
    rec.mtime = 11;
    b.s.live.live->put("/r/new.txt", rec);
    b.s.live.live->event_id = 150;
    ke::compact(b.s);
    const kestrin::live::Live& lv = *b.s.live.live;
    EXPECT_TRUE(lv.overlay.empty());
    EXPECT_TRUE(lv.index.lookup("/r/new.txt").has_value());
    EXPECT_EQ(lv.event_id, 150u);
    EXPECT_EQ(kestrin::index::Index::saved_event_id(b.tmp / "index.bin"), std::optional<uint64_t>(150));
    EXPECT_EQ(logs.count("compacted to " + std::to_string(lv.index.entries()) + " entries in "), 1u);
    EXPECT_TRUE(std::filesystem::exists(b.tmp / "skipped"));
}

TEST(Engine, RescanQueuesWhatTheSavedIndexLacked) {
    Bare b(1);
    auto [tx, rx] = kestrin::make_channel<kestrin::fsevents::Batch>();
    b.s.events = tx;
    LogCapture logs;
    // No skipped file: every gated folder is queued, existing or not.
    ke::rescan_unskipped(b.s);
    kestrin::fsevents::Batch batch;
    ASSERT_EQ(rx.try_recv(batch), kestrin::Recv::Value);
    EXPECT_EQ(batch.size(), ke::gated(b.s.home).size());
    EXPECT_EQ(batch.front().flags, kestrin::fsevents::kMustScanSubDirs);
    EXPECT_TRUE(b.s.rescanned.exchange(false));
    EXPECT_EQ(logs.count("rescanning " + std::to_string(batch.size()) + " folders the saved index lacked"), 1u);
    // A listed folder that no longer exists is queued too; an empty list queues nothing.
    ASSERT_TRUE(kestrin::fs::write_file_atomic(b.tmp / "skipped", ke::encode_skipped({"/gone/away"})).ok());
    ke::rescan_unskipped(b.s);
    ASSERT_EQ(rx.try_recv(batch), kestrin::Recv::Value);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].path, "/gone/away");
    ASSERT_TRUE(kestrin::fs::write_file_atomic(b.tmp / "skipped", "").ok());
    b.s.rescanned = false;
    ke::rescan_unskipped(b.s);
    EXPECT_EQ(rx.try_recv(batch), kestrin::Recv::Timeout);
    EXPECT_FALSE(b.s.rescanned.load());
}

TEST(Engine, SkippedFileListsRefusedFolders) {
    TempDir tmp;
    kestrin::walk::DENIED.push("/denied/b");
    kestrin::walk::DENIED.push("/denied/a");
    kestrin::walk::DENIED.push("/denied/b");
    ke::note_skipped(tmp.path());
    auto bytes = kestrin::fs::read_file(tmp / "skipped");
    ASSERT_TRUE(bytes.ok());
    auto paths = ke::decode_skipped(*bytes);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/denied/a"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/denied/b"), 1);
}

TEST(Engine, ChainsAndBudgetedScans) {
    TempDir tmp{testing_support::home_base()};  // a chain ends at a tmpfs

    tmp.write("x/file.txt", "f");
    for (int i = 0; i < 6; ++i) tmp.write("x/d" + std::to_string(i) + "/inner/leaf.txt", "l");
    // The chain to an existing folder is complete; a missing part or a file on the way ends it.
    ke::Chain full = ke::chain_to(tmp / "x");
    EXPECT_TRUE(full.complete);
    ke::Chain missing = ke::chain_to(tmp / "x/nothing/here");
    EXPECT_FALSE(missing.complete);
    EXPECT_EQ(missing.listings.size(), full.listings.size());
    ke::Chain through_file = ke::chain_to(tmp / "x/file.txt/below");
    EXPECT_FALSE(through_file.complete);
    EXPECT_EQ(through_file.listings.size(), full.listings.size() + 1);
    EXPECT_EQ(through_file.listings.back().entries[0].dir, kestrin::walk::kNoDir);

    auto first = static_cast<uint32_t>(full.listings.size());
    ke::BudgetScan whole = ke::scan_budget(tmp / "x", first, 4, 1'000'000);
    EXPECT_FALSE(whole.partial);
    EXPECT_EQ(whole.entries, 7u + 6u + 6u);  // x: 7 entries; each dN: inner; each inner: leaf
    ke::BudgetScan cut = ke::scan_budget(tmp / "x", first, 4, 5);
    EXPECT_TRUE(cut.partial);
    EXPECT_LT(cut.listings.size(), whole.listings.size());
    // Either way the listings make an index that holds the tree under its real path.
    std::vector<kestrin::walk::Listing> listings = std::move(full.listings);
    for (auto& l : whole.listings) listings.push_back(std::move(l));
    auto idx = kestrin::index::Index::build(std::move(listings), 0, 0, "/");
    EXPECT_TRUE(idx.lookup(tmp / "x/d5/inner/leaf.txt").has_value());
}

// A root on another mount (a separate /home, a tmpfs /tmp) is reached: the
// chain enters the mount point on its way and the tree below it is listed.
TEST(Engine, AChainEntersAMountOnTheWay) {
    TempDir tmp;
    tmp.mkdir("mnt");
    if (::mount("none", (tmp / "mnt").c_str(), "tmpfs", 0, nullptr) != 0)
        GTEST_SKIP() << "mounting is not allowed here";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{tmp / "mnt"};
    tmp.write("mnt/x/leaf.txt", "l");
    ke::Chain chain = ke::chain_to(tmp / "mnt/x");
    ASSERT_TRUE(chain.complete);
    const kestrin::walk::Ent& mnt = chain.listings[chain.listings.size() - 2].entries[0];
    EXPECT_NE(mnt.dir, kestrin::walk::kNoDir);
    EXPECT_FALSE(mnt.flags & kestrin::walk::kMountPoint);
    std::vector<kestrin::walk::Listing> listings = std::move(chain.listings);
    auto first = static_cast<uint32_t>(listings.size());
    for (auto& l : ke::scan_budget(tmp / "mnt/x", first, 2, 1'000).listings) listings.push_back(std::move(l));
    auto idx = kestrin::index::Index::build(std::move(listings), 0, 0, "/");
    EXPECT_TRUE(idx.lookup(tmp / "mnt/x/leaf.txt").has_value());
}

TEST(Engine, DefaultIndexFolder) {
    testing_support::EnvGuard env;
    env.set("TOLVANE_INDEX_DIR", "/x/index");
    EXPECT_EQ(ke::default_index_dir(), "/x/index");
    env.unset("TOLVANE_INDEX_DIR");
    env.set("XDG_CACHE_HOME", "/x/cache");
    EXPECT_EQ(ke::default_index_dir(), "/x/cache/kestrin");
    env.unset("XDG_CACHE_HOME");
    env.set("HOME", "/home/ann");
    EXPECT_EQ(ke::default_index_dir(), "/home/ann/.cache/kestrin");
}

TEST(Engine, CompactionAndFollowRules) {
    using std::chrono::nanoseconds;
    struct Case {
        uint64_t overlay, hidden, id, index_id;
        bool rescanned;
        nanoseconds age;
        bool compact;
    };
    const auto limit = nanoseconds(ke::kAgeLimit);
    const Case cases[] = {
        {50'000, 0, 1, 1, false, 0ns, false},   {50'001, 0, 1, 1, false, 0ns, true},
        {25'000, 25'001, 1, 1, false, 0ns, true}, {0, 0, 7, 7, false, limit * 100, false},
        {0, 0, 8, 7, false, limit, false},      {0, 0, 8, 7, false, limit + 1ns, true},
        {0, 0, 7, 7, true, 0ns, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.overlay << "+" << c.hidden << " id " << c.id << "/" << c.index_id);
        EXPECT_EQ(ke::should_compact(c.overlay, c.hidden, c.id, c.index_id, c.rescanned, c.age), c.compact);
    }
    EXPECT_FALSE(ke::should_follow(false, 10s));
    EXPECT_TRUE(ke::should_follow(false, 10s + 1us));
    EXPECT_TRUE(ke::should_follow(true, 0s));
}

TEST(Engine, GatedFoldersAndSkippedFile) {
    EXPECT_EQ(ke::gated("/home/ann/"), ke::gated("/home/ann"));
    auto root = ke::gated("/");
    EXPECT_EQ(root.front(), "/.ssh");
    EXPECT_EQ(root.back(), "/run/media");
    std::vector<std::string> paths = {"/b", "/a\nwith line feed", "/a", "/b"};
    std::string bytes = ke::encode_skipped(paths);
    EXPECT_EQ(bytes, std::string("/a\0/a\nwith line feed\0/b\0", 24));
    EXPECT_EQ(ke::decode_skipped(bytes), (std::vector<std::string>{"/a", "/a\nwith line feed", "/b"}));
}

TEST(Engine, KeepWarmWindows) {
    // A window of 2 ms or less ends before spinning would start.
    ke::keep_warm(0ms);
    ASSERT_TRUE(eventually([] { return ke::WARM_IDLE.load(); }));
    uint64_t windows = ke::warm_windows();
    ke::keep_warm(2ms);
    ASSERT_TRUE(eventually([] { return ke::WARM_IDLE.load() && ke::now_ns() > ke::WARM_UNTIL.load(); }));
    EXPECT_EQ(ke::warm_windows(), windows);
    // A longer window spins once and goes idle again; a search-like store of 0 ends it.
    ke::keep_warm(300ms);
    ASSERT_TRUE(eventually([&] { return ke::warm_windows() == windows + 1; }));
    ke::WARM_UNTIL.store(0);
    ASSERT_TRUE(eventually([] { return ke::WARM_IDLE.load(); }));
    EXPECT_GT(ke::warm_spin_ns(), 0u);
}

}  // namespace
