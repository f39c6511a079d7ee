#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kestrin/content/grep.h"
#include "kestrin/content/plan.h"

namespace {

using kestrin::content::CASE_INSENSITIVE;
using kestrin::content::CASE_SENSITIVE;
using kestrin::content::CASE_SMART;
using kestrin::content::Grep;
using kestrin::content::Info;
using kestrin::content::KIND_LITERAL;
using kestrin::content::KIND_REGEX;
using kestrin::content::KIND_SYMBOL;
using kestrin::content::MaybeSet;
using kestrin::content::StringSet;
using kestrin::content::to_sexpr;
using kestrin::content::TQ;

std::string plan_text(const std::string& pattern, std::uint8_t kind, std::uint8_t mode = CASE_SENSITIVE) {
    auto g = Grep::with_case(pattern, kind, mode);
    if (!g) {
        // Unparsable expressions still plan; build the record by hand.
        Grep raw;
        raw.kind = kind;
        raw.pattern = pattern;
        return to_sexpr(kestrin::content::plan_of(raw));
    }
    return to_sexpr(kestrin::content::plan_of(*g));
}

// FNV-1a 32-bit with bit 31 set, written out here so the test does not lean on keys.cpp.
std::string symbol_sexpr(const std::string& name) {
    std::uint32_t h = 0x811C9DC5u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 0x01000193u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "(key 0x%08x)", h | 0x80000000u);
    return buf;
}

TEST(ContentPlan, PlansOfPatterns) {
    const struct {
        std::string pattern;
        std::uint8_t kind;
        std::uint8_t mode;
        std::string plan;
    } cases[] = {
        // Literals: fewer than two bytes admit everything, two bytes make a pair.
        {"", KIND_LITERAL, CASE_SMART, "all"},
        {"a", KIND_LITERAL, CASE_SMART, "all"},
        {"Ab", KIND_LITERAL, CASE_SMART, "(pair 0x616200)"},
        {"Hello", KIND_LITERAL, CASE_SMART, "(and (key 0x656c6c) (key 0x68656c) (key 0x6c6c6f))"},
        {"aaaa", KIND_LITERAL, CASE_SMART, "(and (key 0x616161))"},
        {"a.b*", KIND_LITERAL, CASE_SMART, "(and (key 0x2e622a) (key 0x612e62))"},
        // Symbol names that are not identifiers plan as literals.
        {"foo-bar", KIND_SYMBOL, CASE_SMART,
         "(and (key 0x2d6261) (key 0x626172) (key 0x666f6f) (key 0x6f2d62) (key 0x6f6f2d))"},
        {"", KIND_SYMBOL, CASE_SMART, "all"},
        {"ab", KIND_SYMBOL, CASE_SMART, symbol_sexpr("ab")},
        // Regular expressions.
        {"foo.*bar", KIND_REGEX, CASE_SMART, "(and (key 0x666f6f) (key 0x626172))"},
        {"abc|abd", KIND_REGEX, CASE_SMART, "(and (or (and (key 0x616263)) (and (key 0x616264))))"},
        {"(abc)+", KIND_REGEX, CASE_SMART, "(and (key 0x616263) (key 0x616263) (key 0x616263))"},
        {"[0-9]{4}", KIND_REGEX, CASE_SMART, "all"},
        {"[A-Za-z]+", KIND_REGEX, CASE_SMART, "all"},
        {"\\d+", KIND_REGEX, CASE_SMART, "all"},
        {"x*", KIND_REGEX, CASE_SMART, "all"},
        {"(?:abc)?", KIND_REGEX, CASE_SMART, "all"},
        {"ab", KIND_REGEX, CASE_SMART, "all"},
        {"(", KIND_REGEX, CASE_SMART, "all"},
        {"^abc$", KIND_REGEX, CASE_SMART, "(and (key 0x616263))"},
        {"\\bABC\\b", KIND_REGEX, CASE_SMART, "(and (key 0x616263))"},
        {"a[bc]d", KIND_REGEX, CASE_SMART, "(and (or (and (key 0x616264)) (and (key 0x616364))))"},
        {"hello|world", KIND_REGEX, CASE_SMART,
         "(and (or (and (key 0x656c6c) (key 0x68656c) (key 0x6c6c6f)) (and (key 0x6f726c) (key 0x726c64) (key "
         "0x776f72))))"},
        {"abc(def|ghi)", KIND_REGEX, CASE_SMART,
         "(and (key 0x616263) (or (and (key 0x626364) (key 0x636465) (key 0x646566)) (and (key 0x626367) (key "
         "0x636768) (key 0x676869))))"},
        {"abc\\w*xyz", KIND_REGEX, CASE_SMART, "(and (key 0x616263) (key 0x78797a))"},
        {"(?i)abc", KIND_REGEX, CASE_SMART, "(and (key 0x616263))"},
        // Alternatives beyond the cap stop being exact strings; an All alternative makes the whole All.
        {"foo\\d+|bar\\d+", KIND_REGEX, CASE_SMART,
         "(and (or (and (key 0x626172)) (and (key 0x666f6f))) (or (and (key 0x666f6f)) (and (key 0x626172))))"},
        {"foo\\d+|b", KIND_REGEX, CASE_SMART, "all"},
        // Symbol identifiers: one symbol key, whatever the case mode.
        {"parse_args", KIND_SYMBOL, CASE_SMART, symbol_sexpr("parse_args")},
        // A case-insensitive symbol search may find the name in any case: it plans as a literal.
        {"Parse", KIND_SYMBOL, CASE_INSENSITIVE,
         "(and (or (key 0x617273) (key 0x6172c5)) (key 0x706172) (or (key 0x727365) (key 0x72c5bf)))"},
        {"_x9", KIND_SYMBOL, CASE_SENSITIVE, symbol_sexpr("_x9")},
        // Case narrowing: keys touching a cased non-ASCII letter become All.
        {"naïve", KIND_LITERAL, CASE_SMART, "(and all all all all)"},
        {"naïve", KIND_LITERAL, CASE_SENSITIVE, "(and (key 0x61c3af) (key 0x6e61c3) (key 0xaf7665) (key 0xc3af76))"},
        {"éa", KIND_LITERAL, CASE_INSENSITIVE, "(and all)"},
        {"日本語", KIND_LITERAL, CASE_INSENSITIVE,
         "(and (key 0x97a5e6) (key 0x9cace8) (key 0xa5e69c) (key 0xace8aa) (key 0xe697a5) (key 0xe69cac) (key "
         "0xe8aa9e))"},
        {"caf[eé]", KIND_REGEX, CASE_INSENSITIVE, "(and (key 0x636166) (or (and (key 0x616665)) (and all all)))"},
        // Case narrowing sees escapes too.
        {"\\x{e9}t\\x{e9}", KIND_REGEX, CASE_INSENSITIVE, "(and all all all)"},
        {"\\x{e9}t\\x{e9}", KIND_REGEX, CASE_SENSITIVE, "(and (key 0x74c3a9) (key 0xa974c3) (key 0xc3a974))"},
        // Widening: k may be written as the Kelvin sign (E2 84 AA), s as the long s (C5 BF).
        {"300k", KIND_LITERAL, CASE_SENSITIVE, "(and (key 0x30306b) (key 0x333030))"},
        {"300k", KIND_LITERAL, CASE_SMART, "(and (or (key 0x30306b) (key 0x3030e2)) (key 0x333030))"},
        {"300k", KIND_REGEX, CASE_SMART, "(and (or (key 0x30306b) (key 0x3030e2)) (key 0x333030))"},
        {"ok", KIND_LITERAL, CASE_SMART, "(or (pair 0x6f6b00) (pair 0x6fe200))"},
        {"sk", KIND_LITERAL, CASE_INSENSITIVE, "(or (pair 0x736b00) (pair 0x73e200) (pair 0xc5bf00))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.pattern);
        EXPECT_EQ(plan_text(c.pattern, c.kind, c.mode), c.plan);
    }
}

MaybeSet set(std::vector<std::string> s) {
    return StringSet(std::move(s));
}

Info analysed(const std::string& pattern) {
    auto p = kestrin::content::regex::parse(pattern);
    EXPECT_TRUE(p) << pattern;
    return kestrin::content::info(p->root);
}

TEST(ContentPlan, InfoOfNodes) {
    const struct {
        std::string pattern;
        MaybeSet exact;
        MaybeSet prefix;
        MaybeSet suffix;
        std::string required;
    } cases[] = {
        {"", set({""}), set({""}), set({""}), "all"},
        {"^", set({""}), set({""}), set({""}), "all"},
        {"AbC", set({"abc"}), set({"abc"}), set({"abc"}), "all"},
        // Eight members enumerate; ten give the set of first bytes.
        {"[a-dA-D]", set({"a", "b", "c", "d"}), set({"a", "b", "c", "d"}), set({"a", "b", "c", "d"}), "all"},
        {"[a-eA-E]", std::nullopt, set({"a", "b", "c", "d", "e"}), std::nullopt, "all"},
        {"[a-z]", std::nullopt, std::nullopt, std::nullopt, "all"},
        {"[^\\x00-\\x{10FFFF}]", set({}), set({}), set({}), "all"},
        {"[é-ë]", set({"é", "ê", "ë"}), set({"é", "ê", "ë"}), set({"é", "ê", "ë"}), "all"},
        {"(?-u:[\\x00-\\x08])", std::nullopt,
         set({std::string(1, '\0'), "\x01", "\x02", "\x03", "\x04", "\x05", "\x06", "\x07", "\x08"}), std::nullopt,
         "all"},
        // Unicode ranges give the first bytes of their ends' encodings.
        {"[\\x{100}-\\x{7FF}0-9]", std::nullopt, std::nullopt, std::nullopt, "all"},  // 10 digits + 28 lead bytes
        {"[\\x{100}-\\x{17F}\\x{3B1}]", std::nullopt, set({"\xC4", "\xC5", "\xCE"}), std::nullopt, "all"},
        {"(?i)k", set({"k", "\xE2\x84\xAA"}), set({"k", "\xE2\x84\xAA"}), set({"k", "\xE2\x84\xAA"}), "all"},
        {"a{2}", std::nullopt, set({"a"}), set({"a"}), "all"},
        {"(?:abc){2,}", std::nullopt, set({"abc"}), set({"abc"}), "(and (key 0x616263))"},
        {"(?:abc){1}", set({"abc"}), set({"abc"}), set({"abc"}), "all"},
        {"ab*c", std::nullopt, set({"a"}), set({"c"}), "all"},
        {"x[ab][cd]y", set({"xacy", "xady", "xbcy", "xbdy"}), set({"xacy", "xady", "xbcy", "xbdy"}),
         set({"xacy", "xady", "xbcy", "xbdy"}), "all"},
        // A product beyond 16 strings: prefix and suffix keep what the parts had.
        {"[a-h][a-h]", std::nullopt, set({"a", "b", "c", "d", "e", "f", "g", "h"}),
         set({"a", "b", "c", "d", "e", "f", "g", "h"}), "all"},
        {"abc|d", set({"abc", "d"}), set({"abc", "d"}), set({"abc", "d"}), "all"},
        {"abc+|xyz+", std::nullopt, set({"abc", "xyz"}), set({"c", "z"}),
         "(or (and (key 0x616263)) (and (key 0x78797a)))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        Info i = analysed(c.pattern);
        EXPECT_EQ(i.exact, c.exact);
        EXPECT_EQ(i.prefix, c.prefix);
        EXPECT_EQ(i.suffix, c.suffix);
        EXPECT_EQ(to_sexpr(i.required), c.required);
    }
}

TEST(ContentPlan, Sets) {
    using kestrin::content::cross;
    using kestrin::content::exact_query;
    EXPECT_EQ(cross(std::nullopt, set({"a"})), std::nullopt);
    EXPECT_EQ(cross(set({"a"}), std::nullopt), std::nullopt);
    EXPECT_EQ(cross(set({"b", "a"}), set({"x", ""})), set({"a", "ax", "b", "bx"}));
    EXPECT_EQ(cross(set({"a", "b"}), set({})), set({}));
    EXPECT_EQ(cross(set({"a", "b", "c", "d"}), set({"1", "2", "3", "4"}))->size(), 16u);
    EXPECT_EQ(cross(set({"a", "b", "c", "d", "e"}), set({"1", "2", "3", "4"})), std::nullopt);
    EXPECT_EQ(cross(set({"a", "ab"}), set({"b", ""})), set({"a", "ab", "abb"}));

    EXPECT_EQ(to_sexpr(exact_query(std::nullopt)), "all");
    EXPECT_EQ(to_sexpr(exact_query(set({}))), "all");
    EXPECT_EQ(to_sexpr(exact_query(set({"ab", "abcd"}))), "all");
    EXPECT_EQ(to_sexpr(exact_query(set({"abcd"}))), "(and (key 0x616263) (key 0x626364))");
    // abcd and abce share abc; abc alone leaves an empty remainder, so only the common keys stay.
    EXPECT_EQ(to_sexpr(exact_query(set({"abcd", "abce"}))),
              "(and (key 0x616263) (or (and (key 0x626364)) (and (key 0x626365))))");
    EXPECT_EQ(to_sexpr(exact_query(set({"abc", "abcd"}))), "(and (key 0x616263))");
    EXPECT_EQ(to_sexpr(exact_query(set({"abc", "xyz"}))), "(and (or (and (key 0x616263)) (and (key 0x78797a))))");
}

TQ key(std::uint32_t k) {
    return TQ{TQ::Key{k}};
}
TQ all_of(std::vector<TQ> c) {
    return TQ{TQ::And{std::move(c)}};
}
TQ any_of(std::vector<TQ> c) {
    return TQ{TQ::Or{std::move(c)}};
}

TEST(ContentPlan, Conjunction) {
    using kestrin::content::tq_and;
    const struct {
        TQ a;
        TQ b;
        std::string result;
    } cases[] = {
        {TQ{}, key(1), "(key 0x000001)"},
        {key(1), TQ{}, "(key 0x000001)"},
        {TQ{}, TQ{}, "all"},
        {all_of({key(1)}), all_of({key(2), key(3)}), "(and (key 0x000001) (key 0x000002) (key 0x000003))"},
        {all_of({key(1)}), key(2), "(and (key 0x000001) (key 0x000002))"},
        {key(1), all_of({key(2)}), "(and (key 0x000002) (key 0x000001))"},
        {key(1), key(1), "(and (key 0x000001) (key 0x000001))"},
        {any_of({key(1), key(2)}), any_of({key(3)}), "(and (or (key 0x000001) (key 0x000002)) (or (key 0x000003)))"},
        {all_of({}), key(4), "(and (key 0x000004))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(to_sexpr(tq_and(c.a, c.b)), c.result);
    }
}

TEST(ContentPlan, CaseNarrowing) {
    using kestrin::content::cased;
    using kestrin::content::narrow_case;
    EXPECT_TRUE(cased("naïve"));
    EXPECT_TRUE(cased("Ω"));
    EXPECT_FALSE(cased("ABC abc"));
    EXPECT_FALSE(cased("日本"));
    EXPECT_FALSE(cased("\xFF\xFE"));

    TQ plan =
        all_of({key(0x616263), key(0xC3A961), key(0x61C3A9), key(0x616180), key(0x80000000u | 0x808080),
                TQ{TQ::Pair{0x61C300}}, TQ{TQ::Pair{0x616200}}, any_of({key(0x6180FF), all_of({key(0x646566)})})});
    EXPECT_EQ(to_sexpr(narrow_case(std::move(plan))),
              "(and (key 0x616263) all all all (key 0x80808080) all (pair 0x616200) (or all (and (key 0x646566))))");
}

}  // namespace
