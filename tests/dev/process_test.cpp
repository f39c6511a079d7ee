#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "dev/random.h"
#include "dev/stop.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

extern char** environ;

namespace {

TEST(Random, UuidIsVersionFourWithTheVariantBits) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = dev::uuid();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Random, UniformStaysInItsBoundAndReachesEveryValue) {
    std::vector<int> counts(7);
    for (int i = 0; i < 7000; ++i) {
        const auto v = dev::uniform(7);
        ASSERT_LT(v, 7u);
        ++counts[v];
    }
    for (int c : counts)
        EXPECT_GT(c, 700) << "a value is far rarer than 1 in 7";
    EXPECT_EQ(dev::uniform(1), 0u);
}

pid_t start(std::vector<std::string> argv) {
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ), 0);
    return pid;
}

// A process that ends on SIGTERM is ended by it; one that ignores it is
// killed after the grace time.
TEST(Stop, TermThenKill) {
    for (bool ignores : {false, true}) {
        testing_support::TempDir dir;
        const std::string ready = dir / "ready";
        // An ignored signal stays ignored across exec.
        const pid_t pid = ignores ? start({"sh", "-c", "trap '' TERM; : > \"$0\"; exec sleep 600", ready})
                                  : start({"sleep", "600"});
        ASSERT_GT(pid, 0);
        if (ignores) {
            ASSERT_TRUE(testing_support::wait_for([&] { return access(ready.c_str(), F_OK) == 0; }));
        }
        std::atomic<int> ended{-1};
        ASSERT_TRUE(dev::stop(pid, [&](bool e) { ended = e ? 1 : 0; }));
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), ignores ? SIGKILL : SIGTERM);
        EXPECT_TRUE(testing_support::wait_for([&] { return ended.load() == 1; }));
    }
}

TEST(Stop, AProcessThatIsGoneCannotBeOpened) {
    const pid_t pid = start({"true"});
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_LT(dev::open_process(pid), 0);
    EXPECT_FALSE(dev::stop(pid));
    EXPECT_FALSE(dev::stop(0));
    EXPECT_FALSE(dev::stop(-1));
}

}  // namespace
