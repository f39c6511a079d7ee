#pragma once
// web_get: HTTP GET for the launcher's web answers. libcurl in the process,
// certificates verified, a hard time limit per request, redirects only to
// https. Blocking: never call it on the UI thread.
//
// Every service's base address comes from base(); with TOLVANE_SETTINGS set
// (tests and development runs), TOLVANE_WEB_BASE replaces every base so that
// nothing leaves the machine (a stub server on 127.0.0.1).

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace web_get {

enum class Service {
    Rates,     // the ECB reference rates
    Coins,     // crypto prices
    Spot,      // the crypto spot-price fallback
    Quotes,    // stock quotes, first host
    Quotes2,   // stock quotes, second host (search)
    Captive,   // the captive-portal check page (plain HTTP, says "Success")
    Numeric,   // a public address answering plain HTTP without a name lookup
    Holidays,  // public holidays
    Forecast,  // weather forecasts
    Air,       // air quality and UV
    PublicIp,  // echoes the caller's public address
    Speed,     // the speed test's download ("/__down?bytes=N") and upload ("/__up") addresses
};

// The service's base address, without a trailing "/".
std::string base(Service service);

struct Reply {
    bool ok = false;     // a 2xx answer arrived whole
    long status = 0;     // the HTTP status; 0 when none arrived
    bool timed_out = false;
    bool completed = false;   // an answer arrived whole, whatever its status
    bool unresolved = false;  // the host name could not be looked up
    std::string body;    // the answer's body (also of an error status)
    std::string error;   // why it failed; empty when ok
};

// Bodies above this size are cut off and count as a failure.
inline constexpr std::size_t kMaxBody = 8u << 20;

// GET `url`, giving up after `limit` (connection included). `agent` is the
// User-Agent sent (some services answer browsers only).
Reply get(const std::string& url, std::chrono::seconds limit, const std::string& agent = "Tolvane");

// GET base(service) + path_and_query.
Reply get(Service service, std::string_view path_and_query, std::chrono::seconds limit);

}  // namespace web_get
