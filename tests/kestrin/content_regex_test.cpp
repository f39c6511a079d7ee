#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <vector>

#include "kestrin/content/grep.h"
#include "kestrin/content/regex.h"

namespace {

using kestrin::content::Grep;
using kestrin::content::regex::Flags;
using kestrin::content::regex::Kind;
using kestrin::content::regex::Node;
using kestrin::content::regex::parse;
using kestrin::content::regex::to_re2;

std::string printed(const std::string& pattern, const Flags& flags = {}) {
    auto p = parse(pattern, flags);
    if (!p)
        return "ERROR " + p.error().text;
    return to_re2(p->root);
}

TEST(ContentRegex, PrintsResolvedTrees) {
    const struct {
        std::string pattern;
        std::string re2;
    } cases[] = {
        {"", "(?:)"},
        {"abc", "abc"},
        {"a|b|", "a|b|"},
        {"ab?", "ab?"},
        {"x{2,5}?", "x{2,5}?"},
        {"a{3}b{3,}c+d*", "a{3}b{3,}c+d*"},
        {"(ab)+", "(ab)+"},
        {"(?:ab)+", "(?:ab)+"},
        {"(?:a|bc)d", "(?:a|bc)d"},
        {"(?:(?:a))", "a"},
        {"(?P<word>x)(?<n2>y)", "(?P<word>x)(?P<n2>y)"},
        {"(?U)a*b*?", "a*?b*"},
        {"(?x) a b # note\n c", "abc"},
        {"a\\.b\\x41\\u{42}\\ ", "a\\.bAB "},
        {"\\bfoo\\B", "\\bfoo\\B"},
        {"^a$", "\\Aa\\z"},
        {"(?m)^a$", "(?m:^)a(?m:$)"},
        {"\\Aa\\z", "\\Aa\\z"},
        // Case folding makes classes, including the non-ASCII forms of k and s.
        {"(?i)ab1", "[Aa][Bb]1"},
        {"(?i)k(?-i)k", "[Kk\\x{212A}]k"},
        {"(?i:s)", "[Ss\\x{17F}]"},
        {"(?i)[a-c]", "[A-Ca-c]"},
        {"(?i)[^a]", "[\\x{0}-\\x{40}B-\\x{60}b-\\x{D7FF}\\x{E000}-\\x{10FFFF}]"},
        // Dots and negated classes are explicit ranges of scalar values (no surrogates).
        {"a.c", "a[\\x{0}-\\x{9}\\x{B}-\\x{D7FF}\\x{E000}-\\x{10FFFF}]c"},
        {"(?s:.)", "[\\x{0}-\\x{D7FF}\\x{E000}-\\x{10FFFF}]"},
        {"[^\\n]", "[\\x{0}-\\x{9}\\x{B}-\\x{D7FF}\\x{E000}-\\x{10FFFF}]"},
        {"[]a]", "[\\x{5D}a]"},
        {"[a-]", "[\\x{2D}a]"},
        {"(?x)[a- ]", "[\\x{2D}a]"},
        {"(?x)[a - c]", "[a-c]"},
        {"[b]", "b"},
        {"[a-c[x-z]]", "[a-cx-z]"},
        {"[a-z&&[^aeiou]]", "[b-df-hj-np-tv-z]"},
        {"[a-f--c-d]", "[a-be-f]"},
        {"[a-c~~b-d]", "[ad]"},
        {"[[:digit:]_]", "[0-9\\x{5F}]"},
        {"[[:^alpha:]&&[:ascii:]]", "[\\x{0}-\\x{40}\\x{5B}-\\x{60}\\x{7B}-\\x{7F}]"},
        // Unicode property classes stay RE2 properties; ASCII mode gives ASCII classes.
        {"\\pL|\\PL", "[\\p{L}]|[^\\p{L}]"},
        {"\\p{Greek}\\p{Uppercase_Letter}", "[\\p{Greek}][\\p{Lu}]"},
        {"\\d(?-u:\\d)", "[\\p{Nd}][0-9]"},
        {"[\\d.]", "[\\p{Nd}\\x{2E}]"},
        {"[^\\d.]", "[^\\p{Nd}\\x{2E}]"},
        {"\\w", "[\\p{L}\\p{M}\\p{Nd}\\p{Pc}\\p{Nl}\\x{200C}-\\x{200D}]"},
        {"(?-u:\\w)", "[0-9A-Z\\x{5F}a-z]"},
        {"(?-u:\\s)\\s",
         "[\\x{9}-\\x{D}\\x{20}][\\x{9}-\\x{D}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}"
         "\\x{2028}-\\x{2029}\\x{202F}\\x{205F}\\x{3000}]"},
        {"(?-u:[^a])", "[\\x{0}-\\x{60}b-\\x{7F}\\x{80}-\\x{10FFFF}]"},
        {"[^\\x00-\\x{10FFFF}]", "[^\\x{0}-\\x{10FFFF}]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(printed(c.pattern), c.re2);
    }
}

TEST(ContentRegex, PrintedFormsParseBackToTheSameTree) {
    const std::string patterns[] = {
        "",
        "abc",
        "a|b|",
        "(ab)+c?",
        "(?i)Kiss me",
        "x{2,5}?y{3}",
        "[^a-z]",
        "(?s:.)+",
        "\\pL+\\PN",
        "(?P<w>\\w+)-\\d",
        "(?m)^a$|\\Ab\\z",
        "(?:)*",
        "(?:a*)*",
        "[a-z&&[^m]]",
        "naïve|日本",
        "[\\x{0}-\\x{10FFFF}]",
        "[^\\x{0}-\\x{10FFFF}]",
        "^*\\b+",
        "\\t\\n\\x7F\\x{85}",
        "(?:ab|cd)+?",
        "a<b>c",
        "[[:^alpha:]&:]<]",
    };
    for (const std::string& p : patterns) {
        SCOPED_TRACE(p);
        auto first = parse(p);
        ASSERT_TRUE(first) << first.error().text;
        const std::string text = to_re2(first->root);
        auto second = parse(text);
        ASSERT_TRUE(second) << second.error().text;
        EXPECT_EQ(second->root, first->root) << text;
        EXPECT_EQ(to_re2(second->root), text);
        // The printed form is valid RE2 syntax.
        RE2::Options opt;
        opt.set_log_errors(false);
        EXPECT_TRUE(RE2(text, opt).ok()) << text;
    }
}

TEST(ContentRegex, TreeShape) {
    auto p = parse("ab(c|d)*");
    ASSERT_TRUE(p);
    const Node& root = p->root;
    ASSERT_EQ(root.kind, Kind::Concat);
    ASSERT_EQ(root.subs.size(), 2u);
    EXPECT_EQ(root.subs[0].kind, Kind::Literal);
    EXPECT_EQ(root.subs[0].bytes, "ab");
    const Node& rep = root.subs[1];
    ASSERT_EQ(rep.kind, Kind::Repeat);
    EXPECT_EQ(rep.min, 0u);
    EXPECT_FALSE(rep.max.has_value());
    EXPECT_TRUE(rep.greedy);
    ASSERT_EQ(rep.subs.at(0).kind, Kind::Group);
    const Node& alt = rep.subs[0].subs.at(0);
    ASSERT_EQ(alt.kind, Kind::Alternation);
    EXPECT_EQ(alt.subs.size(), 2u);
}

TEST(ContentRegex, LiteralCharactersForSmartCase) {
    const struct {
        std::string pattern;
        std::vector<std::uint32_t> literals;
    } cases[] = {
        {"foo", {'f', 'o', 'o'}},       {"[A-z]+x", {'A', 'z', 'x'}}, {"\\pL+\\d.", {}},
        {"a\\.\\x41", {'a', '.', 'A'}}, {"(?i)é[[:alpha:]]", {0xE9}}, {"(?x) a # B", {'a'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto p = parse(c.pattern);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->literals, c.literals);
    }
}

TEST(ContentRegex, ErrorsQuoteThePatternAndMarkThePlace) {
    const struct {
        std::string pattern;
        std::size_t column;
        std::string message;
    } cases[] = {
        {"(", 0, "unclosed group"},
        {"a(b", 1, "unclosed group"},
        {"a)", 1, "unopened group"},
        {"x[a", 1, "unclosed character class"},
        {"*a", 0, "repetition operator missing expression"},
        {"a|?", 2, "repetition operator missing expression"},
        {"(?i)*", 4, "repetition operator missing expression"},
        {"a{2,1}", 1, "invalid repetition range, the start must be <= the end"},
        {"a{x}", 2, "repetition quantifier expects a valid decimal"},
        {"a{2", 1, "unclosed counted repetition"},
        {"\\q", 0, "unrecognized escape sequence"},
        {"ab\\", 2, "incomplete escape sequence, reached end of pattern prematurely"},
        {"(?z)", 2, "unrecognized flag"},
        {"(?i-)", 3, "flag negation without any flags"},
        {"(?=a)", 0, "look-around, including look-ahead and look-behind, is not supported"},
        {"(a)\\1", 3, "backreferences are not supported"},
        {"[z-a]", 1, "invalid character class range, the start must be <= the end"},
        {"\\x{110000}", 0, "invalid Unicode scalar value"},
        {"\\xZZ", 2, "invalid hexadecimal digit"},
        {"[[:bogus:]]", 1, "invalid ASCII class name"},
        {"(?-u:\\xFF)", 5, "bytes above \\x7F are not supported"},
        {"(?-u:\\pL)", 5, "Unicode not allowed here"},
        {"[\\pL&&a]", 4, "set operations on Unicode properties are not supported"},
        {"é(", 1, "unclosed group"},
        // A pattern that ends inside a class range under the x flag.
        {"(?x)[a- ", 4, "unclosed character class"},
        {"(?x)[a-  # note", 4, "unclosed character class"},
        {"(?x)[a -", 4, "unclosed character class"},
        // Unknown property names are named.
        {"\\p{Greekk}", 0, "unknown Unicode class name: Greekk"},
        {"a\\pX", 1, "unknown Unicode class name: X"},
        {"[\\P{sc=Nowhere}]", 1, "unknown Unicode class name: sc=Nowhere"},
        {"\\p{^Nope}", 0, "unknown Unicode class name: ^Nope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto p = parse(c.pattern);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error().text, "regex parse error:\n    " + c.pattern + "\n    " + std::string(c.column, ' ') +
                                      "^\nerror: " + c.message);
    }
}

TEST(ContentRegex, NestingLimit) {
    const std::string deep = std::string(5, '(') + "a" + std::string(5, ')');
    EXPECT_TRUE(parse(deep, {}, 5));
    auto too_deep = parse(deep, {}, 4);
    ASSERT_FALSE(too_deep);
    EXPECT_NE(too_deep.error().text.find("exceed the nesting limit"), std::string::npos);
    // Stacked repeats count as nesting too, so printing never recurses without bound.
    EXPECT_FALSE(parse("a" + std::string(300, '*')));
    EXPECT_FALSE(parse(std::string(300, '[') + "a" + std::string(300, ']')));
}

TEST(ContentRegex, EscapeQuotesEveryMetaCharacter) {
    const std::string text = "\\.+*?()|[]{}^$#&-~ plain é";
    EXPECT_EQ(kestrin::content::regex::escape(text), "\\\\\\.\\+\\*\\?\\(\\)\\|\\[\\]\\{\\}\\^\\$\\#\\&\\-\\~ plain é");
    auto p = parse(kestrin::content::regex::escape(text));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->root.kind, Kind::Literal);
    EXPECT_EQ(p->root.bytes, text);
}

TEST(ContentRegex, CaseOrbits) {
    using kestrin::content::regex::fold_orbit;
    EXPECT_EQ(fold_orbit('k'), (std::vector<std::uint32_t>{'K', 'k', 0x212A}));
    EXPECT_EQ(fold_orbit(0x212A), (std::vector<std::uint32_t>{'K', 'k', 0x212A}));
    EXPECT_EQ(fold_orbit(0x3C3), (std::vector<std::uint32_t>{0x3A3, 0x3C2, 0x3C3}));  // Σ ς σ
    EXPECT_EQ(fold_orbit('i'), (std::vector<std::uint32_t>{'I', 'i'}));               // no Turkic dotted forms
    EXPECT_EQ(fold_orbit('1'), (std::vector<std::uint32_t>{'1'}));
    EXPECT_TRUE(kestrin::content::regex::is_upper(0xD1));   // Ñ
    EXPECT_FALSE(kestrin::content::regex::is_upper(0xF1));  // ñ
    EXPECT_FALSE(kestrin::content::regex::is_upper(0x65E5));
}

// The characters beyond ASCII that fold to an ASCII letter, checked against
// RE2's own case folding over every scalar value: the content index widens
// its plans for exactly these.
TEST(ContentRegex, WideFoldsAreEveryFoldToAscii) {
    using kestrin::content::regex::encode;
    using kestrin::content::regex::wide_folds;
    RE2::Options opts;
    opts.set_case_sensitive(false);
    const RE2 any_letter("[a-z]", opts);
    std::vector<std::vector<std::string>> re2_folds(128);
    for (std::uint32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string text = encode(c);
        if (!RE2::FullMatch(text, any_letter))
            continue;
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            if (RE2::FullMatch(text, RE2(std::string(1, letter), opts))) {
                re2_folds[static_cast<unsigned char>(letter)].push_back(text);
                re2_folds[static_cast<unsigned char>(letter - 0x20)].push_back(text);
            }
        }
    }
    for (int b = 0; b < 128; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(wide_folds(static_cast<std::uint8_t>(b)), re2_folds[static_cast<std::size_t>(b)]);
    }
    EXPECT_EQ(wide_folds('k'), (std::vector<std::string>{"\xe2\x84\xaa"}));
    EXPECT_EQ(wide_folds('S'), (std::vector<std::string>{"\xc5\xbf"}));
    EXPECT_TRUE(wide_folds(0xe2).empty());
}

// Matching through Grep::build: multi-line with "\r\n" line ends.
std::vector<std::string> all_matches(const std::string& pattern, const std::string& text) {
    auto g = Grep::with_case(pattern, kestrin::content::KIND_REGEX, kestrin::content::CASE_SENSITIVE);
    EXPECT_TRUE(g) << (g ? "" : g.error().text);
    if (!g)
        return {};
    const RE2* re = g->regex();
    std::vector<std::string> out;
    re2::StringPiece whole(text);
    std::size_t at = 0;
    while (at <= text.size()) {
        re2::StringPiece m;
        if (!re->Match(whole, at, text.size(), RE2::UNANCHORED, &m, 1))
            break;
        out.emplace_back(m.data(), m.size());
        const auto start = static_cast<std::size_t>(m.data() - text.data());
        at = start + std::max<std::size_t>(m.size(), 1);
    }
    return out;
}

TEST(ContentRegex, CrlfLineEnds) {
    const std::string crlf = "one\r\ntwo\r\n\r\nend";
    const struct {
        std::string pattern;
        std::string text;
        std::vector<std::string> matches;
    } cases[] = {
        // "." crosses neither "\r" nor "\n".
        {"e.+", crlf, {"end"}},
        {"e..t", crlf, {}},
        {"e\\r\\nt", crlf, {"e\r\nt"}},
        {"o.*", crlf, {"one", "o"}},
        // "$" matches before "\r\n" (taking the "\r") and at the end; "^" after "\n".
        {"[a-z]+$", crlf, {"one\r", "two\r", "end"}},
        {"^[a-z]+", crlf, {"one", "two", "end"}},
        {"^t", crlf, {"t"}},
        {"^$", crlf, {"\r"}},
        {"^\\r", crlf, {"\r"}},
        // Plain "\n" line ends work as before.
        {"^[a-z]+$", "one\ntwo", {"one", "two"}},
        {"o$", "two\nzero", {"o", "o"}},
        // (?s) lets "." cross line ends again.
        {"(?s)e.t", "one\r\ntwo", {}},
        {"(?s)e..t", "one\r\ntwo", {"e\r\nt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(all_matches(c.pattern, c.text), c.matches);
    }
}

}  // namespace
