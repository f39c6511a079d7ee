#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kestrin/query/query.h"
#include "support/temp_dir.h"

namespace kestrin::query {
namespace {

constexpr uint32_t kParseNow = 2'000'000'000;

Query parse_ok(std::string_view text, std::string_view home = "/home/a") {
    auto q = Query::parse(text, home, kParseNow);
    EXPECT_TRUE(q) << text << ": " << (q ? "" : q.error().text);
    return q ? std::move(*q) : Query{};
}

std::string parse_error(std::string_view text) {
    auto q = Query::parse(text, "/home/a", kParseNow);
    return q ? std::string("<ok>") : q.error().text;
}

std::vector<std::string> texts(const std::vector<Token>& tokens) {
    std::vector<std::string> out;
    for (const Token& t : tokens)
        out.push_back(t.text);
    return out;
}

TEST(QueryParse, EmptyTextGivesDefaults) {
    for (std::string_view text : {"", "   "}) {
        Query q = parse_ok(text);
        EXPECT_TRUE(q.tokens.empty());
        EXPECT_EQ(q.limit, 50u);
        EXPECT_EQ(q.size.lo, 0u);
        EXPECT_EQ(q.size.hi, UINT64_MAX);
        EXPECT_EQ(q.mtime.from, 0u);
        EXPECT_EQ(q.mtime.to, UINT32_MAX);
        EXPECT_FALSE(q.root);
        EXPECT_FALSE(q.alt_tokens);
    }
}

TEST(QueryParse, TokensMarkersAndTypos) {
    struct Case {
        std::string text;
        std::string token;
        uint8_t kind;
        bool negated;
        uint32_t typos;
    };
    std::vector<Case> cases = {
        {"Foo", "foo", kFuzzy, false, 0},
        {"report", "report", kFuzzy, false, 1},
        {"documents", "documents", kFuzzy, false, 2},
        {"'documents", "documents", kExact, false, 0},
        {"!old", "old", kExact, true, 0},
        {"!^tmp", "tmp", kPrefix, true, 0},
        {"log$", "log", kSuffix, false, 0},
        {"^foo$", "foo$", kPrefix, false, 0},
        {"EXT:rs", "ext:rs", kFuzzy, false, 1},
        {"!ext:rs", "ext:rs", kExact, true, 0},
        {"foo:bar", "foo:bar", kFuzzy, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Query q = parse_ok(c.text);
        ASSERT_EQ(q.tokens.size(), 1u);
        EXPECT_EQ(q.tokens[0].text, c.token);
        EXPECT_EQ(q.tokens[0].kind, c.kind);
        EXPECT_EQ(q.tokens[0].negated, c.negated);
        EXPECT_EQ(q.tokens[0].typos, c.typos);
        EXPECT_FALSE(q.tokens[0].deep);
    }
}

TEST(QueryParse, QuotesKeepSpaces) {
    Query q = parse_ok("foo \"bar baz\"");
    ASSERT_EQ(texts(q.tokens), (std::vector<std::string>{"foo", "bar baz"}));
    EXPECT_TRUE(q.tokens[1].mask & (uint64_t{1} << 38));
}

TEST(QueryParse, SlashPiecesAreLinked) {
    Query q = parse_ok("src/main");
    ASSERT_EQ(texts(q.tokens), (std::vector<std::string>{"src", "main"}));
    EXPECT_FALSE(q.tokens[0].linked);
    EXPECT_TRUE(q.tokens[1].linked);
    Query q2 = parse_ok("src//main");
    ASSERT_EQ(texts(q2.tokens), (std::vector<std::string>{"src", "main"}));
    EXPECT_TRUE(q2.tokens[1].linked);
    Query q3 = parse_ok("!a/b");
    ASSERT_EQ(q3.tokens.size(), 2u);
    EXPECT_TRUE(q3.tokens[0].negated);
    EXPECT_FALSE(q3.tokens[1].negated);
    EXPECT_TRUE(q3.tokens[1].linked);
    EXPECT_TRUE(parse_ok("/").tokens.empty());
    for (std::string_view t : {"!", "^", "'", "$", "!^"})
        EXPECT_TRUE(parse_ok(t).tokens.empty()) << t;
    Query g = parse_ok("src/");
    EXPECT_TRUE(g.tokens.empty());
    EXPECT_EQ(g.globs.size(), 1u);
}

TEST(QueryParse, AtMostEightPositiveTokens) {
    Query q = parse_ok("a1 !n1 a2 a3 a4 a5 !n2 a6 a7 a8 a9");
    EXPECT_EQ(texts(q.tokens), (std::vector<std::string>{"n1", "a2", "a3", "a4", "a5", "n2", "a6", "a7", "a8", "a9"}));
}

TEST(QueryParse, Joined) {
    EXPECT_EQ(parse_ok("foo bar").joined(), "foobar");
    EXPECT_EQ(parse_ok("foo-bar baz").joined(), "foobarbaz");
    EXPECT_EQ(parse_ok("foo").joined(), "");
    EXPECT_EQ(parse_ok("foo !bar").joined(), "");
    EXPECT_EQ(parse_ok("src/main x").joined(), "");
}

TEST(QueryParse, OtherUnicodeForm) {
    std::string composed = "caf\xC3\xA9";
    std::string decomposed = "cafe\xCC\x81";
    Query a = parse_ok(composed);
    ASSERT_TRUE(a.alt_tokens);
    ASSERT_EQ(a.alt_tokens->size(), 1u);
    EXPECT_EQ((*a.alt_tokens)[0].text, decomposed);
    Query b = parse_ok(decomposed);
    ASSERT_TRUE(b.alt_tokens);
    EXPECT_EQ((*b.alt_tokens)[0].text, composed);
    EXPECT_FALSE(parse_ok("plain").alt_tokens);
    EXPECT_FALSE(normalized("bad \xFF utf8", 2));
}

TEST(QueryParse, TypoBitsOnRetry) {
    Query q = parse_ok("documents");
    Token t = q.tokens[0];
    uint64_t d_bit = uint64_t{1} << (41 + 'd' % 23);
    uint64_t o_bit = uint64_t{1} << (41 + 'o' % 23);
    EXPECT_EQ(t.heads, d_bit);
    t.set_typos(true);
    EXPECT_TRUE(t.deep);
    EXPECT_EQ(t.heads, d_bit | o_bit);
    EXPECT_EQ(t.rest_mask, class_mask("ocuments"));
    Token short_token = parse_ok("abc").tokens[0];
    short_token.set_typos(true);
    EXPECT_FALSE(short_token.deep);
    EXPECT_EQ(short_token.heads, 0u);
}

TEST(QueryFilters, ExtensionsAndTypes) {
    EXPECT_EQ(parse_ok("ext:.RS").exts, (std::vector<std::string>{"rs"}));
    EXPECT_EQ(parse_ok("ext:rs,md").exts, (std::vector<std::string>{"rs", "md"}));
    EXPECT_EQ(parse_ok("ext:rs,").exts, (std::vector<std::string>{"rs", ""}));
    Query t = parse_ok("type:image,code");
    ASSERT_EQ(t.exts.size(), 22u + 55u);
    EXPECT_EQ(t.exts.front(), "png");
    EXPECT_EQ(t.exts[22], "rs");
    EXPECT_EQ(t.exts.back(), "nix");
    Query app = parse_ok("type:app");
    EXPECT_EQ(app.kind, std::optional<uint8_t>(1));
    EXPECT_TRUE(app.apps);
    EXPECT_EQ(app.exts, (std::vector<std::string>{"app"}));
    EXPECT_EQ(parse_ok("kind:dir").kind, std::optional<uint8_t>(1));
    EXPECT_EQ(parse_ok("kind:l").kind, std::optional<uint8_t>(2));
}

TEST(QueryFilters, ErrorTexts) {
    struct Case {
        std::string text;
        std::string error;
    };
    std::vector<Case> cases = {
        {"type:Image", "unknown type Image"},
        {"type:", "unknown type "},
        {"kind:x", "unknown kind x"},
        {"size:10q", "bad range 10q"},
        {"size:..5k", "bad range ..5k"},
        {"size:2k..1k", "bad range 2k..1k"},
        {"mtime:1w..1d", "bad range 1w..1d"},
        {"limit:-1", "bad limit"},
        {"limit:", "bad limit"},
        {"limit:1e3", "bad limit"},
        {"limit:99999999999999999999", "bad limit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_error(c.text), c.error) << c.text;
    EXPECT_NE(parse_error("re:("), "<ok>");
    EXPECT_NE(parse_error("[]x"), "<ok>");
}

TEST(QueryFilters, Ranges) {
    struct Case {
        std::string text;
        uint64_t lo, hi;
    };
    std::vector<Case> cases = {
        {"size:>10mb", 10000000, UINT64_MAX}, {"size:<1k", 0, 1000},
        {"size:1k..2k", 1000, 2000},          {"size:1.5k", 1500, 1500},
        {"size:>=2MB", 2000000, UINT64_MAX},
    };
    for (const Case& c : cases) {
        Query q = parse_ok(c.text);
        EXPECT_EQ(q.size.lo, c.lo) << c.text;
        EXPECT_EQ(q.size.hi, c.hi) << c.text;
    }
    EXPECT_EQ(parse_age("90m"), std::optional<uint64_t>(5400));
    EXPECT_EQ(parse_age("3"), std::optional<uint64_t>(259200));
    EXPECT_EQ(parse_age("2mo"), std::optional<uint64_t>(5184000));
    EXPECT_FALSE(parse_size("1.2.3"));
    Query h = parse_ok("mtime:2h");
    EXPECT_EQ(h.mtime.from, kParseNow - 7200);
    EXPECT_EQ(h.mtime.to, kParseNow - 7200);
    Query d = parse_ok("modified:<3");
    EXPECT_EQ(d.mtime.from, kParseNow - 259200);
    EXPECT_EQ(d.mtime.to, kParseNow);
    Query w = parse_ok("mtime:>1w");
    EXPECT_EQ(w.mtime.from, 0u);
    EXPECT_EQ(w.mtime.to, kParseNow - 604800);
    EXPECT_EQ(parse_ok("limit:+20").limit, 20u);
}

TEST(QueryFilters, RegexAndContent) {
    Query r = parse_ok("re:^Read");
    ASSERT_TRUE(r.name_re);
    EXPECT_EQ(Query::pattern_of(r.name_re), "(?i)^Read");
    Query c = parse_ok("regex:fo+");
    EXPECT_FALSE(c.name_re);
    EXPECT_EQ(c.content, std::optional<std::string>("fo+"));
    EXPECT_EQ(c.content_kind, 1);
    EXPECT_EQ(parse_ok("sym:main").content_kind, 2);
    EXPECT_EQ(parse_ok("grep:").content, std::optional<std::string>(""));
    Query copy = r.clone();
    EXPECT_EQ(copy.name_re.get(), r.name_re.get()) << "a copy shares the compiled expression";
}

TEST(QueryFilters, InFolder) {
    Query q = parse_ok("in:~/Projects/", "/nonexistent-home");
    EXPECT_EQ(q.root, std::optional<std::string>("/nonexistent-home/Projects"));
    EXPECT_EQ(parse_ok("in:/").root, std::optional<std::string>(""));
    EXPECT_EQ(parse_ok("in:~x", "/nonexistent-home").root, std::optional<std::string>("/nonexistent-homex"));
}

TEST(QueryFilters, InFolderFollowsLinks) {
    testing_support::TempDir dir;
    std::string real = dir.mkdir("real/projects");
    std::string link = dir / "link";
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    char* resolved = ::realpath(real.c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    std::string want = resolved;
    ::free(resolved);
    EXPECT_EQ(parse_ok("in:" + link + "/").root, std::optional<std::string>(want));
    EXPECT_EQ(parse_ok("in:~/link", dir.path()).root, std::optional<std::string>(want));
}

TEST(QueryGlobs, ExtensionShortcuts) {
    Query a = parse_ok("*.RS");
    EXPECT_EQ(a.exts, (std::vector<std::string>{"rs"}));
    EXPECT_TRUE(a.globs.empty());
    EXPECT_EQ(parse_ok("!*.log").not_exts, (std::vector<std::string>{"log"}));
    EXPECT_EQ(parse_ok("*.{rs,go}").exts, (std::vector<std::string>{"rs", "go"}));
    EXPECT_EQ(parse_ok("*.tar.gz").globs.size(), 1u);
    EXPECT_EQ(parse_ok("*").globs.size(), 1u);
    // A folder glob ending in "*.ext" turns into an extension and a match-all name.
    Query f = parse_ok("src/*.rs");
    EXPECT_EQ(f.exts, (std::vector<std::string>{"rs"}));
    ASSERT_EQ(f.globs.size(), 1u);
    EXPECT_EQ(f.globs[0].alts[0].name->pieces, (std::vector<std::string>{"", ""}));
    Query none = parse_ok("ext:md src/*.rs");
    EXPECT_EQ(none.exts, (std::vector<std::string>{"/"}));
}

TEST(QueryGlobs, BraceExpansion) {
    EXPECT_EQ(expand_braces("{a,b}{c,d}"), (std::vector<std::string>{"ac", "ad", "bc", "bd"}));
    EXPECT_EQ(expand_braces("a{b"), (std::vector<std::string>{"a{b"}));
    EXPECT_EQ(expand_braces("a}b{c"), (std::vector<std::string>{"a}b{c"}));
    EXPECT_EQ(expand_braces("x{}y"), (std::vector<std::string>{"xy"}));
    EXPECT_EQ(expand_braces("{a,{b,c}}"), (std::vector<std::string>{"a}", "{b}", "c}"}));
    std::string body;
    for (int i = 0; i < 70; ++i)
        body += (i ? "," : "") + std::to_string(i);
    auto many = expand_braces("{" + body + "}");
    ASSERT_EQ(many.size(), 64u);
    EXPECT_EQ(many.back(), "63");
    // Thousands of groups expand without recursion or blow-up.
    std::string pasted;
    for (int i = 0; i < 20000; ++i)
        pasted += "{a,b}";
    auto capped = expand_braces(pasted);
    ASSERT_EQ(capped.size(), 64u);
    EXPECT_EQ(capped[1].back(), 'b');
}

TEST(QueryGlobs, AnchorsAndParts) {
    struct Case {
        std::string text;
        uint8_t anchor;
        size_t dirs;
        bool name;
    };
    std::vector<Case> cases = {
        {"/tmp/*.log", 2, 1, true}, {"./*.md", 1, 0, true}, {"src/*.rs", 1, 1, true},
        {"{a/b}", 0, 1, true},      {"src/", 0, 1, false},  {"**/**/x*", 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Query q;
        ASSERT_TRUE(q.push_glob(c.text, false));
        ASSERT_EQ(q.globs.size(), 1u);
        const Alt& a = q.globs[0].alts[0];
        EXPECT_EQ(a.anchor, c.anchor);
        EXPECT_EQ(a.dirs.size(), c.dirs) << "repeated ** collapse";
        EXPECT_EQ(a.name.has_value(), c.name);
    }
    auto re = Part::of("a?c");
    ASSERT_TRUE(re);
    EXPECT_EQ(re->re_text, "(?is-u)^a.c$");
    auto cls = Part::of("[!.]*");
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls->re_text, "(?is-u)^[^.].*$");
    auto stars = Part::of("a*B*");
    ASSERT_TRUE(stars);
    EXPECT_EQ(stars->pieces, (std::vector<std::string>{"a", "b", ""}));
    EXPECT_FALSE(Part::of("[]"));
    EXPECT_FALSE(Part::of("[!]"));
}

TEST(QueryGlobs, MatchesPath) {
    struct Case {
        std::string glob;
        std::string path;
        std::optional<std::string> base;
        bool want;
    };
    std::vector<Case> cases = {
        {"**/test/*.c", "/x/test/a.c", std::nullopt, true},
        {"**/test/*.c", "/test/a.c", std::nullopt, true},
        {"**/test/*.c", "/x/test/y/a.c", std::nullopt, false},
        {"src/", "/p/src/a/b.txt", std::nullopt, true},
        {"src/", "/p/src", std::nullopt, false},
        {"src/*.rs", "/Users/a/src/m.rs", std::string("/Users/a"), true},
        {"src/*.rs", "/Users/a/lib/src/m.rs", std::string("/Users/a"), false},
        {"{m.rs}", "/Users/a/src/m.rs", std::string("/Users/a"), true},
        {"{m.rs}", "/Users/a/lib/src/m.rs", std::string("/Users/a"), true},
        {"{m.rs}", "/Users/b/m.rs", std::string("/Users/a"), false},
        {"IMG_????.jpg", "/p/img_0001.JPG", std::nullopt, true},
        {"IMG_????.jpg", "/p/IMG_01.jpg", std::nullopt, false},
        {"[!a]*", "/p/bcd", std::nullopt, true},
        {"[!a]*", "/p/abc", std::nullopt, false},
        {"[a&b]x", "/p/ax", std::nullopt, true},
        {"[a&b]x", "/p/bx", std::nullopt, true},
        {"[a&b]x", "/p/&x", std::nullopt, false},
        {"/tmp/*.log", "/tmp/a.log", std::nullopt, true},
        {"/tmp/*.log", "/var/tmp/a.log", std::nullopt, false},
        {"a/**/**/**/b/c.txt", "/a/x/y/b/c.txt", std::nullopt, true},
        {"a*b*c", "/p/aXbYc", std::nullopt, true},
        {"a*b*c", "/p/aXcYb", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glob + " " + c.path);
        Query q;
        ASSERT_TRUE(q.push_glob(c.glob, false));
        ASSERT_EQ(q.globs.size(), 1u);
        std::optional<std::string_view> base;
        if (c.base)
            base = *c.base;
        EXPECT_EQ(q.globs[0].matches_path(c.path, base), c.want);
    }
    Query neg = parse_ok("!build/");
    ASSERT_EQ(neg.globs.size(), 1u);
    EXPECT_TRUE(neg.globs[0].matches_path("/p/src/a.c", std::nullopt));
    EXPECT_FALSE(neg.globs[0].matches_path("/p/build/x/a.c", std::nullopt));
    EXPECT_TRUE(neg.globs[0].matches_path("/p/build", std::nullopt));
}

TEST(QueryGlobs, ManyDeepPartsStayFast) {
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "**/x*/";
    pattern += "*.c";
    Query q;
    ASSERT_TRUE(q.push_glob(pattern, false));
    std::string path;
    for (int i = 0; i < 200; ++i)
        path += "/xa";
    path += "/b.c";
    EXPECT_TRUE(q.globs[0].matches_path(path, std::nullopt));
    EXPECT_FALSE(q.globs[0].matches_path(path.substr(0, 100) + "/b.h", std::nullopt));
}

TEST(QueryGlobs, SplitAndNameOk) {
    auto split_of = [](std::string_view text) {
        Query q = parse_ok(text);
        EXPECT_EQ(q.globs.size(), 1u);
        return q.globs.empty() ? false : q.globs[0].split();
    };
    EXPECT_TRUE(split_of("a*b"));
    EXPECT_TRUE(split_of("src/*.tar.gz"));
    EXPECT_TRUE(split_of("!build/"));
    EXPECT_FALSE(split_of("!src/a*b"));
    EXPECT_FALSE(split_of("{src,lib}/a*b"));
    Query q = parse_ok("!*.log !tmp* a*");
    EXPECT_TRUE(q.name_ok("abc"));
    EXPECT_FALSE(q.name_ok("abc.LOG"));
    EXPECT_FALSE(q.name_ok("tmpa"));
    EXPECT_FALSE(q.name_ok("xyz"));
}

}  // namespace
}  // namespace kestrin::query
