#include "dev/repo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(Repo, WebAddressOfRemotes) {
    struct Case {
        std::string remote;
        std::optional<std::string> web;
    };
    const Case cases[] = {
        {"git@server:team/app.git", "https://server/team/app"},
        {"ssh://git@server:22/team/app.git/", "https://server/team/app"},
        {"ssh://server/team/app", "https://server/team/app"},
        {"https://someone@server/team/app.git", "https://server/team/app"},
        {"http://server/team/app", "http://server/team/app"},
        {"https://server/team/app.git//", "https://server/team/app"},
        {"/srv/git/app.git", std::nullopt},
        {"file:///srv/git/app", std::nullopt},
        {"git://server/team/app", std::nullopt},
        {"git@server", std::nullopt},
        {"ssh://server", std::nullopt},
        {"a.git", std::nullopt},
        {".git", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dev::web_address(c.remote), c.web) << c.remote;
}

constexpr const char* kConfig =
    "[core]\n\trepositoryformatversion = 0\n"
    "[remote \"upstream\"]\n\turl = git@elsewhere:x/y.git\n"
    "[remote \"origin\"]\r\n\turlx\n\turl = git@server:team/app.git\r\n\turl = https://second/one\n";

TEST(Repo, FindsTheRootFromDeepInside) {
    TempDir dir;
    dir.write("app/.git/HEAD", "ref: refs/heads/main\n");
    dir.write("app/.git/config", kConfig);
    dir.mkdir("app/a/b/c");
    auto repo = dev::repo_at(dir / "app/a/b/c");
    ASSERT_TRUE(repo);
    EXPECT_EQ(repo->root, dir / "app");
    EXPECT_EQ(repo->name, "app");
    EXPECT_EQ(repo->branch, "main");
    EXPECT_EQ(repo->web, "https://server/team/app") << "the first url line of the origin section";
}

TEST(Repo, OutsideAnyRepositoryGivesNone) {
    TempDir dir;
    dir.mkdir("plain/sub");
    // The temporary folder itself is outside any repository here.
    if (dev::repo_at(dir.path()))
        GTEST_SKIP() << "the temporary folder lies inside a repository";
    EXPECT_FALSE(dev::repo_at(dir / "plain/sub"));
}

TEST(Repo, WorktreeTakesHeadFromItsOwnFolderAndConfigFromTheCommonOne) {
    TempDir dir;
    dir.write("main/.git/config", kConfig);
    dir.write("main/.git/HEAD", "ref: refs/heads/main\n");
    dir.write("main/.git/worktrees/wt/HEAD", "ref: refs/heads/feature/x\n");
    dir.write("main/.git/worktrees/wt/commondir", "../..\n");
    dir.write("wt/.git", "gitdir: " + (dir / "main/.git/worktrees/wt") + "\n");
    auto repo = dev::repo_at(dir / "wt");
    ASSERT_TRUE(repo);
    EXPECT_EQ(repo->root, dir / "wt");
    EXPECT_EQ(repo->branch, "feature/x");
    EXPECT_EQ(repo->web, "https://server/team/app");

    // A relative gitdir is taken from the root.
    dir.write("wt2/.git", "gitdir: ../main/.git/worktrees/wt");
    repo = dev::repo_at(dir / "wt2");
    ASSERT_TRUE(repo);
    EXPECT_EQ(repo->branch, "feature/x");

    // A .git file without gitdir: is no repository.
    dir.write("broken/.git", "something else");
    EXPECT_FALSE(dev::repo_at(dir / "broken"));
}

TEST(Repo, HeadAndConfigVariants) {
    struct Case {
        std::string head;
        std::optional<std::string> config;
        std::optional<std::string> branch;
        std::optional<std::string> web;
    };
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdef01234567\n", kConfig, std::nullopt, "https://server/team/app"},
        {"ref: refs/heads/\n", kConfig, "", "https://server/team/app"},
        {"ref: refs/tags/v1\n", std::nullopt, std::nullopt, std::nullopt},
        {"", "[remote \"origin\"]\n\tfetch = +refs/heads/*\n[remote \"x\"]\n\turl = git@a:b/c\n", std::nullopt,
         std::nullopt},
        {"ref: refs/heads/dev", "[remote  \"origin\"]\n\turl = git@a:b/c\n", "dev", std::nullopt},
        {"ref: refs/heads/dev", "[remote \"origin\"]\n  url=/srv/git/app.git\n", "dev", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("r/.git/HEAD", c.head);
        if (c.config)
            dir.write("r/.git/config", *c.config);
        auto repo = dev::repo_at(dir / "r");
        ASSERT_TRUE(repo) << c.head;
        EXPECT_EQ(repo->branch, c.branch) << c.head;
        EXPECT_EQ(repo->web, c.web) << c.head;
    }
}

TEST(Repo, RowsFromTheFirstThreeCandidatesThatLoad) {
    TempDir dir;
    std::vector<std::filesystem::path> ranked;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        dir.mkdir(name);
        if (std::string(name) != "a")
            dir.write(std::string(name) + "/.git/HEAD", "ref: refs/heads/main\n");
        ranked.push_back(dir / name);
    }
    if (dev::repo_at(dir.path()))
        GTEST_SKIP() << "the temporary folder lies inside a repository";
    const auto repos = dev::repos_of(ranked);
    ASSERT_EQ(repos.size(), 2u);
    EXPECT_EQ(repos[0].name, "b");
    EXPECT_EQ(repos[1].name, "c");
}

}  // namespace
