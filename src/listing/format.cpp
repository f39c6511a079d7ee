#include "listing/format.h"

#include <sys/stat.h>

#include <QChar>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <stdlib.h>

namespace listing {
namespace {

constexpr std::int64_t kSecsPerDay = 86400;
// Day number of 1970-01-01 counted from 0001-01-01.
constexpr std::int64_t kUnixEpochDays = 719163;
// Years a proleptic Gregorian date may carry here (the usual date-library bounds).
constexpr int kMinYear = -262144;
constexpr int kMaxYear = 262143;

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string fixed(double x, int decimals, const char* unit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f %s", decimals, x, unit);
    return buf;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::string year_text(int year) {
    char buf[16];
    if (year > 9999)
        std::snprintf(buf, sizeof buf, "+%d", year);
    else if (year < 0)
        std::snprintf(buf, sizeof buf, "-%04d", -year);
    else
        std::snprintf(buf, sizeof buf, "%04d", year);
    return buf;
}

// Days from 1970-01-01 to a proleptic Gregorian date (year 0 exists here).
std::int64_t civil_day(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The zone localtime_r reads, loaded by tzset. glibc's localtime reloads it
// on every call (an environment lookup and a stat of /etc/localtime); here it
// is reloaded only when TZ changed, or when /etc/localtime changed, which is
// looked at no more than once a second.
class Zone {
public:
    void refresh() {
        std::lock_guard lock(mutex_);
        const char* tz = ::getenv("TZ");
        bool changed = !loaded_ || (tz != nullptr) != tz_set_ || (tz && tz_ != tz);
        const auto now = std::chrono::steady_clock::now();
        if (!loaded_ || now - checked_ >= std::chrono::seconds(1)) {
            checked_ = now;
            const FileStamp stamp = stamp_of("/etc/localtime");
            changed = changed || stamp != file_;
            file_ = stamp;
        }
        if (!changed)
            return;
        tz_set_ = tz != nullptr;
        tz_ = tz ? tz : "";
        loaded_ = true;
        ::tzset();
    }

private:
    struct FileStamp {
        dev_t dev = 0;
        ino_t ino = 0;
        std::int64_t mtime_ns = 0;
        off_t size = -1;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stamp_of(const char* path) {
        struct stat st {};
        if (::stat(path, &st) != 0)
            return {};
        return {st.st_dev, st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
                st.st_size};
    }

    std::mutex mutex_;
    bool loaded_ = false;
    bool tz_set_ = false;
    std::string tz_;
    FileStamp file_;
    std::chrono::steady_clock::time_point checked_;
};

void current_zone() {
    static Zone zone;
    zone.refresh();
}

// Decodes one UTF-8 scalar at s[i], advancing i; invalid bytes give U+FFFD.
char32_t next_scalar(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || (c >= 0xF5) || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t v = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        v = (v << 6) | (cc & 0x3F);
    }
    i += len;
    return v;
}

// Full lower-case mapping of one scalar: at most 3 scalars (only U+0130 maps
// to more than one unconditionally).
struct Lowered {
    std::array<char32_t, 3> c{};
    int n = 0;
};

Lowered lower(char32_t c) {
    Lowered l;
    if (c < 0x80) {
        l.c[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        l.n = 1;
    } else if (c == 0x130) {
        l.c[0] = U'i';
        l.c[1] = 0x307;
        l.n = 2;
    } else {
        l.c[0] = QChar::toLower(c);
        l.n = 1;
    }
    return l;
}

bool is_digit(std::string_view s, size_t i) {
    return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// Order-preserving, prefix-free bytes for v < 2^31 (the original UTF-8 layout,
// 1 to 6 bytes): bytewise order of the outputs is the order of the values.
void append_ordered(std::string& out, std::uint32_t v) {
    if (v < 0x80) {
        out += static_cast<char>(v);
        return;
    }
    int len = v < 0x800 ? 2 : v < 0x10000 ? 3 : v < 0x200000 ? 4 : v < 0x4000000 ? 5 : 6;
    static constexpr unsigned char lead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    char buf[6];
    for (int k = len - 1; k > 0; --k) {
        buf[k] = static_cast<char>(0x80 | (v & 0x3F));
        v >>= 6;
    }
    buf[0] = static_cast<char>(lead[len] | v);
    out.append(buf, static_cast<size_t>(len));
}

// Above every scalar: the second half of U+0130's two-scalar lower case, so
// that it sorts after a lone "i" whatever follows, as natural_cmp does.
constexpr std::uint32_t kAfterAllScalars = 0x110000;

}  // namespace

std::string human_size(std::uint64_t n) {
    if (n == 0)
        return "Zero bytes";
    if (n < 1000)
        return std::to_string(n) + " bytes";
    double x = static_cast<double>(n) / 1000.0;
    if (x < 999.5)
        return fixed(x, 0, "KB");
    x /= 1000.0;
    if (x < 999.5)
        return fixed(x, 1, "MB");
    x /= 1000.0;
    if (x < 999.5)
        return fixed(x, 2, "GB");
    x /= 1000.0;
    return fixed(x, 2, "TB");
}

SharedText date_label_at(std::int64_t secs, std::int64_t now) {
    std::int64_t days = floor_div(secs, kSecsPerDay);
    if (days > std::numeric_limits<std::int32_t>::max() - kUnixEpochDays ||
        days < std::numeric_limits<std::int32_t>::min() - kUnixEpochDays)
        return SharedText("--");
    current_zone();
    std::tm t{};
    std::tm n{};
    const std::time_t at = static_cast<std::time_t>(secs);
    const std::time_t at_now = static_cast<std::time_t>(now);
    if (!::localtime_r(&at, &t) || !::localtime_r(&at_now, &n))
        return SharedText("--");
    // Years before 1 count without a year 0 (1 BC is -1), as calendars write them.
    std::int64_t year = std::int64_t{t.tm_year} + 1900;
    const std::int64_t shown_year = year <= 0 ? year - 1 : year;
    if (shown_year < kMinYear || shown_year > kMaxYear)
        return SharedText("--");
    const std::int64_t day = civil_day(year, t.tm_mon + 1, t.tm_mday);
    const std::int64_t today = civil_day(std::int64_t{n.tm_year} + 1900, n.tm_mon + 1, n.tm_mday);
    char hm[8];
    std::snprintf(hm, sizeof hm, "%02d:%02d", t.tm_hour, t.tm_min);
    if (day == today)
        return SharedText(std::string("Today at ") + hm);
    if (day == today - 1)
        return SharedText(std::string("Yesterday at ") + hm);
    return SharedText(std::string(kMonths[t.tm_mon]) + " " + std::to_string(t.tm_mday) + ", " +
                      year_text(static_cast<int>(shown_year)) + " at " + hm);
}

SharedText date_label(std::int64_t secs) {
    return date_label_at(secs, static_cast<std::int64_t>(std::time(nullptr)));
}

std::string count(std::uint64_t items) {
    return items == 1 ? "1 item" : std::to_string(items) + " items";
}

std::string thousands(std::uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::weak_ordering natural_cmp(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    for (;;) {
        if (j >= b.size())
            return i >= a.size() ? std::weak_ordering::equivalent : std::weak_ordering::greater;
        if (i >= a.size())
            return std::weak_ordering::less;
        if (is_digit(a, i) && is_digit(b, j)) {
            size_t ai = i, bj = j;
            while (is_digit(a, i))
                ++i;
            while (is_digit(b, j))
                ++j;
            std::string_view ra = a.substr(ai, i - ai), rb = b.substr(bj, j - bj);
            while (ra.size() > 0 && ra[0] == '0')
                ra.remove_prefix(1);
            while (rb.size() > 0 && rb[0] == '0')
                rb.remove_prefix(1);
            if (ra.size() != rb.size())
                return ra.size() < rb.size() ? std::weak_ordering::less : std::weak_ordering::greater;
            if (int c = ra.compare(rb); c != 0)
                return c < 0 ? std::weak_ordering::less : std::weak_ordering::greater;
            continue;
        }
        Lowered la = lower(next_scalar(a, i));
        Lowered lb = lower(next_scalar(b, j));
        for (int k = 0; k < la.n && k < lb.n; ++k) {
            if (la.c[k] != lb.c[k])
                return la.c[k] < lb.c[k] ? std::weak_ordering::less : std::weak_ordering::greater;
        }
        if (la.n != lb.n)
            return la.n < lb.n ? std::weak_ordering::less : std::weak_ordering::greater;
    }
}

}  // namespace listing

namespace listing {

void append_natural_key(std::string& out, std::string_view s) {
    // A digit run is '0' (no lowered non-digit is an ASCII digit, so it orders
    // against other scalars as any digit does), the length of the run without
    // leading zeros, then those digits. Other scalars are their lower case.
    size_t i = 0;
    while (i < s.size()) {
        if (is_digit(s, i)) {
            size_t start = i;
            while (is_digit(s, i))
                ++i;
            size_t first = start;
            while (first < i && s[first] == '0')
                ++first;
            out += '0';
            append_ordered(out, static_cast<std::uint32_t>(i - first));
            out.append(s.substr(first, i - first));
            continue;
        }
        Lowered l = lower(next_scalar(s, i));
        append_ordered(out, static_cast<std::uint32_t>(l.c[0]));
        if (l.n > 1)
            append_ordered(out, kAfterAllScalars);
    }
}

}  // namespace listing
