// A load sample over a fixture /proc tree whose counters move while the
// sample waits: the processor share, memory and pressure, and each running
// application charged with its own and its child processes' use.
#include "busy/load.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace busy {
namespace {

std::string stat_line(int pid, int parent, unsigned long utime, unsigned long stime) {
    return std::to_string(pid) + " (proc " + std::to_string(pid) + ") S " + std::to_string(parent) +
           " 1 1 0 -1 4194560 100 0 0 0 " + std::to_string(utime) + " " + std::to_string(stime) +
           " 0 0 20 0 1 0 100 1000 50 18446744073709551615\n";
}

void process(const testing_support::TempDir& proc, int pid, int parent, unsigned long ticks, unsigned long pages) {
    proc.write(std::to_string(pid) + "/stat", stat_line(pid, parent, ticks, 0));
    proc.write(std::to_string(pid) + "/statm", "1000 " + std::to_string(pages) + " 0 0 0 0 0\n");
}

TEST(BusyLoad, ParsesTheSystemFiles) {
    Ticks t;
    ASSERT_TRUE(parse_cpu_ticks("cpu  100 5 50 800 40 3 2 0 0 0\ncpu0 1 1 1 1\n", t));
    EXPECT_EQ(t.busy, 160u);
    EXPECT_EQ(t.total, 1000u);
    EXPECT_FALSE(parse_cpu_ticks("intr 1 2 3\n", t));
    EXPECT_FALSE(parse_cpu_ticks("cpu  1 x 3 4\n", t));

    std::uint64_t used = 0, total = 0;
    ASSERT_TRUE(parse_meminfo("MemTotal:       16384 kB\nMemFree: 1 kB\nMemAvailable:    4096 kB\n", used, total));
    EXPECT_EQ(total, 16384u * 1024);
    EXPECT_EQ(used, 12288u * 1024);
    ASSERT_TRUE(parse_meminfo("MemTotal: 100 kB\nMemAvailable: 200 kB\n", used, total));
    EXPECT_EQ(used, 0u) << "more available than total never underflows";
    EXPECT_FALSE(parse_meminfo("MemFree: 1 kB\n", used, total));

    const struct {
        const char* psi;
        std::uint8_t level;
    } cases[] = {
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 0},
        {"some avg10=12.50 avg60=3.00 avg300=1.00 total=9\nfull avg10=2.00 avg60=0.00 avg300=0.00 total=1\n", 1},
        {"some avg10=40.00 avg60=3.00 avg300=1.00 total=9\nfull avg10=10.00 avg60=0.00 avg300=0.00 total=1\n", 2},
        {"", 0},
        {"some avg10=oops\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.psi);
        EXPECT_EQ(parse_pressure(c.psi), c.level);
    }

    EXPECT_EQ(parse_parent("42 (a) (b c) S 7 1 1"), 7);
    EXPECT_EQ(parse_parent("42 (broken"), 0);
}

TEST(BusyLoad, ChargesChildProcessesToTheirApplicationAndLeavesOthersOut) {
    testing_support::TempDir proc;
    proc.write("stat", "cpu  1000 0 0 9000 0 0 0 0\n");
    proc.write("meminfo", "MemTotal: 8388608 kB\nMemAvailable: 4194304 kB\n");
    proc.write("pressure/memory", "some avg10=15.00 avg60=0 avg300=0 total=0\nfull avg10=0.00 avg60=0 avg300=0 total=0\n");
    process(proc, 1, 0, 0, 10);
    process(proc, 100, 1, 0, 1000);   // the editor
    process(proc, 101, 100, 0, 500);  // its helper
    process(proc, 102, 101, 0, 250);  // and the helper's child
    process(proc, 200, 1, 0, 2000);   // the browser
    process(proc, 300, 1, 0, 4000);   // a daemon: not an application
    process(proc, 400, 1, 0, 300);    // this program
    process(proc, 401, 400, 0, 100);  // its child

    LoadReads reads;
    reads.proc = proc.path();
    reads.page_size = 4096;
    // A tick is a second and the interval 100 s: the few milliseconds the
    // sample itself takes don't show in the shares.
    reads.ticks_per_second = 1;
    reads.self = 400;
    reads.interval = std::chrono::seconds(100);
    reads.running = [] {
        return std::vector<RunningApp>{{100, "Editor", "/apps/editor.desktop"},
                                       {200, "Browser", "/apps/browser.desktop"},
                                       {400, "Tolvane", "/apps/tolvane.desktop"}};
    };
    reads.wait = [&](std::chrono::milliseconds) {
        // 50 of 100 processor ticks busy; the editor's helpers used 30 and
        // 20 seconds, the daemon 90, this program 80.
        proc.write("stat", "cpu  1050 0 0 9050 0 0 0 0\n");
        process(proc, 101, 100, 30, 500);
        process(proc, 102, 101, 20, 250);
        process(proc, 300, 1, 90, 4000);
        process(proc, 401, 400, 80, 100);
        process(proc, 103, 100, 5, 50);  // started during the sample: no time charged
    };
    const Load load = sample(reads);
    EXPECT_DOUBLE_EQ(load.cpu, 50.0);
    EXPECT_EQ(load.total, 8388608ull * 1024);
    EXPECT_EQ(load.used, 4194304ull * 1024);
    EXPECT_EQ(load.pressure, 1);

    ASSERT_EQ(load.apps.size(), 2u) << "only applications, and never this program";
    EXPECT_EQ(load.apps[0].name, "Editor");
    EXPECT_EQ(load.apps[0].pid, 100);
    EXPECT_NEAR(load.apps[0].cpu, 50.0, 0.5);
    EXPECT_EQ(load.apps[0].memory, (1000u + 500 + 250 + 50) * 4096);
    EXPECT_EQ(load.apps[1].name, "Browser");
    EXPECT_EQ(load.apps[1].cpu, 0.0);
    EXPECT_EQ(load.apps[1].memory, 2000u * 4096);
}

TEST(BusyLoad, AMissingProcTreeGivesAnEmptySampleNotAFailure) {
    testing_support::TempDir proc;
    LoadReads reads;
    reads.proc = proc / "missing";
    reads.interval = std::chrono::milliseconds(1);
    const Load load = sample(reads);
    EXPECT_EQ(load.cpu, 0.0);
    EXPECT_EQ(load.total, 0u);
    EXPECT_TRUE(load.apps.empty());
}

}  // namespace
}  // namespace busy
