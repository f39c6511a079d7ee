// Speed questions and results; the default route and link kinds read from
// fixture kernel tables.

#include <gtest/gtest.h>

#include <cmath>

#include "net/net.h"
#include "online/online.h"
#include "support/temp_dir.h"

namespace {

TEST(Speed, Questions) {
    struct Case {
        const char* text;
        bool asked;
    } cases[] = {
        {"Speed Test??", true},       {"  INTERNET SPEED  ", true}, {"speedtest", true},
        {"how fast is my internet", true}, {"speed test ?", false}, {"run a speed test", false},
        {"speed", false},             {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::speed_asked(c.text), c.asked) << c.text;
}

TEST(Speed, WordsAndTheLastResult) {
    EXPECT_EQ(net::said(9.96, 120.4), "↓ 10.0 Mbps  ↑ 120 Mbps");
    EXPECT_EQ(net::said(0.25, 10), "↓ 0.2 Mbps  ↑ 10 Mbps");
    EXPECT_EQ(net::about(30, 0), "Good");
    EXPECT_EQ(net::about(150, 850), "Fast · very responsive");
    EXPECT_EQ(net::about(4, 120), "Slow · slow to respond (calls may lag)");
    EXPECT_EQ(net::about(std::nan(""), 300), "Slow · responsive");

    using namespace std::chrono;
    const auto t = steady_clock::now();
    EXPECT_FALSE(net::last(t));
    net::store({50, 10, 400}, t);
    const auto fresh = net::last(t + milliseconds(1'799'900));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->first, (net::Speed{50, 10, 400}));
    EXPECT_EQ(fresh->second, milliseconds(1'799'900));
    EXPECT_FALSE(net::last(t + seconds(1800)));
    EXPECT_EQ(net::last(t - seconds(5))->second, steady_clock::duration::zero()) << "a clock behind counts as fresh";
}

TEST(Speed, PreferredNetworks) {
    using V = std::vector<std::string>;
    const V seven{"Home", "Cafe", "Office", "Library", "Airport", "Hotel", "Train"};
    EXPECT_EQ(net::preferred(std::string("Home"), seven), (V{"Cafe", "Office", "Library", "Airport", "Hotel"}));
    EXPECT_EQ(net::preferred(std::nullopt, seven), (V{"Home", "Cafe", "Office", "Library", "Airport"}));
    EXPECT_EQ(net::preferred(std::string("Office"), V{"Office", "Office", "Home"}), (V{"Home"}));
    EXPECT_TRUE(net::preferred(std::string("x"), {}).empty());
}

TEST(Online, DefaultRouteFromTheTable) {
    testing_support::TempDir dir;
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    struct Case {
        const char* name;
        std::string rows;
        std::optional<std::pair<std::string, std::string>> want;
    } cases[] = {
        {"one default", "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                        "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
         std::pair("192.168.2.1", "eth0")},
        {"lowest metric wins", "wlan0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                               "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         std::pair("192.168.2.1", "eth0")},
        {"down route", "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n", std::nullopt},
        {"no default", "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", std::nullopt},
        {"garbage", "eth0 zz yy\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string table = dir.write(std::string(c.name) + ".route", header + c.rows);
        EXPECT_EQ(online::default_route(table), c.want) << c.name;
    }
    EXPECT_FALSE(online::default_route(dir / "missing"));
}

TEST(Online, KindsOfLinks) {
    testing_support::TempDir sys;
    sys.write("wlp2s0/type", "1\n");
    sys.mkdir("wlp2s0/wireless");
    sys.write("enp3s0/type", "1\n");
    sys.mkdir("enp3s0/device");
    sys.write("tun0/type", "65534\n");
    sys.write("tun0/tun_flags", "0x1001\n");
    sys.write("docker0/type", "1\n");
    struct Case {
        const char* iface;
        const char* kind;
    } cases[] = {
        {"wlp2s0", "Wi-Fi"}, {"enp3s0", "Ethernet"}, {"tun0", "VPN"},       {"docker0", "docker0"},
        {"utun3", "VPN"},    {"wg0", "VPN"},         {"bridge100", "bridge100"}, {"", ""},
        {"../wlp2s0", "../wlp2s0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(online::kind_of(c.iface, sys.path()), c.kind) << c.iface;
}

}  // namespace
