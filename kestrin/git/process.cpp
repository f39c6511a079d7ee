#include "kestrin/git/internal/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "kestrin/fs.h"

extern char** environ;

namespace kestrin::git::internal {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kChildNice = 10;  // git runs in the background
constexpr size_t kReadChunk = 64 * 1024;

// How often a running child's cancel flag is looked at.
constexpr int kCancelPollMs = 100;

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > 1'000'000 ? 1'000'000 : static_cast<int>(left);
}

// A descriptor that becomes readable when the child exits; -1 where the kernel
// lacks pidfd_open.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

// Kills what is left of the child's process group, then reaps the child.
// While the child is unreaped its id cannot be reused, so the group id is safe.
int reap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// Waits until the child has exited (without reaping it) or the deadline passes.
bool wait_exit(pid_t pid, int pidfd, Clock::time_point deadline) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        int left = remaining_ms(deadline);
        if (left == 0)
            return false;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, left);
        } else {
            ::poll(nullptr, 0, left < 10 ? left : 10);
        }
    }
}

}  // namespace

std::vector<std::string> clean_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view kv(*e);
        if (kv.starts_with("GIT_") || kv.starts_with("PAGER="))
            continue;
        env.emplace_back(kv);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::optional<ChildResult> run_child(const std::string& program, const std::vector<std::string>& argv,
                                     const std::vector<std::string>& env, std::chrono::milliseconds timeout,
                                     const std::atomic<bool>* cancel) {
    // Everything the child touches is prepared before fork: after it, only
    // async-signal-safe calls.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& v : env)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);

    fs::Fd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null_fd.valid())
        return std::nullopt;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    fs::Fd read_end(fds[0]);
    fs::Fd write_end(fds[1]);

    auto deadline = Clock::now() + timeout;
    pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        ::setpgid(0, 0);
        ::setpriority(PRIO_PROCESS, 0, kChildNice);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(null_fd.get(), STDIN_FILENO) < 0 || ::dup2(write_end.get(), STDOUT_FILENO) < 0 ||
            ::dup2(null_fd.get(), STDERR_FILENO) < 0)
            ::_exit(127);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(program.c_str(), args.data(), envp.data());
        ::_exit(127);
    }
    // Set the group from both sides so a kill never races the child's setpgid.
    ::setpgid(pid, pid);
    write_end.reset();
    null_fd.reset();
    fs::Fd pidfd(open_pidfd(pid));

    ChildResult result;
    bool eof = false;
    std::string chunk(kReadChunk, '\0');
    while (!eof) {
        pollfd p{read_end.get(), POLLIN, 0};
        int left = remaining_ms(deadline);
        if (left == 0 || (cancel && cancel->load(std::memory_order_relaxed)))
            break;
        int r = ::poll(&p, 1, std::min(left, kCancelPollMs));
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        ssize_t n = ::read(read_end.get(), chunk.data(), chunk.size());
        if (n > 0) {
            result.out.append(chunk.data(), static_cast<size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            eof = true;  // a read error keeps what was read
        }
    }
    read_end.reset();
    if (!eof || !wait_exit(pid, pidfd.get(), deadline)) {
        reap(pid);
        return std::nullopt;
    }
    int status = reap(pid);
    if (status < 0)
        return std::nullopt;
    result.exited_zero = status == 0;
    return result;
}

}  // namespace kestrin::git::internal
