#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for tests of the web
// answers: it serves canned replies by request path, can hold a reply back to
// exercise time limits, and records every request target it saw.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class StubHttp {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string type = "application/json";
        std::chrono::milliseconds delay{0};  // held back this long before answering
    };

    StubHttp();
    ~StubHttp();
    StubHttp(const StubHttp&) = delete;
    StubHttp& operator=(const StubHttp&) = delete;

    // "http://127.0.0.1:PORT"
    std::string base() const;

    // Serves `reply` for requests whose path (the target before "?") is `path`;
    // unknown paths get 404.
    void serve(const std::string& path, Reply reply);
    // Every request target (path and query) seen so far, in arrival order.
    std::vector<std::string> seen() const;
    // How many requests asked for `path`.
    int count(const std::string& path) const;

private:
    void accept_loop();
    void handle(int fd);

    int listen_fd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stop_ = false;
    std::map<std::string, Reply> replies_;
    std::vector<std::string> seen_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace testing_support
