#include "kestrin/content/match.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <re2/re2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "kestrin/content/grep.h"
#include "kestrin/content/scope.h"

namespace kestrin::content {

namespace {

// A file that grew past 10 MiB is read to one byte more and then refused.
constexpr uint64_t kReadCap = kMaxFileBytes + 1;

constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool is_word(unsigned char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_';
}

// ---- UTF-8 with replacement -------------------------------------------------

// Length of the valid sequence starting at s[i], or 0 when it is ill-formed;
// `bad` then gets the length of its maximal subpart (at least 1).
size_t utf8_seq(std::string_view s, size_t i, size_t& bad) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    bad = 1;
    if (c < 0x80)
        return 1;
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size())
            return 0;
        unsigned char d = b(i + k);
        if (d < (k == 1 ? lo : 0x80) || d > (k == 1 ? hi : 0xBF))
            return 0;
        bad = k + 1;
    }
    return need + 1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        size_t bad;
        size_t n = utf8_seq(s, i, bad);
        if (n) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out.append(kReplacement);
            i += bad;
        }
    }
    return out;
}

size_t lossy_size(std::string_view s) {
    size_t len = 0, i = 0;
    while (i < s.size()) {
        size_t bad;
        size_t n = utf8_seq(s, i, bad);
        len += n ? n : kReplacement.size();
        i += n ? n : bad;
    }
    return len;
}

// Length of a white-space character (Unicode White_Space) ending `s`, or 0.
size_t trailing_space(std::string_view s) {
    if (s.empty())
        return 0;
    unsigned char c = s.back();
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    static constexpr std::string_view kWide[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
    };
    for (std::string_view w : kWide)
        if (s.ends_with(w))
            return w.size();
    // U+2000 .. U+200A
    if (s.size() >= 3 && s[s.size() - 3] == '\xE2' && s[s.size() - 2] == '\x80' && c >= 0x80 && c <= 0x8A)
        return 3;
    return 0;
}

// ---- Definition prefix --------------------------------------------------------

const RE2& def_prefix() {
    static const RE2* re = [] {
        std::string src = "\\b(?:";
        src += DEF_KEYWORDS;
        src += ")(?:<[^>\\n]*>)?[ \\t*&]+(?:mut[ \\t]+)?\\z";
        return new RE2(src);  // lives for the process
    }();
    return *re;
}

// A name that ends at `end` ends at an ASCII word boundary.
bool word_end(std::string_view data, size_t end) {
    if (end == 0)
        return !data.empty() && is_word(data[0]);
    bool last = is_word(data[end - 1]);
    if (end >= data.size())
        return last;
    return last != is_word(data[end]);
}

size_t line_start_of(std::string_view data, size_t pos) {
    if (pos == 0)
        return 0;
    const void* p = ::memrchr(data.data(), '\n', pos);
    return p ? static_cast<const char*>(p) - data.data() + 1 : 0;
}

size_t line_end_of(std::string_view data, size_t pos) {
    if (pos >= data.size())
        return data.size();
    const void* p = std::memchr(data.data() + pos, '\n', data.size() - pos);
    return p ? static_cast<const char*>(p) - data.data() : data.size();
}

bool prefix_defines(std::string_view data, size_t start) {
    size_t ls = line_start_of(data, start);
    return RE2::PartialMatch(re2::StringPiece(data.data() + ls, start - ls), def_prefix());
}

// ---- Kept lines ----------------------------------------------------------------

// Turns matches, in order, into kept lines with spans and context.
class Collector {
public:
    Collector(const Grep& grep, std::string_view data) : grep_(grep), data_(data) {}

    // False when the scan should end (max_lines reached by a match on a new line).
    bool add(size_t start, size_t len) {
        if (!lines_.empty() && start <= line_end_) {
            span(start, len);
        } else {
            if (lines_.size() >= grep_.max_lines)
                return false;
            line_start_ = line_start_of(data_, start);
            line_end_ = line_end_of(data_, start);
            line_no_ += static_cast<uint64_t>(std::count(data_.begin() + last_start_, data_.begin() + start, '\n'));
            last_start_ = start;
            shown_len_ = std::min<size_t>(kShownBytes, line_end_ - line_start_);
            lines_.emplace_back(line_no_, shown(data_.substr(line_start_, line_end_ - line_start_)));
            Hit h;
            h.before = lines_before(data_, line_start_, grep_.context_before);
            h.after = lines_after(data_, line_end_, grep_.context_after);
            h.column = start - line_start_;
            hits_.push_back(std::move(h));
            span(start, len);
        }
        if (grep_.defs && !hits_.back().definition && defined_at(data_, start, len))
            hits_.back().definition = true;
        return true;
    }

    bool empty() const { return lines_.empty(); }

    FileMatches finish(std::string_view path) && {
        FileMatches m;
        m.path = std::string(path);
        m.lines = std::move(lines_);
        m.hits = std::move(hits_);
        return m;
    }

private:
    void span(size_t start, size_t len) {
        size_t col = start - line_start_;
        size_t end_col = std::min(start + len, line_end_) - line_start_;
        if (col >= shown_len_)
            return;
        const std::string& text = lines_.back().second;
        std::string_view line = data_.substr(line_start_);
        size_t s = std::min(lossy_size(line.substr(0, std::min(shown_len_, col))), text.size());
        size_t e = std::min(lossy_size(line.substr(0, std::min(shown_len_, end_col))), text.size());
        hits_.back().spans.emplace_back(s, std::max(s, e));
    }

    const Grep& grep_;
    std::string_view data_;
    std::vector<std::pair<uint64_t, std::string>> lines_;
    std::vector<Hit> hits_;
    uint64_t line_no_ = 1;
    size_t last_start_ = 0;
    size_t line_start_ = 0, line_end_ = 0, shown_len_ = 0;
};

// ---- Scans ------------------------------------------------------------------------

void scan_exact(const Finder& finder, std::string_view data, Collector& out) {
    size_t n = finder.size();
    for (size_t pos = finder.find(data, 0); pos != std::string_view::npos; pos = finder.find(data, pos + n))
        if (!out.add(pos, n))
            return;
}

bool folded_at(const Literal::Folded& f, std::string_view data, size_t s) {
    for (size_t k = 0; k < f.needle.size(); ++k) {
        unsigned char c = data[s + k];
        if (c >= 'A' && c <= 'Z')
            c |= 0x20;
        if (c != static_cast<unsigned char>(f.needle[k]))
            return false;
    }
    return true;
}

// Finds the next byte equal to either of two values (a letter's two cases),
// caching the next hit of each so every byte is looked at by memchr once.
class EitherByte {
public:
    EitherByte(std::string_view data, unsigned char a, unsigned char b) : data_(data), a_(a), b_(b) {
        next_a_ = find(a_, 0);
        next_b_ = a_ == b_ ? next_a_ : find(b_, 0);
    }

    // Offset of the next such byte at or after `from`, or npos.
    size_t next(size_t from) {
        if (next_a_ < from)
            next_a_ = find(a_, from);
        if (a_ == b_)
            return next_a_;
        if (next_b_ < from)
            next_b_ = find(b_, from);
        return std::min(next_a_, next_b_);
    }

private:
    size_t find(unsigned char c, size_t from) const {
        if (from >= data_.size())
            return std::string_view::npos;
        const void* p = std::memchr(data_.data() + from, c, data_.size() - from);
        return p ? static_cast<const char*>(p) - data_.data() : std::string_view::npos;
    }

    std::string_view data_;
    unsigned char a_, b_;
    size_t next_a_, next_b_;  // cached next hits; npos when none is left
};

void scan_folded(const Literal::Folded& f, std::string_view data, Collector& out) {
    const size_t n = f.needle.size();
    if (n == 0 || data.size() < n || f.rare.first >= n || f.rare.second >= n)
        return;
    auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c & ~0x20) : c; };
    auto fold = [](unsigned char want, unsigned char c) { return want >= 'a' && want <= 'z' ? (c | 0x20) : c; };
    const size_t r0 = f.rare.first, r1 = f.rare.second;
    const unsigned char b0 = f.needle[r0], b1 = f.needle[r1];
    // Candidates come from the bytes that can stand at the first rare position.
    EitherByte anchor(data, b0, upper(b0));
    const size_t last = data.size() - n;
    size_t s = 0;
    while (s <= last) {
        size_t hit = anchor.next(s + r0);
        if (hit == std::string_view::npos || hit - r0 > last)
            return;
        s = hit - r0;
        if (fold(b1, data[s + r1]) == b1 && folded_at(f, data, s)) {
            if (!out.add(s, n))
                return;
            s += n;
        } else {
            ++s;
        }
    }
}

void scan_name(const Finder& finder, std::string_view data, Collector& out) {
    size_t n = finder.size();
    size_t pos = finder.find(data, 0);
    while (pos != std::string_view::npos) {
        if (word_end(data, pos + n) && prefix_defines(data, pos)) {
            if (!out.add(pos, n))
                return;
            pos = finder.find(data, pos + n);
        } else {
            pos = finder.find(data, pos + 1);
        }
    }
}

// One leftmost match at or after `from`; offsets into `text`.
bool find_re(const RE2& re, std::string_view text, size_t from, size_t& start, size_t& end) {
    re2::StringPiece m;
    if (!re.Match(re2::StringPiece(text.data(), text.size()), from, text.size(), RE2::UNANCHORED, &m, 1))
        return false;
    start = m.data() - text.data();
    end = start + m.size();
    return true;
}

void scan_regex(const RE2& re, std::string_view data, Collector& out) {
    const size_t len = data.size();
    const size_t end_limit = (!data.empty() && data.back() != '\n') ? len + 1 : len;
    size_t pos = 0;
    constexpr size_t kNone = SIZE_MAX;
    size_t prev_end = kNone;                      // end of the previous match, kNone when forgotten
    std::deque<std::pair<size_t, size_t>> queue;  // (start, end)
    for (;;) {
        size_t ms, me;
        bool from_queue = !queue.empty();
        if (from_queue) {
            std::tie(ms, me) = queue.front();
            queue.pop_front();
        } else {
            if (pos > len)
                return;
            if (!find_re(re, data, pos, ms, me))
                return;
            if (ms == me && ms == prev_end) {
                pos = ms + 1;
                if (pos > len || !find_re(re, data, pos, ms, me))
                    return;
            }
        }
        if (!from_queue && std::memchr(data.data() + ms, '\n', me - ms)) {
            size_t region_start = line_start_of(data, ms);
            size_t region_end = line_end_of(data, me);
            size_t ls = region_start;
            for (;;) {
                size_t le = line_end_of(data, ls);
                std::string_view line = data.substr(ls, le - ls);
                size_t at = 0;
                std::optional<size_t> last_end;
                size_t s, e;
                while (at <= line.size() && find_re(re, line, at, s, e)) {
                    if (s == e && last_end && s == *last_end) {
                        at = s + 1;
                        continue;
                    }
                    size_t ds = ls + s, de = ls + e;
                    bool stale = ds < pos || (ds == de && ds == pos && prev_end == pos);
                    if (!stale)
                        queue.emplace_back(ds, de);
                    last_end = e;
                    at = e > s ? e : e + 1;
                }
                if (le >= region_end)
                    break;
                ls = le + 1;
            }
            pos = region_end + 1;
            prev_end = kNone;
            continue;
        }
        pos = me;
        prev_end = me;
        if (ms >= end_limit)
            return;
        if (!out.add(ms, me - ms))
            return;
    }
}

// ---- Reading ----------------------------------------------------------------------

struct ReadBuf {
    std::unique_ptr<char[]> data;
    size_t cap = 0;
};

ReadBuf& read_buf() {
    thread_local ReadBuf buf;
    return buf;
}

// One read(2) of at most a block into [at, at + room), retried on EINTR and
// counted in the watch. Bytes read, 0 at the end, -1 on an error.
ssize_t read_block(int fd, char* at, size_t room, ReadWatch* watch) {
    if (watch)
        room = std::min<size_t>(room, kReadBlock);
    for (;;) {
        ssize_t r = ::read(fd, at, room);
        if (r < 0 && errno == EINTR)
            continue;
        if (r > 0 && watch && watch->bytes)
            watch->bytes->fetch_add(static_cast<uint64_t>(r), std::memory_order_relaxed);
        return r;
    }
}

// Whether the watch ends a read that has `len` of the file's `size` bytes.
bool stops(ReadWatch* watch, size_t len, uint64_t size) {
    if (!watch || !watch->spent || len >= size || !watch->spent(watch->context))
        return false;
    watch->cut = true;
    return true;
}

// The whole lines of a cut read's first kCutSearchBytes: up to and with the
// last line feed there.
std::string_view whole_lines(std::string_view data) {
    data = data.substr(0, std::min<size_t>(data.size(), kCutSearchBytes));
    size_t end = data.rfind('\n');
    return end == std::string_view::npos ? std::string_view{} : data.substr(0, end + 1);
}

// Reads the file to its end, at most kReadCap bytes, into the thread's buffer.
std::optional<size_t> read_buffered(int fd, uint64_t size, ReadWatch* watch) {
    ReadBuf& buf = read_buf();
    size_t want = static_cast<size_t>(std::min<uint64_t>(size + 1, kReadCap));
    if (buf.cap < want) {
        buf.data.reset(new char[want]);
        buf.cap = want;
    }
    size_t len = 0;
    for (;;) {
        if (len == buf.cap) {
            if (len >= kReadCap)
                break;
            size_t cap = std::min<size_t>(std::max<size_t>(buf.cap * 2, 4096), kReadCap);
            std::unique_ptr<char[]> more(new char[cap]);
            std::memcpy(more.get(), buf.data.get(), len);
            buf.data = std::move(more);
            buf.cap = cap;
        }
        ssize_t r = read_block(fd, buf.data.get() + len, buf.cap - len, watch);
        if (r < 0)
            return std::nullopt;
        if (r == 0)
            break;
        len += static_cast<size_t>(r);
        if (stops(watch, len, size))
            break;
    }
    return len;
}

struct AnonMap {
    void* p = MAP_FAILED;
    size_t len = 0;
    ~AnonMap() {
        if (p != MAP_FAILED)
            ::munmap(p, len);
    }
};

// The search in the bytes read, or in their whole lines when the watch cut the read.
std::optional<FileMatches> matches_read(const Grep& grep, std::string_view path, std::string_view data, bool check_text,
                                        const ReadWatch* watch) {
    if (watch && watch->drop)
        return std::nullopt;
    return matches_in(grep, path, watch && watch->cut ? whole_lines(data) : data, check_text);
}

std::optional<FileMatches> buffered_match(const Grep& grep, std::string_view path, fs::Fd file, uint64_t size,
                                          bool check_text, ReadWatch* watch) {
    auto len = read_buffered(file.get(), size, watch);
    file.reset();
    if (!len)
        return std::nullopt;
    return matches_read(grep, path, std::string_view(read_buf().data.get(), *len), check_text, watch);
}

// Openat2 is missing (old kernel or a seccomp filter): remembered after the first ENOSYS.
std::atomic<bool> g_no_openat2{false};

}  // namespace

// ---- Public functions ---------------------------------------------------------------

std::string shown(std::string_view bytes) {
    std::string s = lossy(bytes.substr(0, std::min<size_t>(bytes.size(), kShownBytes)));
    while (size_t n = trailing_space(s))
        s.resize(s.size() - n);
    return s;
}

std::vector<std::string> lines_before(std::string_view data, uint64_t line_start, uint64_t n) {
    std::vector<std::string> out;
    if (n == 0 || line_start == 0 || line_start > data.size())
        return out;
    size_t cur = line_start;
    while (out.size() < n && cur > 0) {
        size_t end = cur - 1;  // the line feed ending the line before
        size_t start = line_start_of(data, end);
        out.push_back(shown(data.substr(start, end - start)));
        cur = start;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<std::string> lines_after(std::string_view data, uint64_t line_end, uint64_t n) {
    std::vector<std::string> out;
    uint64_t next = line_end + 1;
    while (out.size() < n && next < data.size()) {
        size_t end = line_end_of(data, next);
        out.push_back(shown(data.substr(next, end - next)));
        next = end + 1;
    }
    return out;
}

bool defined_at(std::string_view data, uint64_t start, uint64_t len) {
    if (start > data.size() || len > data.size() - start)
        return false;
    if (!word_end(data, start + len))
        return false;
    return prefix_defines(data, start);
}

std::optional<FileMatches> matches_in(const Grep& grep, std::string_view path, std::string_view data, bool check_text) {
    if (data.size() > kMaxFileBytes)
        return std::nullopt;
    if (std::memchr(data.data(), 0, std::min<size_t>(data.size(), kBinaryProbeBytes)))
        return std::nullopt;
    Collector out(grep, data);
    const Literal* lit = grep.literal ? &*grep.literal : nullptr;
    const re2::RE2* re = nullptr;
    if (lit && lit->exact()) {
        scan_exact(lit->exact()->finder, data, out);
    } else if (lit && lit->name()) {
        scan_name(lit->name()->finder, data, out);
    } else if (lit && lit->folded_value() &&
               std::none_of(lit->folded_value()->alts.begin(), lit->folded_value()->alts.end(),
                            [&](const Finder& f) { return f.find(data) != std::string_view::npos; })) {
        scan_folded(*lit->folded_value(), data, out);
    } else if ((re = grep.regex())) {
        scan_regex(*re, data, out);
    }
    if (out.empty())
        return std::nullopt;
    if (check_text && !is_text(data))
        return std::nullopt;
    return std::move(out).finish(path);
}

std::optional<FileMatches> match_open(const Grep& grep, std::string_view path, fs::Fd file, uint64_t size,
                                      bool check_text, ReadWatch* watch) {
    if (!file.valid() || size > kMaxFileBytes)
        return std::nullopt;
    if (size <= kBufferedBytes)
        return buffered_match(grep, path, std::move(file), size, check_text, watch);
    AnonMap map;
    map.len = static_cast<size_t>(size) + 1;
    map.p = ::mmap(nullptr, map.len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map.p == MAP_FAILED)
        return std::nullopt;
    char* base = static_cast<char*>(map.p);
    size_t got = 0;
    while (got <= size) {
        ssize_t r = read_block(file.get(), base + got, map.len - got, watch);
        if (r < 0)
            return std::nullopt;
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
        if (stops(watch, got, size))
            break;
    }
    if (got > size) {
        // The file grew since it was measured: read it again from the start.
        if (::lseek(file.get(), 0, SEEK_SET) != 0)
            return std::nullopt;
        ::munmap(map.p, map.len);
        map.p = MAP_FAILED;
        return buffered_match(grep, path, std::move(file), size, check_text, watch);
    }
    auto m = matches_read(grep, path, std::string_view(base, got), check_text, watch);
    file.reset();
    return m;
}

std::optional<Opened> open_sized_walk(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    fs::Fd cur(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    size_t pos = 0;
    for (;;) {
        while (pos < path.size() && path[pos] == '/')
            ++pos;
        if (!cur.valid() || pos >= path.size())
            return std::nullopt;
        size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        size_t after = slash == std::string::npos ? path.size() : slash;
        while (after < path.size() && path[after] == '/')
            ++after;
        if (after >= path.size()) {
            fs::Fd f(::openat(cur.get(), part.c_str(), kOpenFlags | O_NOFOLLOW));
            if (!f.valid())
                return std::nullopt;
            struct stat st {};
            if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
                return std::nullopt;
            return Opened{std::move(f), static_cast<uint64_t>(st.st_size)};
        }
        cur.reset(::openat(cur.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        pos = after;
    }
}

std::optional<Opened> open_sized(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    if (g_no_openat2.load(std::memory_order_relaxed))
        return open_sized_walk(path);
    struct open_how how {};
    how.flags = kOpenFlags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd < 0) {
        if (errno != ENOSYS)
            return std::nullopt;
        g_no_openat2.store(true, std::memory_order_relaxed);
        return open_sized_walk(path);
    }
    fs::Fd f(static_cast<int>(fd));
    struct stat st {};
    if (::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Opened{std::move(f), static_cast<uint64_t>(st.st_size)};
}

void trim_read_buffer() {
    ReadBuf& buf = read_buf();
    if (buf.cap > kBufferedBytes) {
        buf.data.reset();
        buf.cap = 0;
    }
}

size_t read_buffer_capacity() {
    return read_buf().cap;
}

}  // namespace kestrin::content
