#include "quick_panel/online_rows.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "online/online.h"
#include "style/texts.h"
#include "web_get/web_get.h"

namespace quick_panel {
namespace {

struct Mark {
    std::string_view symbol;
    std::uint32_t tint;
};
constexpr Mark kGood{"checkmark.circle.fill", 0x30D158}, kWarning{"exclamationmark.circle.fill", 0xFF9F0A},
    kBad{"xmark.circle.fill", 0xFF453A};

Item row(std::string title, std::string detail, std::string_view kind, Mark mark) {
    std::string copy = title;
    return Item::Answer{std::move(title), std::move(copy), std::move(detail), kind, mark.symbol, mark.tint};
}

Item command(std::string title, std::string subtitle, std::string_view symbol, std::uint32_t tint, commands::Run run,
             std::string_view kind) {
    return Item::Command{commands::Command{std::move(title), std::move(subtitle),
                                           commands::Icon{commands::Icon::Symbol{tint, symbol}}, std::move(run),
                                           std::nullopt, std::nullopt, kind}};
}

bool address_literal(const std::string& text) {
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

OnlineProbes::Probe timed_get(web_get::Service service, const char* path, int seconds, const char* agent) {
    const auto start = std::chrono::steady_clock::now();
    const auto reply = web_get::get(web_get::base(service) + path, std::chrono::seconds(seconds), agent);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {reply.completed, reply.unresolved, reply.body, ms < 0 ? 0 : ms};
}

}  // namespace

std::string took(double ms) {
    char buffer[64];
    if (ms < 1000)
        std::snprintf(buffer, sizeof buffer, "%.0f ms", ms);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f s", ms / 1000);
    return buffer;
}

OnlineProbes OnlineProbes::system() {
    OnlineProbes p;
    p.route = [] { return online::default_route(); };
    p.local_ips = [] {
        std::vector<std::pair<std::string, std::string>> out;
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0)
            return out;
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_name)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) || std::string_view(text).starts_with("127."))
                continue;
            out.emplace_back(i->ifa_name, text);
        }
        ::freeifaddrs(list);
        std::sort(out.begin(), out.end());
        return out;
    };
    p.kind_of = [](const std::string& interface) { return online::kind_of(interface); };
    p.ping = [](const std::string& gateway) -> std::optional<double> {
        QProcess ping;
        ping.start("ping", {"-c", "1", "-W", "1", "-n", QString::fromStdString(gateway)});
        if (!ping.waitForStarted(2000))
            return std::nullopt;
        ping.waitForFinished(5000);
        const std::string out = QString::fromUtf8(ping.readAllStandardOutput()).toStdString();
        const auto at = out.find("time=");
        if (at == std::string::npos)
            return std::nullopt;
        const auto end = out.find_first_of(" \t\n", at + 5);
        const std::string number = out.substr(at + 5, end == std::string::npos ? end : end - at - 5);
        char* stop = nullptr;
        const double ms = std::strtod(number.c_str(), &stop);
        if (number.empty() || stop != number.c_str() + number.size())
            return std::nullopt;
        return ms;
    };
    p.internet = [] { return timed_get(web_get::Service::Captive, "/hotspot-detect.html", 5, "CaptiveNetworkSupport"); };
    p.numeric = [] { return timed_get(web_get::Service::Numeric, "/", 4, "Tolvane"); };
    return p;
}

Items online_rows() {
    return online_rows(OnlineProbes::system());
}

Items online_rows(const OnlineProbes& probes) {
    struct Router {
        std::string gateway;
        std::optional<double> ping_ms;
    };
    std::optional<double> internet_ms;
    std::optional<Router> router;
    std::optional<std::pair<std::string, std::string>> link;
    bool names_ok = false, sign_in = false;

    const auto route = probes.route();
    const auto ips = probes.local_ips();
    if (!ips.empty()) {
        auto chosen = ips.front();
        if (route)
            for (const auto& ip : ips)
                if (ip.first == route->second) {
                    chosen = ip;
                    break;
                }
        link = std::pair(probes.kind_of(chosen.first), chosen.second);
        if (route && address_literal(route->first))
            router = Router{route->first, probes.ping(route->first)};
        const auto probe = probes.internet();
        if (probe.completed) {
            names_ok = true;
            if (probe.body.find("Success") != std::string::npos)
                internet_ms = probe.ms;
            else
                sign_in = true;
        } else if (probe.unresolved) {
            const auto second = probes.numeric();
            if (second.completed)
                internet_ms = second.ms;
        } else {
            names_ok = true;
        }
    }

    Items rows;
    if (!link)
        rows.push_back(row("You're not connected", "Not on Wi-Fi or a cable: turn Wi-Fi on, or join a network", "Internet",
                           kBad));
    else if (sign_in)
        rows.push_back(row("Sign in to this Wi-Fi network",
                           "It wants you to sign in (or agree to its terms) before the internet works", "Internet",
                           kWarning));
    else if (internet_ms && !names_ok)
        rows.push_back(row("Websites' names aren't being found",
                           "The internet's there, but its address book (DNS) isn't answering: restart your router, or "
                           "try another DNS",
                           "Internet", kBad));
    else if (internet_ms && *internet_ms > 1500) {
        char seconds[64];
        std::snprintf(seconds, sizeof seconds, "%.1f s", *internet_ms / 1000);
        rows.push_back(row("You're online, but it's slow",
                           "The internet answered in " + std::string(seconds) + ": a speed test says more", "Internet",
                           kWarning));
    } else if (internet_ms)
        rows.push_back(row("You're online", "The internet answered in " + took(*internet_ms), "Internet", kGood));
    else if (!router)
        rows.push_back(row("The internet's down", "This network has no way out to the internet: check the router",
                           "Internet", kBad));
    else if (!router->ping_ms)
        rows.push_back(row("Your router isn't answering", "Restart it: unplug it, wait ten seconds, plug it back in",
                           "Internet", kBad));
    else
        rows.push_back(row("The internet's down",
                           "Your router's answering, but the internet past it isn't: likely your provider. Restarting "
                           "the router may help",
                           "Internet", kBad));

    if (link) {
        rows.push_back(row(link->first + ": connected", style::local_text("This Mac is " + link->second + " on it"), "Checked", kGood));
        if (!router)
            rows.push_back(row("Router: none found", "This network has no way out", "Checked", kBad));
        else if (router->ping_ms)
            rows.push_back(row("Router: answering", router->gateway + " · in " + took(*router->ping_ms), "Checked", kGood));
        else
            rows.push_back(row("Router: not answering", router->gateway + " · some routers never do", "Checked", kWarning));
        if (!names_ok)
            rows.push_back(row("Names (DNS): not found", "Websites' addresses aren't being looked up", "Checked", kBad));
        if (sign_in)
            rows.push_back(row("Internet: wants you to sign in", "This Wi-Fi network's sign-in page came instead",
                               "Checked", kWarning));
        else if (internet_ms)
            rows.push_back(row("Internet: answering", "Apple's servers, in " + took(*internet_ms), "Checked", kGood));
        else
            rows.push_back(row("Internet: not answering", "Apple's servers didn't answer", "Checked", kBad));
    }

    if (sign_in)
        rows.push_back(command("Open the Sign-In Page", "To get on this network", "safari.fill", 0x30B0C7,
                               commands::Run::OpenUrl{web_get::base(web_get::Service::Captive) + "/"}, "Website"));
    if (internet_ms)
        rows.push_back(command("Speed Test", "Your internet's download and upload", "speedometer", 0x0A84FF,
                               commands::Run::Ask{"speed test"}, "Command"));
    rows.push_back(command("Open Wi-Fi Settings", "Networks, and joining one", "wifi", 0x0A84FF,
                           commands::Run::OpenSettingsPane{"wifi"}, "System Settings"));
    return rows;
}

}  // namespace quick_panel
