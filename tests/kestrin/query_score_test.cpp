#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kestrin/query/query.h"

namespace kestrin::query {
namespace {

Token token_of(std::string_view word) {
    Query q;
    q.push_token(word);
    EXPECT_EQ(q.tokens.size(), 1u);
    return q.tokens.empty() ? Token{} : q.tokens[0];
}

TEST(QueryScore, FuzzyTable) {
    struct Case {
        std::string token, name;
        int32_t score;
    };
    std::vector<Case> cases = {
        {"abc", "abc", 179},   {"abc", "abc.txt", 179},      {"abc", "abc.tar.gz", 107},
        {"abc", ".abc", 195},  {"abc", "abcdef", 108},       {"abc", "xabc", 55},
        {"abc", "a_b_c", 77},  {"make", "Makefile", 132},    {"bash", ".bashrc", 132},
        {"git", ".git", 195},  {".git", ".git", 87},         {"fb", "FooBar", 51},
        {"fb", "foo_bar", 51}, {"rep", "my report.pdf", 76}, {"rdm", "read_me.md", 66},
        {"x", "x", 132},       {"x", "x.txt", 132},          {"x", "ax", 16},
    };
    for (const Case& c : cases) {
        Match m = token_score(c.name, nullptr, kAllFlags, token_of(c.token));
        EXPECT_TRUE(m.matched) << c.token << " / " << c.name;
        EXPECT_EQ(m.score, c.score) << c.token << " / " << c.name;
    }
    EXPECT_FALSE(token_score("abd", nullptr, kAllFlags, token_of("abc")).matched);
}

TEST(QueryScore, ExactKinds) {
    struct Case {
        std::string word;
        std::string name;
        bool matched;
        int32_t score;
    };
    std::vector<Case> cases = {
        {"'port", "report.txt", true, 37}, {"'rep", "report.txt", true, 67}, {"^rep", "report.txt", true, 57},
        {"txt$", "report.txt", true, 47},  {"^bash", ".bashrc", false, 0},   {"'reports", "rep", false, 0},
        {"^REP", "Report", true, 58},
    };
    for (const Case& c : cases) {
        Match m = token_score(c.name, nullptr, kAllFlags, token_of(c.word));
        EXPECT_EQ(m.matched, c.matched) << c.word << " / " << c.name;
        if (c.matched) {
            EXPECT_EQ(m.score, c.score) << c.word << " / " << c.name;
        }
    }
}

TEST(QueryScore, FlagsAndTypoThreshold) {
    // A fuzzy token without typos ignores the flags.
    EXPECT_TRUE(token_score("abc", nullptr, 0, token_of("abc")).matched);
    // Typo-only: the plain match is not allowed.
    Token rep = token_of("report");
    EXPECT_FALSE(token_score("report.txt", nullptr, 0, rep).matched);
    Match typo_only = token_score("repotr.txt", nullptr, kTypoAllowed, rep);
    EXPECT_TRUE(typo_only.matched);
    // documet keeps its plain score 163 over the typo score 142.
    Token documet = token_of("documet");
    EXPECT_EQ(token_score("document.pdf", nullptr, kAllFlags, documet).score, 163);
    EXPECT_EQ(typo_score("document.pdf", nullptr, false, "documet").score, 142);
}

TEST(QueryScore, TypoTable) {
    struct Case {
        std::string token, name;
        int mode;  // 0 simple, 1 simple after spaces, 2 deep
        uint32_t allowance;
        bool matched;
        int32_t score;
    };
    std::vector<Case> cases = {
        {"documnet", "document.pdf", 0, 0, true, 168},    {"reprot", "report.txt", 0, 0, true, 120},
        {"reort", "report.txt", 0, 0, true, 120},         {"repoort", "report.txt", 0, 0, true, 120},
        {"repxrt", "report.txt", 0, 0, true, 120},        {"docuemnt", "document.pdf", 0, 0, true, 168},
        {"documant", "document.pdf", 0, 0, true, 168},    {"doccument", "document.pdf", 0, 0, true, 168},
        {"documnet", "my document.pdf", 1, 0, true, 135}, {"documnet", "my document.pdf", 0, 0, false, 0},
        {"report2025", "report2024.txt", 0, 0, false, 0}, {"report2025", "report2024.txt", 2, 2, false, 0},
        {"xocument", "document.pdf", 2, 2, true, 168},    {"dcoumnet", "document.pdf", 2, 2, true, 108},
        {"fotos", "photos album", 2, 1, false, 0},        {"xocument", "document.pdf", 0, 0, false, 0},
        {"document", "document.pdf", 0, 0, false, 0},     {"document", "document.pdf", 2, 2, false, 0},
    };
    for (const Case& c : cases) {
        Match m = c.mode == 2 ? deep_typo_score(c.name, nullptr, c.token, c.allowance)
                              : typo_score(c.name, nullptr, c.mode == 1, c.token);
        EXPECT_EQ(m.matched, c.matched) << c.token << " / " << c.name << " mode " << c.mode;
        if (c.matched) {
            EXPECT_EQ(m.score, c.score) << c.token << " / " << c.name << " mode " << c.mode;
        }
    }
}

TEST(QueryScore, SpelledAndNameHit) {
    EXPECT_EQ(spelled("foo-bar.txt", "foobar"), 100);
    EXPECT_EQ(spelled("Foo Bar", "foobar"), 100);
    EXPECT_EQ(spelled(".foo_bar", "foobar"), 100);
    EXPECT_EQ(spelled("foobarx", "foobar"), 0);
    EXPECT_EQ(spelled("foobar", ""), 0);

    auto parsed = Query::parse("foo bar !baz", "/h", 0);
    ASSERT_TRUE(parsed);
    const Query& q = *parsed;
    std::vector<const Token*> pos{&q.tokens[0], &q.tokens[1]};
    std::vector<const Token*> neg{&q.tokens[2]};
    auto h = name_hit("foo_bar", q, pos, neg, q.joined());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->matched, 3);
    EXPECT_EQ(h->flags & kNamePassed, kNamePassed);
    int32_t foo = token_score("foo_bar", nullptr, kAllFlags, q.tokens[0]).score;
    int32_t bar = token_score("foo_bar", nullptr, kAllFlags, q.tokens[1]).score;
    EXPECT_EQ(h->total, foo + bar + 100);
    EXPECT_EQ(h->score(0), foo);
    EXPECT_EQ(h->score(1), bar);
    // A negated match yields a record even when no positive token matched.
    auto n = name_hit("baz", q, pos, neg, q.joined());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->flags & kNameNegated, kNameNegated);
    EXPECT_EQ(n->matched, 0);
    EXPECT_FALSE(name_hit("qqq", q, pos, neg, q.joined()));
    // Record flags for dots and bundles.
    auto app = name_hit(".app", q, {}, {}, "");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->flags, kNamePassed | kNameDot | kNameApp);
    auto upper = name_hit("X.APP", q, {}, {}, "");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->flags & kNameApp, 0);
}

TEST(QueryScore, EightTokensFillTheMatchedByte) {
    Query q;
    for (int i = 0; i < 8; ++i)
        q.push_token("a");
    std::vector<const Token*> pos;
    for (const Token& t : q.tokens)
        pos.push_back(&t);
    std::string name(1, 'a');
    auto h = name_hit(name, q, pos, {}, q.joined());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->matched, 0xFF);
    EXPECT_EQ(h->total, 8 * 132 + 0);
}

TEST(QueryScore, LongNamesAndPatternsAgreeWithShortForm) {
    // The kernel has one path; check that padding after a name never matters.
    std::mt19937 rng(7);
    const std::string alphabet = "abcdeXY_.- 09";
    for (int round = 0; round < 2000; ++round) {
        std::string name;
        size_t len = 1 + rng() % 90;
        for (size_t i = 0; i < len; ++i)
            name.push_back(alphabet[rng() % alphabet.size()]);
        std::string pattern;
        size_t plen = 1 + rng() % 40;
        for (size_t i = 0; i < plen; ++i)
            pattern.push_back(static_cast<char>(std::tolower(alphabet[rng() % 6])));
        std::string padded = name + std::string(64, 'a');
        Match a = fuzzy_score_capped(name, nullptr, pattern, 116);
        Match b = fuzzy_score_capped(name, reinterpret_cast<const uint8_t*>(padded.data()), pattern, 116);
        ASSERT_EQ(a.matched, b.matched);
        if (a.matched) {
            ASSERT_EQ(a.score, b.score);
        }
    }
}

TEST(QueryMatchPath, Table) {
    struct Case {
        std::string query;
        std::string path;
        uint8_t kind;
        uint64_t size;
        bool matched;
        int32_t score;
    };
    std::vector<Case> cases = {
        {"in:/data/a x", "/data/a", 0, 0, false, 0},
        {"in:/data/a", "/data/ab/x", 0, 0, false, 0},
        {"in:/data/a", "/data/a/x", 0, 0, true, 0},
        {"ext:bashrc", "/h/.bashrc", 0, 0, true, 0},
        {"ext:bashrc", "/h/Makefile", 0, 0, false, 0},
        {"size:0..100", "/x", 0, 0, true, 0},
        {"size:0..100", "/x", 0, 100, true, 0},
        {"size:0..100", "/x", 0, 101, false, 0},
        {"foo bar", "/p/bar/foo.txt", 0, 0, true, 313},
        {"foo bar", "/p/x/foo.txt", 0, 0, false, 0},
        {"foo bar", "/p/foo/bar-dir/x.txt", 0, 0, false, 0},
        {"foo !old", "/p/old/foo.txt", 0, 0, false, 0},
        {"!old", "/p/new/foo.txt", 0, 0, true, 0},
        {"!old", "/p/old/foo.txt", 0, 0, false, 0},
        {"kind:dir", "/p/link", 2, 0, false, 0},
        {"type:app", "/p/link.app", 2, 0, true, 0},
        {"x", "/p/", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + " " + c.path);
        auto q = Query::parse(c.query, "/h", 0);
        ASSERT_TRUE(q);
        auto [matched, score] = q->match_path(c.path, c.kind, c.size, 0);
        EXPECT_EQ(matched, c.matched);
        if (c.matched) {
            EXPECT_EQ(score, c.score);
        }
    }
}

TEST(QueryMatchPath, SlashWords) {
    auto q = Query::parse("src/main", "/h", 0);
    ASSERT_TRUE(q);
    int32_t main_c = token_score("main.c", nullptr, kAllFlags, q->tokens[1]).score;
    int32_t src_dir = token_score("src", nullptr, kAllFlags, q->tokens[0]).score;
    auto direct = q->match_path("/p/src/main.c", 0, 0, 0);
    EXPECT_TRUE(direct.first);
    EXPECT_EQ(direct.second, main_c + src_dir * 3 / 4 + 30);
    auto deeper = q->match_path("/p/src/x/main.c", 0, 0, 0);
    EXPECT_TRUE(deeper.first);
    EXPECT_EQ(deeper.second, main_c + src_dir * 3 / 4);
    int32_t src_txt = token_score("src.txt", nullptr, kAllFlags, q->tokens[0]).score;
    int32_t main_dir = token_score("main", nullptr, kAllFlags, q->tokens[1]).score;
    auto reversed = q->match_path("/p/main/src.txt", 0, 0, 0);
    EXPECT_TRUE(reversed.first);
    EXPECT_EQ(reversed.second, src_txt + main_dir * 3 / 4 - 40);
}

TEST(QueryMatchPath, FifthWordOnAFolderCountsSix) {
    auto q = Query::parse("a b c d e", "/h", 0);
    ASSERT_TRUE(q);
    auto r = q->match_path("/p/e/abcd", 0, 0, 0);
    ASSERT_TRUE(r.first);
    int32_t sum = 0;
    for (int i = 0; i < 4; ++i)
        sum += token_score("abcd", nullptr, kAllFlags, q->tokens[i]).score;
    EXPECT_EQ(r.second, sum + 6);
}

}  // namespace
}  // namespace kestrin::query
