#pragma once
// What a benchmark reports of a measure taken several times: the first run
// (what a user meets in a fresh process) apart from the repeats after it, and
// the repeats' percentiles. Never the best of the runs.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// Nearest-rank percentile (q in (0, 1]) of `values` in any order: the least
// value with at least q of all values at or below it. 0 when there is none.
inline double percentile(std::vector<double> values, double q) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Less a little: q * n can come out just above a whole rank (0.07 * 100 = 7.000000000000001).
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size()) - 1e-9));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

struct Spread {
    std::size_t runs = 0;  // the first included
    double first = 0;
    double p50 = 0, p95 = 0, p99 = 0;  // of the repeats; 0 when there are none

    bool repeated() const { return runs > 1; }
    // p99 is given from 100 runs on: below that it is the slowest repeat or next to it.
    bool with_p99() const { return runs >= 100; }
};

// `in_order`: one figure per run, in the order the runs were taken.
inline Spread spread(const std::vector<double>& in_order) {
    Spread s;
    s.runs = in_order.size();
    if (in_order.empty())
        return s;
    s.first = in_order.front();
    const std::vector<double> repeats(in_order.begin() + 1, in_order.end());
    s.p50 = percentile(repeats, 0.50);
    s.p95 = percentile(repeats, 0.95);
    s.p99 = percentile(repeats, 0.99);
    return s;
}

// A figure with `decimals` decimals, "-" for one that wasn't measured.
inline std::string figure(double value, int decimals, bool measured = true) {
    if (!measured)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "first 12.3, p50 10.1, p95 11.0 ms", with ", p99 ..." from 100 runs on;
// the first alone when there were no repeats.
inline std::string describe(const Spread& s, int decimals = 1, const std::string& unit = " ms") {
    std::string out = "first " + figure(s.first, decimals);
    if (s.repeated())
        out += ", p50 " + figure(s.p50, decimals) + ", p95 " + figure(s.p95, decimals);
    if (s.with_p99())
        out += ", p99 " + figure(s.p99, decimals);
    return out + unit;
}

}  // namespace bench
