#include "dev/stop.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

namespace dev {
namespace {

int send(int pidfd, int sig) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// Waits until the process ends or `ms` pass; true when it ended.
bool wait_end(int pidfd, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{pidfd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

}  // namespace

int open_process(std::int32_t pid) {
    if (pid <= 0)
        return -1;
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void stop_fd(int pidfd, std::function<void(bool ended)> done) {
    std::thread([pidfd, done = std::move(done)] {
        send(pidfd, SIGTERM);
        bool ended = wait_end(pidfd, 2000);
        if (!ended) {
            send(pidfd, SIGKILL);
            ended = wait_end(pidfd, 5000);
        }
        ::close(pidfd);
        if (done)
            done(ended);
    }).detach();
}

bool stop(std::int32_t pid, std::function<void(bool ended)> done) {
    const int fd = open_process(pid);
    if (fd < 0)
        return false;
    stop_fd(fd, std::move(done));
    return true;
}

}  // namespace dev
