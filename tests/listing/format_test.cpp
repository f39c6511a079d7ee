#include "listing/format.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/env_guard.h"

namespace {

TEST(HumanSize, Table) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "Zero bytes"},
        {1, "1 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1500, "2 KB"},
        {2500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1.0 MB"},
        {1'234'567, "1.2 MB"},
        {999'499'999, "999.5 MB"},
        {999'500'000, "1.00 GB"},
        {999'499'999'999, "999.50 GB"},
        {999'500'000'000, "1.00 TB"},
        {5'000'000'000'000, "5.00 TB"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744.07 TB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(listing::human_size(c.bytes), c.text);
    }
}

TEST(Counts, ItemsAndThousands) {
    EXPECT_EQ(listing::count(0), "0 items");
    EXPECT_EQ(listing::count(1), "1 item");
    EXPECT_EQ(listing::count(2), "2 items");
    struct Case {
        std::uint64_t n;
        const char* text;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {100000, "100,000"},
                 {1234567, "1,234,567"},
                 {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(listing::thousands(c.n), c.text);
    }
}

// Runs the body with TZ set to `zone`, restoring the old value afterwards.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        env_.set("TZ", zone);
        ::tzset();
    }
    ~ZoneGuard() {
        env_.restore();
        ::tzset();
    }

    void set(const char* zone) { env_.set("TZ", zone); }

private:
    testing_support::EnvGuard env_;
};

TEST(DateLabel, RelativeToInjectedNow) {
    for (const char* zone : {"UTC", "America/New_York"}) {
        SCOPED_TRACE(zone);
        ZoneGuard guard(zone);
        // 2024-01-15 14:05 local time (no daylight-saving change within 400 days before).
        const std::int64_t now = QDateTime(QDate(2024, 1, 15), QTime(14, 5), Qt::LocalTime).toSecsSinceEpoch();
        struct Case {
            std::int64_t secs;
            const char* text;
        } cases[] = {
            {now, "Today at 14:05"},
            {now - 14 * 3600 - 5 * 60, "Today at 00:00"},
            {now - 24 * 3600, "Yesterday at 14:05"},
            {now - 14 * 3600 - 5 * 60 - 1, "Yesterday at 23:59"},
            {now - 400LL * 86400, "Dec 11, 2022 at 14:05"},
            {now + 86400, "Jan 16, 2024 at 14:05"},
            {std::numeric_limits<std::int64_t>::min(), "--"},
            {std::numeric_limits<std::int64_t>::max(), "--"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.secs);
            EXPECT_EQ(listing::date_label_at(c.secs, now).str(), c.text);
        }
    }
}

TEST(DateLabel, EpochAndFarYears) {
    ZoneGuard guard("UTC");
    const std::int64_t now = 1'700'000'000;
    EXPECT_EQ(listing::date_label_at(0, now).str(), "Jan 1, 1970 at 00:00");
    // Year 10000 needs a sign, as the usual date formatting writes it.
    const std::int64_t y10000 = QDateTime(QDate(10000, 1, 2), QTime(3, 4), QTimeZone::utc()).toSecsSinceEpoch();
    EXPECT_EQ(listing::date_label_at(y10000, now).str(), "Jan 2, +10000 at 03:04");
}

// The zone is read again when TZ changes between two calls, with nobody
// calling tzset in between.
TEST(DateLabel, FollowsChangesOfTz) {
    ZoneGuard guard("UTC");
    const std::int64_t now = 1'705'320'000;  // 2024-01-15 12:00 UTC
    struct Case {
        const char* zone;
        std::int64_t secs;
        const char* text;
    } cases[] = {
        {"UTC", now, "Today at 12:00"},
        {"Asia/Tokyo", now, "Today at 21:00"},
        {"America/New_York", now, "Today at 07:00"},
        {"UTC", now - 13 * 3600, "Yesterday at 23:00"},
        {"Asia/Tokyo", now - 13 * 3600, "Today at 08:00"},
        {"America/New_York", now - 13 * 3600, "Yesterday at 18:00"},
        {"Asia/Tokyo", now - 22 * 3600, "Yesterday at 23:00"},
        {"UTC", now - 3 * 86400, "Jan 12, 2024 at 12:00"},
        {"Asia/Tokyo", now - 3 * 86400 + 3 * 3600, "Jan 13, 2024 at 00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        guard.set(c.zone);
        EXPECT_EQ(listing::date_label_at(c.secs, now).str(), c.text);
    }
}

TEST(NaturalCmp, Table) {
    using std::weak_ordering;
    struct Case {
        const char* a;
        const char* b;
        weak_ordering expected;
    } cases[] = {
        {"file2", "file10", weak_ordering::less},
        {"a2", "a10", weak_ordering::less},
        {"007", "7", weak_ordering::equivalent},
        {"x01y", "x1z", weak_ordering::less},
        {"File", "file", weak_ordering::equivalent},
        {"a", "ab", weak_ordering::less},
        {"Zeta", "alpha", weak_ordering::greater},
        {"1", "a", weak_ordering::less},
        {"", "", weak_ordering::equivalent},
        {"", "a", weak_ordering::less},
        {"b", "", weak_ordering::greater},
        {"99999999999999999999999", "100000000000000000000000", weak_ordering::less},
        {"\xc3\x84pfel", "\xc3\xa4pfel", weak_ordering::equivalent},  // Äpfel == äpfel
        {"\xc4\xb0", "i\xcc\x87", weak_ordering::greater},  // U+0130 lowers to i + U+0307, compared per character
        {"\xc4\xb0", "i", weak_ordering::greater},
        {"\xff", "\xef\xbf\xbd", weak_ordering::equivalent},  // invalid byte reads as U+FFFD
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(listing::natural_cmp(c.a, c.b), c.expected);
        // The order is antisymmetric.
        weak_ordering back = listing::natural_cmp(c.b, c.a);
        EXPECT_EQ(back, c.expected == weak_ordering::less      ? weak_ordering::greater
                        : c.expected == weak_ordering::greater ? weak_ordering::less
                                                               : weak_ordering::equivalent);
    }
}

// The order of two names' keys, bytewise as unsigned chars.
std::weak_ordering key_order(std::string_view a, std::string_view b) {
    std::string ka, kb;
    listing::append_natural_key(ka, a);
    listing::append_natural_key(kb, b);
    return ka.compare(kb) <=> 0;
}

TEST(NaturalKey, OrdersAsNaturalCmpOnTrickyPairs) {
    const std::pair<std::string, std::string> pairs[] = {
        {"file2", "file10"}, {"007", "7"}, {"x01y", "x1z"}, {"File", "file"}, {"a", "ab"}, {"Zeta", "alpha"},
        {"1", "a"}, {"", ""}, {"", "a"}, {"", "0"}, {"0", "00"}, {"000", ""}, {"a1", "a"}, {"a1", "a01b"},
        {"1", "!"}, {"9", ":"}, {"1", "/"}, {"12", "1a"}, {"1 2", "12"}, {std::string("a\0", 2), "a"}, {"\x7f", "0"},
        {"99999999999999999999999", "100000000000000000000000"},
        {"\xc3\x84pfel", "\xc3\xa4pfel"},                       // Äpfel, äpfel
        {"\xc4\xb0", "i\xcc\x87"}, {"\xc4\xb0", "i"}, {"\xc4\xb0x", "iy"},  // U+0130 against i
        {"\xc4\xb0", "i\xf4\x8f\xbf\xbf"},                     // ... and against i + U+10FFFF
        {"\xc4\xb0", "\xc4\xb0" "1"}, {"\xc4\xb0" "5", "i5"},
        {"\xe2\x84\xaa", "k"}, {"\xe2\x84\xaa", "K1"},        // Kelvin sign lowers to k
        {"\xff", "\xef\xbf\xbd"}, {"\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},  // invalid bytes read as U+FFFD
        {"\xf0\x9f\x98\x80", "\xef\xbf\xbd"}, {"\xc3\xa9", "e"}, {"\xc3\xa9", "f"},
        {std::string(300, '7'), std::string(299, '8')}, {std::string(200, '0') + "1", "1"},
    };
    for (const auto& p : pairs) {
        const auto& [a, b] = p;
        SCOPED_TRACE(a + " vs " + b);
        EXPECT_EQ(key_order(a, b), listing::natural_cmp(a, b));
        EXPECT_EQ(key_order(b, a), listing::natural_cmp(b, a));
    }
}

TEST(NaturalKey, OrdersAsNaturalCmpOnRandomNames) {
    // Names built from pieces that meet at the edges the order cares about:
    // digit runs with leading zeros, case, multi-scalar lower case, invalid
    // bytes and separators.
    const std::vector<std::string> pieces = {
        "0", "00", "1", "7", "10", "9", "a", "A", "b", "i", "I", "z", "Z", "k", "K", " ", ".", "-", "_", "!", "~",
        "\xc4\xb0", "\xcc\x87", "\xe2\x84\xaa", "\xc3\xa9", "\xc3\x89", "\xff", "\xe2\x82", "\xef\xbf\xbd",
        "\xf0\x9f\x98\x80", std::string(1, '\0'),
    };
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1), count(0, 6);
    std::vector<std::string> names;
    for (int n = 0; n < 3000; ++n) {
        std::string name;
        for (size_t k = count(rng); k > 0; --k)
            name += pieces[piece(rng)];
        names.push_back(std::move(name));
    }
    std::uniform_int_distribution<size_t> pick(0, names.size() - 1);
    int mismatches = 0;
    for (int n = 0; n < 200000 && mismatches < 5; ++n) {
        const std::string& a = names[pick(rng)];
        const std::string& b = names[pick(rng)];
        if (key_order(a, b) != listing::natural_cmp(a, b)) {
            ++mismatches;
            ADD_FAILURE() << "order differs for \"" << a << "\" and \"" << b << "\"";
        }
    }
}

TEST(NaturalKey, NoLowerCaseIsAnAsciiDigit) {
    // The key writes a digit run as '0'; that orders it against every other
    // scalar only while no other scalar lowers to an ASCII digit.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (c >= U'0' && c <= U'9')
            continue;
        std::string utf8;
        QString one = QString::fromUcs4(&c, 1);
        utf8 = one.toStdString();
        std::string key;
        listing::append_natural_key(key, utf8);
        ASSERT_FALSE(!key.empty() && key[0] >= '0' && key[0] <= '9') << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
}

}  // namespace
