#include "support/stub_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {
namespace {

std::string status_text(int status) {
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

void send_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

StubHttp::StubHttp() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0)
        throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0)
        throw std::runtime_error("bind/listen");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

StubHttp::~StubHttp() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopping_.notify_all();
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers)
        w.join();
}

std::string StubHttp::base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void StubHttp::serve(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

std::vector<std::string> StubHttp::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

int StubHttp::count(const std::string& path) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& target : seen_)
        if (target.substr(0, target.find('?')) == path)
            ++n;
    return n;
}

void StubHttp::accept_loop() {
    for (;;) {
        pollfd p{listen_fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, 200);
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
        }
        if (r <= 0)
            continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] { handle(fd); });
    }
}

void StubHttp::handle(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // A request body (an upload) is read whole before the answer, so the
    // client never sees its connection closed while it still sends.
    if (const auto end = request.find("\r\n\r\n"); end != std::string::npos) {
        std::string head = request.substr(0, end);
        for (char& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t length = 0;
        if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
            length = std::strtoull(head.c_str() + at + 17, nullptr, 10);
        std::size_t have = request.size() - end - 4;
        while (have < length) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            have += static_cast<std::size_t>(n);
        }
    }
    // "GET /path?query HTTP/1.1"
    const auto first = request.find(' ');
    const auto second = first == std::string::npos ? first : request.find(' ', first + 1);
    const std::string target =
        second == std::string::npos ? std::string() : request.substr(first + 1, second - first - 1);
    const std::string path = target.substr(0, target.find('?'));

    Reply reply{404, "not found", "text/plain", {}};
    {
        std::unique_lock lock(mutex_);
        seen_.push_back(target);
        if (auto it = replies_.find(path); it != replies_.end())
            reply = it->second;
        if (reply.delay.count() > 0)
            stopping_.wait_for(lock, reply.delay, [this] { return stop_; });
        if (stop_) {
            ::close(fd);
            return;
        }
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + status_text(reply.status) +
                      "\r\nContent-Type: " + reply.type + "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + reply.body;
    send_all(fd, out);
    ::close(fd);
}

}  // namespace testing_support
