#include "kestrin/log.h"

#include <unistd.h>

#include <atomic>
#include <string>

namespace kestrin {
namespace {

std::atomic<LogSink> g_sink{nullptr};

void to_stderr(std::string_view line) {
    std::string buf(line);
    buf.push_back('\n');
    const char* p = buf.data();
    size_t left = buf.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace

void set_log_sink(LogSink sink) { g_sink.store(sink, std::memory_order_release); }

void log_line(std::string_view line) {
    if (LogSink sink = g_sink.load(std::memory_order_acquire)) {
        sink(line);
    } else {
        to_stderr(line);
    }
}

}  // namespace kestrin
