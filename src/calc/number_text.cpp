#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "calc/calc.h"

namespace calc {

namespace {

// The decimals plain() writes for a number that is not a small whole one:
// ten significant digits, at most 16 decimals, none from 10^10 up.
int decimals_for(double x) {
    int digits = static_cast<int>(std::floor(std::log10(std::fabs(x)))) + 1;
    if (digits < -6) {
        digits = -6;
    }
    return 10 - std::min(digits, 10);
}

bool small_whole(double x) {
    return std::trunc(x) == x && std::fabs(x) < 1e15;
}

}  // namespace

std::string plain(double x) {
    if (x == 0) {
        return "0";  // also negative zero
    }
    if (small_whole(x)) {
        return std::to_string(static_cast<long long>(x));
    }
    const int decimals = decimals_for(x);
    // Whole numbers up to 1.8e308 have 309 digits; 400 leaves room for sign and point.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    if (text == "-0") {
        return "0";  // a tiny negative value rounded away
    }
    return text;
}

namespace {

std::string whole_text(__int128 w) {
    auto u = static_cast<unsigned __int128>(w);
    if (w < 0) {
        u = -u;
    }
    std::string digits;
    do {
        digits += static_cast<char>('0' + static_cast<int>(u % 10));
        u /= 10;
    } while (u != 0);
    if (w < 0) {
        digits += '-';
    }
    return {digits.rbegin(), digits.rend()};
}

}  // namespace

std::string shown(const Value& v) {
    if (v.whole) {
        return whole_text(*v.whole);
    }
    if (v.exact) {
        return plain(v.value);
    }
    if (std::fabs(v.value) < 1e15) {
        // Rounded as the decimal the double stands for, not as its binary
        // value, which may lie just below a half (123456789.35).
        const double x = rounded(v.value);
        return plain(x == 0 || small_whole(x) ? x : to_places(x, decimals_for(x)));
    }
    // "-d.ddddddddddddddde+XX": its digits, then zeros down to the units.
    // (Rounding to a double again would bring back digits of its own.)
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*e", kSignificant - 1, v.value);
    const std::string_view text = buffer;
    const auto e = text.find('e');
    const int exponent = std::atoi(buffer + e + 1);
    std::string out = v.value < 0 ? "-" : "";
    for (char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') {
            out += c;
        }
    }
    const std::size_t length = (v.value < 0 ? 1 : 0) + static_cast<std::size_t>(exponent) + 1;
    if (out.size() < length) {
        out.append(length - out.size(), '0');
    }
    return out;
}

double rounded(double x) {
    if (x == 0 || !std::isfinite(x)) {
        return x;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*e", kSignificant - 1, x);
    return std::strtod(buffer, nullptr);
}

double to_places(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double scaled = x * scale;
    // From 2^52 up every double is whole: nothing left to round.
    if (!std::isfinite(x) || !std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) {
        return x;
    }
    return std::round(rounded(scaled)) / scale;
}

std::string grouped(std::string_view text) {
    std::string sign;
    if (!text.empty() && text.front() == '-') {
        sign = "-";
        text.remove_prefix(1);
    }
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    if (whole.size() < 5 || whole.find('e') != std::string_view::npos) {
        return sign + std::string(text);
    }
    std::string out = sign;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) {
            out += ',';
        }
        out += whole[i];
    }
    if (point != std::string_view::npos) {
        out += text.substr(point);
    }
    return out;
}

std::optional<double> decimal(std::string_view text, bool exponent) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    const std::size_t mantissa = i;
    std::size_t digit_count = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i, ++digit_count;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i, ++digit_count;
        }
    }
    if (digit_count == 0) {
        return std::nullopt;
    }
    if (exponent && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        const std::size_t exponent_digits = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            ++j;
        }
        if (j == exponent_digits) {
            return std::nullopt;
        }
        i = j;
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // from_chars takes no leading '+' and reads "5." and ".5" under the general format.
    double value = 0;
    const char* begin = text.data() + mantissa;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Beyond a double's range: a negative exponent underflows, anything else overflows.
        const auto mark = text.find_first_of("eE");
        const bool tiny = mark != std::string_view::npos && mark + 1 < text.size() && text[mark + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return text.front() == '-' ? -value : value;
}

}  // namespace calc
