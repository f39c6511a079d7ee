// Process usage snapshots over a fake /proc tree and the live one, and the
// join and pick steps that name the busy applications.
#include "busy/busy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace busy {
namespace {

std::string stat_line(int pid, const std::string& comm, unsigned long utime, unsigned long stime) {
    return std::to_string(pid) + " (" + comm + ") S 1 1 1 0 -1 4194560 100 0 0 0 " + std::to_string(utime) + " " +
           std::to_string(stime) + " 0 0 20 0 1 0 100 1000 50 18446744073709551615\n";
}

TEST(BusySnapshot, ReadsEveryNumericProcessFolderThatParses) {
    testing_support::TempDir proc;
    proc.write("1/stat", stat_line(1, "init", 10, 5));
    proc.write("1/statm", "100 25 3 1 0 20 0\n");
    // A command name with spaces and parentheses.
    proc.write("42/stat", stat_line(42, "a) (b c", 700, 300));
    proc.write("42/statm", "900 300 10 1 0 20 0\n");
    proc.write("0/stat", stat_line(0, "swapper", 1, 1));  // pid 0 never appears
    proc.write("0/statm", "1 1 0 0 0 0 0\n");
    proc.write("self/stat", stat_line(7, "self", 1, 1));  // not a pid folder
    proc.write("77/stat", stat_line(77, "gone", 1, 1));   // exited before statm was read
    proc.write("78/stat", "78 (broken\n");                // unreadable report
    proc.write("78/statm", "1 1\n");
    proc.write("79/stat", stat_line(79, "x", 1, 1));
    proc.write("79/statm", "12\n");

    Snapshot s = processes_at(proc.path(), 4096);
    Snapshot want = {{1, {15, 25 * 4096}}, {42, {1000, 300 * 4096}}};
    EXPECT_EQ(s, want);

    EXPECT_TRUE(processes_at(proc / "missing", 4096).empty());
}

TEST(BusySnapshot, TheLiveProcTableHoldsThisProcess) {
    Snapshot s = processes();
    auto me = s.find(static_cast<std::int32_t>(::getpid()));
    ASSERT_NE(me, s.end());
    EXPECT_GT(me->second.memory, 0u);
    EXPECT_EQ(s.count(0), 0u);
}

TEST(BusyApps, JoinKeepsRunningAppsAndPickNamesTheTopThreeAboveOnePercent) {
    std::unordered_map<std::int32_t, Sample> samples = {
        {10, {35.0, 100}}, {11, {12.5, 300}}, {12, {12.5, 900}},
        {13, {4.0, 1}},    {14, {0.9, 5000}}, {99, {80.0, 1}},  // 99 is a daemon, not a running application
    };
    std::vector<RunningApp> running = {{10, "Editor", "/e.desktop"},
                                       {11, "Mail", "/m.desktop"},
                                       {12, "Chat", "/c.desktop"},
                                       {13, "Music", "/mu.desktop"},
                                       {14, "Notes", "/n.desktop"}};
    auto joined = join(samples, running);
    EXPECT_EQ(joined.size(), 5u);
    sort(joined);
    std::vector<std::string> order;
    for (const auto& a : joined)
        order.push_back(a.name);
    EXPECT_EQ(order, (std::vector<std::string>{"Editor", "Chat", "Mail", "Music", "Notes"}));

    auto picked = pick(joined);
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0], (BusyApp{"Editor", "/e.desktop", 35.0, 100, 10}));
    EXPECT_EQ(picked[2].name, "Mail");

    std::vector<BusyApp> quiet = {{"A", "/a", 0.9, 1, 1}, {"B", "/b", 0.2, 1, 2}};
    EXPECT_TRUE(pick(quiet).empty());
}

}  // namespace
}  // namespace busy
