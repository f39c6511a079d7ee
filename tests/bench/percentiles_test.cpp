#include "bench/support/percentiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 1, 2, ..., n in reverse order: the percentiles must not depend on the order.
std::vector<double> countdown(int n) {
    std::vector<double> v;
    for (int i = n; i >= 1; --i)
        v.push_back(i);
    return v;
}

TEST(BenchPercentile, NearestRank) {
    const struct {
        const char* what;
        std::vector<double> values;
        double q;
        double expected;
    } cases[] = {
        {"none", {}, 0.5, 0},
        {"one value", {7}, 0.5, 7},
        {"one value, p99", {7}, 0.99, 7},
        {"odd count, median", {5, 1, 4, 2, 3}, 0.5, 3},
        {"even count, median is the lower middle", {4, 1, 3, 2}, 0.5, 2},
        {"p95 of five is the largest", {5, 1, 4, 2, 3}, 0.95, 5},
        {"p95 of twenty", countdown(20), 0.95, 19},
        {"p50 of a hundred", countdown(100), 0.5, 50},
        {"p95 of a hundred", countdown(100), 0.95, 95},
        {"p99 of a hundred", countdown(100), 0.99, 99},
        {"p99 of a thousand", countdown(1000), 0.99, 990},
        {"q times n just above a whole rank", countdown(100), 0.07, 7},
        {"q of 1 is the largest", {3, 9, 1}, 1.0, 9},
        {"tiny q is the least", {3, 9, 1}, 0.001, 1},
        {"a slow outlier moves p95, not p50", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 500}, 0.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(bench::percentile(c.values, c.q), c.expected);
    }
}

TEST(BenchSpread, FirstRunApartFromTheRepeats) {
    const struct {
        const char* what;
        std::vector<double> in_order;
        std::size_t runs;
        double first, p50, p95;
        bool repeated, with_p99;
    } cases[] = {
        {"no run", {}, 0, 0, 0, 0, false, false},
        {"a single run has no repeats", {12}, 1, 12, 0, 0, false, false},
        // A slow first run stays out of the repeats' percentiles...
        {"slow first run", {100, 3, 1, 2}, 4, 100, 2, 3, true, false},
        // ...and a fast one is reported as it was, not as the best.
        {"fast first run", {0.5, 3, 1, 2}, 4, 0.5, 2, 3, true, false},
        {"the first of equal runs", {4, 4, 4}, 3, 4, 4, 4, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bench::Spread s = bench::spread(c.in_order);
        EXPECT_EQ(s.runs, c.runs);
        EXPECT_DOUBLE_EQ(s.first, c.first);
        EXPECT_DOUBLE_EQ(s.p50, c.p50);
        EXPECT_DOUBLE_EQ(s.p95, c.p95);
        EXPECT_EQ(s.repeated(), c.repeated);
        EXPECT_EQ(s.with_p99(), c.with_p99);
    }
}

TEST(BenchSpread, P99FromAHundredRuns) {
    std::vector<double> runs = {1000};  // the first
    for (int i = 1; i <= 99; ++i)
        runs.push_back(i);
    const bench::Spread hundred = bench::spread(runs);
    EXPECT_TRUE(hundred.with_p99());
    EXPECT_DOUBLE_EQ(hundred.first, 1000);
    EXPECT_DOUBLE_EQ(hundred.p99, 99);  // of the 99 repeats: the first run is not among them
    EXPECT_DOUBLE_EQ(hundred.p50, 50);

    runs.pop_back();
    EXPECT_FALSE(bench::spread(runs).with_p99());
}

TEST(BenchDescribe, NamesEveryFigureItGives) {
    std::vector<double> many = {9};
    for (int i = 1; i <= 100; ++i)
        many.push_back(i);
    const struct {
        const char* what;
        std::vector<double> in_order;
        std::string expected;
    } cases[] = {
        {"single run", {12.34}, "first 12.3 ms"},
        {"repeats", {100, 3, 1, 2}, "first 100.0, p50 2.0, p95 3.0 ms"},
        {"a hundred runs and more", many, "first 9.0, p50 50.0, p95 95.0, p99 99.0 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bench::describe(bench::spread(c.in_order)), c.expected);
    }
    EXPECT_EQ(bench::figure(1.5, 2, false), "-");
}

}  // namespace
