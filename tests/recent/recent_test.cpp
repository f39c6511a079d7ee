// The launcher's recent choices: order, equality, the 40-entry cap, the exact
// file text, lenient loading and the atomic save.
#include "recent/recent.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "settings/store.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/unreadable.h"

namespace recent {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

TEST(RecentPaths, CompareComponentByComponent) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"/home/u/Documents", "/home/u/Documents/", true},
        {"/home/u/Documents", "/home//u/Documents", true},
        {"/home/u/./Documents", "/home/u/Documents", true},
        {"/home/u/Documents", "/home/u/documents", false},
        {"/a", "a", false},
        {"/", "//", true},
        {"/a/b", "/a/b/c", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(same_path(c.a, c.b), c.same);
    }
    EXPECT_FALSE(Chosen::path("x").same(Chosen::command("x")));
    EXPECT_TRUE(Chosen::command("x").same(Chosen::command("x")));
    EXPECT_FALSE(Chosen::command("x/").same(Chosen::command("x")));
}

TEST(RecentStore, NewestFirstWithoutDuplicatesInTheExactFileLayout) {
    testing_support::TempDir tmp;
    Store store(tmp / "data/quick-open-recent.json");  // the data folder doesn't exist yet
    store.chose(Chosen::path("/home/u/Documents/"));
    store.chose(Chosen::command("toggle:wifi"));
    store.chose(Chosen::path("/home/u/Documents"));  // same folder, without the separator
    store.chose(Chosen::path("toggle:wifi"));        // a path with a command key's text is its own entry

    std::vector<Chosen> want = {Chosen::path("toggle:wifi"), Chosen::path("/home/u/Documents"),
                                Chosen::command("toggle:wifi")};
    EXPECT_EQ(store.list(), want);
    EXPECT_EQ(slurp(store.file()),
              "[\n"
              "  {\n"
              "    \"path\": \"toggle:wifi\"\n"
              "  },\n"
              "  {\n"
              "    \"path\": \"/home/u/Documents\"\n"
              "  },\n"
              "  {\n"
              "    \"command\": \"toggle:wifi\"\n"
              "  }\n"
              "]");
    EXPECT_FALSE(exists(tmp / "data/quick-open-recent.new"));

    // A second store over the same file reads the same list back.
    Store again(store.file());
    EXPECT_EQ(again.list(), want);
}

TEST(RecentStore, KeepsFortyAndEscapesTexts) {
    testing_support::TempDir tmp;
    Store store(tmp / "quick-open-recent.json");
    for (int i = 0; i < 41; ++i)
        store.chose(Chosen::path("/f/" + std::to_string(i)));
    auto list = store.list();
    ASSERT_EQ(list.size(), 40u);
    EXPECT_EQ(list.front().text, "/f/40");
    EXPECT_EQ(list.back().text, "/f/1");  // /f/0 dropped
    auto parsed = parse(slurp(store.file()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 40u);

    store.chose(Chosen::path("/q/\"quoted\" \\ back\nline"));
    Store again(store.file());
    EXPECT_EQ(again.list().front().text, "/q/\"quoted\" \\ back\nline");
}

TEST(RecentStore, MalformedFilesLoadEmptyAndAreReplacedByTheNextChoice) {
    const char* bad[] = {
        R"([{"path": "/a"}, 3])",
        R"([{"path": "/a", "command": "b"}])",
        R"([{"file": "/a"}])",
        R"([{"path": 7}])",
        R"({"path": "/a"})",
        "[{\"path\": \"/a\"}",
        "",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        testing_support::TempDir tmp;
        std::string file = tmp.write("quick-open-recent.json", text);
        Store store(file);
        EXPECT_TRUE(store.list().empty());
        EXPECT_EQ(slurp(file), text);  // untouched until the next save
        store.chose(Chosen::command("dev:uuid"));
        EXPECT_EQ(slurp(file), "[\n  {\n    \"command\": \"dev:uuid\"\n  }\n]");
    }
    testing_support::TempDir tmp;
    Store spaced(tmp.write("r.json", "  \n [ {\"path\" : \"/x\"} ]\n"));
    EXPECT_EQ(spaced.list(), std::vector<Chosen>{Chosen::path("/x")});
}

TEST(RecentStore, APathThatIsNotUtf8StaysInMemoryWithoutBlockingTheFile) {
    testing_support::TempDir tmp;
    Store store(tmp / "quick-open-recent.json");
    store.chose(Chosen::path("/ok"));
    testing_support::LogCapture log;
    const std::string bad("/bad\xff", 5);
    store.chose(Chosen::path(bad));
    store.chose(Chosen::path("/later"));
    EXPECT_EQ(store.list(), (std::vector<Chosen>{Chosen::path("/later"), Chosen::path(bad), Chosen::path("/ok")}));
    EXPECT_EQ(slurp(store.file()), "[\n  {\n    \"path\": \"/later\"\n  },\n  {\n    \"path\": \"/ok\"\n  }\n]");
    ASSERT_EQ(log.taken().size(), 2u);
    EXPECT_EQ(log.taken()[0], "couldn't save a Quick Open Recent entry: path contains invalid UTF-8 characters");
    EXPECT_EQ(to_json({Chosen::path(bad)}).error().text, "path contains invalid UTF-8 characters");
}

// In a child: loads the list where its file can't be read and makes a choice;
// exits 0 when the list started empty and kept the choice in memory.
int choose_where_unreadable(const std::string& file, const testing_support::Unreadable& how) {
    if (!testing_support::read_as(how))
        return 2;
    Store store(file);
    if (!store.list().empty())
        return 3;
    store.chose(Chosen::command("dev:uuid"));
    return store.list().size() == 1 ? 0 : 4;
}

TEST(RecentStore, AFileThatCantBeReadIsNeverSavedOver) {
    // Forked, not run afresh: the child must see this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string original = R"([{"path": "/a"}, {"command": "dev:uuid"}])";
    for (const auto& how : testing_support::kUnreadable) {
        SCOPED_TRACE(how.name);
        testing_support::TempDir tmp;
        const std::string file = tmp.write("data/quick-open-recent.json", original);
        ASSERT_TRUE(testing_support::make_unreadable(how, tmp.path(), tmp / "data", file));
        EXPECT_EXIT(_exit(choose_where_unreadable(file, how)), ::testing::ExitedWithCode(0), "");
        ::chmod(file.c_str(), 0600);
        EXPECT_EQ(slurp(file), original);
        // Once it can be read again, the next start has every choice.
        EXPECT_EQ(Store(file).list().size(), 2u);
    }
}

TEST(RecentStore, AFailedSaveKeepsTheChangeInMemory) {
    testing_support::TempDir tmp;
    testing_support::LogCapture log;
    // A data folder that can't be made: the save fails, the list keeps the choice.
    std::string blocker = tmp.write("blocker");
    Store blocked(blocker + "/sub/quick-open-recent.json");
    blocked.chose(Chosen::path("/a"));
    EXPECT_EQ(blocked.list().size(), 1u);
    ASSERT_EQ(log.taken().size(), 1u);
    EXPECT_EQ(log.taken()[0].rfind("couldn't save Quick Open's Recent: ", 0), 0u);
}

TEST(RecentStore, TheApplicationListLivesInTheDataFolder) {
    chose(Chosen::path("/srv/shared"));
    EXPECT_EQ(store().file(), settings::data_dir() + "/quick-open-recent.json");
    EXPECT_EQ(list().front(), Chosen::path("/srv/shared"));
    EXPECT_NE(slurp(store().file()).find("\"/srv/shared\""), std::string::npos);
}

}  // namespace
}  // namespace recent
