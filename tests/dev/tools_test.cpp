#include "dev/tools.h"

#include <gtest/gtest.h>

#include <ostream>

#include "dev/url_encode.h"

namespace {

using dev::Tool;

struct Case {
    Tool tool;
    std::string input;
    bool ok;
    std::string text;  // result or error
};

// Names the case in test listings by its tool and input rather than its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << "tool " << static_cast<int>(c.tool) << " on " << ::testing::PrintToString(c.input);
}

class ToolCases : public ::testing::TestWithParam<Case> {};

TEST_P(ToolCases, Apply) {
    const Case& c = GetParam();
    const dev::Applied got = dev::apply(c.tool, c.input);
    EXPECT_EQ(got.ok, c.ok) << got.text;
    if (c.ok || !c.text.ends_with("…"))
        EXPECT_EQ(got.text, c.text);
    else
        EXPECT_TRUE(got.text.starts_with(c.text.substr(0, c.text.size() - 3))) << got.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolCases,
    ::testing::Values(
        // JSON keeps member order; empty containers stay on one line.
        Case{Tool::FormatJson, "  {\"b\": 1, \"a\": []}  ", true, "{\n  \"b\": 1,\n  \"a\": []\n}"},
        Case{Tool::FormatJson, "[{\"x\":{}},2]", true, "[\n  {\n    \"x\": {}\n  },\n  2\n]"},
        Case{Tool::MinifyJson, "{ \"z\" : [ 1 , 2 ],\n \"a\" : \"s p\" }", true, "{\"z\":[1,2],\"a\":\"s p\"}"},
        Case{Tool::FormatJson, "{\"a\":1} {\"b\":2}", false, "That's not JSON: …"},
        Case{Tool::FormatJson, " \n ", false, "That's not JSON: …"},
        Case{Tool::MinifyJson, "{\"a\":", false, "That's not JSON: …"},
        // Base64 encoding works on the untrimmed bytes.
        Case{Tool::EncodeBase64, "abc", true, "YWJj"},
        Case{Tool::EncodeBase64, "abc\n", true, "YWJjCg=="},
        Case{Tool::EncodeBase64, "ab", true, "YWI="},
        Case{Tool::EncodeBase64, "", true, ""},
        Case{Tool::DecodeBase64, "YWJj", true, "abc"},
        Case{Tool::DecodeBase64, "YWJj\n", true, "abc"},
        Case{Tool::DecodeBase64, "YW Jj", true, "abc"},
        Case{Tool::DecodeBase64, "YWJj==", true, "abc"},
        Case{Tool::DecodeBase64, "YWJ", true, "ab"},
        Case{Tool::DecodeBase64, "w6k", true, "\xc3\xa9"},
        Case{Tool::DecodeBase64, "Pz8_", true, "???"},  // the URL-safe alphabet too
        Case{Tool::DecodeBase64, "P=z8 _\n", true, "???"},
        Case{Tool::DecodeBase64, "YW*j", false, "That's not Base64."},
        Case{Tool::DecodeBase64, "//8=", false, "That's Base64, but not of text."},
        Case{Tool::EncodeUrl, "a b&c", true, "a%20b%26c"},
        Case{Tool::EncodeUrl, "\xc3\xa9-._~", true, "%C3%A9-._~"},
        Case{Tool::DecodeUrl, "a+b%20c", true, "a b c"},
        Case{Tool::DecodeUrl, "%C3%A9", true, "\xc3\xa9"},
        Case{Tool::DecodeUrl, "%c3%a9", true, "\xc3\xa9"},
        Case{Tool::DecodeUrl, "%+9x", true, "\tx"},
        Case{Tool::DecodeUrl, "%2", false, "That's not URL-encoded text."},
        Case{Tool::DecodeUrl, "ab%", false, "That's not URL-encoded text."},
        Case{Tool::DecodeUrl, "%zz", false, "That's not URL-encoded text."},
        Case{Tool::DecodeUrl, "%FF", false, "That's not URL-encoded text."}));

// The wrong-line case fails with the reader's position in the message.
TEST(Tools, JsonErrorNamesLineAndColumn) {
    const auto got = dev::apply(Tool::FormatJson, "[1,\n 2,\n x]");
    ASSERT_FALSE(got.ok);
    EXPECT_NE(got.text.find("line 3, column 2"), std::string::npos) << got.text;
    EXPECT_NE(got.text.find("column"), std::string::npos) << got.text;
    EXPECT_EQ(got.text.find("[json.exception"), std::string::npos) << got.text;
}

// Decoding what was encoded gives the text back, for text of every kind.
TEST(Tools, EncodeThenDecodeRoundTrips) {
    for (std::string text : {"", "a", "ab", "abc", "abcd", "h\xc3\xa9llo w\xc3\xb6rld", "\xf0\x9f\x98\x80 +/?=&%",
                             "line\r\nbreak"}) {
        const auto b = dev::apply(Tool::EncodeBase64, text);
        EXPECT_EQ(dev::apply(Tool::DecodeBase64, b.text).text, text);
        // Decoding trims, so only texts without surrounding space round-trip.
        const auto u = dev::apply(Tool::EncodeUrl, text);
        EXPECT_EQ(dev::apply(Tool::DecodeUrl, u.text).text, text);
    }
}

TEST(Tools, FormEncodingUsesPlusForSpace) {
    EXPECT_EQ(dev::form_encode("a b+c"), "a+b%2Bc");
    EXPECT_EQ(dev::url_encode("a b+c"), "a%20b%2Bc");
}

TEST(Tools, NoticeAfterARun) {
    const std::string json = "{\"b\":1,\"a\":[]}";
    auto out = dev::run_on(Tool::FormatJson, &json);
    EXPECT_EQ(out.title, "Format JSON: Copied");
    EXPECT_EQ(out.detail, "{");
    EXPECT_TRUE(out.copy);
    EXPECT_EQ(out.result, "{\n  \"b\": 1,\n  \"a\": []\n}");

    // No text on the clipboard (an image only): every tool says so.
    for (Tool tool : dev::kTools) {
        out = dev::run_on(tool, nullptr);
        EXPECT_FALSE(out.copy);
        EXPECT_EQ(out.detail, "There's no text on the clipboard.");
    }
    EXPECT_EQ(dev::run_on(Tool::DecodeBase64, nullptr).title, "Couldn't decode base64");
    EXPECT_EQ(dev::run_on(Tool::FormatJson, nullptr).title, "Couldn't format json");

    const std::string bad = "YW*j";
    out = dev::run_on(Tool::DecodeBase64, &bad);
    EXPECT_FALSE(out.copy);
    EXPECT_EQ(out.detail, "That's not Base64.");

    // A long first line: the whole result is copied, 80 characters shown.
    std::string long_line;
    for (int i = 0; i < 30; ++i)
        long_line += "\xc3\xa9\xc3\xa9\xc3\xa9";  // 90 characters, 180 bytes
    const std::string encoded = dev::url_encode(long_line) + "%0D%0Asecond";
    out = dev::run_on(Tool::DecodeUrl, &encoded);
    EXPECT_EQ(out.result, long_line + "\r\nsecond");
    EXPECT_EQ(out.detail, long_line.substr(0, 160));

    const std::string crlf = "one%0D%0Atwo";
    EXPECT_EQ(dev::run_on(Tool::DecodeUrl, &crlf).detail, "one");
    const std::string empty = "";
    out = dev::run_on(Tool::EncodeBase64, &empty);
    EXPECT_TRUE(out.copy);
    EXPECT_EQ(out.detail, "");
}

TEST(Tools, TableOfTools) {
    EXPECT_EQ(dev::about(Tool::FormatJson).title, "Format JSON");
    EXPECT_EQ(dev::about(Tool::DecodeUrl).keywords, "url decode percent unescape clipboard");
    EXPECT_EQ(dev::about(Tool::DecodeBase64).symbol, "lock.open");
    EXPECT_TRUE(std::holds_alternative<Tool>(dev::tool_from(5)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(dev::tool_from(6)));
}

}  // namespace
