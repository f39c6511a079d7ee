#pragma once
// An eventfd that wakes a thread waiting in poll(): wake() from any thread,
// drain() in the woken thread. Invalid (fd() < 0) when the system has none.

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace tl_internal {

class WakeFd {
public:
    WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~WakeFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void wake() const {
        const std::uint64_t one = 1;
        if (fd_ >= 0)
            [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
    }
    void drain() const {
        std::uint64_t count = 0;
        if (fd_ >= 0)
            [[maybe_unused]] auto n = ::read(fd_, &count, sizeof count);
    }

private:
    int fd_;
};

}  // namespace tl_internal
