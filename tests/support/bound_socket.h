#pragma once
// A Unix socket bound at a path, as a running program leaves one in a folder.
// The name stays on disk after the socket closes.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace testing_support {

class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) {
        sockaddr_un addr{};
        if (path.size() >= sizeof addr.sun_path)
            return;  // too long a path for a socket: ok() says so
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~BoundSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace testing_support
