// The engine's content indexer: which folders it takes and when they ripen,
// the first indexing of the home folder, dirty files after edits, re-indexing
// of quiet folders, and a follower reopening the owner's store.
#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "engine_content_fixture.h"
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
