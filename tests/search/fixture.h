#pragma once
// A small home folder indexed by a real engine (its root limited to the
// folder), for the facade and tab-seam tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "search/search.h"
#include "support/temp_dir.h"

namespace search::testing {

template <typename Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Sets a file's modification time to `seconds_ago` before now.
inline void age(const std::string& path, long seconds_ago) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds_ago;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct Home {
    // Indexed: not in /tmp, which may be a tmpfs.
    testing_support::TempDir tmp{testing_support::home_base()};
    std::string home, index;
    std::shared_ptr<Search> search;

    Home() : home(tmp.mkdir("home")), index(tmp / "index") {}
    ~Home() {
        if (search)
            search->engine->stop();
    }
    std::string write(const std::string& rel, std::string_view contents = {}) const {
        return tmp.write("home/" + rel, contents);
    }
    // Starts the engine on the home folder (or `root`) and waits for its first index.
    void start(std::optional<std::string> git = std::string(), std::optional<std::string> root = std::nullopt) {
        StartOptions o;
        o.index_dir = index;
        o.home = home;
        o.root = root ? *root : home;
        o.frecency_file = tmp / "frecency";
        o.git = std::move(git);
        auto started = Search::start(o);
        ASSERT_TRUE(started.ok()) << started.error().text;
        search = *started;
        ASSERT_TRUE(eventually([&] { return search->engine->status().index_ready; }));
    }
};

}  // namespace search::testing
