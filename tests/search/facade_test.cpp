// The facade over a real engine on a small home folder: Quick Open with its
// hit filter and frecency and git ordering, repositories, folder sizes, large
// files, change subscriptions, and the search-off start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "fixture.h"
#include "kestrin/walk.h"

namespace search {
namespace {

using testing::age;
using testing::eventually;
using testing::Home;

std::vector<std::string> paths(const std::vector<listing::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.path);
    return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(Facade, StartFailsWithTheEnginesText) {
    testing_support::TempDir tmp;
    tmp.write("file");
    StartOptions o;
    o.index_dir = tmp / "file/index";
    o.home = tmp.path();
    o.frecency_file = tmp / "frecency";
    o.git = "";
    auto started = Search::start(o);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().text, std::strerror(ENOTDIR));
}

TEST(Facade, QuickOpenFindsFilesAndHidesHiddenFoldersUnlessAsked) {
    Home h;
    h.write("notes/quartz_plan.txt", "a");
    h.write(".secret/quartz_key.txt", "b");
    h.write("quartz_sheet.csv", "c");
    for (int i = 0; i < 8; ++i)
        h.write("many/quartz_item" + std::to_string(i) + ".txt", "d");
    h.start();

    auto spaces = h.search->quick_open("   ", 20);
    ASSERT_TRUE(spaces.ok());
    EXPECT_TRUE(spaces->empty());

    auto found = h.search->quick_open("quartz", 50);
    ASSERT_TRUE(found.ok()) << found.error().text;
    auto p = paths(*found);
    EXPECT_TRUE(has(p, h.home + "/notes/quartz_plan.txt"));
    EXPECT_TRUE(has(p, h.home + "/quartz_sheet.csv"));
    EXPECT_FALSE(has(p, h.home + "/.secret/quartz_key.txt"));
    for (const auto& e : *found) {
        if (e.path == h.home + "/quartz_sheet.csv") {
            EXPECT_EQ(e.name.str(), "quartz_sheet.csv");
            EXPECT_EQ(e.size, 1u);
            EXPECT_FALSE(e.is_dir);
        }
    }

    // A limit typed into the text does not limit what the engine is asked for.
    auto limited = h.search->quick_open("quartz limit:3", 50);
    ASSERT_TRUE(limited.ok()) << limited.error().text;
    EXPECT_GT(limited->size(), 3u);
    auto few = h.search->quick_open("quartz", 2);
    ASSERT_TRUE(few.ok());
    EXPECT_EQ(few->size(), 2u);

    for (const char* text : {"secret/quartz", ".secret quartz"}) {
        SCOPED_TRACE(text);
        auto shown = h.search->quick_open(text, 50);
        ASSERT_TRUE(shown.ok()) << shown.error().text;
        EXPECT_TRUE(has(paths(*shown), h.home + "/.secret/quartz_key.txt"));
    }

    auto bad = h.search->quick_open("re:(", 10);
    EXPECT_FALSE(bad.ok());
}

// A disk with more matching names outside the home folder than the engine
// is asked for (system folders full of "report" files) still shows the
// user's own file, in a plain and in a translated search.
TEST(Facade, QuickOpenFindsHomeFilesPastManyMatchesElsewhere) {
    Home h;
    for (int i = 0; i < 260; ++i)
        h.tmp.write("usr/share/doc" + std::to_string(i) + "/ledger", "x");
    const std::string mine = h.write("Downloads/ledger-2023.pdf", "mine");
    age(mine, 400 * 86400);
    h.start(std::string(), h.tmp.path());

    set_translator([](std::string_view text, auto) -> std::optional<Plain> {
        if (text != "newest ledgers")
            return std::nullopt;
        return Plain{"ledger", "ledgers by date", 0};
    });
    for (const char* text : {"ledger", "newest ledgers"}) {
        SCOPED_TRACE(text);
        auto found = h.search->quick_open(text, 8);
        ASSERT_TRUE(found.ok()) << found.error().text;
        EXPECT_EQ(paths(*found), std::vector<std::string>{mine});
    }
    set_translator(nullptr);

    // Showing everything keeps the engine's own order, wherever the hits are.
    auto everywhere = h.search->quick_open("/ledger", 8);
    ASSERT_TRUE(everywhere.ok()) << everywhere.error().text;
    EXPECT_EQ(everywhere->size(), 8u);
}

// grep:, regex: and sym: ask what files hold: Quick Open lists the files
// whose text matches, each with its first matching line, never the files and
// folders that only the rest of the query names.
TEST(Facade, QuickOpenFindsFilesByWhatTheyHold) {
    Home h;
    h.write("notes/plan.md", "first line\n   the saffron budget   \nlast\n");
    h.write("notes/other.txt", "nothing to see\n");
    h.write("saffron_box/empty.txt", "");
    h.write("recipes/rice.txt", "a pinch of saffron\n");
    h.start();

    const struct {
        const char* query;
        std::vector<std::string> files;
    } cases[] = {
        {"grep:saffron", {h.home + "/notes/plan.md", h.home + "/recipes/rice.txt"}},
        {"ext:md grep:saffron", {h.home + "/notes/plan.md"}},
        {"regex:sa[f]+ron\\s+budget", {h.home + "/notes/plan.md"}},
        {"grep:zzz_nowhere", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string> got;
        // The contents reach the index a moment after the names.
        eventually([&] {
            auto found = h.search->quick_open(c.query, 20);
            if (!found.ok())
                return false;
            got = paths(*found);
            std::sort(got.begin(), got.end());
            return got == c.files;
        });
        EXPECT_EQ(got, c.files);
    }
    auto found = h.search->quick_open("grep:saffron", 20);
    ASSERT_TRUE(found.ok()) << found.error().text;
    for (const auto& e : *found)
        if (e.path.ends_with("plan.md")) {
            ASSERT_TRUE(e.line);
            EXPECT_EQ(e.line->str(), "2: the saffron budget");
        }

    auto bad = h.search->quick_open("regex:(", 10);
    EXPECT_FALSE(bad.ok());
}

TEST(Facade, QuickOpenRanksByFrecencyAndTranslatedOrders) {
    Home h;
    const std::string one = h.write("one/ledger_zq.txt", "1");
    const std::string two = h.write("two/ledger_zq.txt", "22");
    age(one, 400 * 86400);
    age(two, 400 * 86400);
    h.start();

    auto before = h.search->quick_open("ledger_zq", 10);
    ASSERT_TRUE(before.ok()) << before.error().text;
    ASSERT_EQ(before->size(), 2u);
    const std::string second = (*before)[1].path;
    const std::string first = (*before)[0].path;

    // One use of the second file is worth 8 points: it comes first.
    h.search->frecency->open(second, unix_now());
    auto after = h.search->quick_open("ledger_zq", 10);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(paths(*after), (std::vector<std::string>{second, first}));

    // A translated question sorts by its order code, largest first here.
    set_translator([](std::string_view text, auto) -> std::optional<Plain> {
        if (text != "big ledgers")
            return std::nullopt;
        return Plain{"ledger_zq", "ledgers by size", 1};
    });
    auto big = h.search->quick_open("big ledgers", 10);
    set_translator(nullptr);
    ASSERT_TRUE(big.ok()) << big.error().text;
    EXPECT_EQ(paths(*big), (std::vector<std::string>{two, one}));
}

TEST(Facade, QuickOpenRanksTheUsersRecentCommits) {
    Home h;
    const std::string plain = h.write("a/digest_zq.md", "1");
    const std::string repo = h.tmp.mkdir("home/b");
    const std::string worked = h.write("b/digest_zq.md", "2");
    age(plain, 400 * 86400);
    age(worked, 400 * 86400);
    auto git = [&](std::vector<const char*> args) {
        std::string cmd = "git -C '" + repo + "'";
        for (auto a : args)
            cmd += std::string(" ") + a;
        cmd += " >/dev/null 2>&1";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(git({"init", "-q"}), 0);
    ASSERT_EQ(git({"config", "user.email", "ann@example.org"}), 0);
    ASSERT_EQ(git({"config", "user.name", "Ann"}), 0);
    ASSERT_EQ(git({"add", "digest_zq.md"}), 0);
    ASSERT_EQ(git({"commit", "-q", "-m", "work"}), 0);
    age(worked, 400 * 86400);
    h.start(std::nullopt);

    auto before = h.search->quick_open("digest_zq", 10);
    ASSERT_TRUE(before.ok()) << before.error().text;
    ASSERT_EQ(before->size(), 2u);
    // Wait for the repository's first snapshot with its history.
    auto r = h.search->git->load(worked);
    ASSERT_TRUE(r);
    ASSERT_TRUE(eventually([&] { return h.search->git->history(worked, unix_now()) > 0.5f; }));
    auto after = h.search->quick_open("digest_zq", 10);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(paths(*after).front(), worked);
}

// The engine's change reports reach the git service: staging in a linked
// work tree changes only its git folder inside the main repository's.
TEST(Facade, GitStatusOfALinkedWorkTreeFollowsStaging) {
    Home h;
    const std::string repo = h.tmp.mkdir("home/main");
    const std::string tree = h.home + "/side";
    h.write("main/f.txt", "1\n");
    auto git = [&](const std::string& dir, std::vector<std::string> args) {
        std::string cmd = "git -C '" + dir + "' -c user.email=ann@example.org -c user.name=Ann";
        for (const auto& a : args)
            cmd += " '" + a + "'";
        cmd += " >/dev/null 2>&1";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(git(repo, {"init", "-q"}), 0);
    ASSERT_EQ(git(repo, {"add", "f.txt"}), 0);
    ASSERT_EQ(git(repo, {"commit", "-q", "-m", "one"}), 0);
    ASSERT_EQ(git(repo, {"worktree", "add", "-q", "-b", "side", tree}), 0);
    h.write("side/f.txt", "2\n");
    h.start(std::nullopt);

    auto status = [&] {
        auto r = h.search->git->load(tree + "/.");
        auto snap = r ? r->snap(std::chrono::milliseconds(0)) : nullptr;
        return snap ? snap->status("f.txt") : std::uint8_t(0xFF);
    };
    ASSERT_TRUE(eventually([&] { return status() == kestrin::git::kWorkModified; }));
    ASSERT_EQ(git(tree, {"add", "f.txt"}), 0);
    EXPECT_TRUE(eventually([&] { return status() == kestrin::git::kStaged; }));
}

TEST(Facade, ReposUnderHomeCachedForAMinute) {
    Home h;
    h.tmp.mkdir("home/.git");  // the home folder itself is never listed
    h.tmp.mkdir("home/code/alpha/.git");
    h.tmp.mkdir("home/code/node_modules/dep/.git");
    h.tmp.mkdir("home/code/beta/.git");
    h.start();
    EXPECT_EQ(h.search->repos(), (std::vector<std::string>{h.home + "/code/alpha", h.home + "/code/beta"}));

    // A repository made now is in the index but not in the cached answer.
    h.tmp.mkdir("home/code/gamma/.git");
    ASSERT_TRUE(eventually([&] {
        auto q = kestrin::query::Query::parse("gamma", h.home);
        auto found = h.search->engine->search(*q);
        return found.ok() && !found->empty();
    }));
    EXPECT_EQ(h.search->repos().size(), 2u);
}

TEST(Facade, FolderSizesFromTheIndexAndTheOverlay) {
    Home h;
    h.write("docs/a.txt", std::string(1000, 'a'));
    h.write("docs/deep/b.txt", std::string(234, 'b'));
    h.write("other/c.txt", "c");
    h.start();

    auto sizes = h.search->folder_sizes({h.home + "/docs", h.home + "/nowhere", h.home + "/other/c.txt"});
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0], std::make_pair(std::uint64_t{1234}, std::uint64_t{3}));
    EXPECT_FALSE(sizes[1]);
    EXPECT_FALSE(sizes[2]);

    // A folder made after the index was built is counted from the overlay.
    h.write("fresh/new.txt", std::string(50, 'n'));
    h.write("docs/more.txt", std::string(6, 'm'));
    ASSERT_TRUE(eventually([&] {
        auto now = h.search->folder_sizes({h.home + "/fresh", h.home + "/docs"});
        return now[0] == std::make_pair(std::uint64_t{50}, std::uint64_t{1}) &&
               now[1] == std::make_pair(std::uint64_t{1240}, std::uint64_t{4});
    }));

    // Folders the walker was refused make overlapping answers unknown.
    const std::string refused = h.home + "/docs/deep";
    kestrin::walk::DENIED.push(refused);
    auto blind = h.search->folder_sizes({h.home + "/docs", h.home + "/other", refused + "/x"});
    {
        std::lock_guard lock(kestrin::walk::DENIED.mutex);
        std::erase(kestrin::walk::DENIED.paths, refused);
    }
    EXPECT_FALSE(blind[0]);
    EXPECT_TRUE(blind[1]);
    EXPECT_FALSE(blind[2]);
}

TEST(Facade, FolderSizesAreUnknownAroundFoldersLeftOutOfTheIndex) {
    Home h;
    h.write("private/keys/id", "secret");
    h.write("work/a.txt", "aaa");
    // The skip list is set once per process; each test runs in a process of its own.
    ASSERT_TRUE(kestrin::walk::SKIP.set({h.home + "/private"}));
    h.start();
    auto sizes = h.search->folder_sizes({h.home, h.home + "/work", h.home + "/private/keys"});
    EXPECT_FALSE(sizes[0]);
    EXPECT_EQ(sizes[1], std::make_pair(std::uint64_t{3}, std::uint64_t{1}));
    EXPECT_FALSE(sizes[2]);
}

TEST(Facade, FilesAtLeastAMinimum) {
    Home h;
    const std::string big = h.write("dl/big.iso", std::string(5000, 'x'));
    h.write("dl/small.txt", "s");
    h.write("dl/sub/mid.bin", std::string(3000, 'y'));
    h.start();
    auto files = h.search->files_at_least(h.home + "/dl", 3000);
    ASSERT_TRUE(files);
    std::vector<std::string> got;
    for (const auto& f : *files)
        got.push_back(f.path);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{big, h.home + "/dl/sub/mid.bin"}));
    for (const auto& f : *files) {
        if (f.path == big) {
            EXPECT_EQ(f.size, 5000u);
            struct stat st {};
            ASSERT_EQ(::stat(big.c_str(), &st), 0);
            EXPECT_EQ(f.modified, static_cast<std::uint32_t>(st.st_mtime));
        }
    }

    // Files written since the index was built come from the overlay, once each.
    const std::string later = h.write("dl/later.bin", std::string(4000, 'z'));
    ASSERT_TRUE(eventually([&] {
        auto now = h.search->files_at_least(h.home + "/dl", 3000);
        return now && now->size() == 3 &&
               std::count_if(now->begin(), now->end(), [&](const auto& f) { return f.path == later; }) == 1;
    }));
}

TEST(Facade, ChangeSubscribersHearUntilTheyLetGo) {
    Home h;
    h.write("watched/start.txt");
    h.start();
    std::mutex m;
    std::vector<Change> first, second;
    auto token1 = h.search->on_change([&](const std::vector<Change>& c) {
        std::lock_guard lock(m);
        first.insert(first.end(), c.begin(), c.end());
    });
    auto token2 = h.search->on_change([&](const std::vector<Change>& c) {
        std::lock_guard lock(m);
        second.insert(second.end(), c.begin(), c.end());
    });
    auto heard = [&](const std::vector<Change>& list, const std::string& folder) {
        std::lock_guard lock(m);
        return std::any_of(list.begin(), list.end(), [&](const Change& c) { return c.path == folder; });
    };
    h.write("watched/one.txt");
    ASSERT_TRUE(eventually([&] { return heard(first, h.home + "/watched") && heard(second, h.home + "/watched"); }));

    token1.reset();
    {
        std::lock_guard lock(m);
        first.clear();
        second.clear();
    }
    h.write("watched/two.txt");
    ASSERT_TRUE(eventually([&] { return heard(second, h.home + "/watched"); }));
    std::lock_guard lock(m);
    EXPECT_TRUE(first.empty());
}

}  // namespace
}  // namespace search
