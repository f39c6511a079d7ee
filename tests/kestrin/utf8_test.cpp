#include "kestrin/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kR = "\xEF\xBF\xBD";  // U+FFFD

std::string r(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += kR;
    return out;
}

TEST(Utf8, WellFormedAndReplacedSequences) {
    const struct {
        const char* name;
        std::string bytes;
        std::string lossy;  // equal to bytes when they are well-formed
    } cases[] = {
        {"empty", "", ""},
        {"ASCII with a NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"edges around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"stray bytes",
         "a\xFF"
         "b\xC3\xA9",
         "a" + r(1) + "b\xC3\xA9"},
        {"overlong two bytes", "\xC0\xAF", r(2)},
        {"overlong three bytes", "\xE0\x80\xAF", r(3)},
        {"surrogate", "\xED\xA0\x80", r(3)},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r(4)},
        {"lead byte past F4", "\xF5\x80", r(2)},
        {"cut off at the end", "x\xE2\x82", "x" + r(1)},
        {"cut off before ASCII",
         "\xF0\x9F\x98"
         "a",
         r(1) + "a"},
        {"continuation byte alone", "\x80", r(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kestrin::utf8::lossy(c.bytes), c.lossy);
        EXPECT_EQ(kestrin::utf8::valid(c.bytes), c.lossy == c.bytes);
    }
}

TEST(Utf8, ValidExactlyWhenLossyChangesNothing) {
    // Every string of one and two bytes, and three-byte strings starting with
    // each multi-byte lead.
    auto check = [](const std::string& s) {
        const std::string out = kestrin::utf8::lossy(s);
        ASSERT_EQ(kestrin::utf8::valid(s), out == s) << testing::PrintToString(s);
        ASSERT_TRUE(kestrin::utf8::valid(out)) << testing::PrintToString(s);
    };
    for (int a = 0; a < 256; ++a) {
        check(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b) {
            check(std::string{static_cast<char>(a), static_cast<char>(b)});
            if (a >= 0xC0) {
                for (int c : {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF})
                    check(std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
            }
        }
    }
}

}  // namespace
