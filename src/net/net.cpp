#include "net/net.h"

#include <QString>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace net {

std::atomic<bool> TESTING{false};

namespace {

std::mutex LAST_MUTEX;
std::optional<std::pair<std::chrono::steady_clock::time_point, Speed>> LAST;

std::string figure(double x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, x >= 10 ? "%.0f" : "%.1f", x);
    return buffer;
}

}  // namespace

bool speed_asked(std::string_view text) {
    QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    while (t.endsWith('?'))
        t.chop(1);
    const std::string s = t.toLower().toStdString();
    for (std::string_view phrase :
         {"speedtest", "speed test", "wifi speed", "wi-fi speed", "network speed", "test internet", "internet speed",
          "test my internet", "connection speed", "internet speed test", "how fast is my internet"})
        if (s == phrase)
            return true;
    return false;
}

void store(const Speed& speed, std::chrono::steady_clock::time_point at) {
    std::lock_guard lock(LAST_MUTEX);
    LAST = {at, speed};
}

std::optional<std::pair<Speed, std::chrono::steady_clock::duration>> last(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(LAST_MUTEX);
    if (!LAST)
        return std::nullopt;
    const auto age = now < LAST->first ? std::chrono::steady_clock::duration::zero() : now - LAST->first;
    if (std::chrono::duration_cast<std::chrono::seconds>(age).count() >= 1800)
        return std::nullopt;
    return std::pair(LAST->second, age);
}

std::string said(double down, double up) {
    return "↓ " + figure(down) + " Mbps  ↑ " + figure(up) + " Mbps";
}

std::string about(double down, double responsiveness) {
    const char* word = down >= 100 ? "Fast" : down >= 25 ? "Good" : down >= 5 ? "OK for most things" : "Slow";
    const char* phrase = responsiveness >= 800 ? "very responsive"
                         : responsiveness >= 300 ? "responsive"
                         : responsiveness > 0    ? "slow to respond (calls may lag)"
                                                 : nullptr;
    return phrase ? std::string(word) + " · " + phrase : std::string(word);
}

}  // namespace net
