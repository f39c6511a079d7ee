// Reads a repository with the git service's worker and ends while the read is
// under way, for the tests of what a process leaves behind.
//   kestrin-git-read-helper REPO GIT STARTED exit|wait
// GIT is a stand-in that makes the file STARTED once the read has reached
// it and then waits for this process to end. "exit" then ends the process
// from the main thread, the read still under way; "wait" waits to be killed.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "kestrin/git.h"

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    const std::string_view how = argv[4];
    kestrin::git::Options options;
    options.home = "/nonexistent";
    options.git = std::string(argv[2]);
    auto git = kestrin::git::Git::create(std::move(options));
    if (!git->load(std::string(argv[1]) + "/."))
        return 3;
    while (::access(argv[3], F_OK) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (how == "exit")
        std::exit(0);
    for (;;)
        ::pause();
}
