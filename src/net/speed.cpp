// The speed measurement: a few tiny requests for the round-trip time, one
// download and one upload, each bounded in time.

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "net/net.h"

namespace net {
namespace {

// Tiny requests give up after this long; a transfer that moves less than
// one byte a second for this long is stalled.
constexpr long kProbeLimitMs = 5000;
constexpr long kStallSeconds = 10;

struct Curl {
    CURL* handle;
    Curl() : handle(curl_easy_init()) {}
    ~Curl() {
        if (handle)
            curl_easy_cleanup(handle);
    }
    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;
};

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t count_bytes(char*, std::size_t size, std::size_t n, void* user) {
    *static_cast<std::size_t*>(user) += size * n;
    return size * n;
}

struct Zeros {
    std::size_t left;
};

std::size_t send_zeros(char* buffer, std::size_t size, std::size_t n, void* user) {
    auto* z = static_cast<Zeros*>(user);
    const std::size_t k = std::min(size * n, z->left);
    std::fill_n(buffer, k, '\0');
    z->left -= k;
    return k;
}

void common(CURL* c, const std::string& url, long limit_ms) {
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limit_ms);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(limit_ms, kProbeLimitMs));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
}

bool answered(CURL* c, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return code == CURLE_OK && status >= 200 && status <= 299;
}

// Seconds of one tiny request; none when it failed.
std::optional<double> round_trip(const std::string& base) {
    Curl c;
    if (!c.handle)
        return std::nullopt;
    std::size_t got = 0;
    common(c.handle, base + "/__down?bytes=0", kProbeLimitMs);
    curl_easy_setopt(c.handle, CURLOPT_WRITEFUNCTION, count_bytes);
    curl_easy_setopt(c.handle, CURLOPT_WRITEDATA, &got);
    if (!answered(c.handle, curl_easy_perform(c.handle)))
        return std::nullopt;
    curl_off_t micros = 0;
    curl_easy_getinfo(c.handle, CURLINFO_TOTAL_TIME_T, &micros);
    return static_cast<double>(std::max<curl_off_t>(micros, 1)) / 1e6;
}

}  // namespace

std::optional<Speed> measure(const std::string& base, const Plan& plan) {
    global_init();
    const long limit_ms = static_cast<long>(plan.transfer_limit.count()) * 1000;
    Speed speed;

    std::vector<double> trips;
    for (int i = 0; i < plan.probes; ++i) {
        auto t = round_trip(base);
        if (!t)
            break;
        trips.push_back(*t);
    }
    if (!trips.empty()) {
        std::sort(trips.begin(), trips.end());
        speed.responsiveness = 60.0 / trips[trips.size() / 2];
    }

    {
        Curl c;
        if (!c.handle)
            return std::nullopt;
        std::size_t got = 0;
        common(c.handle, base + "/__down?bytes=" + std::to_string(plan.down_bytes), limit_ms);
        curl_easy_setopt(c.handle, CURLOPT_WRITEFUNCTION, count_bytes);
        curl_easy_setopt(c.handle, CURLOPT_WRITEDATA, &got);
        if (!answered(c.handle, curl_easy_perform(c.handle)) || got == 0)
            return std::nullopt;
        curl_off_t rate = 0;  // bytes per second
        curl_easy_getinfo(c.handle, CURLINFO_SPEED_DOWNLOAD_T, &rate);
        speed.down_mbps = static_cast<double>(rate) * 8 / 1e6;
    }
    {
        Curl c;
        if (c.handle) {
            std::size_t answer = 0;
            Zeros zeros{plan.up_bytes};
            common(c.handle, base + "/__up", limit_ms);
            curl_easy_setopt(c.handle, CURLOPT_POST, 1L);
            curl_easy_setopt(c.handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(plan.up_bytes));
            curl_easy_setopt(c.handle, CURLOPT_READFUNCTION, send_zeros);
            curl_easy_setopt(c.handle, CURLOPT_READDATA, &zeros);
            curl_easy_setopt(c.handle, CURLOPT_WRITEFUNCTION, count_bytes);
            curl_easy_setopt(c.handle, CURLOPT_WRITEDATA, &answer);
            // The body goes at once, without waiting for a "100 Continue".
            curl_slist* headers = curl_slist_append(nullptr, "Expect:");
            curl_easy_setopt(c.handle, CURLOPT_HTTPHEADER, headers);
            const CURLcode code = curl_easy_perform(c.handle);
            curl_slist_free_all(headers);
            if (answered(c.handle, code) && zeros.left == 0) {
                curl_off_t rate = 0;
                curl_easy_getinfo(c.handle, CURLINFO_SPEED_UPLOAD_T, &rate);
                speed.up_mbps = static_cast<double>(rate) * 8 / 1e6;
            }
        }
    }
    return speed;
}

}  // namespace net
