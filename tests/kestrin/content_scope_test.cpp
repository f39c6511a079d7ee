#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrin/content/scope.h"
#include "kestrin/live.h"
#include "support/env_guard.h"
#include "tests/kestrin/live_fixture.h"
#include "tests/support/temp_dir.h"

namespace kestrin::content {
namespace {

using testing_support::TempDir;

using ScopedEnv = testing_support::EnvGuard;

// A temporary tree with a live name index of it; `index()` after writing.
struct Tree {
    TempDir dir;
    std::optional<live::Live> live;
    ScopedEnv xdg{"XDG_CONFIG_HOME", dir / ".config"};

    std::string root() const { return dir.path(); }
    std::string at(std::string_view rel) const { return dir / rel; }
    void write(std::string_view rel, std::string_view text = "x\n") const { dir.write(rel, text); }
    void index() { live.emplace(live::Live::lazy(live_fixture::build(live_fixture::chain_listings(dir.path())))); }
    Scope scope() const { return Scope::over(*live, root()); }
};

std::vector<std::string> paths_of(const Docs& docs) {
    std::vector<std::string> out;
    for (size_t i = 0; i < docs.size(); ++i)
        out.emplace_back(docs.path(i));
    return out;
}

// ---- in_scope, is_text, in_index -------------------------------------------------------

TEST(ContentScope, InScopeSkipsBuiltInFoldersUnlessInsideARepository) {
    Tree t;
    t.write("proj/.git/HEAD");
    t.write("build/build.ninja");
    t.write("plain/build/a.txt");
    t.write("proj/out/build/CACHEDIR.TAG");
    struct Case {
        std::string path;
        bool want;
    };
    const std::string r = t.root();
    const std::vector<Case> cases = {
        {r, true},
        {r + "b", false},
        {"/elsewhere/x", false},
        {r + "/a/b.txt", true},
        {r + "/proj/node_modules/x.js", true},
        {r + "/other/node_modules/x.js", false},
        {r + "/node_modules", false},
        {r + "/proj/.git/config", false},
        {r + "/proj/src/.git", false},
        {r + "/build/x.c", false},
        {r + "/plain/build/a.txt", true},
        {r + "/proj/out/build/x", true},
        {r + "/Photos.photoslibrary/a", false},
        {r + "/App.app/x", false},
        {r + "/.app/x", true},
        {r + "/.dSYM", true},
        {r + "/.local/share/x", false},
        {r + "/.local/x", true},
        {r + "/x/.local/share/y", true},
        {r + "/.vscode/extensions", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(in_scope(c.path, r), c.want);
    }
}

TEST(ContentScope, IsTextNeedsNoZeroAndEnoughLineFeeds) {
    auto with_lines = [](size_t len, size_t lines) {
        std::string s(len, 'a');
        for (size_t i = 0; i < lines; ++i)
            s[i * 2] = '\n';
        return s;
    };
    const size_t mib = size_t{1} << 20;
    struct Case {
        const char* name;
        std::string bytes;
        bool want;
    };
    const std::vector<Case> cases = {
        {"empty", "", true},
        {"4095 bytes, no line feed", std::string(4095, 'a'), true},
        {"4096 bytes, 3 line feeds", with_lines(4096, 3), false},
        {"4096 bytes, 4 line feeds", with_lines(4096, 4), true},
        {"1 MiB, 1046 line feeds", with_lines(mib, 1046), false},
        {"1 MiB, 1047 line feeds", with_lines(mib, 1047), true},
        {"short with a zero byte", std::string("ab\0c", 4), false},
        {"long with a zero byte at the end", with_lines(8000, 100) + std::string(1, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_text(c.bytes), c.want);
    }
}

TEST(ContentScope, InIndexReadsOverlayThenVisibleIndexEntries) {
    Tree t;
    t.write("a.txt", "hello");
    t.write("sub/b.txt", "hi");
    t.index();
    live::Live& live = *t.live;
    struct stat st {};
    ASSERT_EQ(::lstat(t.at("a.txt").c_str(), &st), 0);

    auto a = in_index(live, t.at("a.txt"));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->size, 5u);
    EXPECT_EQ(a->kind & 3, 0);
    EXPECT_EQ(a->mtime, static_cast<uint32_t>(st.st_mtime));
    auto sub = in_index(live, t.at("sub"));
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ(sub->kind & 3, 1);
    EXPECT_FALSE(in_index(live, t.at("A.TXT"))) << "no case folding";
    EXPECT_FALSE(in_index(live, t.at("missing")));

    live.put(t.at("new.txt"), live::OEnt{.size = 42, .mtime = 7});
    auto created = in_index(live, t.at("new.txt"));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->size, 42u);
    EXPECT_EQ(created->mtime, 7u);

    live.remove_path(t.at("sub"));
    EXPECT_FALSE(in_index(live, t.at("sub/b.txt"))) << "superseded entries are gone";
}

// ---- ignored ---------------------------------------------------------------------------

std::shared_ptr<Rules> link(std::string folder, bool has_git, std::shared_ptr<const Rules> parent,
                            const char* gitignore = nullptr, const char* ignore = nullptr,
                            const char* exclude = nullptr) {
    auto r = std::make_shared<Rules>();
    r->has_git = has_git;
    r->prefix = folder + "/";
    r->parent = std::move(parent);
    if (gitignore)
        r->gitignore = Globs::parse(gitignore);
    if (ignore)
        r->ignore = Globs::parse(ignore);
    if (exclude)
        r->exclude = Globs::parse(exclude);
    return r;
}

TEST(ContentScope, IgnoredPrecedenceBetweenRuleFiles) {
    auto global = Globs::parse("*.bak\n/top.cfg\n");
    // /h (.ignore: *.log) > /h/repo (git; .gitignore *.txt, !keep.md; exclude *.tmp) > /h/repo/sub (.gitignore !b.txt)
    auto home = link("/h", false, nullptr, "*.md\n", "*.log\n");
    auto repo = link("/h/repo", true, home, "*.txt\n!keep.tmp\n", "!keep.txt\n", "*.tmp\n");
    auto sub = link("/h/repo/sub", false, repo, "!b.txt\n");
    auto plain = link("/h/plain", false, home, "*.c\n", "*.h\n");
    struct Case {
        const Rules* rules;
        const char* path;
        bool want;
    };
    const std::vector<Case> cases = {
        {nullptr, "/h/x.bak", false},            // no chain: the global rules don't apply
        {plain.get(), "/h/plain/a.c", false},    // .gitignore outside a working tree has no effect
        {plain.get(), "/h/plain/a.h", true},     // .ignore has
        {plain.get(), "/h/plain/a.log", true},   // an outer .ignore as well
        {plain.get(), "/h/plain/a.bak", false},  // no working tree: no global rules
        {repo.get(), "/h/repo/a.txt", true},
        {repo.get(), "/h/repo/keep.txt", false},  // .ignore re-include beats .gitignore
        {repo.get(), "/h/repo/a.md", false},      // .gitignore above the repository root doesn't count
        {repo.get(), "/h/repo/a.log", true},      // .ignore above it does
        {repo.get(), "/h/repo/a.tmp", true},      // info/exclude
        {repo.get(), "/h/repo/keep.tmp", false},  // .gitignore before info/exclude
        {repo.get(), "/h/repo/a.bak", true},      // global
        {repo.get(), "/h/repo/top.cfg", true},    // global, relative to the repository root
        {repo.get(), "/h/repo/d/top.cfg", false},
        {sub.get(), "/h/repo/sub/b.txt", false},  // nearer .gitignore wins
        {sub.get(), "/h/repo/sub/c.txt", true},
        {sub.get(), "/h/repo/sub/c.rs", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ignored(c.rules, global.get(), c.path, false), c.want);
    }
    auto dirs = link("/h/repo", true, nullptr, "out/\n");
    EXPECT_TRUE(ignored(dirs.get(), nullptr, "/h/repo/out", true));
    EXPECT_FALSE(ignored(dirs.get(), nullptr, "/h/repo/out", false));
}

// ---- Scope: folders ----------------------------------------------------------------------

TEST(ContentScope, FolderVerdictsInBothTiers) {
    Tree t;
    t.write(".git/HEAD");
    t.write("repo/.git/HEAD");
    t.write("build/CMakeCache.txt");
    t.write("plain/build/a.txt");
    t.index();
    Scope scope = t.scope();
    struct Case {
        const char* rel;
        bool entered;
        bool in_repo;
    };
    const std::vector<Case> cases = {
        {"", true, false},  // a .git in the root doesn't make it a working tree
        {"node_modules", false, false},
        {"repo", true, true},
        {"repo/node_modules", true, true},
        {"repo/node_modules/deep", true, true},
        {"repo/.git", false, false},
        {".git", false, false},
        {"Notes.app", false, false},
        {"Photos Library.photoslibrary", false, false},
        {"x.dSYM", false, false},
        {"x.dSYM/inner", false, false},
        {".app", true, false},
        {"build", false, false},
        {"plain/build", true, false},
        {".local/share", false, false},
        {"x/.local/share", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        std::string folder = *c.rel ? t.at(c.rel) : t.root();
        auto place = scope.place(folder);
        ASSERT_EQ(place.has_value(), c.entered);
        if (place) {
            EXPECT_EQ(place->in_repo, c.in_repo);
        }
    }
    EXPECT_FALSE(scope.place(t.root() + "x/y")) << "outside the root";
    EXPECT_FALSE(scope.place("/"));
    EXPECT_FALSE(scope.file(t.at("data.bin2"), 10)) << "the root is outside a working tree";
    EXPECT_TRUE(scope.file(t.at("repo/data.bin2"), 10));
}

TEST(ContentScope, FileRulesPerTier) {
    Tree t;
    t.write("repo/.git/HEAD");
    t.index();
    Scope scope = t.scope();
    const uint64_t mib = uint64_t{1} << 20;
    struct Case {
        const char* rel;
        uint64_t size;
        bool want;
    };
    const std::vector<Case> cases = {
        // outside a working tree
        {"notes/Makefile", 200000, true},
        {"notes/Makefile", 300000, false},
        {"notes/notes.txt", mib, true},
        {"notes/notes.txt", mib + 1, false},
        {"notes/photo.PNG", 10, false},
        {"notes/README.MD", 10, true},
        {"notes/.env", 10, true},
        {"notes/data.bin2", 10, false},
        {"notes/trailing.", 10, false},
        {"notes/Cargo.lock", 10, false},
        {"notes/my.lock", 10, true},
        {"notes/node_modules", 10, false},
        {"notes/a.json", 102399, true},
        {"notes/a.json", 102400, false},
        // inside a working tree
        {"repo/video.mp4", 10, false},
        {"repo/data.bin2", 10 * mib, true},
        {"repo/data.bin2", 10 * mib + 1, false},
        {"repo/Makefile", 5 * mib, true},
        {"repo/x.json", 200000, false},
        {"repo/x.JSON5", 102400, false},
        {"repo/y.ndjson", 2 * mib, false},
        {"repo/y.ndjson", 900 * 1024, true},
        {"repo/y.JSONL", mib + 1, false},
        {"repo/Cargo.lock", 10, false},
        {"repo/my.lock", 10, true},
        {"repo/.git", 10, false},
        {"repo/app.min.js", 10, false},
        {"repo/vendor.bundle.js", 10, false},
        {"repo/x.chunk.css", 10, false},
        {"repo/bundle.main.js", 10, false},
        {"repo/chunk-4f2a.mjs", 10, false},
        {"repo/app.min.ts", 10, true},
        {"repo/app.js", 10, true},
        // skipped folders reject their files
        {"node_modules/a.js", 10, false},
        {"repo/.git/config", 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rel) + " of " + std::to_string(c.size));
        EXPECT_EQ(scope.file(t.at(c.rel), c.size), c.want);
    }
}

TEST(ContentScope, IgnoreFilesDecideFilesAndFolders) {
    Tree t;
    t.write("plain/.gitignore", "*.txt\n");
    t.write("plain/.ignore", "*.md\n");
    t.write("repo/.git/HEAD");
    t.write("repo/.git/info/exclude", "*.tmp\n");
    t.write("repo/.gitignore", "*.log\nout/\n");
    t.write("repo/.ignore", "!keep.log\n");
    t.write("repo/sub/.gitignore", "!b.log\n");
    t.write(".gitconfig", "[core]\n\texcludesFile = ~/global-ignore\n");
    t.write("global-ignore", "*.cfg\n");
    t.index();
    Scope scope = t.scope();
    ASSERT_NE(scope.global(), nullptr);
    struct Case {
        const char* rel;
        bool want;
    };
    const std::vector<Case> cases = {
        {"plain/a.txt", true},    {"plain/a.md", false},     {"repo/a.log", false}, {"repo/keep.log", true},
        {"repo/sub/b.log", true}, {"repo/sub/c.log", false}, {"repo/x.tmp", false}, {"repo/sub/y.tmp", false},
        {"repo/a.cfg", false},    {"plain/a.cfg", true},     {"repo/a.rs", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        EXPECT_EQ(scope.file(t.at(c.rel), 10), c.want);
    }
    EXPECT_FALSE(scope.place(t.at("repo/out")));
    EXPECT_FALSE(scope.place(t.at("repo/sub/out")));
    EXPECT_TRUE(scope.place(t.at("plain/out")));
}

TEST(ContentScope, NestedRepositoriesStopOuterGitignores) {
    Tree t;
    t.write("outer/.git/HEAD");
    t.write("outer/.gitignore", "*.gen\nskipped/\n");
    t.write("outer/.ignore", "*.bak\n");
    t.write("outer/inner/.git/HEAD");
    t.write("outer/inner/.gitignore", "*.tmp\n");
    t.write("outer/skipped/.git/HEAD");
    t.index();
    Scope scope = t.scope();
    struct Case {
        const char* rel;
        bool want;
    };
    const std::vector<Case> cases = {
        {"outer/a.gen", false},        {"outer/inner/a.gen", true},  {"outer/inner/a.tmp", false},
        {"outer/a.tmp", true},         {"outer/inner/a.bak", false}, {"outer/inner/deep/b.gen", true},
        {"outer/skipped/a.rs", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        EXPECT_EQ(scope.file(t.at(c.rel), 10), c.want);
    }
}

TEST(ContentScope, IgnoreFileUnknownToTheIndexHasNoEffect) {
    Tree t;
    t.write("repo/.git/HEAD");
    t.index();
    t.write("repo/.gitignore", "*.rs\n");  // on disk, not yet in the index
    Scope before = t.scope();
    EXPECT_TRUE(before.file(t.at("repo/a.rs"), 10));

    struct stat st {};
    ASSERT_EQ(::stat(t.at("repo/.gitignore").c_str(), &st), 0);
    t.live->put(t.at("repo/.gitignore"),
                live::OEnt{.size = static_cast<uint64_t>(st.st_size), .mtime = static_cast<uint32_t>(st.st_mtime)});
    Scope after = t.scope();
    EXPECT_FALSE(after.file(t.at("repo/a.rs"), 10));
}

TEST(ContentScope, WorktreesAndGitFiles) {
    Tree t;
    t.write("wt/.git", "gitdir: /src/main/.git/worktrees/feature\n");
    t.write("wt2/.git", "gitdir:  /src/main/.git/worktrees/other/ \n");
    t.write("main/.git/HEAD");
    t.write("main/.git/commondir", "../common\n");
    t.write("main/common/info/exclude", "*.secret\n");
    t.write("main/.git/modules/mod/info/exclude", "*.gen\n");
    t.write("sub/.git", "gitdir: ../main/.git\n");
    t.write("mod/.git", "gitdir: ../main/.git/modules/mod\n");
    t.write("bad/.git", "not a pointer\n");
    t.index();
    Scope scope = t.scope();
    scope.note_rules();

    EXPECT_FALSE(scope.place(t.at("wt")));
    EXPECT_FALSE(scope.place(t.at("wt2")));
    auto sub = scope.place(t.at("sub"));
    ASSERT_TRUE(sub.has_value());
    EXPECT_TRUE(sub->in_repo);
    EXPECT_FALSE(scope.file(t.at("sub/a.secret"), 10)) << "exclude file of the common folder";
    EXPECT_TRUE(scope.file(t.at("sub/a.bin2"), 10));
    EXPECT_FALSE(scope.file(t.at("mod/a.gen"), 10)) << "exclude file of the resolved git folder";
    EXPECT_TRUE(scope.file(t.at("mod/a.secret"), 10));
    auto bad = scope.place(t.at("bad"));
    ASSERT_TRUE(bad.has_value());
    EXPECT_TRUE(bad->in_repo);
    EXPECT_EQ(bad->rules->exclude, nullptr);
    {
        RuleFiles& table = rule_files();
        std::lock_guard lock(table.mu);
        EXPECT_TRUE(table.seen.contains(t.at("sub/.git")));
    }
}

TEST(ContentScope, SkipFileLines) {
    Tree t;
    std::string skip = t.at("index/content-skip.txt");
    t.write("index/content-skip.txt", "~/Downloads/\n# ~/Music\n\n  /abs/path/  \r\nrel/dir\nnotes.txt\n/\n");
    t.index();
    set_skip_file(skip);
    Scope scope = t.scope();
    set_skip_file(std::nullopt);
    const std::string r = t.root();
    EXPECT_EQ(scope.skip_paths(),
              (std::vector<std::string>{r + "/Downloads", "/abs/path", r + "/rel/dir", r + "/notes.txt", r + "/"}));
    EXPECT_FALSE(scope.place(t.at("Downloads")));
    EXPECT_FALSE(scope.place(t.at("Downloads/deeper")));
    EXPECT_FALSE(scope.file(t.at("Downloads/a.txt"), 10));
    EXPECT_TRUE(scope.place(t.at("Downloads2")));
    EXPECT_TRUE(scope.place(t.at("Music")));
    EXPECT_FALSE(scope.place(t.at("rel/dir")));
    EXPECT_TRUE(scope.place(t.at("rel")));
    EXPECT_TRUE(scope.place(r));
    EXPECT_TRUE(scope.file(t.at("notes.txt"), 10)) << "a line naming a file has no effect";

    EXPECT_TRUE(Scope(r, [](std::string_view) { return std::optional<EntryFacts>(); }).skip_paths().empty())
        << "no skip file recorded";
}

TEST(ContentScope, GlobalExcludesFromGitConfiguration) {
    struct Case {
        const char* name;
        const char* gitconfig;   // ~/.gitconfig, or null
        const char* xdg_config;  // $XDG_CONFIG_HOME/git/config, or null
        const char* want;        // the extension the global rules ignore, or null for none
    };
    const std::vector<Case> cases = {
        {"nothing configured: the XDG default", nullptr, nullptr, "a2"},
        {"quoted, indented, ~", "[core]\n  excludesFile = \"~/.gitignore_global\"\n", nullptr, "a1"},
        {"any letter case", "[Core]\nEXCLUDESFILE=~/custom\n", nullptr, "a3"},
        {"another section", "[user]\nexcludesfile = ~/custom\n", nullptr, "a2"},
        {"spaces inside the brackets", "[ core ]\nexcludesfile = ~/custom\n", nullptr, "a2"},
        {"empty value names no file", "[core]\nexcludesfile =\n", nullptr, nullptr},
        {"the last value wins", "[core]\nexcludesfile=~/custom\nexcludesfile=~/.gitignore_global\n", nullptr, "a1"},
        {"XDG configuration", nullptr, "[core]\nexcludesfile = ~/custom\n", "a3"},
        {"~/.gitconfig first", "[core]\nexcludesfile = ~/.gitignore_global\n", "[core]\nexcludesfile = ~/custom\n",
         "a1"},
        {"~/.gitconfig without a value", "[core]\nname = x\n", "[core]\nexcludesfile = ~/custom\n", "a3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        t.write(".gitignore_global", "*.a1\n");
        t.write(".config/git/ignore", "*.a2\n");
        t.write("custom", "*.a3\n");
        if (c.gitconfig)
            t.write(".gitconfig", c.gitconfig);
        if (c.xdg_config)
            t.write(".config/git/config", c.xdg_config);
        t.index();
        Scope scope = t.scope();
        if (!c.want) {
            EXPECT_EQ(scope.global(), nullptr);
            continue;
        }
        ASSERT_NE(scope.global(), nullptr);
        for (const char* ext : {"a1", "a2", "a3"}) {
            Verdict v = scope.global()->decide(std::string("x.") + ext, false);
            EXPECT_EQ(v == Verdict::Ignored, std::string(ext) == c.want) << ext;
        }
    }
}

TEST(ContentScope, GlobalExcludesFollowXdgConfigHome) {
    Tree t;
    t.write("elsewhere/git/config", "[core]\nexcludesfile = ~/custom\n");
    t.write("custom", "*.a3\n");
    t.write("other/git/ignore", "*.a4\n");
    t.index();
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", t.at("elsewhere"));
        Scope scope = t.scope();
        ASSERT_NE(scope.global(), nullptr);
        EXPECT_EQ(scope.global()->decide("x.a3", false), Verdict::Ignored);
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", t.at("other"));
    Scope scope = t.scope();
    ASSERT_NE(scope.global(), nullptr);
    EXPECT_EQ(scope.global()->decide("x.a4", false), Verdict::Ignored);
}

// ---- Wanted documents ----------------------------------------------------------------

TEST(ContentScope, WantedListsAcceptedFilesFromIndexAndOverlay) {
    Tree t;
    t.write("src/a.rs", "fn a() {}\n");
    t.write("src/b.png", "png");
    t.write("src/big.txt", std::string(1100000, 'x'));
    t.write("src/deep/c.rs", "fn c() {}\n");
    t.write("node_modules/x.js", "x");
    t.index();
    live::Live& live = *t.live;
    live.put(t.at("src/new.rs"), live::OEnt{.size = 5, .mtime = 9});
    live.put(t.at("src/deep/new2.rs"), live::OEnt{.size = 6, .mtime = 10});
    live.put(t.at("src/newdir.rs"), live::OEnt{.size = 0, .mtime = 11, .kind = 1});

    Scope scope = t.scope();
    Docs flat = scope.wanted(live, t.at("src"), false);
    flat.sort();
    EXPECT_EQ(paths_of(flat), (std::vector<std::string>{t.at("src/a.rs"), t.at("src/new.rs")}));
    auto a = in_index(live, t.at("src/a.rs"));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(flat.recs[0].size, a->size);
    EXPECT_EQ(flat.recs[0].mtime, a->mtime);
    EXPECT_EQ(flat.recs[1].size, 5u);
    EXPECT_EQ(flat.recs[1].mtime, 9u);

    Docs deep = scope.wanted(live, t.at("src"), true);
    EXPECT_FALSE(deep.paths.mapped());
    deep.sort();
    EXPECT_EQ(paths_of(deep), (std::vector<std::string>{t.at("src/a.rs"), t.at("src/deep/c.rs"),
                                                        t.at("src/deep/new2.rs"), t.at("src/new.rs")}));
    EXPECT_TRUE(scope.wanted(live, t.at("node_modules"), true).empty()) << "a skipped folder gives nothing";
    EXPECT_TRUE(scope.wanted(live, t.at("nowhere"), true).empty());

    live.remove_path(t.at("src/a.rs"));
    Docs after = scope.wanted(live, t.at("src"), false);
    EXPECT_EQ(paths_of(after), (std::vector<std::string>{t.at("src/new.rs")})) << "hidden entries are left out";
}

// A listing with a stop: asked once per folder it comes to, so skipped
// folders (built-in or ignored) cost nothing below them; once it answers true the
// listing ends with whole folders of what `wanted` lists, and the overlay.
TEST(ContentScope, WantedUntilListsWholeFoldersUntilSpent) {
    Tree t;
    t.write(".ignore", "generated/\n");
    for (const char* dir : {"a", "b", "b/c", "d"}) {
        t.write(std::string(dir) + "/one.txt", "one\n");
        t.write(std::string(dir) + "/two.rs", "fn two() {}\n");
        t.write(std::string(dir) + "/pic.png", "png");
    }
    for (int i = 0; i < 20; ++i) {
        t.write("node_modules/p" + std::to_string(i) + "/lib/x.js", "x");
        t.write("generated/g" + std::to_string(i) + "/out.txt", "g\n");
    }
    t.index();
    live::Live& live = *t.live;
    live.put(t.at("d/new.txt"), live::OEnt{.size = 4, .mtime = 9});

    Scope full_scope = t.scope();
    Docs full = full_scope.wanted(live, t.root(), true);
    full.sort();
    ASSERT_EQ(full.size(), 10u);  // two files in each of four folders, .ignore and the overlay's

    // Home, a, b, b/c, d, generated and node_modules: nothing below the last two.
    constexpr int kFolders = 7;
    for (int allowed = 0; allowed <= kFolders; ++allowed) {
        SCOPED_TRACE(allowed);
        int asked = 0;
        Scope scope = t.scope();
        auto [docs, cut] = scope.wanted_until(live, t.root(), [&] { return asked++ >= allowed; });
        EXPECT_EQ(cut, allowed < kFolders);
        EXPECT_EQ(asked, std::min(allowed + 1, kFolders));
        docs.sort();
        std::vector<std::string> got = paths_of(docs);
        // Every listed file is one `wanted` lists, and a folder's files come all or none.
        std::vector<std::string> want = paths_of(full);
        for (const std::string& p : got)
            EXPECT_NE(std::find(want.begin(), want.end(), p), want.end()) << p;
        EXPECT_NE(std::find(got.begin(), got.end(), t.at("d/new.txt")), got.end()) << "the overlay is always read";
        for (const char* dir : {"a", "b", "b/c", "d"}) {
            bool one = std::find(got.begin(), got.end(), t.at(std::string(dir) + "/one.txt")) != got.end();
            bool two = std::find(got.begin(), got.end(), t.at(std::string(dir) + "/two.rs")) != got.end();
            EXPECT_EQ(one, two) << dir;
        }
        if (allowed == kFolders) {
            EXPECT_EQ(got, want);
        } else if (allowed == 0) {
            EXPECT_EQ(got, std::vector<std::string>{t.at("d/new.txt")});
        }
    }
}

std::vector<std::pair<std::string, bool>> pairs_of(const std::vector<Wanted>& wanted) {
    std::vector<std::pair<std::string, bool>> out;
    for (const Wanted& w : wanted)
        out.emplace_back(w.folder, w.recursive);
    return out;
}

TEST(ContentScope, WantsWalksDeeperWhenRuleFilesChange) {
    Tree t;
    t.write(".git/HEAD");
    t.write("repo/.git/HEAD");
    t.write("repo/.gitignore", "*.log\n");
    t.write("repo/a.rs", "a");
    t.write("repo/sub/b.rs", "b");
    t.write("node_modules/x.js", "x");
    t.index();
    live::Live& live = *t.live;
    std::string repo = t.at("repo");
    using Pairs = std::vector<std::pair<std::string, bool>>;
    const std::vector<std::string> none;

    std::vector<std::string> changed = {repo, t.at("node_modules"), repo};
    auto first = wants(live, t.root(), changed, none);
    EXPECT_EQ(pairs_of(first), (Pairs{{repo, true}})) << "rule files not seen before";
    ASSERT_EQ(first.size(), 1u);
    // Inside a working tree the ignore file is a document too.
    EXPECT_EQ(paths_of(first[0].docs),
              (std::vector<std::string>{t.at("repo/.gitignore"), t.at("repo/a.rs"), t.at("repo/sub/b.rs")}));

    auto second = wants(live, t.root(), changed, none);
    EXPECT_EQ(pairs_of(second), (Pairs{{repo, false}}));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(paths_of(second[0].docs), (std::vector<std::string>{t.at("repo/.gitignore"), t.at("repo/a.rs")}));

    auto gi = in_index(live, t.at("repo/.gitignore"));
    ASSERT_TRUE(gi.has_value());
    live.put(t.at("repo/a.rs"), live::OEnt{.size = 9, .mtime = 99});
    EXPECT_EQ(pairs_of(wants(live, t.root(), changed, none)), (Pairs{{repo, false}})) << "a file beside it changed";
    live.put(t.at("repo/.gitignore"), live::OEnt{.size = gi->size, .mtime = gi->mtime + 10});
    EXPECT_EQ(pairs_of(wants(live, t.root(), changed, none)), (Pairs{{repo, true}})) << ".gitignore edited";
    EXPECT_EQ(pairs_of(wants(live, t.root(), changed, none)), (Pairs{{repo, false}}));
    live.remove_path(t.at("repo/.gitignore"));
    EXPECT_EQ(pairs_of(wants(live, t.root(), changed, none)), (Pairs{{repo, true}})) << ".gitignore removed";
    {
        std::lock_guard lock(rule_files().mu);
        EXPECT_FALSE(rule_files().seen.contains(t.at("repo/.gitignore")));
        EXPECT_FALSE(rule_files().files.contains(t.at("repo/.gitignore")));
    }
    EXPECT_EQ(pairs_of(wants(live, t.root(), changed, none)), (Pairs{{repo, false}}));

    std::vector<std::string> root_only = {t.root()};
    EXPECT_EQ(pairs_of(wants(live, t.root(), root_only, none)), (Pairs{{t.root(), false}}))
        << "the root's own .git plays no part";
}

// Marking a changed folder's dirty files and a grep's own listing read the
// folder's rule files before the next pass does; the pass still finds them
// changed and walks the whole folder again.
TEST(ContentScope, WantsSeesRuleFileChangesThatOtherListingsReadFirst) {
    enum class Change { GitignoreEdited, GitignoreMade, RepositoryMade };
    enum class Look { MarkingDirtyFiles, GrepListing };
    const struct {
        const char* name;
        Change change;
    } changes[] = {
        {".gitignore edited", Change::GitignoreEdited},
        {".gitignore made", Change::GitignoreMade},
        {"repository made", Change::RepositoryMade},
    };
    using Pairs = std::vector<std::pair<std::string, bool>>;
    const std::vector<std::string> none;
    for (const auto& c : changes) {
        for (Look look : {Look::MarkingDirtyFiles, Look::GrepListing}) {
            SCOPED_TRACE(std::string(c.name) + (look == Look::GrepListing ? ", grep listing" : ", dirty marking"));
            Tree t;
            if (c.change != Change::RepositoryMade)
                t.write("proj/.git/HEAD");
            if (c.change == Change::GitignoreEdited)
                t.write("proj/.gitignore", "*.log\n");
            t.write("proj/docs/fruit.md", "pomegranate\n");
            t.index();
            live::Live& live = *t.live;
            std::string proj = t.at("proj");
            std::vector<std::string> changed = {proj};
            wants(live, t.root(), changed, none);
            ASSERT_EQ(pairs_of(wants(live, t.root(), changed, none)), (Pairs{{proj, false}}));

            if (c.change == Change::RepositoryMade) {
                t.write("proj/.git/HEAD");
                live.put(t.at("proj/.git"), live::OEnt{.kind = 1});
            } else {
                std::string text = c.change == Change::GitignoreEdited ? "*.log\ndocs/\n" : "docs/\n";
                t.write("proj/.gitignore", text);
                live.put(t.at("proj/.gitignore"), live::OEnt{.size = text.size(), .mtime = 2000000000});
            }
            if (look == Look::MarkingDirtyFiles)
                wanted_now(live, t.root(), Pairs{{proj, false}});
            else
                t.scope().wanted(live, t.root(), true);

            EXPECT_EQ(pairs_of(wants(live, t.root(), changed, none)), (Pairs{{proj, true}}));
            EXPECT_EQ(pairs_of(wants(live, t.root(), changed, none)), (Pairs{{proj, false}})) << "seen once";
        }
    }
}

TEST(ContentScope, WantsRewalksAndSkipFileChanges) {
    Tree t;
    t.write("a.txt", "a");
    t.write("node_modules/x.js", "x");
    std::string skip = t.at("index/content-skip.txt");
    t.write("index/content-skip.txt", "# nothing yet\n");
    t.index();
    set_skip_file(skip);
    live::Live& live = *t.live;
    using Pairs = std::vector<std::pair<std::string, bool>>;
    const std::vector<std::string> none;

    EXPECT_EQ(pairs_of(wants(live, t.root(), none, none)), Pairs{}) << "the first pass only records the skip list";
    EXPECT_EQ(pairs_of(wants(live, t.root(), none, none)), Pairs{});
    t.write("index/content-skip.txt", "# nothing yet\n~/Downloads\n");
    auto all = wants(live, t.root(), none, none);
    EXPECT_EQ(pairs_of(all), (Pairs{{t.root(), true}}));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(paths_of(all[0].docs), (std::vector<std::string>{t.at("a.txt"), t.at("index/content-skip.txt")}));
    EXPECT_EQ(pairs_of(wants(live, t.root(), none, none)), Pairs{});

    std::string parent = t.root().substr(0, t.root().rfind('/'));
    std::vector<std::string> rewalk = {parent, "/unrelated/folder", t.at("node_modules"), t.at("sub")};
    EXPECT_EQ(pairs_of(wants(live, t.root(), none, rewalk)), (Pairs{{t.root(), true}, {t.at("sub"), true}}));
    set_skip_file(std::nullopt);
}

TEST(ContentScope, WantedNowWalksTheGivenPairsInOrder) {
    Tree t;
    t.write("a/x.txt", "x");
    t.write("a/b/y.txt", "y");
    t.write("node_modules/z.js", "z");
    t.index();
    std::vector<std::pair<std::string, bool>> pairs = {
        {t.at("a"), true}, {t.at("a"), false}, {t.at("node_modules"), false}};
    auto got = wanted_now(*t.live, t.root(), pairs);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(paths_of(got[0].docs), (std::vector<std::string>{t.at("a/b/y.txt"), t.at("a/x.txt")}));
    EXPECT_EQ(paths_of(got[1].docs), (std::vector<std::string>{t.at("a/x.txt")}));
    EXPECT_TRUE(got[2].docs.empty());
    EXPECT_EQ(got[2].folder, t.at("node_modules"));
}

}  // namespace
}  // namespace kestrin::content
