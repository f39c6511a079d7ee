#include "kestrin/content/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kestrin::content {
namespace {

// Trigram keys of a body plus its tail key, sorted and distinct (what a body contributes).
std::vector<uint32_t> body_keys(std::string_view body) {
    std::vector<uint32_t> keys = trigrams_small(body);
    if (body.size() >= 2) {
        keys.push_back(tail_key(static_cast<uint8_t>(body[body.size() - 2]), static_cast<uint8_t>(body.back())));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

TEST(ContentKeys, TrigramAndTailKeysOfSmallBodies) {
    struct Case {
        std::string body;
        std::vector<uint32_t> keys;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {}},
        {"ab", {0x616200}},
        {"hello", {0x656C6C, 0x68656C, 0x6C6C6F, 0x6C6F00}},
        {"HELLO", {0x656C6C, 0x68656C, 0x6C6C6F, 0x6C6F00}},
        {"aaaa", {0x616100, 0x616161}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(body_keys(c.body), c.keys);
    }
}

TEST(ContentKeys, FoldingTouchesOnlyAsciiCapitals) {
    EXPECT_EQ(fold('A'), 'a');
    EXPECT_EQ(fold('Z'), 'z');
    EXPECT_EQ(fold('@'), '@');
    EXPECT_EQ(fold('['), '[');
    EXPECT_EQ(fold(0xC4), 0xC4) << "bytes from 0x80 up stay";
    EXPECT_EQ(trigram_key(0xC3, 'A', 'b'), 0xC36162u);
    EXPECT_LT(trigram_key(0xFF, 0xFF, 0xFF), kTrigramEnd);
}

TEST(ContentKeys, FiveByteHashAndBloomBitsOfHello) {
    const std::vector<uint32_t> hashes = five_hashes("hello");
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0], 0x412488u);
    EXPECT_EQ(five_hashes("HeLLo"), hashes) << "five-byte hashes use folded bytes";
    EXPECT_EQ(five_hash(reinterpret_cast<const uint8_t*>("HELLO")), 0x412488u);
    EXPECT_TRUE(five_hashes("hell").empty());

    ASSERT_EQ(bloom_words_for(1), 1u);
    EXPECT_EQ(bloom_bits(0x412488, 1), (std::pair<uint64_t, uint64_t>{16, 33}));
    uint64_t word = 0;
    bloom_add({&word, 1}, 0x412488);
    EXPECT_EQ(word, (uint64_t{1} << 16) | (uint64_t{1} << 33));
    EXPECT_TRUE(bloom_may_hold({&word, 1}, 0x412488));
    EXPECT_FALSE(bloom_may_hold({}, 0x412488)) << "a body without five-byte windows holds none";
}

TEST(ContentKeys, BloomFilterHoldsEveryAddedHash) {
    const std::string text = "the quick brown fox jumps over the lazy dog, again and again";
    std::vector<uint32_t> hashes = five_hashes(text);
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    std::vector<uint64_t> filter(bloom_words_for(hashes.size()));
    ASSERT_EQ(filter.size(), (3 * hashes.size() + 63) / 64);
    for (uint32_t x : hashes) bloom_add(filter, x);
    for (uint32_t x : hashes) EXPECT_TRUE(bloom_may_hold(filter, x));
    size_t rejected = 0;
    for (uint32_t x : five_hashes("zyxwvutsrqponmlkjihgfedcba0123456789")) rejected += !bloom_may_hold(filter, x);
    EXPECT_GT(rejected, 0u) << "the filter rejects some hashes it never saw";
    EXPECT_EQ(bloom_words_for(0), 0u);
    EXPECT_EQ(bloom_words_for(21), 1u);
    EXPECT_EQ(bloom_words_for(22), 2u);
}

TEST(ContentKeys, SymbolKeysAreFnv1aWithTopBit) {
    EXPECT_EQ(symbol_key("main"), 0xEA90E208u);
    EXPECT_EQ(symbol_key(""), 0x811C9DC5u | kSymbolBit);
    EXPECT_NE(symbol_key("Foo"), symbol_key("foo")) << "symbol keys do not fold";
    EXPECT_GE(symbol_key("x"), kSymbolBit);
}

TEST(ContentKeys, ContentHashVectors) {
    EXPECT_EQ(content_hash(std::string_view()), 0xB6C5C3F255C4CBE2ull);
    EXPECT_EQ(content_hash(std::string_view("abc")), 0xF71AE03B76BF00BBull);
    EXPECT_NE(content_hash(std::string_view("hello")), content_hash(std::string_view("HELLO")));
}

TEST(ContentKeys, ContentHashSeesEveryByteAndTheLength) {
    // Lengths around the 32-byte block edge; changing any byte or appending a zero changes the hash.
    for (size_t n : {31u, 32u, 33u, 64u, 100u}) {
        SCOPED_TRACE(n);
        std::string body(n, 'q');
        for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>('a' + i % 26);
        const uint64_t h = content_hash(std::string_view(body));
        for (size_t i = 0; i < n; i += 7) {
            std::string changed = body;
            changed[i] ^= 1;
            EXPECT_NE(content_hash(std::string_view(changed)), h) << i;
        }
        EXPECT_NE(content_hash(std::string_view(body + std::string(1, '\0'))), h);
    }
}

TEST(ContentKeys, TrigramsSmallIsSortedAndDistinct) {
    EXPECT_TRUE(trigrams_small("ab").empty());
    EXPECT_EQ(trigrams_small("abcABC"), (std::vector<uint32_t>{0x616263, 0x626361, 0x636162}));
}

}  // namespace
}  // namespace kestrin::content
