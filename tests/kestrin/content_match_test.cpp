#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "kestrin/content/grep.h"
#include "kestrin/content/match.h"
#include "support/temp_dir.h"

namespace {

using kestrin::content::FileMatches;
using kestrin::content::Grep;
using kestrin::content::Hit;
using kestrin::content::matches_in;
using Spans = std::vector<std::pair<uint64_t, uint64_t>>;

Grep make(std::string_view pattern, uint8_t kind, uint8_t case_mode = kestrin::content::CASE_SMART) {
    auto g = Grep::with_case(pattern, kind, case_mode);
    EXPECT_TRUE(g.ok()) << pattern;
    return std::move(g.value());
}

// One kept line as the tests state it.
struct Line {
    uint64_t number;
    std::string text;
    uint64_t column;
    Spans spans;
};

std::vector<Line> kept(const std::optional<FileMatches>& m) {
    std::vector<Line> out;
    if (!m)
        return out;
    EXPECT_EQ(m->lines.size(), m->hits.size());
    for (size_t i = 0; i < m->lines.size() && i < m->hits.size(); ++i)
        out.push_back({m->lines[i].first, m->lines[i].second, m->hits[i].column, m->hits[i].spans});
    return out;
}

bool operator==(const Line& a, const Line& b) {
    return a.number == b.number && a.text == b.text && a.column == b.column && a.spans == b.spans;
}
std::ostream& operator<<(std::ostream& os, const Line& l) {
    os << "{" << l.number << ", \"" << l.text << "\", col " << l.column << ", [";
    for (auto [s, e] : l.spans)
        os << "(" << s << "," << e << ")";
    return os << "]}";
}

TEST(ContentMatch, ScansKeepLinesAndSpans) {
    const std::string long_line = std::string(500, 'x') + "needle" + std::string(494, 'y');
    const struct {
        const char* name;
        std::string pattern;
        uint8_t kind;
        uint8_t case_mode;
        std::string data;
        uint64_t max_lines;
        std::vector<Line> lines;
    } cases[] = {
        {"exact, two matches on a line",
         "foo",
         0,
         0,
         "a foo b foo\nno\nfoo\n",
         5,
         {{1, "a foo b foo", 2, {{2, 5}, {8, 11}}}, {3, "foo", 0, {{0, 3}}}}},
        {"exact is case-sensitive", "Foo", 0, 0, "foo\nFoo\n", 5, {{2, "Foo", 0, {{0, 3}}}}},
        {"exact matches do not overlap", "aa", 0, 0, "aaaaa", 5, {{1, "aaaaa", 0, {{0, 2}, {2, 4}}}}},
        {"folded",
         "word",
         0,
         0,
         "x WORD y\nWoRd\nword\n",
         5,
         {{1, "x WORD y", 2, {{2, 6}}}, {2, "WoRd", 0, {{0, 4}}}, {3, "word", 0, {{0, 4}}}}},
        {"folded leaves other bytes alone", "a[b", 0, 0, "A{B\nA[B\n", 5, {{2, "A[B", 0, {{0, 3}}}}},
        {"folded with a Kelvin sign uses the expression",
         "kiss",
         0,
         0,
         "\xE2\x84\xAAiss\nKISS\n",
         5,
         {{1, "\xE2\x84\xAAiss", 0, {{0, 6}}}, {2, "KISS", 0, {{0, 4}}}}},
        {"name: definitions only",
         "parse",
         2,
         0,
         "fn parse(x)\nfn parser(\ncall parse(\npub fn parse\nlet mut parse\nimpl<T> &*parse;\nstruct Vec<T> parse\n",
         5,
         {{1, "fn parse(x)", 3, {{3, 8}}},
          {4, "pub fn parse", 7, {{7, 12}}},
          {5, "let mut parse", 8, {{8, 13}}},
          {6, "impl<T> &*parse;", 10, {{10, 15}}}}},
        {"regex", "o+", 1, 0, "foo boo\nxyz\n", 5, {{1, "foo boo", 1, {{1, 3}, {5, 7}}}}},
        {"regex across a line feed keeps nothing", "a\\nb", 1, 0, "a\nb\n", 5, {}},
        {"a match across lines gives way to the lines' own matches",
         "x\\ny|y",
         1,
         0,
         "x\ny\nzy\n",
         5,
         {{2, "y", 0, {{0, 1}}}, {3, "zy", 1, {{1, 2}}}}},
        {"empty regex keeps every line but none after the last line feed",
         "",
         1,
         0,
         "x\ny\n",
         5,
         {{1, "x", 0, {{0, 0}}}, {2, "y", 0, {{0, 0}}}}},
        {"empty regex on data without a final line feed",
         "",
         1,
         0,
         "x\ny",
         5,
         {{1, "x", 0, {{0, 0}}}, {2, "y", 0, {{0, 0}}}}},
        {"max_lines 1 keeps spans of the kept line",
         "foo",
         0,
         0,
         "foo foo\nfoo\n",
         1,
         {{1, "foo foo", 0, {{0, 3}, {4, 7}}}}},
        {"line numbers count between kept lines",
         "hit",
         0,
         0,
         "hit\n\nhit\n\n\n\nhit\n",
         5,
         {{1, "hit", 0, {{0, 3}}}, {3, "hit", 0, {{0, 3}}}, {7, "hit", 0, {{0, 3}}}}},
        {"match past the shown part", "needle", 0, 0, long_line, 5, {{1, std::string(400, 'x'), 500, {}}}},
        {"non-ASCII text, spans in shown bytes", "ße", 0, 0, "Straße\n", 5, {{1, "Straße", 4, {{4, 7}}}}},
        {"invalid byte becomes a replacement character",
         "ße",
         0,
         0,
         "\xFFStraße\n",
         5,
         {{1, "\xEF\xBF\xBDStraße", 5, {{7, 10}}}}},
        {"CRLF lines lose their carriage return",
         "foo",
         0,
         0,
         "foo\r\nbar foo\r\n",
         5,
         {{1, "foo", 0, {{0, 3}}}, {2, "bar foo", 4, {{4, 7}}}}},
        {"CRLF end of line anchor",
         "foo$",
         1,
         0,
         "foo\r\nfoo bar\r\nbar foo\r\n",
         5,
         {{1, "foo", 0, {{0, 3}}}, {3, "bar foo", 4, {{4, 7}}}}},
        {"CRLF dot does not eat the carriage return",
         "o.$",
         1,
         0,
         "foo\r\nfox\r\n",
         5,
         {{1, "foo", 1, {{1, 3}}}, {2, "fox", 1, {{1, 3}}}}},
        {"no match", "zzz", 0, 0, "abc\n", 5, {}},
        {"empty file", "a", 0, 0, "", 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grep g = make(c.pattern, c.kind, c.case_mode);
        g.max_lines = c.max_lines;
        auto m = matches_in(g, "/f", c.data, false);
        EXPECT_EQ(kept(m), c.lines);
        if (m) {
            EXPECT_EQ(m->path, "/f");
        }
    }
}

// Folded and exact scans against a naive left-to-right search on random ASCII
// text: same kept lines, same spans.
TEST(ContentMatch, LiteralScansAgreeWithNaiveSearch) {
    std::mt19937 rng(7);
    const std::string alphabet = "aAbB[{ \n";
    const struct {
        std::string pattern;
        bool folded;
    } patterns[] = {{"ab[", true}, {"ba", true}, {"a", true}, {"aA", false}, {"B[", false}};
    for (const auto& p : patterns) {
        SCOPED_TRACE(p.pattern);
        Grep g = make(p.pattern, kestrin::content::KIND_LITERAL);
        ASSERT_TRUE(g.literal);
        ASSERT_EQ(g.literal->folded_value() != nullptr, p.folded);
        g.max_lines = 1000;
        std::string needle = p.pattern;
        auto fold = [&](char c) { return p.folded && c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
        for (int round = 0; round < 200; ++round) {
            std::string data(rng() % 300, ' ');
            for (char& c : data)
                c = alphabet[rng() % alphabet.size()];
            std::vector<Line> want;
            uint64_t line_no = 1;
            size_t line_start = 0;
            for (size_t i = 0; i < data.size();) {
                bool hit = i + needle.size() <= data.size();
                for (size_t k = 0; hit && k < needle.size(); ++k)
                    hit = fold(data[i + k]) == needle[k];
                if (!hit) {
                    if (data[i] == '\n') {
                        ++line_no;
                        line_start = i + 1;
                    }
                    ++i;
                    continue;
                }
                uint64_t col = i - line_start;
                if (want.empty() || want.back().number != line_no) {
                    size_t end = data.find('\n', i);
                    std::string text =
                        data.substr(line_start, (end == std::string::npos ? data.size() : end) - line_start);
                    while (!text.empty() && text.back() == ' ')
                        text.pop_back();
                    want.push_back({line_no, text, col, {}});
                }
                want.back().spans.emplace_back(col, std::min<uint64_t>(col + needle.size(), want.back().text.size()));
                for (size_t k = 0; k < needle.size(); ++k) {
                    if (data[i + k] == '\n') {
                        ++line_no;
                        line_start = i + k + 1;
                    }
                }
                i += needle.size();
            }
            ASSERT_EQ(kept(matches_in(g, "/f", data, false)), want) << data;
        }
    }
}

TEST(ContentMatch, ContextLines) {
    const std::string data = "one\ntwo\n\nfour\nfive\r\n";
    const struct {
        const char* name;
        std::string pattern;
        uint64_t before, after;
        std::vector<std::string> want_before, want_after;
    } cases[] = {
        {"first line has nothing before", "one", 2, 2, {}, {"two", ""}},
        {"empty line in between", "four", 2, 1, {"two", ""}, {"five"}},
        {"last line before the final line feed", "five", 1, 2, {"four"}, {}},
        {"no context asked", "four", 0, 0, {}, {}},
        {"more asked than there is", "two", 5, 9, {"one"}, {"", "four", "five"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grep g = make(c.pattern, 0);
        g.context_before = c.before;
        g.context_after = c.after;
        auto m = matches_in(g, "/f", data, false);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->hits.size(), 1u);
        EXPECT_EQ(m->hits[0].before, c.want_before);
        EXPECT_EQ(m->hits[0].after, c.want_after);
    }
}

TEST(ContentMatch, DefinitionsAreMarkedWhenAsked) {
    Grep g = make("parse", 1);
    const std::string data = "fn parse()\ncall parse()\nx parse; fn parse\nparse_all\n";
    auto plain = matches_in(g, "/f", data, false);
    ASSERT_TRUE(plain);
    for (const Hit& h : plain->hits)
        EXPECT_FALSE(h.definition);
    g.defs = true;
    auto m = matches_in(g, "/f", data, false);
    ASSERT_TRUE(m);
    std::vector<bool> defs;
    for (const Hit& h : m->hits)
        defs.push_back(h.definition);
    EXPECT_EQ(defs, (std::vector<bool>{true, false, true, false}));
}

TEST(ContentMatch, DefinedAtTable) {
    const struct {
        const char* name;
        std::string data;
        uint64_t start, len;
        bool want;
    } cases[] = {
        {"keyword before", "fn parse(", 3, 5, true},
        {"no boundary after", "fn parser", 3, 5, false},
        {"no keyword", "call parse", 5, 5, false},
        {"generic and pointer", "impl<T> &*parse", 10, 5, true},
        {"generic after a type name", "struct Vec<T> parse", 14, 5, false},
        {"keyword inside a word", "xfn parse", 4, 5, false},
        {"previous line does not count", "fn\nparse", 3, 5, false},
        {"match ending at offset 0 needs a word byte", "fn x", 0, 0, false},
        {"out of range", "fn parse", 3, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kestrin::content::defined_at(c.data, c.start, c.len), c.want);
    }
}

TEST(ContentMatch, BinaryTextAndSizeLimits) {
    Grep g = make("hit", 0);
    auto with_nul_at = [](size_t at) {
        std::string s(at + 100, 'a');
        for (size_t i = 80; i < s.size(); i += 81)
            s[i] = '\n';
        s.replace(0, 4, "hit\n");
        s[at] = '\0';
        return s;
    };
    EXPECT_FALSE(matches_in(g, "/f", with_nul_at(8191), false));
    EXPECT_TRUE(matches_in(g, "/f", with_nul_at(8192), false));
    EXPECT_FALSE(matches_in(g, "/f", with_nul_at(8192), true));
    EXPECT_TRUE(matches_in(g, "/f", "hit\n", true));
    // Long lines: fewer than one line feed per 1001 bytes is not text.
    std::string wide = "hit" + std::string(5000, 'z');
    EXPECT_TRUE(matches_in(g, "/f", wide, false));
    EXPECT_FALSE(matches_in(g, "/f", wide, true));
    std::string big(kestrin::content::kMaxFileBytes, '\n');
    big.replace(big.size() - 4, 3, "hit");
    auto m = matches_in(g, "/f", big, false);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->lines[0].first, kestrin::content::kMaxFileBytes - 4 + 1);
    big.push_back('\n');
    EXPECT_FALSE(matches_in(g, "/f", big, false));
}

TEST(ContentMatch, ShownText) {
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"plain", "abc", "abc"},
        {"trailing white space", "abc \t\r\n\v\f", "abc"},
        {"leading kept", "  abc", "  abc"},
        {"unicode spaces", "abc\xC2\xA0\xE2\x80\x83\xE3\x80\x80\xE2\x80\xAF", "abc"},
        {"invalid bytes",
         "a\xFF\xFE"
         "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
        {"truncated sequence is one replacement", "a\xE2\x82", "a\xEF\xBF\xBD"},
        {"surrogate encoding is invalid", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut at 400 bytes", std::string(399, 'a') + "\xC3\xA9zz", std::string(399, 'a') + "\xEF\xBF\xBD"},
        {"only spaces", "   ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kestrin::content::shown(c.in), c.out);
    }
}

TEST(ContentMatch, OpenSizedRefusesLinksAndOddFiles) {
    testing_support::TempDir tmp;
    std::string file = tmp.write("real/dir/f.txt", "hello\n");
    tmp.mkdir("other");
    ASSERT_EQ(::symlink((tmp / "real").c_str(), (tmp / "link").c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), (tmp / "real/dir/alias.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string path;
        bool opens;
    } cases[] = {
        {"regular file", file, true},
        {"dot-dot component", tmp / "other/../real/dir/f.txt", true},
        {"link in a folder component", tmp / "link/dir/f.txt", false},
        {"link as the file", tmp / "real/dir/alias.txt", false},
        {"folder", tmp / "real", false},
        {"fifo opens without waiting and is dropped", tmp / "fifo", false},
        {"missing", tmp / "nope", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = kestrin::content::open_sized(c.path);
        auto b = kestrin::content::open_sized_walk(c.path);
        EXPECT_EQ(a.has_value(), c.opens);
        EXPECT_EQ(b.has_value(), c.opens);
        if (a) {
            EXPECT_EQ(a->size, 6u);
        }
        if (b) {
            EXPECT_EQ(b->size, 6u);
        }
    }
}

TEST(ContentMatch, MatchOpenReadsSmallAndMappedFiles) {
    testing_support::TempDir tmp;
    Grep g = make("needle", 0);
    std::string mid(2 * 1024 * 1024, 'a');
    for (size_t i = 99; i < mid.size(); i += 100)
        mid[i] = '\n';
    mid.replace(mid.size() - 8, 6, "needle");
    const struct {
        const char* name;
        std::string contents;
        bool found;
    } cases[] = {
        {"buffered", "hay\nneedle\n", true},
        {"mapped", mid, true},
        {"buffered without match", "hay\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = tmp.write(std::string(c.name) + ".txt", c.contents);
        auto f = kestrin::content::open_sized(path);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->size, c.contents.size());
        auto m = kestrin::content::match_open(g, path, std::move(f->file), f->size, true);
        EXPECT_EQ(m.has_value(), c.found);
        if (m) {
            EXPECT_EQ(m->path, path);
        }
    }
    // A size above 10 MiB is refused without reading.
    std::string path = tmp.write("small.txt", "needle\n");
    auto f = kestrin::content::open_sized(path);
    ASSERT_TRUE(f);
    EXPECT_FALSE(kestrin::content::match_open(g, path, std::move(f->file), kestrin::content::kMaxFileBytes + 1, false));
    // A file that grew since it was measured is read whole.
    f = kestrin::content::open_sized(path);
    ASSERT_TRUE(f);
    auto grown = kestrin::content::match_open(g, path, std::move(f->file), 2, false);
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->lines[0].second, "needle");
    std::string grew_big(1024 * 1024 + 10, '\n');
    grew_big += "needle\n";
    std::string big_path = tmp.write("grew.txt", grew_big);
    f = kestrin::content::open_sized(big_path);
    ASSERT_TRUE(f);
    auto grown_mapped = kestrin::content::match_open(g, big_path, std::move(f->file), 1024 * 1024 + 1, false);
    ASSERT_TRUE(grown_mapped);
    EXPECT_EQ(grown_mapped->lines[0].first, 1024u * 1024 + 11);
    // That read grew the thread's buffer past 1 MiB; lanes trim it on leaving.
    EXPECT_GT(kestrin::content::read_buffer_capacity(), kestrin::content::kBufferedBytes);
    kestrin::content::trim_read_buffer();
    EXPECT_EQ(kestrin::content::read_buffer_capacity(), 0u);
    f = kestrin::content::open_sized(path);
    ASSERT_TRUE(f);
    EXPECT_TRUE(kestrin::content::match_open(g, path, std::move(f->file), f->size, false));
    size_t small_cap = kestrin::content::read_buffer_capacity();
    EXPECT_GT(small_cap, 0u);
    kestrin::content::trim_read_buffer();
    EXPECT_EQ(kestrin::content::read_buffer_capacity(), small_cap);
}

// Lines of 100 bytes, "needle" at the start of line 1, ending at the first
// read block's end inside a longer line, and ending the last line.
std::string blocks_fixture(size_t bytes) {
    std::string s(bytes, 'a');
    for (size_t i = 99; i < s.size(); i += 100)
        s[i] = '\n';
    s.replace(0, 6, "needle");
    s.replace(kestrin::content::kReadBlock - 6, 6, "needle");
    s.replace(s.size() - 7, 6, "needle");
    return s;
}

TEST(ContentMatch, WatchedReadStopsBetweenBlocks) {
    using kestrin::content::kReadBlock;
    testing_support::TempDir tmp;
    const uint64_t boundary_line = kReadBlock / 100 + 1;
    const struct {
        const char* name;
        size_t bytes;  // below and above the 1 MiB of the thread's buffer
        const char* pattern;
        uint8_t kind;
        bool cut;
        std::vector<uint64_t> lines;
    } cases[] = {
        {"buffered, whole", 600'000, "needle", 0, false, {1, boundary_line, 6000}},
        {"buffered, cut: the line across the cut is not searched", 600'000, "needle", 0, true, {1}},
        {"buffered, cut: $ does not match at the cut", 600'000, "needle$", 1, true, {}},
        {"mapped, whole", 2'000'000, "needle$", 1, false, {20000}},
        {"mapped, cut", 2'000'000, "needle", 0, true, {1}},
        {"mapped, cut: $ does not match at the cut", 2'000'000, "needle$", 1, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = tmp.write("f" + std::to_string(c.bytes) + ".txt", blocks_fixture(c.bytes));
        Grep g = make(c.pattern, c.kind);
        std::atomic<uint64_t> bytes{0};
        kestrin::content::ReadWatch watch;
        watch.spent = c.cut ? +[](const void*) { return true; } : +[](const void*) { return false; };
        watch.bytes = &bytes;
        auto f = kestrin::content::open_sized(path);
        ASSERT_TRUE(f);
        auto m = kestrin::content::match_open(g, path, std::move(f->file), f->size, true, &watch);
        EXPECT_EQ(watch.cut, c.cut);
        // A cut read stops after its first block; a whole one reads the file once.
        EXPECT_EQ(bytes.load(), c.cut ? kReadBlock : c.bytes);
        std::vector<uint64_t> lines;
        if (m)
            for (const auto& [n, text] : m->lines)
                lines.push_back(n);
        EXPECT_EQ(lines, c.lines);
    }
}

// A watch that spends the budget at its `after`-th question, dropping the
// read then when `drop` is set.
struct CountingWatch {
    kestrin::content::ReadWatch watch;
    std::atomic<uint64_t> bytes{0};
    uint64_t asked = 0, after = 0;
    bool drop = false;

    CountingWatch(uint64_t spent_after, bool drop_read) : after(spent_after), drop(drop_read) {
        watch.context = this;
        watch.bytes = &bytes;
        watch.spent = [](const void* c) {
            auto* w = const_cast<CountingWatch*>(static_cast<const CountingWatch*>(c));
            if (++w->asked < w->after)
                return false;
            w->watch.drop = w->drop;
            return true;
        };
    }
};

TEST(ContentMatch, CutReadSearchesItsFirstMebibyteAndADroppedOneNothing) {
    using kestrin::content::kCutSearchBytes;
    using kestrin::content::kReadBlock;
    testing_support::TempDir tmp;
    // Lines of 100 bytes; "needle" starts line 1 and the lines just below and
    // just above the first MiB.
    std::string text(3'000'000, 'a');
    for (size_t i = 99; i < text.size(); i += 100)
        text[i] = '\n';
    const uint64_t below = kCutSearchBytes / 100 - 2, above = kCutSearchBytes / 100 + 2;
    for (uint64_t line : {uint64_t{1}, below, above})
        text.replace((line - 1) * 100, 6, "needle");
    const std::string path = tmp.write("big.txt", text);
    const struct {
        const char* name;
        uint64_t spent_after;  // questions of the watch (0: never spent)
        bool drop;
        std::vector<uint64_t> lines;
    } cases[] = {
        {"whole read", 0, false, {1, below, above}},
        {"cut after 8 blocks: the first MiB searched", 8, false, {1, below}},
        {"dropped after a block: nothing searched", 1, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingWatch w(c.spent_after ? c.spent_after : UINT64_MAX, c.drop);
        auto f = kestrin::content::open_sized(path);
        ASSERT_TRUE(f);
        auto m = kestrin::content::match_open(make("needle", kestrin::content::KIND_LITERAL), path, std::move(f->file),
                                              f->size, true, &w.watch);
        EXPECT_EQ(w.bytes.load(), c.spent_after ? c.spent_after * kReadBlock : text.size());
        EXPECT_EQ(w.watch.cut, c.spent_after != 0);
        std::vector<uint64_t> lines;
        if (m)
            for (const auto& [n, shown] : m->lines)
                lines.push_back(n);
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
