#include "macos/bridge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "macos/app_values.h"
#include "native/tl_files.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using Paths = std::vector<std::filesystem::path>;

char* dup(const char* s) {
    return ::strdup(s);
}

TEST(Take, NullEmptyAndInvalidUtf8) {
    EXPECT_EQ(macos::take(nullptr), std::nullopt);
    EXPECT_EQ(macos::take(dup("")), std::string());
    EXPECT_EQ(macos::take(dup("caf\xC3\xA9")), std::string("caf\xC3\xA9"));
    const struct {
        const char* name;
        const char* in;
        const char* out;
    } cases[] = {
        {"lone continuation byte",
         "a\x80"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"truncated sequence at end", "a\xE2\x82", "a\xEF\xBF\xBD"},
        {"overlong encoding", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"latin-1 file name", "r\xE9sum\xE9", "r\xEF\xBF\xBDsum\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(macos::take(dup(c.in)), std::string(c.out));
    }
}

TEST(Lines, SplitsAtLineFeeds) {
    const struct {
        const char* name;
        const char* in;
        Paths out;
    } cases[] = {
        {"empty middle line and closing line feed", "/a\n\n/c\n", {"/a", "", "/c"}},
        {"carriage return before line feed", "/a\r\n/b", {"/a", "/b"}},
        {"empty text", "", {}},
        {"one line", "/only", {"/only"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(macos::lines(dup(c.in)), c.out);
    }
    EXPECT_TRUE(macos::lines(nullptr).empty());
}

TEST(Lines, PathsKeepTheirBytes) {
    // A Latin-1 file name is not UTF-8: the path comes back byte for byte,
    // while the same text taken as display text is repaired.
    const std::string latin1 = "/home/r\xE9sum\xE9.txt";
    const Paths paths = macos::lines(dup((latin1 + "\n/b\xFF\xFE\r\n").c_str()));
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].native(), latin1);
    EXPECT_EQ(paths[1].native(), "/b\xFF\xFE");
    EXPECT_EQ(macos::take_path(dup(latin1.c_str())), latin1);
    EXPECT_EQ(macos::take_path(nullptr), std::nullopt);
    EXPECT_NE(macos::take(dup(latin1.c_str())), latin1);

    // Going back in, the bytes are kept as well.
    auto joined = macos::joined(paths);
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(std::string(joined->get()), latin1 + "\n/b\xFF\xFE");
}

TEST(Joined, JoinsAndRefusesNul) {
    auto empty = macos::joined({});
    ASSERT_TRUE(empty.has_value());
    EXPECT_STREQ(empty->get(), "");
    auto two = macos::joined({"/a b", "/c"});
    ASSERT_TRUE(two.has_value());
    EXPECT_STREQ(two->get(), "/a b\n/c");
    EXPECT_FALSE(macos::joined({std::filesystem::path(std::string("/a\0b", 4))}).has_value());
}

TEST(AppValues, BundleValuesAndResources) {
    EXPECT_EQ(macos::bundle_value("CFBundleIdentifier"), std::string("org.tolvane.Tolvane"));
    EXPECT_TRUE(macos::bundle_value("CFBundleShortVersionString").has_value());
    EXPECT_EQ(macos::bundle_value("SUFeedURL"), std::nullopt);
    EXPECT_EQ(macos::bundle_value(std::string("CFBundleName\0x", 14)), std::nullopt);
    EXPECT_EQ(macos::resource("../etc"), std::nullopt);
    EXPECT_EQ(macos::resource(".."), std::nullopt);
    EXPECT_EQ(macos::resource("no-such-resource.txt"), std::nullopt);
    // The build tree keeps the resources in <build>/share/tolvane.
    auto acknowledgements = macos::resource("Acknowledgements.txt");
    ASSERT_TRUE(acknowledgements.has_value());
    EXPECT_EQ(acknowledgements->filename(), "Acknowledgements.txt");
    EXPECT_TRUE(std::filesystem::is_regular_file(*acknowledgements));
    EXPECT_FALSE(macos::os_version().empty());
}

// Sending by mail counts as sent only when the mail program took the file:
// xdg-email's failure (no mail program, file gone) is reported.
TEST(ShareFile, EmailFollowsWhatTheMailProgramAnswered) {
    testing_support::TempDir dir;
    const std::string file = dir.write("report.pdf", "%PDF");
    const std::string bin = dir.mkdir("bin");
    const struct {
        const char* script;  // none: no xdg-email at all
        int sent;
    } cases[] = {
        {"#!/bin/sh\n[ \"$1\" = --attach ] && [ -f \"$2\" ] && exit 0\nexit 1\n", 1},
        {"#!/bin/sh\nexit 3\n", 0},
        {nullptr, 0},
    };
    testing_support::EnvGuard path("PATH", bin);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script ? c.script : "no xdg-email");
        std::filesystem::remove(bin + "/xdg-email");
        if (c.script) {
            dir.write("bin/xdg-email", c.script);
            std::filesystem::permissions(bin + "/xdg-email", std::filesystem::perms::owner_all);
        }
        EXPECT_EQ(tl_share_file(file.c_str(), 1), c.sent);
    }
    path.restore();
    EXPECT_EQ(tl_share_file(file.c_str(), 0), 0) << "nothing but mail sends";
}

}  // namespace
