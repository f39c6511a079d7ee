#pragma once
// Captures the lines written through kestrin::log_line during one test. One
// capture at a time; lines from any thread are kept in order of arrival.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/log.h"

namespace testing_support {

class LogCapture {
public:
    LogCapture() {
        std::lock_guard lock(mutex());
        lines().clear();
        kestrin::set_log_sink(&sink);
    }
    ~LogCapture() { kestrin::set_log_sink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> taken() const {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static void sink(std::string_view line) {
        std::lock_guard lock(mutex());
        lines().emplace_back(line);
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
};

}  // namespace testing_support
