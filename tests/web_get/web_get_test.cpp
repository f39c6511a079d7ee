// The HTTP client against a stub server on 127.0.0.1: statuses, time limits,
// oversized bodies and redirects; the base-address override; cache files.

#include "web_get/web_get.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "support/env_guard.h"
#include "support/stub_http.h"
#include "support/temp_dir.h"
#include "web_get/cache_file.h"
#include "web_get/strict_json.h"

namespace {

using testing_support::StubHttp;
using namespace std::chrono;

TEST(WebGet, AnswersFailuresAndLimits) {
    StubHttp stub;
    stub.serve("/ok", {200, "hello"});
    stub.serve("/error", {500, "broken"});
    stub.serve("/slow", {200, "late", "text/plain", milliseconds(5000)});
    stub.serve("/big", {200, std::string(web_get::kMaxBody + 1, 'x')});

    auto ok = web_get::get(stub.base() + "/ok", seconds(5));
    EXPECT_TRUE(ok.ok);
    EXPECT_TRUE(ok.completed);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "hello");

    auto error = web_get::get(stub.base() + "/error", seconds(5));
    EXPECT_FALSE(error.ok);
    EXPECT_TRUE(error.completed) << "an answer arrived, just not a good one";
    EXPECT_EQ(error.status, 500);
    EXPECT_EQ(error.error, "The server answered with status 500.");

    const auto start = steady_clock::now();
    auto slow = web_get::get(stub.base() + "/slow", seconds(1));
    EXPECT_FALSE(slow.ok);
    EXPECT_TRUE(slow.timed_out);
    EXPECT_LT(steady_clock::now() - start, seconds(4)) << "gave up at its limit";

    auto big = web_get::get(stub.base() + "/big", seconds(10));
    EXPECT_FALSE(big.ok);
    EXPECT_EQ(big.error, "The answer was too large.");

    auto unknown = web_get::get(stub.base() + "/nothing-here", seconds(5));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_FALSE(unknown.ok);

    auto refused = web_get::get("http://127.0.0.1:9/", seconds(5));
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.completed);
    EXPECT_FALSE(refused.error.empty());

    for (const char* scheme : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/"}) {
        auto r = web_get::get(scheme, seconds(2));
        EXPECT_FALSE(r.ok) << scheme;
        EXPECT_TRUE(r.body.empty()) << scheme;
    }
}

TEST(WebGet, BaseOverrideOnlyInTestOrDevelopmentRuns) {
    ASSERT_NE(std::getenv("TOLVANE_SETTINGS"), nullptr);
    testing_support::EnvGuard env;
    env.set("TOLVANE_WEB_BASE", "http://127.0.0.1:4321/");
    EXPECT_EQ(web_get::base(web_get::Service::Rates), "http://127.0.0.1:4321");
    env.unset("TOLVANE_SETTINGS");
    EXPECT_TRUE(web_get::base(web_get::Service::Rates).starts_with("https://"));
    EXPECT_TRUE(web_get::base(web_get::Service::Holidays).starts_with("https://"));
}

TEST(CacheFile, WholeFilesPrivateFolders) {
    testing_support::TempDir dir;
    const std::string path = dir / "a/b/cache.json";
    ASSERT_TRUE(web_get::write_file(path, "one"));
    ASSERT_TRUE(web_get::write_file(path, "two"));
    EXPECT_EQ(web_get::read_file(path), std::string("two"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "a/b"))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file left beside it";

    // A folder that can't be made: false, nothing written.
    dir.write("plain", "x");
    EXPECT_FALSE(web_get::write_file(dir / "plain/cache.json", "x"));
    EXPECT_FALSE(web_get::read_file(dir / "missing"));
    EXPECT_FALSE(web_get::read_file(path, 2)) << "over the limit";
}

TEST(StrictJson, OneValueNoRepeatedMembers) {
    EXPECT_TRUE(web_get::strict_json(R"({"a":{"b":1},"c":{"b":2}})")) << "same name in different objects";
    EXPECT_FALSE(web_get::strict_json(R"({"a":1,"a":2})"));
    EXPECT_FALSE(web_get::strict_json(R"([{"x":{"y":1,"y":1}}])"));
    EXPECT_FALSE(web_get::strict_json("1 2"));
    EXPECT_FALSE(web_get::strict_json(""));
    EXPECT_TRUE(web_get::strict_json(" [1,2] "));
}

}  // namespace
