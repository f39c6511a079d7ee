#pragma once
// Runs one child program and collects its standard output, with a time limit.
//
// The child gets an argument vector (no shell), the given environment, the
// null device on standard input and standard error, a pipe on standard output,
// a process group of its own and nice 10; every other descriptor is closed on
// exec. Output is read on the calling thread. When the time limit passes, the
// whole process group is killed with SIGKILL, the pipe is closed and the child
// is reaped: no process or thread of the call outlives it.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::git::internal {

struct ChildResult {
    std::string out;
    bool exited_zero = false;  // exited normally with status 0
};

// nullopt when the child could not start, ran past `timeout`, or `cancel`
// (looked at every 100 ms) was set while it ran; the child is then killed with
// its process group and reaped.
std::optional<ChildResult> run_child(const std::string& program, const std::vector<std::string>& argv,
                                     const std::vector<std::string>& env, std::chrono::milliseconds timeout,
                                     const std::atomic<bool>* cancel = nullptr);

// The process's environment without variables that redirect or reconfigure git
// (every GIT_* name, and the pager variables), plus `extra` ("NAME=value").
std::vector<std::string> clean_environment(const std::vector<std::string>& extra);

}  // namespace kestrin::git::internal
