#include "web_get/web_get.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

namespace web_get {
namespace {

struct Default {
    Service service;
    std::string_view base;
};

constexpr Default kDefaults[] = {
    {Service::Rates, "https://api.frankfurter.app"},
    {Service::Coins, "https://api.coingecko.com"},
    {Service::Spot, "https://api.coinbase.com"},
    {Service::Quotes, "https://query1.finance.yahoo.com"},
    {Service::Quotes2, "https://query2.finance.yahoo.com"},
    {Service::Holidays, "https://date.nager.at"},
    {Service::Forecast, "https://api.open-meteo.com"},
    {Service::Air, "https://air-quality-api.open-meteo.com"},
    {Service::PublicIp, "https://api.ipify.org"},
    {Service::Captive, "http://captive.apple.com"},
    {Service::Numeric, "http://1.1.1.1"},
    {Service::Speed, "https://speed.cloudflare.com"},
};

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::string* body;
    bool too_big = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    if (sink->body->size() + n > kMaxBody) {
        sink->too_big = true;
        return 0;  // aborts the transfer
    }
    sink->body->append(data, n);
    return n;
}

}  // namespace

std::string base(Service service) {
    if (std::getenv("TOLVANE_SETTINGS") != nullptr)
        if (const char* over = std::getenv("TOLVANE_WEB_BASE"); over != nullptr && *over != '\0') {
            std::string b = over;
            while (b.ends_with('/'))
                b.pop_back();
            return b;
        }
    for (const auto& d : kDefaults)
        if (d.service == service)
            return std::string(d.base);
    return {};
}

Reply get(const std::string& url, std::chrono::seconds limit, const std::string& agent) {
    global_init();
    Reply reply;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        reply.error = "The web client couldn't start.";
        return reply;
    }
    Sink sink{&reply.body};
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count() * 1000));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit.count() * 1000));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_cleanup(curl);

    reply.completed = code == CURLE_OK;
    reply.unresolved = code == CURLE_COULDNT_RESOLVE_HOST;
    if (sink.too_big) {
        reply.error = "The answer was too large.";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        reply.timed_out = true;
        reply.error = "No answer in time.";
    } else if (code != CURLE_OK) {
        reply.error = message[0] != '\0' ? std::string(message) : std::string(curl_easy_strerror(code));
    } else if (reply.status < 200 || reply.status > 299) {
        reply.error = "The server answered with status " + std::to_string(reply.status) + ".";
    } else {
        reply.ok = true;
    }
    return reply;
}

Reply get(Service service, std::string_view path_and_query, std::chrono::seconds limit) {
    return get(base(service) + std::string(path_and_query), limit);
}

}  // namespace web_get
