// The join text of a Wi-Fi network, and the speed measurement against a stub
// HTTP server on 127.0.0.1: what it reads, and that a server that fails or
// stalls ends the test within its limits instead of holding it.

#include <gtest/gtest.h>

#include <chrono>

#include "net/net.h"
#include "support/stub_http.h"

namespace {

using namespace std::chrono_literals;

TEST(JoinText, EscapesTheReservedCharacters) {
    struct Case {
        std::string_view name, password, text;
    };
    const Case cases[] = {
        {"Home", "secret", "WIFI:T:WPA;S:Home;P:secret;;"},
        {"Café; \"Bar\"", "a:b,c\\d", "WIFI:T:WPA;S:Café\\; \\\"Bar\\\";P:a\\:b\\,c\\\\d;;"},
        {"Open:Net", "", "WIFI:T:nopass;S:Open\\:Net;;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::join_text(c.name, c.password), c.text) << c.name;
}

TEST(KnownPasswords, ReplacedAndKeptPerNetwork) {
    EXPECT_EQ(net::known("Lab"), std::nullopt);
    net::remember("Lab", "one");
    net::remember("Lab", "two");
    net::remember("Open", "");
    EXPECT_EQ(net::known("Lab"), "two");
    EXPECT_EQ(net::known("Open"), "");
    EXPECT_EQ(net::known("lab"), std::nullopt);
}

TEST(Measure, DownloadUploadAndRoundTripsFromTheServer) {
    testing_support::StubHttp server;
    server.serve("/__down", {200, std::string(4 << 20, 'x'), "application/octet-stream"});
    server.serve("/__up", {200, "", "text/plain"});
    net::Plan plan;
    plan.up_bytes = 3 << 20;
    plan.probes = 3;
    const auto speed = net::measure(server.base(), plan);
    ASSERT_TRUE(speed);
    EXPECT_GT(speed->down_mbps, 0);
    EXPECT_GT(speed->up_mbps, 0);
    EXPECT_GT(speed->responsiveness, 0);
    // Three probes and one download, then one upload.
    EXPECT_EQ(server.count("/__down"), 4);
    EXPECT_EQ(server.count("/__up"), 1);
    const auto seen = server.seen();
    EXPECT_EQ(seen.front(), "/__down?bytes=0");
    EXPECT_EQ(seen[3], "/__down?bytes=" + std::to_string(plan.down_bytes));
}

TEST(Measure, FailedUploadReadsZeroFailedDownloadNothing) {
    testing_support::StubHttp server;
    server.serve("/__down", {200, std::string(1 << 20, 'x'), "application/octet-stream"});
    net::Plan plan;
    plan.up_bytes = 1 << 16;
    plan.probes = 1;
    const auto no_upload = net::measure(server.base(), plan);  // "/__up" answers 404
    ASSERT_TRUE(no_upload);
    EXPECT_GT(no_upload->down_mbps, 0);
    EXPECT_EQ(no_upload->up_mbps, 0);

    testing_support::StubHttp broken;
    broken.serve("/__down", {500, "down for maintenance", "text/plain"});
    EXPECT_EQ(net::measure(broken.base(), plan), std::nullopt);
}

TEST(Measure, AStalledServerEndsTheTestAtItsLimit) {
    testing_support::StubHttp server;
    server.serve("/__down", {200, "late", "text/plain", 600s});
    net::Plan plan;
    plan.probes = 1;
    plan.transfer_limit = 2s;
    // The server holds its answer for ten minutes; the probe gives up after
    // its own 5 s and the download after 2 s.
    EXPECT_EQ(net::measure(server.base(), plan), std::nullopt);
}

}  // namespace
