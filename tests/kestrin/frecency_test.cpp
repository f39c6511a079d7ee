#include "kestrin/frecency.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "kestrin/fs.h"
#include "support/temp_dir.h"
#include "support/unreadable.h"

namespace {

using kestrin::frecency::Frecency;
using kestrin::frecency::Options;
using testing_support::TempDir;

constexpr uint32_t kDay = 86400;

Options no_delay() {
    Options o;
    o.save_delay = std::chrono::milliseconds(0);
    o.unix_now = [] { return uint32_t{1'700'000'000}; };
    return o;
}

TEST(Frecency, ScoresFollowUsesAndTime) {
    TempDir tmp;
    auto f = Frecency::load(tmp / "frecency", no_delay());
    const uint32_t t = 1'700'000'000;  // the saver's clock too: nothing fades away
    EXPECT_FLOAT_EQ(f->open("/a", t), 1.0f);
    EXPECT_FLOAT_EQ(f->open("/a", t + 10), 1.0f);   // inside the repeat window
    EXPECT_NEAR(f->open("/a", t + 40), 2.0f, 1e-3);  // outside it
    EXPECT_FLOAT_EQ(f->score("/never", t), 0.0f);
    // A use time before the last use counts as no time elapsed.
    EXPECT_NEAR(f->open("/a", t), 2.0f, 1e-3);
    f->wait_saved();
}

TEST(Frecency, HalvesEveryFourteenDays) {
    TempDir tmp;
    tmp.write("frecency", "4.000\t1000\t/x\n");
    auto f = Frecency::load(tmp / "frecency", no_delay());
    EXPECT_NEAR(f->score("/x", 1000 + 14 * kDay), 2.0f, 1e-4);
    EXPECT_NEAR(f->open("/x", 1000 + 14 * kDay), 3.0f, 1e-4);
    f->wait_saved();
}

TEST(Frecency, FileRoundTripsOddPaths) {
    TempDir tmp;
    const std::string path = tmp / "frecency";
    auto f = Frecency::load(path, no_delay());
    const uint32_t now = 1'700'000'000;
    const std::vector<std::string> paths = {"/plain", "/with\nline feed", "\"quoted", "/tab\there",
                                            "/ütf-8 ✓", std::string("/ctl\x01", 5)};
    for (const auto& p : paths) f->open(p, now);
    f->wait_saved();
    auto text = kestrin::fs::read_file(path);
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find("1.000\t1700000000\t/plain\n"), std::string::npos);
    EXPECT_NE(text->find("\"/with\\nline feed\"\n"), std::string::npos);
    EXPECT_NE(text->find("1.000\t1700000000\t/tab\there\n"), std::string::npos);
    auto again = Frecency::load(path, no_delay());
    EXPECT_EQ(again->size(), paths.size());
    for (const auto& p : paths) {
        SCOPED_TRACE(p);
        EXPECT_FLOAT_EQ(again->score(p, now), 1.0f);
    }
}

TEST(Frecency, ParsesLinesByTheRules) {
    struct Case {
        const char* line;
        bool kept;
        std::string path;
        uint32_t last;
    };
    const Case cases[] = {
        {"1.5\t12.7\t/a", true, "/a", 12},
        {"1.5\t/a", false, "", 0},
        {"x\t12\t/a", false, "", 0},
        {"1\t-5\t/neg", true, "/neg", 0},
        {"1\t99999999999\t/big", true, "/big", 0xFFFFFFFFu},
        {"1\t1\t\"/j\\u00e9\"  ", true, "/jé", 1},
        {"1\t1\t\"/j\" trailing", false, "", 0},
        {"1\t1\t\"/bad", false, "", 0},
        {"1\t1\t/t\tab", true, "/t\tab", 1},
        {"1\t1\t", true, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto map = Frecency::parse(c.line);
        ASSERT_EQ(map.size(), c.kept ? 1u : 0u);
        if (!c.kept) continue;
        auto it = map.find(c.path);
        ASSERT_NE(it, map.end());
        EXPECT_EQ(it->second.second, c.last);
    }
    // A later line for the same path wins.
    auto map = Frecency::parse("1\t1\t/p\n2\t2\t/p\n");
    EXPECT_FLOAT_EQ(map["/p"].first, 2.0f);
}

TEST(Frecency, CutsToBestAndPrunesFadedEntries) {
    TempDir tmp;
    const std::string path = tmp / "frecency";
    auto f = Frecency::load(path, no_delay());
    const uint32_t now = 1'700'000'000;
    for (int i = 0; i < 4096; ++i) f->open("/p" + std::to_string(i), now - 40 * kDay);
    EXPECT_EQ(f->size(), 4096u);
    f->open("/fresh", now);
    EXPECT_EQ(f->size(), 3072u);
    EXPECT_FLOAT_EQ(f->score("/fresh", now), 1.0f);
    f->wait_saved();
    // A score of 1 fades below 0.06 after about 57 days: gone at the next save, also from memory.
    ASSERT_TRUE(f->save(now + 60 * kDay).ok());
    EXPECT_EQ(f->size(), 0u);
}

TEST(Frecency, SaveFailureIsReportedAndKeepsMemory) {
    TempDir tmp;
    tmp.write("file");
    auto f = Frecency::load(tmp / "file/sub/frecency", no_delay());
    f->open("/a", 1'700'000'000);
    f->wait_saved();
    EXPECT_FALSE(f->save(1'700'000'000).ok());
    EXPECT_EQ(f->size(), 1u);
}

// In a child: loads the file where it can't be read, records a use and
// saves. 0 when it started empty and the save wrote nothing.
int use_where_unreadable(const std::string& file, const testing_support::Unreadable& how) {
    if (!testing_support::read_as(how))
        return 2;
    auto f = Frecency::load(file, no_delay());
    if (f->size() != 0)
        return 3;
    f->open("/b", 1'700'000'000);
    f->wait_saved();
    return f->save(1'700'000'000).ok() ? 4 : 0;
}

TEST(Frecency, AFileThatCantBeReadIsNeverSavedOver) {
    // Forked, not run afresh: the child must see this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string original = "2.000\t1700000000\t/a\n";
    for (const auto& how : testing_support::kUnreadable) {
        SCOPED_TRACE(how.name);
        TempDir tmp;
        const std::string file = tmp.write("data/frecency", original);
        ASSERT_TRUE(testing_support::make_unreadable(how, tmp.path(), tmp / "data", file));
        EXPECT_EXIT(_exit(use_where_unreadable(file, how)), ::testing::ExitedWithCode(0), "");
        ::chmod(file.c_str(), 0600);
        // Once it can be read again, the next start has the old uses.
        auto f = Frecency::load(file, no_delay());
        EXPECT_EQ(f->size(), 1u);
        EXPECT_GT(f->score("/a", 1'700'000'000), 0.0f);
    }
}

}  // namespace
