// Engine::grep without the content index: the scope route over the indexing
// rules' documents, the candidate route over the name search with its
// limit/budget/skip arithmetic, and early listings before the first index,
// whose folders the owner's content thread indexes first.
#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include "engine_content_fixture.h"
#include "kestrin/content/scope.h"
#include "kestrin/fs.h"
#include "kestrin/walk.h"

namespace {

using namespace content_engine;

TEST(EngineGrep, ScopeAndCandidateRoutesReadFilesDirectly) {
    ke::set_content_starter(nullptr);  // no content index: every grep reads files
    Home h;
    h.write("docs/a.txt", "a needle here\n");
    h.write("docs/b.txt", "another needle\n");
    h.write("docs/c.txt", "only hay\n");
    const std::string pkg = h.path("node_modules/pkg");  // outside the content scope
    for (int i = 0; i < 4; ++i) h.write("node_modules/pkg/f" + std::to_string(i) + ".js", "needle();\n");
    h.write("node_modules/pkg/other.js", "hay();\n");
    auto e = Running::start(h.config(false));
    ASSERT_TRUE(e);
    ASSERT_TRUE(eventually([&] { return e->indexed(); }));
    EXPECT_FALSE(e->content_ready());
    const std::vector<std::string> docs{h.path("docs/a.txt"), h.path("docs/b.txt")};

    // Home, and a folder in scope: the documents the content index would hold.
    for (const auto& folder : {std::optional<std::string>(), std::optional<std::string>(h.path("docs"))}) {
        SCOPED_TRACE(folder.value_or("home"));
        auto r = e->engine.grep(h.query(folder), literal("needle"));
        ASSERT_TRUE(r.ok()) << r.error().text;
        EXPECT_FALSE(r->second);
        EXPECT_EQ(files_of(r), docs);
        EXPECT_TRUE(r->first.finished);
    }

    // Outside the scope: the name search's files, verified in candidate order.
    auto all = e->engine.grep(h.query(pkg), literal("needle"));
    ASSERT_TRUE(all.ok()) << all.error().text;
    EXPECT_FALSE(all->second);
    const uint64_t n = all->first.candidates;
    ASSERT_EQ(n, 5u);
    EXPECT_EQ(all->first.files.size(), 4u);
    EXPECT_EQ(all->first.searched, 5u);
    EXPECT_TRUE(all->first.finished);
    EXPECT_FALSE(all->first.next);

    struct Case {
        const char* what;
        uint64_t limit;
        uint64_t skip;
        std::optional<std::chrono::nanoseconds> budget;
        size_t files;
        bool finished;
        bool has_next;
    } cases[] = {
        {"limit 0", 0, 0, std::nullopt, 0, true, false},
        {"limit 1", 1, 0, std::nullopt, 1, true, true},
        {"skip past the end", 100, 5, std::nullopt, 0, true, false},
        {"budget spent at once", 100, 0, std::chrono::nanoseconds(0), 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kestrin::content::Grep g = literal("needle");
        g.skip = c.skip;
        g.budget = c.budget;
        auto r = e->engine.grep(h.query(pkg, c.limit), g);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->first.candidates, n);
        EXPECT_EQ(r->first.files.size(), c.files);
        EXPECT_EQ(r->first.finished, c.finished);
        EXPECT_EQ(r->first.next.has_value(), c.has_next);
    }
    // The limit reached: a further grep starts after the last reported file and finds the rest.
    kestrin::content::Grep g = literal("needle");
    auto first = e->engine.grep(h.query(pkg, 1), g);
    ASSERT_TRUE(first.ok() && first->first.next);
    EXPECT_LE(*first->first.next, n);
    g.skip = *first->first.next;
    auto rest = e->engine.grep(h.query(pkg), g);
    ASSERT_TRUE(rest.ok());
    EXPECT_EQ(first->first.files.size() + rest->first.files.size(), 4u);
    // The budget spent before any claim: the next grep starts at the first candidate.
    kestrin::content::Grep spent = literal("needle");
    spent.budget = std::chrono::nanoseconds(0);
    auto none = e->engine.grep(h.query(pkg), spent);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->first.next, std::optional<uint64_t>(0));
    EXPECT_EQ(none->first.searched, 0u);
}

// While the first content synchronisation runs, the scope route reads the
// list it made rather than applying the indexing rules to home again: a rule
// written after the list was made takes effect when the index is ready, and
// files added since come from the name index's overlay.
TEST(EngineGrep, ScopeRouteReadsTheFirstSynchronisationsList) {
    ke::set_content_starter(nullptr);  // this test takes the content thread's first steps itself
    Home h;
    h.write("docs/a.txt", "a needle here\n");
    h.write("docs/b.txt", "another needle\n");
    h.write("docs/c.txt", "only hay\n");
    auto e = Running::start(h.config(true));
    ASSERT_TRUE(e);
    ASSERT_TRUE(eventually([&] { return e->indexed(); }));
    ASSERT_FALSE(e->content_ready());

    ke::Shared& s = *e->engine.shared();
    {
        auto lock = s.read_live();
        std::vector<std::string> whole{h.home};
        ke::publish_scan(s, kestrin::content::wants(*s.live.live, h.home, {}, whole));
    }
    h.write("docs/.ignore", "a.txt\n");
    h.write("docs/d.txt", "a new needle\n");
    const std::string added = h.path("docs/d.txt");
    ASSERT_TRUE(eventually([&] {
        std::vector<std::string> found = files_of(e->engine.grep(h.query(), literal("needle")));
        return std::find(found.begin(), found.end(), added) != found.end();
    }));

    const std::vector<std::string> want{h.path("docs/a.txt"), h.path("docs/b.txt"), added};
    for (const auto& folder : {std::optional<std::string>(), std::optional<std::string>(h.path("docs"))}) {
        SCOPED_TRACE(folder.value_or("home"));
        auto r = e->engine.grep(h.query(folder), literal("needle"));
        ASSERT_TRUE(r.ok()) << r.error().text;
        EXPECT_FALSE(r->second);
        EXPECT_EQ(files_of(r), want);
    }
}

// Before the first synchronisation has made its list, a grep of the scope
// route lists home itself, within its time budget: with the budget spent at
// once it lists only the 16 folders it always takes and answers unfinished;
// with room it finds what the rules admit and nothing they exclude.
TEST(EngineGrep, ScopeRouteBeforeTheListListsWithinTheBudget) {
    ke::set_content_starter(nullptr);  // no content thread: the list never comes
    Home h;
    std::vector<std::string> want;
    for (int i = 0; i < 30; ++i) {
        const std::string dir = "src/m" + std::to_string(i);
        h.write(dir + "/hay.txt", "only hay\n");
        if (i % 10 == 0)
            want.push_back(h.write(dir + "/found.txt", "a needle\n"));
    }
    h.write(".ignore", "skipped.txt\n");
    h.write("src/m0/skipped.txt", "an ignored needle\n");
    h.write("node_modules/pkg/index.txt", "a needle in a skipped folder\n");
    std::sort(want.begin(), want.end());
    auto e = Running::start(h.config(false));
    ASSERT_TRUE(e);
    ASSERT_TRUE(eventually([&] { return e->indexed(); }));
    ASSERT_FALSE(e->content_ready());
    ASSERT_FALSE(e->engine.shared()->scanned_docs());

    const uint64_t docs = 30 + want.size() + 1;  // hay, needles and .ignore
    kestrin::content::Grep spent = literal("needle");
    spent.budget = std::chrono::nanoseconds(0);
    // In name order: home, node_modules (skipped), src and m0, m1, m10-m19, m2 of src; or src, m0 ... m20 and m21.
    struct Case {
        std::optional<std::string> folder;
        uint64_t candidates;  // hay files, needles (m0, m10, m20) and .ignore in the folders listed
    } cases[] = {{std::nullopt, 13 + 2 + 1}, {h.path("src"), 15 + 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.value_or("home"));
        auto cut = e->engine.grep(h.query(c.folder), spent);
        ASSERT_TRUE(cut.ok()) << cut.error().text;
        EXPECT_FALSE(cut->second);
        EXPECT_FALSE(cut->first.finished);
        EXPECT_EQ(cut->first.candidates, c.candidates);
        EXPECT_TRUE(cut->first.files.empty());
    }

    kestrin::content::Grep roomy = literal("needle");
    roomy.budget = std::chrono::hours(1);
    auto all = e->engine.grep(h.query(), roomy);
    ASSERT_TRUE(all.ok()) << all.error().text;
    EXPECT_FALSE(all->second);
    EXPECT_TRUE(all->first.finished);
    EXPECT_EQ(all->first.candidates, docs);
    EXPECT_EQ(files_of(all), want);
}

TEST(EngineGrep, EarlyListingAnswersBeforeTheFirstIndex) {
    ke::set_content_starter(nullptr);
    Home h;
    h.write("proj/src/lib.rs", "fn saffron() {}\n");
    h.write("proj/readme.md", "nothing\n");
    ASSERT_TRUE(kestrin::fs::make_dirs(h.dir, 0700).ok());
    // The test holds the ownership lock: the engine follows an owner that never saves.
    kestrin::fs::Fd holder(::open((h.dir + "/daemon.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    auto e = Running::start(h.config(false));
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->indexed());

    auto r = e->engine.grep(h.query(h.path("proj")), literal("saffron"));
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_FALSE(r->second);
    EXPECT_EQ(files_of(r), (std::vector<std::string>{h.path("proj/src/lib.rs")}));
    EXPECT_FALSE(e->indexed());

    // Without a folder the (empty) content store answers; "/" needs the whole index.
    auto everywhere = e->engine.grep(h.query(), literal("saffron"));
    ASSERT_TRUE(everywhere.ok()) << everywhere.error().text;
    EXPECT_TRUE(everywhere->second);
    EXPECT_TRUE(everywhere->first.files.empty());
    auto root = e->engine.grep(h.query("/"), literal("saffron"));
    ASSERT_FALSE(root.ok());
    EXPECT_EQ(root.error().text.rfind("indexing: ", 0), 0u);
}

// Raises walk::HOLD for the test's lifetime: the full build's walk then waits up
// to 2 s in every folder it lists, as it does for foreground reads.
struct HoldWalks {
    HoldWalks() { kestrin::walk::HOLD.fetch_add(1); }
    ~HoldWalks() { kestrin::walk::HOLD.fetch_sub(1); }
};

TEST(EngineGrep, EarlyListedFoldersAreContentIndexedFirst) {
    ke::set_content_starter(&ke::start_content);
    Home h;
    h.write("proj/src/lib.rs", "fn saffron() {}\n");
    h.write("proj/readme.md", "nothing\n");
    std::string deep = "deep";
    for (int i = 0; i < 20; ++i) deep += "/d" + std::to_string(i);  // a walk of at least 40 s while held
    h.write(deep + "/leaf.txt", "saffron\n");
    auto hold = std::make_unique<HoldWalks>();
    auto e = Running::start(h.config(false));
    ASSERT_TRUE(e);

    // Before the first index: the scope route over an early listing, read directly.
    auto direct = e->engine.grep(h.query(h.path("proj")), literal("saffron"));
    ASSERT_TRUE(direct.ok()) << direct.error().text;
    EXPECT_FALSE(direct->second);
    EXPECT_EQ(files_of(direct), (std::vector<std::string>{h.path("proj/src/lib.rs")}));

    // The owner's content thread indexes that folder first; greps there use it.
    auto first_done = [&] {
        std::lock_guard lock(e->engine.shared()->first_done_mutex);
        return e->engine.shared()->first_done == std::vector<std::string>{h.path("proj")};
    };
    ASSERT_TRUE(eventually(first_done));
    auto indexed = e->engine.grep(h.query(h.path("proj/src")), literal("saffron"));
    ASSERT_TRUE(indexed.ok());
    EXPECT_TRUE(indexed->second);
    EXPECT_EQ(files_of(indexed), (std::vector<std::string>{h.path("proj/src/lib.rs")}));
    EXPECT_FALSE(e->indexed());
    EXPECT_FALSE(e->content_ready());

    hold.reset();
    ASSERT_TRUE(eventually([&] { return e->indexed() && e->content_ready(); }));
    auto all = e->engine.grep(h.query(), literal("saffron"));
    ASSERT_TRUE(all.ok());
    EXPECT_TRUE(all->second);
    EXPECT_EQ(files_of(all), (std::vector<std::string>{h.path(deep + "/leaf.txt"), h.path("proj/src/lib.rs")}));
}

}  // namespace
