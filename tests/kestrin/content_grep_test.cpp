#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <thread>
#include <vector>

#include "kestrin/content/grep.h"

namespace {

using kestrin::content::CASE_INSENSITIVE;
using kestrin::content::CASE_SENSITIVE;
using kestrin::content::CASE_SMART;
using kestrin::content::Grep;
using kestrin::content::KIND_LITERAL;
using kestrin::content::KIND_REGEX;
using kestrin::content::KIND_SYMBOL;
using kestrin::content::Literal;

bool matches(const Grep& g, const std::string& text) {
    const RE2* re = g.regex();
    return re && RE2::PartialMatch(text, *re);
}

TEST(ContentGrep, CaseDecision) {
    const struct {
        std::uint8_t kind;
        std::string pattern;
        std::uint8_t mode;
        bool insensitive;
    } cases[] = {
        {KIND_LITERAL, "WORD", CASE_SMART, false},      {KIND_LITERAL, "word", CASE_SMART, true},
        {KIND_LITERAL, "", CASE_SMART, true},           {KIND_LITERAL, "naïve", CASE_SMART, true},
        {KIND_LITERAL, "Ñandú", CASE_SMART, false},  // a non-ASCII capital
        {KIND_LITERAL, "日本", CASE_SMART, true},       {KIND_LITERAL, "WORD", CASE_INSENSITIVE, true},
        {KIND_LITERAL, "word", CASE_SENSITIVE, false},  {KIND_REGEX, "foo", CASE_SMART, true},
        {KIND_REGEX, "Foo", CASE_SMART, false},         {KIND_REGEX, "\\w+Error", CASE_SMART, false},
        {KIND_REGEX, "\\w+error", CASE_SMART, true},    {KIND_REGEX, "\\d+", CASE_SMART, false},  // no literal at all
        {KIND_REGEX, "\\pL+", CASE_SMART, false},                                                 // no literal at all
        {KIND_REGEX, "[a-z]+x", CASE_SMART, true},      {KIND_REGEX, "[A-z]", CASE_SMART, false},
        {KIND_REGEX, "\\x41b", CASE_SMART, false},  // an escaped capital is a literal
        {KIND_REGEX, "(?i)abc", CASE_SENSITIVE, false}, {KIND_REGEX, "\\D", CASE_INSENSITIVE, true},
        {KIND_SYMBOL, "parse", CASE_SMART, false},      {KIND_SYMBOL, "parse", CASE_SENSITIVE, false},
        {KIND_SYMBOL, "parse", CASE_INSENSITIVE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.pattern + " " + std::to_string(c.mode));
        auto g = Grep::with_case(c.pattern, c.kind, c.mode);
        ASSERT_TRUE(g) << g.error().text;
        EXPECT_EQ(g->insensitive, c.insensitive);
    }
    // An unparsable expression falls back to the literal rule, then fails to compile.
    for (const std::string p : {"(", "(A"}) {
        SCOPED_TRACE(p);
        auto g = Grep::with_case(p, KIND_REGEX, CASE_SMART);
        ASSERT_FALSE(g);
        EXPECT_NE(g.error().text.find("unclosed group"), std::string::npos);
    }
}

enum class Path { None, Exact, Folded, Name };

Path path_of(const Grep& g) {
    if (!g.literal)
        return Path::None;
    if (g.literal->exact())
        return Path::Exact;
    if (g.literal->folded_value())
        return Path::Folded;
    return Path::Name;
}

TEST(ContentGrep, LiteralFastPathChoice) {
    const std::string ascii_4096(4096, 'q');
    const struct {
        std::uint8_t kind;
        std::string pattern;
        std::uint8_t mode;
        Path path;
    } cases[] = {
        {KIND_LITERAL, "WORD", CASE_SMART, Path::Exact},
        {KIND_LITERAL, "word", CASE_SMART, Path::Folded},
        {KIND_LITERAL, "a.b(", CASE_SENSITIVE, Path::Exact},
        {KIND_LITERAL, "", CASE_SMART, Path::None},
        {KIND_LITERAL, "naïve", CASE_SMART, Path::None},
        {KIND_LITERAL, "naïve", CASE_SENSITIVE, Path::None},
        {KIND_LITERAL, ascii_4096, CASE_SENSITIVE, Path::Exact},
        {KIND_LITERAL, ascii_4096, CASE_SMART, Path::Folded},
        {KIND_LITERAL, ascii_4096 + "q", CASE_SENSITIVE, Path::None},
        {KIND_REGEX, "abc", CASE_SENSITIVE, Path::None},
        {KIND_REGEX, "abc", CASE_SMART, Path::None},
        {KIND_SYMBOL, "parse", CASE_SMART, Path::Name},
        {KIND_SYMBOL, "parse", CASE_SENSITIVE, Path::Name},
        {KIND_SYMBOL, "naïve_name", CASE_SENSITIVE, Path::Name},
        {KIND_SYMBOL, "parse", CASE_INSENSITIVE, Path::None},
        {KIND_SYMBOL, "", CASE_SMART, Path::None},
        {KIND_SYMBOL, ascii_4096 + "q", CASE_SMART, Path::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.pattern.substr(0, 20) + " " + std::to_string(c.mode) + " " +
                     std::to_string(c.pattern.size()));
        auto g = Grep::with_case(c.pattern, c.kind, c.mode);
        ASSERT_TRUE(g) << g.error().text;
        EXPECT_EQ(path_of(*g), c.path);
        // Without a fast path the expression is compiled at once; with one it waits for a need.
        EXPECT_EQ(g->compiled(), c.path == Path::None);
        EXPECT_EQ(g->pattern, c.pattern);
        EXPECT_EQ(g->kind, c.kind);
        if (const Literal::Exact* e = g->literal ? g->literal->exact() : nullptr) {
            EXPECT_EQ(e->finder.needle(), c.pattern);
        }
        if (const Literal::Name* n = g->literal ? g->literal->name() : nullptr) {
            EXPECT_EQ(n->finder.needle(), c.pattern);
        }
    }
}

TEST(ContentGrep, FoldedLiteral) {
    const struct {
        std::string pattern;
        std::string needle;
        std::pair<std::size_t, std::size_t> rare;
        std::vector<std::string> alts;
    } cases[] = {
        {"ab1", "ab1", {1, 2}, {}},
        {"x", "x", {0, 0}, {}},
        {"KiSS", "kiss", {0, 1}, {"\xC5\xBF", "\xE2\x84\xAA"}},  // ſ before the Kelvin sign
        {"Sea", "sea", {0, 1}, {"\xC5\xBF"}},
        {"the zoo", "the zoo", {1, 4}, {}},
        {"abc", "abc", {1, 2}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Literal::Folded f = Literal::folded(c.pattern);
        EXPECT_EQ(f.needle, c.needle);
        EXPECT_EQ(f.rare, c.rare);
        std::vector<std::string> alts;
        for (const auto& a : f.alts)
            alts.push_back(a.needle());
        EXPECT_EQ(alts, c.alts);
    }
}

TEST(ContentGrep, SourceTexts) {
    auto lit = Grep::with_case("a.b*(c)", KIND_LITERAL, CASE_SENSITIVE);
    ASSERT_TRUE(lit);
    EXPECT_EQ(lit->source, "a\\.b\\*\\(c\\)");
    auto re = Grep::with_case("a.b", KIND_REGEX, CASE_SENSITIVE);
    ASSERT_TRUE(re);
    EXPECT_EQ(re->source, "a.b");
    auto sym = Grep::with_case("a.b", KIND_SYMBOL, CASE_SENSITIVE);
    ASSERT_TRUE(sym);
    EXPECT_EQ(sym->source, std::string("(?-u:\\b)(?:") + std::string(kestrin::content::DEF_KEYWORDS) +
                               ")(?:<[^>\\n]*>)?[ \\t*&]+(?:mut[ \\t]+)?a\\.b(?-u:\\b)");
}

TEST(ContentGrep, DefaultsAndAdjustableFields) {
    auto g = Grep::with_case("x", KIND_LITERAL, CASE_SMART);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->budget, std::chrono::nanoseconds(250'000'000));
    EXPECT_EQ(g->max_lines, 5u);
    EXPECT_EQ(g->context_before, 0u);
    EXPECT_EQ(g->context_after, 0u);
    EXPECT_EQ(g->skip, 0u);
    EXPECT_FALSE(g->defs);
    EXPECT_FALSE(Grep::with_case("x", 3, CASE_SMART));
    EXPECT_FALSE(Grep::with_case("x", KIND_LITERAL, 3));
}

TEST(ContentGrep, CompiledExpressions) {
    const struct {
        std::uint8_t kind;
        std::string pattern;
        std::uint8_t mode;
        std::vector<std::string> hits;
        std::vector<std::string> misses;
    } cases[] = {
        // Lazily compiled escaped literal; insensitive with Unicode folding.
        {KIND_LITERAL, "a.b", CASE_SMART, {"xA.By", "a.b"}, {"axb"}},
        {KIND_LITERAL, "kiss", CASE_SMART, {"KISS", "\xE2\x84\xAAi\xC5\xBFs"}, {"kis"}},
        {KIND_LITERAL, "naïve", CASE_INSENSITIVE, {"NAÏVE", "naïve"}, {"naive"}},
        {KIND_LITERAL, "naïve", CASE_SENSITIVE, {"naïve"}, {"NAÏVE"}},
        {KIND_LITERAL, "", CASE_SMART, {"", "x"}, {}},
        {KIND_REGEX, "fo+$", CASE_SMART, {"FOO\r\nbar", "foo\nbar"}, {"foo bar"}},
        {KIND_REGEX, "Fo+", CASE_SMART, {"Foo"}, {"foo"}},
        // Symbol definitions: keyword, optional generics, separators, optional mut, whole name.
        {KIND_SYMBOL,
         "parse",
         CASE_SMART,
         {"fn parse(", "impl<T> parse", "const *&parse;", "let mut parse =", "def\tparse", "macro_rules! parse"},
         {"fn parser(", "reparse", "fn Parse(", "fn\nparse", "function<a\nb> parse"}},
        {KIND_SYMBOL, "parse", CASE_INSENSITIVE, {"FN PARSE"}, {"fnparse"}},
        {KIND_SYMBOL, "a.b", CASE_SMART, {"const a.b"}, {"const axb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.pattern + " " + std::to_string(c.mode));
        auto g = Grep::with_case(c.pattern, c.kind, c.mode);
        ASSERT_TRUE(g) << g.error().text;
        ASSERT_NE(g->regex(), nullptr);
        EXPECT_TRUE(g->compiled());
        for (const std::string& h : c.hits)
            EXPECT_TRUE(matches(*g, h)) << h;
        for (const std::string& m : c.misses)
            EXPECT_FALSE(matches(*g, m)) << m;
    }
}

TEST(ContentGrep, CompileErrors) {
    auto bad = Grep::with_case("a(b", KIND_REGEX, CASE_SMART);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "regex parse error:\n    a(b\n     ^\nerror: unclosed group");
    EXPECT_EQ(bad.error().code, kestrin::ErrorCode::InvalidInput);

    std::string huge;
    for (int i = 0; i < 5; ++i)
        huge += "\\w{1000}";
    auto big = Grep::with_case(huge, KIND_REGEX, CASE_SMART);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().text, "Compiled regex exceeds size limit of 67108864 bytes.");

    // A name RE2 does not know is reported by RE2.
    auto unknown = Grep::with_case("\\p{NoSuchScript}", KIND_REGEX, CASE_SMART);
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().text.find("NoSuchScript"), std::string::npos);
}

TEST(ContentGrep, LazyCompileHappensOnceAcrossThreads) {
    auto g = Grep::with_case("hello", KIND_LITERAL, CASE_SMART);
    ASSERT_TRUE(g);
    ASSERT_FALSE(g->compiled());
    constexpr int kThreads = 8;
    std::vector<const RE2*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { seen[i] = g->regex(); });
    for (auto& t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (const RE2* re : seen)
        EXPECT_EQ(re, seen[0]);

    // A copy keeps the compiled expression; a copy made before compiling compiles its own.
    Grep copy = *g;
    EXPECT_EQ(copy.regex(), seen[0]);
    auto fresh = Grep::with_case("hello", KIND_LITERAL, CASE_SMART);
    ASSERT_TRUE(fresh);
    Grep early = *fresh;
    early.source = "world";
    EXPECT_TRUE(matches(early, "world"));
    EXPECT_TRUE(matches(*fresh, "HELLO"));
}

TEST(ContentGrep, FinderFindsFromAnyOffset) {
    const kestrin::content::Finder f("ab");
    const std::string hay = "xxabyyab";
    EXPECT_EQ(f.find(hay), 2u);
    EXPECT_EQ(f.find(hay, 3), 6u);
    EXPECT_EQ(f.find(hay, 7), std::string_view::npos);
    EXPECT_EQ(f.find(hay, 100), std::string_view::npos);
    const kestrin::content::Finder empty("");
    EXPECT_EQ(empty.find(hay, 8), 8u);
}

}  // namespace
