#pragma once
// Whether this process may set up an io_uring at all (the machine's policy,
// or a container's seccomp profile, may refuse it).

#include <linux/io_uring.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support {

inline bool ring_permitted() {
    io_uring_params p{};
    long fd = ::syscall(SYS_io_uring_setup, 4, &p);
    if (fd < 0) return false;
    ::close(static_cast<int>(fd));
    return true;
}

}  // namespace testing_support
