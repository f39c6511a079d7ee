#pragma once
// Child processes that end with the application however it ends, a crash or
// a kill included: the kernel sends them a signal once the thread that
// started them is gone (PR_SET_PDEATHSIG). A QProcess takes it through its
// child process modifier; other children start through spawn_tied (fork and
// exec of an argument vector, never a shell).
//
//   process.setChildProcessModifier([parent = ::getpid()] { child_process::die_with(parent, SIGTERM); });
//   auto [pid, err] = child_process::spawn_tied({.argv = argv, .death_signal = SIGINT});

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace child_process {

// In the child, before exec: `sig` once `parent` is gone, and at once when it
// already is. Async-signal-safe.
inline void die_with(pid_t parent, int sig) noexcept {
    ::prctl(PR_SET_PDEATHSIG, sig);
    if (::getppid() != parent)
        ::kill(::getpid(), sig);
}

// argv[0] as a path to run: itself when it has a slash, else the first
// executable of that name on $PATH; empty when there is none.
inline std::string find_program(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = dirs.find(':', at);
        std::string dir = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            return {};
        at = end + 1;
    }
}

inline constexpr int kInherit = -1;
inline constexpr int kNull = -2;

struct Spawn {
    std::vector<std::string> argv;  // argv[0] is looked up on $PATH
    int death_signal = SIGTERM;     // what the child gets when we are gone
    int out = kInherit;             // stdout: kInherit, kNull or a descriptor
    int err = kInherit;             // stderr: the same
    std::string cwd;                // "" keeps ours
};

// Starts `spec` with stdin from /dev/null, the default handling of every
// signal and none blocked. The pid, or -1 and the errno of what failed
// (finding, starting or entering the folder).
inline std::pair<pid_t, int> spawn_tied(const Spawn& spec) {
    if (spec.argv.empty())
        return {-1, EINVAL};
    std::vector<char*> args;
    for (const auto& a : spec.argv) {
        if (a.find('\0') != std::string::npos)
            return {-1, EINVAL};
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const std::string program = find_program(spec.argv[0]);
    if (program.empty())
        return {-1, ENOENT};
    // The child reports a failed exec through this pipe, which closes on a
    // successful one.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return {-1, errno};
    const pid_t parent = ::getpid();
    const char* cwd = spec.cwd.empty() ? nullptr : spec.cwd.c_str();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return {-1, e};
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        auto fail = [&](int e) {
            (void)!::write(report[1], &e, sizeof e);
            ::_exit(127);
        };
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s)
            ::sigaction(s, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        die_with(parent, spec.death_signal);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0)
            fail(errno);
        auto place = [&](int how, int fd) {
            if (how == kInherit)
                return;
            if (::dup2(how == kNull ? null : how, fd) < 0)
                fail(errno);
        };
        // stderr first: a caller's descriptor could be 1.
        place(spec.err, 2);
        place(spec.out, 1);
        if (::dup2(null, 0) < 0)
            fail(errno);
        if (cwd && ::chdir(cwd) != 0)
            fail(errno);
        ::execve(program.c_str(), args.data(), environ);
        fail(errno);
    }
    ::close(report[1]);
    int e = 0;
    ssize_t n;
    while ((n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof e)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return {-1, e};
    }
    return {pid, 0};
}

}  // namespace child_process
