#include "passwords/passwords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using passwords::Kind;
using passwords::Request;

std::size_t count_in(std::string_view text, std::string_view set) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [&](char c) { return set.find(c) != std::string_view::npos; }));
}

TEST(Passwords, StrongHoldsEveryKindAndNothingElse) {
    const std::string all = std::string(passwords::kLower) + std::string(passwords::kUpper) +
                            std::string(passwords::kDigits) + std::string(passwords::kSymbols);
    ASSERT_EQ(all.size(), 70u);
    std::set<char> seen;
    for (unsigned length : {4u, 8u, 20u, 128u}) {
        for (int i = 0; i < 200; ++i) {
            const std::string p = passwords::strong(length);
            ASSERT_EQ(p.size(), length);
            EXPECT_GE(count_in(p, passwords::kLower), 1u) << p;
            EXPECT_GE(count_in(p, passwords::kUpper), 1u) << p;
            EXPECT_GE(count_in(p, passwords::kDigits), 1u) << p;
            EXPECT_GE(count_in(p, passwords::kSymbols), 1u) << p;
            EXPECT_EQ(count_in(p, all), length) << p;
            EXPECT_EQ(count_in(p, "lIO01"), 0u) << p;
            seen.insert(p.begin(), p.end());
        }
    }
    EXPECT_EQ(seen.size(), 70u) << "every character of the alphabet turns up";
}

TEST(Passwords, PhoneFriendlyForm) {
    std::set<std::size_t> upper_at, digit_at;
    for (int i = 0; i < 500; ++i) {
        const std::string p = passwords::phone_friendly();
        ASSERT_EQ(p.size(), 20u) << p;
        EXPECT_EQ(p[6], '-');
        EXPECT_EQ(p[13], '-');
        std::string letters = p.substr(0, 6) + p.substr(7, 6) + p.substr(14, 6);
        EXPECT_EQ(count_in(letters, passwords::kUpper), 1u) << p;
        EXPECT_EQ(count_in(letters, passwords::kDigits), 1u) << p;
        EXPECT_EQ(count_in(letters, passwords::kLower), 16u) << p;
        upper_at.insert(letters.find_first_of(passwords::kUpper));
        digit_at.insert(letters.find_first_of(passwords::kDigits));
    }
    EXPECT_EQ(upper_at.size(), 18u) << "the capital may stand anywhere";
    EXPECT_EQ(digit_at.size(), 18u) << "the digit may stand anywhere";
}

TEST(Passwords, PinsAreDigitsAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string p = passwords::pin(12);
        EXPECT_EQ(count_in(p, passwords::kPinDigits), 12u) << p;
        seen.insert(p);
    }
    EXPECT_GT(seen.size(), 45u);
    EXPECT_EQ(passwords::pin(4).size(), 4u);
}

TEST(Passwords, Subtitles) {
    EXPECT_EQ(passwords::subtitle({Kind::Phone, 0}), "Strong, and easy to type on a phone");
    EXPECT_EQ(passwords::subtitle({Kind::Strong, 32}), "32 letters, digits and symbols");
    EXPECT_EQ(passwords::subtitle({Kind::Pin, 4}), "A 4-digit PIN");
}

TEST(Passwords, QueriesAndTheirRequests) {
    using R = std::vector<Request>;
    const R two = {{Kind::Phone, 0}, {Kind::Strong, 20}};
    struct Case {
        std::string query;
        std::optional<R> want;
    };
    const Case cases[] = {
        {"password", std::nullopt},
        {"new password", two},
        {"password generator", two},
        {"  Password Generator ", two},
        {"password  generator", std::nullopt},  // the exact phrase only, or a trigger word
        {"password generator 32", R{{Kind::Strong, 32}}},
        {"generate a 16 character password", R{{Kind::Strong, 16}}},
        {"password 4", R{{Kind::Strong, 8}}},
        {"password 500", R{{Kind::Strong, 128}}},
        {"password +12", R{{Kind::Strong, 12}}},
        {"password 99999999999999999999999", std::nullopt},  // past 64 bits: a plain word
        {"new pin", R{{Kind::Pin, 6}}},
        {"pin 4", R{{Kind::Pin, 4}}},
        {"4 digit pin", R{{Kind::Pin, 4}}},
        {"pin 2", R{{Kind::Pin, 4}}},
        {"pin 20", R{{Kind::Pin, 12}}},
        {"new password please", std::nullopt},
        {"make me a strong passcode", two},
        {"new password -", std::nullopt},
        {"new passwords", two},
        {"new", std::nullopt},
        {"16 chars", std::nullopt},
        {"password generator now", std::nullopt},
        {"generator password", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwords::asked(c.query), c.want) << c.query;
}

}  // namespace
