// The engine's content indexer: which folders it takes and when they ripen,
// the first indexing of the home folder, dirty files after edits, re-indexing
// of quiet folders, and a follower reopening the owner's store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <mutex>

#include "engine_content_fixture.h"
#include "kestrin/content/ignore.h"
#include "kestrin/engine/saving.h"
#include "kestrin/fs.h"
#include "kestrin/log.h"

namespace {

using namespace content_engine;

TEST(ContentLoop, PendingFoldersRipenWhenQuietOrAfterTheLongestWait) {
    using std::chrono::seconds;
    const ke::Instant t0{};
    ke::Pending p(seconds(2));
    EXPECT_FALSE(p.next_ripe().has_value());  // nothing pending: the thread sleeps without a time limit
    // Two requests 1 s apart: one entry, ripe 2 s after the second.
    p.touch("/h/a", false, t0);
    p.touch("/h/a", false, t0 + seconds(1));
    // The same folder as a whole subtree is an entry of its own.
    p.touch("/h/a", true, t0 + seconds(1));
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(p.next_ripe(), t0 + seconds(3));  // the thread's wake-up: no earlier, no later
    EXPECT_TRUE(p.take_ripe(t0 + seconds(2)).empty());
    EXPECT_TRUE(p.take_ripe(t0 + std::chrono::milliseconds(2999)).empty());
    auto ripe = p.take_ripe(t0 + seconds(3));
    std::sort(ripe.begin(), ripe.end());
    EXPECT_EQ(ripe, (std::vector<std::pair<std::string, bool>>{{"/h/a", false}, {"/h/a", true}}));
    EXPECT_TRUE(p.empty());

    // A folder changing every second is taken after 300 s all the same.
    for (int s = 0; s < 300; ++s) {
        p.touch("/h/busy", false, t0 + seconds(s));
        ASSERT_TRUE(p.take_ripe(t0 + seconds(s)).empty()) << s;
    }
    EXPECT_EQ(p.next_ripe(), t0 + seconds(300));
    p.touch("/h/busy", false, t0 + seconds(300));
    EXPECT_EQ(p.take_ripe(t0 + seconds(300)).size(), 1u);
}

TEST(ContentLoop, TakesFoldersInScopeAndWholeAncestorsOfHome) {
    testing_support::TempDir tmp;
    const std::string home = tmp.mkdir("home");
    tmp.mkdir("home/.git");
    struct Case {
        std::string folder;
        bool whole;
        bool taken;
    } cases[] = {
        {home, false, true},
        {home + "/notes", false, true},
        {home + "/notes", true, true},
        {home + "/.git", false, false},
        {home + "/.git/objects", true, false},
        {tmp.path(), true, true},     // an ancestor of home, whole
        {tmp.path(), false, false},   // but not its own entries
        {"/", true, true},
        {"/", false, false},
        {home + "x", true, false},    // a sibling sharing the prefix
        {"/elsewhere", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + (c.whole ? " whole" : ""));
        EXPECT_EQ(ke::takes(c.folder, c.whole, home), c.taken);
    }
}

TEST(ContentLoop, IndexesHomeThenMarksEditedFilesDirty) {
    ke::set_content_starter(&ke::start_content);
    Home h;
    h.write("notes/alpha.txt", "the quick amber fox\n");
    h.write("src/main.cpp", "int amber = 1;\n");
    h.write(".git/config", "[core] amber\n");  // never indexed
    h.tmp.mkdir("home/empty");
    ke::Config config = h.config(true);
    config.content_quiet = std::chrono::hours(1);  // edits stay dirty for the whole test
    auto e = Running::start(config);
    ASSERT_TRUE(e);
    ASSERT_TRUE(eventually([&] { return e->indexed() && e->content_ready(); }));

    ke::Status st = e->engine.status();
    EXPECT_TRUE(st.owner);
    EXPECT_GE(st.content_docs, 2u);
    EXPECT_GE(st.content_segments, 1u);
    EXPECT_GT(st.content_bytes, 0u);
    EXPECT_EQ(st.pending_docs, 0u);

    auto all = e->engine.grep(h.query(), literal("amber"));
    ASSERT_TRUE(all.ok()) << all.error().text;
    EXPECT_TRUE(all->second);
    EXPECT_EQ(files_of(all), (std::vector<std::string>{h.path("notes/alpha.txt"), h.path("src/main.cpp")}));
    auto notes = e->engine.grep(h.query(h.path("notes")), literal("amber"));
    ASSERT_TRUE(notes.ok());
    EXPECT_TRUE(notes->second);
    EXPECT_EQ(files_of(notes), (std::vector<std::string>{h.path("notes/alpha.txt")}));
    // A folder the store holds nothing of is read directly.
    auto empty = e->engine.grep(h.query(h.path("empty")), literal("amber"));
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty->second);
    EXPECT_TRUE(empty->first.files.empty());

    // An edited and a new file are found before their folder is indexed again.
    h.write("notes/alpha.txt", "the quick amber fox\njumps over the violet hedge\n");
    h.write("notes/fresh.txt", "violet\n");
    std::vector<std::string> want{h.path("notes/alpha.txt"), h.path("notes/fresh.txt")};
    ASSERT_TRUE(eventually([&] { return files_of(e->engine.grep(h.query(), literal("violet"))) == want; }));
    auto violet = e->engine.grep(h.query(), literal("violet"));
    ASSERT_TRUE(violet.ok());
    EXPECT_TRUE(violet->second);
    EXPECT_GT(e->engine.shared()->dirty.size(), 0u);
    EXPECT_EQ(e->engine.status().content_docs, st.content_docs);  // nothing re-indexed yet
}

TEST(ContentLoop, QuietFoldersAreIndexedAgainAndFollowersReopenTheStore) {
    ke::set_content_starter(&ke::start_content);
    Home h;
    h.write("notes/alpha.txt", "cobalt\n");
    ke::Config config = h.config(true);
    config.content_quiet = std::chrono::milliseconds(50);
    auto owner = Running::start(config);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(eventually([&] { return owner->indexed() && owner->content_ready(); }));
    const uint64_t docs = owner->engine.status().content_docs;

    // A second engine on the same folder follows, with the owner's store.
    ke::set_content_starter(nullptr);
    auto follower = Running::start(h.config(false));
    ASSERT_TRUE(follower);
    ASSERT_TRUE(eventually([&] { return follower->indexed(); }));
    EXPECT_FALSE(follower->engine.status().owner);
    EXPECT_EQ(follower->engine.status().content_docs, docs);

    h.write("notes/later.txt", "ultramarine\n");
    ASSERT_TRUE(eventually([&] {
        return owner->engine.status().content_docs == docs + 1 && owner->engine.shared()->dirty.size() == 0;
    }));
    auto found = owner->engine.grep(h.query(), literal("ultramarine"));
    ASSERT_TRUE(found.ok());
    EXPECT_TRUE(found->second);
    EXPECT_EQ(files_of(found), (std::vector<std::string>{h.path("notes/later.txt")}));

    // The follower's check sees the content folder changed and reopens the store
    // (its own apply thread may have been first); an unchanged folder is left alone.
    ASSERT_TRUE(eventually([&] {
        ke::follow_content(*follower->engine.shared());
        return follower->engine.status().content_docs == docs + 1;
    }));
    EXPECT_FALSE(ke::follow_content(*follower->engine.shared()));
    auto seen = follower->engine.grep(h.query(), literal("ultramarine"));
    ASSERT_TRUE(seen.ok());
    EXPECT_TRUE(seen->second);
    EXPECT_EQ(files_of(seen), (std::vector<std::string>{h.path("notes/later.txt")}));
}

TEST(ContentLoop, RestartedOwnerServesItsStoredIndexAtOnce) {
    ke::set_content_starter(&ke::start_content);
    Home h;
    h.write("notes/alpha.txt", "amber\n");
    h.write("notes/beta.txt", "amber and more\n");
    uint64_t docs = 0;
    {
        auto first = Running::start(h.config(false));
        ASSERT_TRUE(first);
        ASSERT_TRUE(eventually([&] { return first->indexed() && first->content_ready(); }));
        docs = first->engine.status().content_docs;
        ASSERT_GE(docs, 2u);
    }
    // The stopped engine's threads let go of its state, and with it the ownership lock.
    ASSERT_TRUE(eventually([&] {
        kestrin::fs::Fd fd(::open((h.dir + "/daemon.lock").c_str(), O_WRONLY | O_CLOEXEC));
        return fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
    }));

    auto again = Running::start(h.config(false));
    ASSERT_TRUE(again);
    ke::Status st = again->engine.status();
    EXPECT_TRUE(st.owner);
    EXPECT_EQ(st.content_docs, docs);
    EXPECT_TRUE(again->content_ready());  // the store already holds segments
    auto amber = again->engine.grep(h.query(), literal("amber"));
    ASSERT_TRUE(amber.ok());
    EXPECT_TRUE(amber->second);
    EXPECT_EQ(files_of(amber), (std::vector<std::string>{h.path("notes/alpha.txt"), h.path("notes/beta.txt")}));
}

// Captures the library's log lines.
struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogLines() {
        static LogLines* self;
        self = this;
        kestrin::set_log_sink([](std::string_view line) {
            std::lock_guard lock(self->mutex);
            self->lines.emplace_back(line);
        });
    }
    ~LogLines() { kestrin::set_log_sink(nullptr); }
    size_t count(std::string_view needle) {
        std::lock_guard lock(mutex);
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    }
};

// Engine::stop() ends the first scan wherever it is: during the name walk,
// and while the content thread works out the wanted documents of a home whose
// thousands of distinct .gitignore files take seconds to compile.
TEST(ContentLoop, StopEndsTheFirstScanPromptly) {
    ke::set_content_starter(&ke::start_content);
    Home h;
    for (int i = 0; i < 3000; ++i) {
        std::string rules;
        for (int k = 0; k < 200; ++k)
            rules += "gen" + std::to_string(i) + "_" + std::to_string(k) + "/**/*.o" + std::to_string(k) + "\n";
        const std::string folder = "p" + std::to_string(i / 100) + "/q" + std::to_string(i);
        h.write(folder + "/.gitignore", rules);
        h.write(folder + "/notes.txt", "quartz " + std::to_string(i) + "\n");
    }
    const struct {
        const char* phase;
        bool (*reached)(const Running&);
    } cases[] = {
        {"at once (the name walk)", [](const Running&) { return true; }},
        {"content scan", [](const Running& r) { return r.indexed() && !r.content_ready(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        std::filesystem::remove_all(h.dir);  // a fresh index folder: the first scan again
        auto e = Running::start(h.config(false));
        ASSERT_TRUE(e);
        ASSERT_TRUE(eventually([&] { return c.reached(*e); }, 60s));
        const auto t0 = std::chrono::steady_clock::now();
        e->engine.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
        EXPECT_FALSE(e->content_ready());
    }
}

// Holds the table of rule files, as a reader of an ignore file on a slow disk
// does across its read: whatever works out wanted documents stops at its first
// ignore file until the gate opens.
struct RuleGate {
    std::unique_lock<std::mutex> held{kestrin::content::rule_files().mu};
    void open() {
        if (held.owns_lock())
            held.unlock();
    }
};

// Each opening of one file, as inotify reports it.
struct Openings {
    kestrin::fs::Fd fd{::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)};
    explicit Openings(const std::string& path) {
        EXPECT_GE(::inotify_add_watch(fd.get(), path.c_str(), IN_OPEN), 0) << path;
    }
    // Waits for the next opening, at most `patience`.
    bool next(std::chrono::milliseconds patience = 60s) {
        pollfd p{fd.get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(patience.count())) != 1)
            return false;
        alignas(inotify_event) char buf[4096];
        return ::read(fd.get(), buf, sizeof buf) > 0;
    }
};

// Working out which documents the content index wants reads the ignore files
// of the whole home: minutes on a big home or a slow disk. Names made
// meanwhile are merged and found all the same, whoever is listing: the first
// scan, a changed folder, a grep that reads files directly; and a stop ends a
// first scan caught there without indexing anything.
TEST(ContentLoop, NamesAreFoundWhileWantedDocumentsAreListed) {
    enum class Phase { FirstScan, ChangedFolder, DirectGrep };
    const struct {
        const char* name;
        Phase phase;
    } cases[] = {
        {"the first scan", Phase::FirstScan},
        {"a changed folder", Phase::ChangedFolder},
        {"a grep reading files directly", Phase::DirectGrep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ke::set_content_starter(c.phase == Phase::DirectGrep ? nullptr : &ke::start_content);
        Home h;
        h.write(".gitignore", "*.tmp\n");
        h.write("notes/alpha.txt", "amber\n");
        h.write("notes/scratch.tmp", "amber\n");
        // Every listing reads content-skip.txt first, then takes the rule files.
        ASSERT_EQ(::mkdir(h.dir.c_str(), 0700), 0);
        const std::string skip_file = h.tmp.write("index/content-skip.txt", "# nothing skipped\n");
        ke::Config config = h.config(true);
        config.content_quiet = std::chrono::hours(1);  // a changed folder is listed once, when it is marked dirty

        // In this order, so that the gate opens before the grep is waited for and the engine stopped.
        std::unique_ptr<Running> e;
        std::future<GrepAnswer> grep;
        std::optional<RuleGate> gate;
        std::optional<Openings> opened;
        if (c.phase == Phase::FirstScan) {
            gate.emplace();
            opened.emplace(skip_file);
        }
        e = Running::start(config);
        ASSERT_TRUE(e);
        if (c.phase == Phase::ChangedFolder) {
            ASSERT_TRUE(eventually([&] { return e->indexed() && e->content_ready(); }));
            gate.emplace();
            opened.emplace(skip_file);
            h.write("notes/beta.txt", "amber\n");
        } else if (c.phase == Phase::DirectGrep) {
            ASSERT_TRUE(eventually([&] { return e->indexed(); }));
            ASSERT_FALSE(e->content_ready());  // no content index: greps list and read files themselves
            gate.emplace();
            opened.emplace(skip_file);
            grep = std::async(std::launch::async, [&] { return e->engine.grep(h.query(), literal("amber")); });
        }
        const bool held = opened->next();
        EXPECT_TRUE(held) << "nothing started listing";

        // The listing waits at the gate; a new name reaches the name index meanwhile.
        const std::string made = h.write("fresh/lumen_marker.txt", "x\n");
        auto q = kestrin::query::Query::parse("lumen_marker", h.home);
        ASSERT_TRUE(q.ok());
        bool found = eventually(
            [&] {
                auto r = e->engine.search(*q);
                return r.ok() && std::any_of(r->begin(), r->end(), [&](const ke::Found& f) { return f.path == made; });
            },
            60s);
        EXPECT_TRUE(found) << "the new name waited for the listing";
        EXPECT_TRUE(e->engine.status().index_ready);

        if (c.phase == Phase::FirstScan) {
            // A stop asked for while the scan waits ends it once it goes on, with nothing indexed.
            auto stopped = std::async(std::launch::async, [&] { e->engine.stop(); });
            EXPECT_TRUE(eventually([&] { return e->engine.shared()->stop.stop_requested(); }));
            gate->open();
            stopped.get();
            EXPECT_FALSE(e->content_ready());
            EXPECT_EQ(e->engine.status().content_docs, 0u);
            EXPECT_EQ(e->engine.shared()->scanned_docs(), nullptr);
        }
        gate->open();
        if (c.phase == Phase::DirectGrep) {
            GrepAnswer r = grep.get();
            ASSERT_TRUE(r.ok()) << r.error().text;
            EXPECT_FALSE(r->second);
            EXPECT_EQ(files_of(r), (std::vector<std::string>{h.path("notes/alpha.txt")}));
        }
        if (c.phase == Phase::ChangedFolder) {
            // The listing that waited marked the new file dirty: greps read it.
            std::vector<std::string> want{h.path("notes/alpha.txt"), h.path("notes/beta.txt")};
            EXPECT_TRUE(eventually([&] { return files_of(e->engine.grep(h.query(), literal("amber"))) == want; }));
        }
    }
}

TEST(ContentLoop, LogsSynchronisationsOfMoreThanAHundredFiles) {
    ke::set_content_starter(&ke::start_content);
    for (int files : {100, 101}) {
        SCOPED_TRACE(files);
        LogLines logs;
        Home h;
        for (int i = 0; i < files; ++i) h.write("many/f" + std::to_string(i) + ".txt", "text " + std::to_string(i));
        auto e = Running::start(h.config(false));
        ASSERT_TRUE(e);
        ASSERT_TRUE(eventually([&] { return e->indexed() && e->content_ready(); }));
        EXPECT_EQ(e->engine.status().content_docs, static_cast<uint64_t>(files));
        EXPECT_EQ(logs.count("content: indexed "), files > 100 ? 1u : 0u);
        EXPECT_EQ(logs.count("content: indexed 101 files in "), files > 100 ? 1u : 0u);
    }
}

}  // namespace
