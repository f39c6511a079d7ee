#pragma once
// Helpers shared by the segment build and merge tests: a naive reference for a
// body's trigram keys and a reader that turns a segment's key table back into
// (key -> bodies) and (key -> document paths) maps.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/content/codec.h"
#include "kestrin/content/keys.h"
#include "kestrin/content/segment.h"

namespace content_test {

using kestrin::content::Segment;

// Trigram keys of the ASCII-lowercased bytes plus the key of the last two bytes
// (low byte 0), computed byte by byte.
inline std::set<uint32_t> reference_keys(std::string_view body) {
    auto low = [](char c) -> uint32_t {
        auto u = static_cast<unsigned char>(c);
        return (u >= 'A' && u <= 'Z') ? u + 32 : u;
    };
    std::set<uint32_t> keys;
    if (body.size() >= 2)
        keys.insert(low(body[body.size() - 2]) << 16 | low(body[body.size() - 1]) << 8);
    for (size_t i = 0; i + 3 <= body.size(); ++i) {
        keys.insert(low(body[i]) << 16 | low(body[i + 1]) << 8 | low(body[i + 2]));
    }
    return keys;
}

// Every trigram key of the segment with the content numbers of its list.
inline std::map<uint32_t, std::vector<uint32_t>> trigram_table(const Segment& seg) {
    std::map<uint32_t, std::vector<uint32_t>> table;
    auto walk = seg.entries_from(0);
    while (auto entry = walk.next()) {
        if (entry->key >= (1u << 24))
            continue;
        auto list = seg.list_of(entry->form, entry->bytes);
        EXPECT_TRUE(list.has_value()) << "key " << entry->key;
        if (!list)
            continue;
        std::vector<uint32_t> values;
        EXPECT_TRUE(list->decode(0, seg.contents(), values));
        table[entry->key] = values;
    }
    return table;
}

// The paths of the segment's documents whose gid is the gid of a content entry
// that the list of `key` holds.
inline std::set<std::string> docs_listed(const Segment& seg, uint32_t key) {
    std::set<std::string> paths;
    auto list = seg.list(key);
    if (!list)
        return paths;
    std::vector<uint32_t> contents;
    EXPECT_TRUE(list->decode(0, seg.contents(), contents));
    std::set<uint32_t> gids;
    for (uint32_t c : contents)
        gids.insert(seg.content_gid(c));
    for (uint32_t d = 0; d < seg.docs(); ++d) {
        if (gids.count(seg.gid(d)))
            paths.insert(seg.path(d));
    }
    return paths;
}

// Expected trigram table: for every content entry of the segment, the keys of
// its body, found by content hash among `bodies`.
inline std::map<uint32_t, std::vector<uint32_t>> expected_table(const Segment& seg,
                                                                const std::map<uint64_t, std::string>& bodies) {
    std::map<uint32_t, std::vector<uint32_t>> table;
    for (uint32_t c = 0; c < seg.contents(); ++c) {
        auto it = bodies.find(seg.content_hash(c));
        EXPECT_NE(it, bodies.end()) << "content " << c << " has a body the corpus doesn't hold";
        if (it == bodies.end())
            continue;
        for (uint32_t key : reference_keys(it->second))
            table[key].push_back(c);
    }
    return table;
}

// Checks every content entry's Bloom filter against its body: ceil(3m/64) words
// for the m distinct five-byte hashes, and every hash of the body tested present.
inline void expect_blooms(const Segment& seg, const std::map<uint64_t, std::string>& bodies) {
    for (uint32_t c = 0; c < seg.contents(); ++c) {
        auto it = bodies.find(seg.content_hash(c));
        if (it == bodies.end())
            continue;
        std::vector<uint32_t> hashes = kestrin::content::five_hashes(it->second);
        std::set<uint32_t> distinct(hashes.begin(), hashes.end());
        SCOPED_TRACE(it->second.substr(0, 40));
        EXPECT_EQ(seg.bloom(c).size(), kestrin::content::bloom_words_for(distinct.size()));
        for (uint32_t x : distinct)
            EXPECT_TRUE(kestrin::content::bloom_may_hold(seg.bloom(c), x)) << x;
    }
}

}  // namespace content_test
