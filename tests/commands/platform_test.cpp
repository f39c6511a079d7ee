// The runner's platform services that need no desktop: watching a process
// through a pidfd, and the settings tool lookup on this machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "commands/run.h"
#include "support/wait_for.h"

extern char** environ;

namespace {

TEST(Platform, AWatchedProcessIsTheOneThatWasWatched) {
    const commands::System s = commands::System::platform();
    pid_t pid = 0;
    char sleep_path[] = "/bin/sleep";
    char seconds[] = "60";
    char* argv[] = {sleep_path, seconds, nullptr};
    ASSERT_EQ(::posix_spawn(&pid, sleep_path, nullptr, nullptr, argv, environ), 0);
    auto running = s.watch(pid);
    EXPECT_TRUE(running());
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Gone and reaped: its pid may be reused, the watch still says it ended.
    EXPECT_TRUE(testing_support::wait_for([&] { return !running(); }));
    EXPECT_FALSE(s.watch(-1)());
    EXPECT_FALSE(s.watch(0)());
}

}  // namespace
