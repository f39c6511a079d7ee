#include "kestrin/content/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

namespace kestrin::content {
namespace {

std::vector<uint32_t> random_set(std::mt19937& rng, uint32_t universe, size_t n) {
    std::set<uint32_t> s;
    std::uniform_int_distribution<uint32_t> pick(0, universe - 1);
    while (s.size() < n) s.insert(pick(rng));
    return {s.begin(), s.end()};
}

List open_encoded(const std::vector<uint8_t>& bytes, uint8_t form, uint32_t universe) {
    std::optional<List> l = open_list(form, bytes, universe);
    EXPECT_TRUE(l.has_value());
    return l.value_or(List{});
}

bool bit(const std::vector<uint8_t>& bytes, uint64_t q) { return (bytes[q / 8] >> (q % 8)) & 1; }

TEST(ContentCodec, GammaCodes) {
    BitStream s;
    gamma_put(s, 5);
    ASSERT_EQ(s.bits, 5u);
    const bool want[5] = {false, false, true, true, false};
    for (int q = 0; q < 5; ++q) EXPECT_EQ(bit(s.bytes, q), want[q]) << q;

    BitStream one;
    gamma_put(one, 1);
    EXPECT_EQ(one.bits, 1u);
    EXPECT_EQ(one.bytes, std::vector<uint8_t>{1});
}

TEST(ContentCodec, SingleValueOfTwentyIsSmall) {
    const uint32_t v[] = {13};
    uint8_t form = 9;
    const std::vector<uint8_t> bytes = encode_list(20, v, &form);
    EXPECT_EQ(form, kFormSmall);
    // Gamma code of 1 (one bit 1), then 13 in a 5-bit field (bit length of 19).
    EXPECT_EQ(bytes, std::vector<uint8_t>{1 | (13 << 1)});
    const List l = open_encoded(bytes, form, 20);
    EXPECT_EQ(l.ic.count, 1u);
    EXPECT_EQ(l.ic.start_bit, 1u);
}

TEST(ContentCodec, FullRangeTakesNoBits) {
    const uint32_t v[] = {5, 6, 7};
    BitStream s;
    ic_put(s, v, 3, 5, 7);
    EXPECT_EQ(s.bits, 0u);
    uint32_t out[3] = {};
    uint64_t at = 0;
    ASSERT_TRUE(ic_get({}, at, out, 3, 5, 7));
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 3), std::vector<uint32_t>(v, v + 3));
}

TEST(ContentCodec, FormChoice) {
    struct Case {
        uint64_t n, universe;
        uint8_t form;
    };
    const Case cases[] = {
        {1, 1, kFormBitmap},        {10, 10, kFormBitmap},      {1, 8, kFormSmall},   {2, 15, kFormBitmap},
        {128, 1024, kFormSmall},    {129, 1032, kFormBlocked},  {129, 1031, kFormBitmap},
        {200, 100000, kFormBlocked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " of " << c.universe);
        EXPECT_EQ(choose_form(c.n, c.universe), c.form);
    }
}

TEST(ContentCodec, BlockedLayout) {
    std::mt19937 rng(7);
    const std::vector<uint32_t> v = random_set(rng, 100000, 200);
    uint8_t form = 0;
    const std::vector<uint8_t> bytes = encode_list(100000, v, &form);
    ASSERT_EQ(form, kFormBlocked);
    uint32_t count;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 200u);
    const List l = open_encoded(bytes, form, 100000);
    ASSERT_EQ(l.ic.skip_count(), 1u);
    EXPECT_EQ(l.ic.skip_value(0), v[127]);
    // Block 0 codes 127 values below the skip value; block 1 starts at the skip's bit offset.
    std::vector<uint32_t> out(127);
    uint64_t at = 0;
    ASSERT_TRUE(ic_get(l.ic.data, at, out.data(), 127, 0, v[127] - 1));
    EXPECT_EQ(at, l.ic.skip_bit(0));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), v.begin()));
    out.resize(72);
    ASSERT_TRUE(ic_get(l.ic.data, at, out.data(), 72, v[127] + 1, 99999));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), v.begin() + 128));

    // 129 values: one skip entry and a last block of one value.
    const std::vector<uint32_t> w = random_set(rng, 1032, 129);
    const std::vector<uint8_t> b2 = encode_list(1032, w, &form);
    ASSERT_EQ(form, kFormBlocked);
    const List l2 = open_encoded(b2, form, 1032);
    EXPECT_EQ(l2.ic.skip_count(), 1u);
    uint32_t last[kBlockSize];
    ASSERT_EQ(l2.ic.block(1, last), 1u);
    EXPECT_EQ(last[0], w[128]);

    // 256 values have one skip entry, 257 have two.
    for (auto [n, skips] : {std::pair<size_t, uint32_t>{256, 1}, {257, 2}}) {
        const std::vector<uint32_t> x = random_set(rng, 100000, n);
        const std::vector<uint8_t> b = encode_list(100000, x, &form);
        EXPECT_EQ(open_encoded(b, form, 100000).ic.skip_count(), skips) << n;
    }
}

// Every reader against a plain sorted vector, over random sets of every form.
TEST(ContentCodec, RoundTripsOfRandomSets) {
    std::mt19937 rng(42);
    struct Shape {
        uint32_t universe;
        size_t n;
        uint8_t form;
    };
    const Shape shapes[] = {
        {1, 1, kFormBitmap},         {20, 1, kFormSmall},         {64, 9, kFormBitmap},
        {1000, 200, kFormBitmap},    {1024, 128, kFormSmall},     {5000, 60, kFormSmall},
        {1032, 129, kFormBlocked},   {100000, 200, kFormBlocked}, {100000, 3000, kFormBlocked},
        {0xFFFFFFFFu, 300, kFormBlocked}, {0xFFFFFFFFu, 2, kFormSmall}, {4096, 512, kFormBlocked},
    };
    for (const Shape& sh : shapes) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(testing::Message() << sh.n << " of " << sh.universe << " round " << round);
            std::vector<uint32_t> v = random_set(rng, sh.universe, sh.n);
            if (round == 1 && sh.n <= sh.universe) {
                // A dense run at the end of the universe, to hit zero-width codes.
                v.clear();
                for (uint32_t i = 0; i < sh.n; ++i) v.push_back(sh.universe - static_cast<uint32_t>(sh.n) + i);
            }
            uint8_t form = 9;
            const std::vector<uint8_t> bytes = encode_list(sh.universe, v, &form);
            ASSERT_EQ(form, sh.form);
            const List l = open_encoded(bytes, form, sh.universe);
            EXPECT_EQ(l.count(), v.size());

            std::vector<uint32_t> all;
            ASSERT_TRUE(l.decode(0, sh.universe, all));
            ASSERT_EQ(all, v);

            std::uniform_int_distribution<uint32_t> pick(0, sh.universe - 1);
            for (int k = 0; k < 5; ++k) {
                uint32_t from = pick(rng), to = pick(rng);
                if (from > to) std::swap(from, to);
                std::vector<uint32_t> got;
                ASSERT_TRUE(l.decode(from, to, got));
                std::vector<uint32_t> want;
                for (uint32_t x : v) {
                    if (x >= from && x < to) want.push_back(x);
                }
                EXPECT_EQ(got, want) << from << ".." << to;
            }

            // retain with few query values (per-value tests) and many (one cursor walk).
            for (size_t queries : {size_t{3}, v.size() * 2 + 10}) {
                std::vector<uint32_t> q = random_set(rng, sh.universe, std::min<size_t>(queries, sh.universe));
                for (size_t i = 0; i < v.size(); i += 3) q.push_back(v[i]);
                std::sort(q.begin(), q.end());
                q.erase(std::unique(q.begin(), q.end()), q.end());
                std::vector<uint32_t> want;
                std::set_intersection(q.begin(), q.end(), v.begin(), v.end(), std::back_inserter(want));
                std::vector<uint32_t> kept = q;
                ASSERT_TRUE(l.retain(kept));
                EXPECT_EQ(kept, want) << queries << " queries";
                for (size_t i = 0; i < q.size(); i += 5) {
                    EXPECT_EQ(l.has(q[i]), std::binary_search(v.begin(), v.end(), q[i])) << q[i];
                }
            }

            if (!l.is_bitmap()) {
                Cursor c(l.ic);
                uint32_t target = 0;
                while (true) {
                    const auto want = std::lower_bound(v.begin(), v.end(), target);
                    const std::optional<uint32_t> got = c.seek(target);
                    if (want == v.end()) {
                        EXPECT_FALSE(got.has_value());
                        break;
                    }
                    ASSERT_TRUE(got.has_value()) << target;
                    ASSERT_EQ(*got, *want) << target;
                    const uint64_t step = std::uniform_int_distribution<uint64_t>(0, 3 * sh.universe / sh.n)(rng);
                    if (target + step >= sh.universe) break;
                    target = static_cast<uint32_t>(target + step);
                }
            }
        }
    }
}

TEST(ContentCodec, CursorEdges) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < 300; ++i) v.push_back(i * 11 + 3);
    uint8_t form = 0;
    const std::vector<uint8_t> bytes = encode_list(100000, v, &form);
    ASSERT_EQ(form, kFormBlocked);
    const List l = open_encoded(bytes, form, 100000);

    Cursor c(l.ic);
    // The last value of block 0 comes from block 0.
    ASSERT_EQ(c.seek(v[127]), v[127]);
    EXPECT_EQ(c.block, 0u);
    EXPECT_EQ(c.seek(v[128]), v[128]);
    EXPECT_EQ(c.block, 1u);
    EXPECT_EQ(c.seek(v[299]), v[299]);
    EXPECT_EQ(c.seek(v[299] + 1), std::nullopt);
    EXPECT_EQ(c.seek(v[299] + 2), std::nullopt) << "stays exhausted";

    Cursor jump(l.ic);
    EXPECT_EQ(jump.seek(v[280] - 1), v[280]) << "a fresh cursor jumps straight to the last block";
    EXPECT_EQ(jump.block, 2u);

    std::vector<uint32_t> none;
    EXPECT_TRUE(l.decode(500, 500, none));
    EXPECT_TRUE(none.empty());
    std::vector<uint32_t> empty;
    EXPECT_TRUE(l.retain(empty));
    EXPECT_TRUE(empty.empty());
}

TEST(ContentCodec, IcHasDecodesOnlyWhatItNeeds) {
    std::mt19937 rng(3);
    const std::vector<uint32_t> v = random_set(rng, 5000, 100);
    BitStream s;
    ic_put(s, v.data(), v.size(), 0, 4999);
    std::array<uint32_t, kBlockSize> scratch;
    for (uint32_t t = 0; t < 5000; t += 7) {
        EXPECT_EQ(ic_has(s.bytes, 0, v.size(), 0, 4999, t, scratch), std::binary_search(v.begin(), v.end(), t)) << t;
    }
    for (uint32_t t : v) EXPECT_TRUE(ic_has(s.bytes, 0, v.size(), 0, 4999, t, scratch)) << t;
}

TEST(ContentCodec, BitmapRetainDropsValuesBeyondIt) {
    const uint32_t v[] = {1, 3, 6};
    uint8_t form = 0;
    const std::vector<uint8_t> bytes = encode_list(7, v, &form);
    ASSERT_EQ(form, kFormBitmap);
    const List l = open_encoded(bytes, form, 7);
    std::vector<uint32_t> q = {0, 1, 3, 6, 7, 8, 900};
    ASSERT_TRUE(l.retain(q));
    EXPECT_EQ(q, (std::vector<uint32_t>{1, 3, 6}));
}

TEST(ContentCodec, PushSetsOffsetFlagsAndRefusesBadLists) {
    Postings p;
    const uint32_t dense[] = {0, 1, 2};
    const uint32_t sparse[] = {5};
    std::vector<uint32_t> many;
    for (uint32_t i = 0; i < 200; ++i) many.push_back(i * 50);
    ASSERT_TRUE(p.push(16, 10, dense));   // 3 of 16: a bitmap of 2 bytes
    ASSERT_TRUE(p.push(16, 11, sparse));  // 1 of 16: a small list
    ASSERT_TRUE(p.push(10000, 20, many));
    ASSERT_EQ(p.keys, (std::vector<uint32_t>{10, 11, 20}));
    EXPECT_EQ(p.offsets[0], 0u | kOffsetBitmap);
    EXPECT_EQ(p.offsets[1] & ~kOffsetMask, 0u) << "small list";
    EXPECT_EQ(p.offsets[2] & ~kOffsetMask, kOffsetBlocked);
    EXPECT_EQ(p.offsets[1] & kOffsetMask, 2u) << "after the 2-byte bitmap";

    const uint32_t unsorted[] = {4, 2};
    const uint32_t outside[] = {16};
    const size_t before = p.data.size();
    EXPECT_FALSE(p.push(16, 30, unsorted));
    EXPECT_FALSE(p.push(16, 31, outside));
    EXPECT_FALSE(p.push(16, 32, std::span<const uint32_t>()));
    EXPECT_FALSE(p.push(16, 20, sparse)) << "keys ascend";
    EXPECT_EQ(p.data.size(), before);
    EXPECT_EQ(p.keys.size(), 3u);
}

TEST(ContentCodec, AndBitsAndSetBits) {
    const std::vector<uint8_t> ff = {0xFF, 0xFF};
    std::vector<uint32_t> out;
    const Bytes one[] = {ff};
    and_bits(one, 5, 12, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{5, 6, 7, 8, 9, 10, 11}));

    // Two bitmaps; the shorter one ends the range.
    std::vector<uint8_t> a(20, 0), b(9, 0);
    for (uint32_t p : {3u, 40u, 64u, 71u, 100u, 150u}) a[p / 8] |= 1 << (p % 8);
    for (uint32_t p : {3u, 4u, 64u, 71u}) b[p / 8] |= 1 << (p % 8);
    const Bytes two[] = {a, b};
    out.clear();
    and_bits(two, 0, 1000, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{3, 64, 71}));
    out.clear();
    and_bits(two, 4, 71, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{64}));

    const uint64_t words[] = {0b1010, 0b1};
    EXPECT_EQ(set_bits(words, 3), (std::vector<uint32_t>{1, 3, 64}));
    EXPECT_TRUE(set_bits({}).empty());
}

// Corrupt bytes never make a reader leave its input, and what it yields stays in range.
TEST(ContentCodec, CorruptListsAreRefusedOrReadSafely) {
    std::mt19937 rng(99);
    const uint32_t universe = 50000;
    const std::vector<uint32_t> v = random_set(rng, universe, 700);
    uint8_t form = 0;
    const std::vector<uint8_t> good = encode_list(universe, v, &form);
    ASSERT_EQ(form, kFormBlocked);
    size_t refused = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bad = good;
        if (round % 3 == 0) {
            bad.resize(std::uniform_int_distribution<size_t>(0, good.size() - 1)(rng));
        } else {
            for (int k = 0; k < 1 + round % 4; ++k) {
                bad[std::uniform_int_distribution<size_t>(0, bad.size() - 1)(rng)] ^=
                    static_cast<uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(rng));
            }
        }
        for (uint8_t f : {kFormSmall, kFormBlocked, kFormBitmap}) {
            const std::optional<List> l = open_list(f, bad, universe);
            if (!l) {
                ++refused;
                continue;
            }
            std::vector<uint32_t> out;
            const bool ok = l->decode(0, universe, out);
            for (size_t i = 0; i < out.size(); ++i) {
                ASSERT_LT(out[i], universe);
                if (i > 0) {
                    ASSERT_LT(out[i - 1], out[i]);
                }
            }
            std::vector<uint32_t> q = v;
            const bool kept = l->retain(q);
            (void)ok;
            (void)kept;
            ASSERT_LE(q.size(), v.size());
            Cursor c(l->ic);
            if (!l->is_bitmap()) {
                uint32_t t = 0;
                while (auto got = c.seek(t)) {
                    ASSERT_LT(*got, universe);
                    ASSERT_GE(*got, t);
                    t = *got + 1;
                }
            }
        }
    }
    EXPECT_GT(refused, 0u);
    EXPECT_FALSE(open_list(kFormSmall, std::vector<uint8_t>{0, 0, 0, 0}, 100)) << "no gamma code";
    EXPECT_FALSE(open_list(kFormBlocked, std::vector<uint8_t>{200, 0, 0, 0}, 100)) << "count above the universe";
    EXPECT_FALSE(open_list(kFormBitmap, std::vector<uint8_t>{0xFF}, 100)) << "bitmap shorter than the universe";
    EXPECT_FALSE(open_list(3, std::vector<uint8_t>{1}, 100));
}

}  // namespace
}  // namespace kestrin::content
