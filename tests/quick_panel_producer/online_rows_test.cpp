// The internet check's rows for the situations a user meets, with the
// machine and the network played by fakes; and the real probes against a
// stub captive-portal page on 127.0.0.1.
#include "quick_panel/online_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "style/texts.h"
#include "support/env_guard.h"
#include "support/stub_http.h"

namespace quick_panel {
namespace {

using Probe = OnlineProbes::Probe;

struct Situation {
    std::optional<std::pair<std::string, std::string>> route{{"192.168.1.1", "wlan0"}};
    std::vector<std::pair<std::string, std::string>> ips{{"wlan0", "192.168.1.20"}};
    std::optional<double> ping = 0.812;
    Probe internet{true, false, "<HTML>Success</HTML>", 120};
    Probe numeric{true, false, "", 90};
};

struct Seen {
    int pings = 0, probes = 0;
};

OnlineProbes fake(const Situation& s, Seen& seen) {
    OnlineProbes p;
    p.route = [s] { return s.route; };
    p.local_ips = [s] { return s.ips; };
    p.kind_of = [](const std::string& i) { return i == "wlan0" ? std::string("Wi-Fi") : std::string("Ethernet"); };
    p.ping = [s, &seen](const std::string&) {
        ++seen.pings;
        return s.ping;
    };
    p.internet = [s, &seen] {
        ++seen.probes;
        return s.internet;
    };
    p.numeric = [s, &seen] {
        ++seen.probes;
        return s.numeric;
    };
    return p;
}

std::vector<std::string> titles(const Items& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        if (const auto* a = i.as<Item::Answer>())
            out.push_back(a->title + " | " + a->detail);
        else if (const auto* c = i.as<Item::Command>())
            out.push_back("[" + c->command.title + "]");
    return out;
}

TEST(OnlineRows, Situations) {
    using V = std::vector<std::string>;
    const std::string kOnWifi = "Wi-Fi: connected | " + style::local_text("This Mac is 192.168.1.20 on it");
    struct Case {
        const char* name;
        Situation s;
        V rows;
    };
    std::vector<Case> cases;
    cases.push_back({"online", {},
                     V{"You're online | The internet answered in 120 ms", kOnWifi,
                       "Router: answering | 192.168.1.1 · in 1 ms", "Internet: answering | Apple's servers, in 120 ms",
                       "[Speed Test]", "[Open Wi-Fi Settings]"}});
    Situation none;
    none.ips.clear();
    cases.push_back({"no address", none,
                     V{"You're not connected | Not on Wi-Fi or a cable: turn Wi-Fi on, or join a network",
                       "[Open Wi-Fi Settings]"}});
    Situation hotel;
    hotel.internet = {true, false, "<html>Welcome to the Grand Hotel, please log in</html>", 80};
    cases.push_back({"sign-in page", hotel,
                     V{"Sign in to this Wi-Fi network | It wants you to sign in (or agree to its terms) before the internet works",
                       kOnWifi, "Router: answering | 192.168.1.1 · in 1 ms",
                       "Internet: wants you to sign in | This Wi-Fi network's sign-in page came instead",
                       "[Open the Sign-In Page]", "[Open Wi-Fi Settings]"}});
    Situation dns;
    dns.internet = {false, true, "", 0};
    cases.push_back({"names not found", dns,
                     V{"Websites' names aren't being found | The internet's there, but its address book (DNS) isn't answering: "
                       "restart your router, or try another DNS",
                       kOnWifi, "Router: answering | 192.168.1.1 · in 1 ms",
                       "Names (DNS): not found | Websites' addresses aren't being looked up",
                       "Internet: answering | Apple's servers, in 90 ms", "[Speed Test]", "[Open Wi-Fi Settings]"}});
    Situation edge;
    edge.internet.ms = 1500;
    cases.push_back({"1500 ms", edge,
                     V{"You're online | The internet answered in 1.5 s", kOnWifi,
                       "Router: answering | 192.168.1.1 · in 1 ms", "Internet: answering | Apple's servers, in 1.5 s",
                       "[Speed Test]", "[Open Wi-Fi Settings]"}});
    Situation slow;
    slow.internet.ms = 1501;
    slow.ping = 1234;
    cases.push_back({"slow", slow,
                     V{"You're online, but it's slow | The internet answered in 1.5 s: a speed test says more",
                       kOnWifi, "Router: answering | 192.168.1.1 · in 1.2 s",
                       "Internet: answering | Apple's servers, in 1.5 s", "[Speed Test]", "[Open Wi-Fi Settings]"}});
    Situation provider;
    provider.internet = {false, false, "", 0};
    cases.push_back({"provider down", provider,
                     V{"The internet's down | Your router's answering, but the internet past it isn't: likely your provider. "
                       "Restarting the router may help",
                       kOnWifi, "Router: answering | 192.168.1.1 · in 1 ms",
                       "Internet: not answering | Apple's servers didn't answer", "[Open Wi-Fi Settings]"}});
    Situation router_off = provider;
    router_off.ping = std::nullopt;
    cases.push_back({"router silent", router_off,
                     V{"Your router isn't answering | Restart it: unplug it, wait ten seconds, plug it back in",
                       kOnWifi,
                       "Router: not answering | 192.168.1.1 · some routers never do",
                       "Internet: not answering | Apple's servers didn't answer", "[Open Wi-Fi Settings]"}});
    Situation scoped;
    scoped.route = std::pair(std::string("fe80::1%wlan0"), std::string("wlan0"));
    cases.push_back({"scoped gateway", scoped,
                     V{"You're online | The internet answered in 120 ms", kOnWifi,
                       "Router: none found | This network has no way out", "Internet: answering | Apple's servers, in 120 ms",
                       "[Speed Test]", "[Open Wi-Fi Settings]"}});
    Situation other_link;
    other_link.route = std::pair(std::string("10.0.0.1"), std::string("tun0"));
    other_link.ips = {{"enp3s0", "10.1.1.5"}, {"wlan0", "192.168.1.20"}};
    cases.push_back({"route through an interface without an address", other_link,
                     V{"You're online | The internet answered in 120 ms", "Ethernet: connected | " + style::local_text("This Mac is 10.1.1.5 on it"),
                       "Router: answering | 10.0.0.1 · in 1 ms", "Internet: answering | Apple's servers, in 120 ms",
                       "[Speed Test]", "[Open Wi-Fi Settings]"}});
    for (const auto& c : cases) {
        Seen seen;
        EXPECT_EQ(titles(online_rows(fake(c.s, seen))), c.rows) << c.name;
        if (c.s.ips.empty()) {
            EXPECT_EQ(seen.pings + seen.probes, 0) << "no link: nothing is probed";
        }
    }
}

TEST(OnlineRows, RealProbesAgainstAStubPage) {
    testing_support::StubHttp stub;
    testing_support::EnvGuard web("TOLVANE_WEB_BASE", stub.base());
    OnlineProbes probes = OnlineProbes::system();
    probes.route = [] { return std::optional<std::pair<std::string, std::string>>(); };
    probes.local_ips = [] { return std::vector<std::pair<std::string, std::string>>{{"eth0", "10.0.0.2"}}; };
    probes.kind_of = [](const std::string&) { return std::string("Ethernet"); };
    stub.serve("/hotspot-detect.html", {200, "<HTML><HEAD><TITLE>Success</TITLE></HEAD><BODY>Success</BODY></HTML>", "text/html"});
    auto rows = titles(online_rows(probes));
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows[0].starts_with("You're online | The internet answered in ")) << rows[0];
    stub.serve("/hotspot-detect.html", {302, "<a href=\"http://login.example/\">log in</a>", "text/html"});
    EXPECT_TRUE(titles(online_rows(probes))[0].starts_with("Sign in to this Wi-Fi network"));
    ASSERT_EQ(stub.seen().size(), 2u);
}

TEST(OnlineRows, Durations) {
    EXPECT_EQ(took(0.812), "1 ms");
    EXPECT_EQ(took(999.4), "999 ms");
    EXPECT_EQ(took(1000), "1.0 s");
    EXPECT_EQ(took(1250), "1.2 s");
}

}  // namespace
}  // namespace quick_panel
