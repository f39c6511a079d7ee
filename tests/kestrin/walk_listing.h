#pragma once
// A walk's listings as a map from relative path to kind, size and mtime, for
// comparing walks with each other and with what lstat says.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kestrin/walk.h"

namespace walk_testing {

struct Item {
    uint8_t flags = 0;
    uint64_t size = 0;
    uint32_t mtime = 0;
    bool operator==(const Item&) const = default;
};

// Rebuilds relative paths from a scan, checking the id invariants on the way:
// one listing per id from 0 to the highest, each descended entry's id matching
// exactly one listing reached once, no transient bit left.
inline std::map<std::string, Item> flatten(const std::vector<kestrin::walk::Listing>& listings) {
    namespace kw = kestrin::walk;
    std::map<uint32_t, const kw::Listing*> by_id;
    for (const auto& l : listings) {
        EXPECT_TRUE(by_id.emplace(l.dir, &l).second) << "two listings for id " << l.dir;
    }
    EXPECT_TRUE(by_id.count(0));
    if (!by_id.empty()) {
        EXPECT_EQ(by_id.rbegin()->first + 1, by_id.size()) << "ids have gaps";
    }
    std::map<std::string, Item> out;
    std::set<uint32_t> reached{0};
    std::vector<std::pair<std::string, const kw::Listing*>> stack{{"", by_id[0]}};
    while (!stack.empty()) {
        auto [prefix, l] = stack.back();
        stack.pop_back();
        if (!l) continue;
        for (const auto& e : l->entries) {
            EXPECT_EQ(e.flags & 0xF0, 0) << l->name(e);
            std::string path = prefix + std::string(l->name(e));
            EXPECT_TRUE(out.emplace(path, Item{e.flags, e.size, e.mtime}).second) << "listed twice: " << path;
            if (e.dir == kw::kNoDir) continue;
            EXPECT_EQ(e.kind(), kw::Kind::Folder) << path;
            EXPECT_TRUE(reached.insert(e.dir).second) << "id reached twice: " << e.dir;
            auto it = by_id.find(e.dir);
            EXPECT_NE(it, by_id.end()) << "no listing for " << path;
            if (it != by_id.end()) stack.emplace_back(path + "/", it->second);
        }
    }
    EXPECT_EQ(reached.size(), by_id.size()) << "listings not reached from the root";
    return out;
}

}  // namespace walk_testing
