#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content_build_fixture.h"
#include "kestrin/content/build.h"
#include "kestrin/content/docs.h"
#include "kestrin/content/keys.h"
#include "kestrin/content/merge.h"
#include "kestrin/content/segment.h"
#include "support/temp_dir.h"

namespace {

using kestrin::content::build_segment;
using kestrin::content::content_hash;
using kestrin::content::Docs;
using kestrin::content::kNone;
using kestrin::content::merge;
using kestrin::content::Segment;
using kestrin::content::trigram_key;
using testing_support::TempDir;

const std::string kLarge = [] {
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += "a shared line that makes this body large\n";
    return s;
}();

// Two segments built from one Docs, so their gids are distinct and the second
// refers to the large body the first holds:
//   segment 1: p/1.txt apple, p/2.txt banana, p/3.txt cherry, p/4.txt large
//   segment 2: q/1.txt date, q/2.txt elder, q/3.txt large (no entry of its own)
struct TwoSegments {
    TempDir dir;
    std::string content = dir.mkdir("content");
    std::map<uint64_t, std::string> bodies;
    std::vector<Segment> segs;

    TwoSegments() {
        const std::vector<std::pair<std::string, std::string>> files = {
            {"p/1.txt", "apple pie\n"}, {"p/2.txt", "banana split\n"}, {"p/3.txt", "cherry tart\n"},
            {"p/4.txt", kLarge},        {"q/1.txt", "date loaf\n"},    {"q/2.txt", "elder flower\n"},
            {"q/3.txt", kLarge},
        };
        Docs docs;
        uint32_t mtime = 1700000000;
        for (const auto& [rel, body] : files) {
            bodies[content_hash(body)] = body;
            docs.push(dir.write("corpus/" + rel, body), body.size(), mtime++);
        }
        docs.sort();
        for (auto [id, range] : {std::pair{1, std::pair{0, 4}}, std::pair{2, std::pair{4, 7}}}) {
            auto seg = build_segment(content, id, docs, range.first, range.second);
            EXPECT_TRUE(seg.has_value());
            if (seg)
                segs.push_back(std::move(*seg));
        }
    }

    std::string path(const std::string& rel) const { return dir / ("corpus/" + rel); }

    // What the store's linking does: every live document of `users` counts once
    // for the entry holding its gid, in whichever of `segs` that entry lies.
    void count_uses(const std::vector<const Segment*>& users) {
        for (Segment& s : segs) {
            s.counts() = {};
            s.counts().records = s.contents();
        }
        for (const Segment* user : users) {
            for (uint32_t d = 0; d < user->docs(); ++d) {
                if (user->is_dead(d) || user->gid(d) == kNone)
                    continue;
                for (Segment& s : segs) {
                    for (uint32_t c = 0; c < s.contents(); ++c) {
                        if (s.content_gid(c) == user->gid(d))
                            s.counts().add(c);
                    }
                }
            }
        }
    }

    std::vector<const Segment*> inputs() const { return {&segs[0], &segs[1]}; }
};

std::vector<std::string> paths_of(const Segment& seg) {
    std::vector<std::string> paths;
    for (uint32_t d = 0; d < seg.docs(); ++d)
        paths.push_back(seg.path(d));
    return paths;
}

TEST(ContentMerge, AllLiveKeepsDocumentsEntriesAndListsInInputOrder) {
    TwoSegments t;
    ASSERT_EQ(t.segs.size(), 2u);
    t.count_uses(t.inputs());
    std::optional<Segment> merged = merge(t.content, 3, t.inputs());
    ASSERT_TRUE(merged.has_value());
    EXPECT_TRUE(std::filesystem::exists(t.content + "/seg-000003.ksc"));

    std::vector<std::string> want_paths = paths_of(t.segs[0]);
    for (const std::string& p : paths_of(t.segs[1]))
        want_paths.push_back(p);
    EXPECT_EQ(paths_of(*merged), want_paths);
    uint32_t d = 0;
    for (const Segment& s : t.segs) {
        for (uint32_t i = 0; i < s.docs(); ++i, ++d) {
            EXPECT_EQ(merged->gid(d), s.gid(i));
            EXPECT_EQ(merged->size(d), s.size(i));
            EXPECT_EQ(merged->mtime(d), s.mtime(i));
            EXPECT_EQ(merged->rank(d), s.rank(i));
        }
    }
    ASSERT_EQ(merged->contents(), t.segs[0].contents() + t.segs[1].contents());
    uint32_t c = 0;
    for (const Segment& s : t.segs) {
        for (uint32_t i = 0; i < s.contents(); ++i, ++c) {
            EXPECT_EQ(merged->content_hash(c), s.content_hash(i));
            EXPECT_EQ(merged->content_gid(c), s.content_gid(i));
            EXPECT_EQ(std::vector<uint64_t>(merged->bloom(c).begin(), merged->bloom(c).end()),
                      std::vector<uint64_t>(s.bloom(i).begin(), s.bloom(i).end()));
        }
    }

    // Every list is the first input's followed by the second's shifted by its entry count.
    auto want = content_test::trigram_table(t.segs[0]);
    for (const auto& [key, values] : content_test::trigram_table(t.segs[1])) {
        for (uint32_t v : values)
            want[key].push_back(v + t.segs[0].contents());
    }
    EXPECT_EQ(content_test::trigram_table(*merged), want);
    EXPECT_EQ(content_test::trigram_table(*merged), content_test::expected_table(*merged, t.bodies));
    EXPECT_EQ(content_test::docs_listed(*merged, trigram_key('s', 'h', 'a')),
              (std::set<std::string>{t.path("p/4.txt"), t.path("q/3.txt")}));
}

TEST(ContentMerge, DeadDocumentsAndUnusedEntriesAreDropped) {
    TwoSegments t;
    ASSERT_EQ(t.segs.size(), 2u);
    // banana (only user dead), date (only user dead), and the large body's
    // first holder p/4.txt, whose entry q/3.txt still uses.
    ASSERT_TRUE(t.segs[0].mark_dead(1));  // p/2.txt
    ASSERT_TRUE(t.segs[0].mark_dead(3));  // p/4.txt
    ASSERT_TRUE(t.segs[1].mark_dead(0));  // q/1.txt
    t.count_uses(t.inputs());

    std::optional<Segment> merged = merge(t.content, 3, t.inputs());
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(paths_of(*merged),
              (std::vector<std::string>{t.path("p/1.txt"), t.path("p/3.txt"), t.path("q/2.txt"), t.path("q/3.txt")}));
    std::set<uint64_t> hashes;
    for (uint32_t c = 0; c < merged->contents(); ++c)
        hashes.insert(merged->content_hash(c));
    EXPECT_EQ(hashes, (std::set<uint64_t>{content_hash(std::string_view("apple pie\n")),
                                          content_hash(std::string_view("cherry tart\n")),
                                          content_hash(std::string_view("elder flower\n")), content_hash(kLarge)}));
    for (uint32_t c = 0; c < merged->contents(); ++c) {
        ASSERT_NE(merged->first_doc(c), kNone);
        EXPECT_EQ(merged->gid(merged->first_doc(c)), merged->content_gid(c));
    }
    EXPECT_EQ(content_test::trigram_table(*merged), content_test::expected_table(*merged, t.bodies));
    for (const char* gone : {"ban", "dat"}) {
        SCOPED_TRACE(gone);
        EXPECT_FALSE(merged->list(trigram_key(gone[0], gone[1], gone[2])).has_value());
    }
    EXPECT_EQ(content_test::docs_listed(*merged, trigram_key('s', 'h', 'a')), std::set<std::string>{t.path("q/3.txt")});
    EXPECT_EQ(content_test::docs_listed(*merged, trigram_key('a', 'p', 'p')), std::set<std::string>{t.path("p/1.txt")});
}

TEST(ContentMerge, EntriesWithoutUseSetsOrUsersElsewhere) {
    TwoSegments t;
    ASSERT_EQ(t.segs.size(), 2u);
    // Only the second segment's documents use entries; the first has no use
    // sets at all, except its large body, which the second segment uses.
    t.count_uses({&t.segs[1]});
    std::optional<Segment> outside = merge(t.content, 3, std::vector<const Segment*>{&t.segs[0]});
    ASSERT_TRUE(outside.has_value());
    EXPECT_EQ(outside->docs(), t.segs[0].docs());
    ASSERT_EQ(outside->contents(), 1u);
    EXPECT_EQ(outside->content_hash(0), content_hash(kLarge));
    EXPECT_EQ(outside->first_doc(0), 3u);  // p/4.txt still holds the body's gid

    t.segs[0].counts() = {};
    std::optional<Segment> none_used = merge(t.content, 4, std::vector<const Segment*>{&t.segs[0]});
    ASSERT_TRUE(none_used.has_value());
    EXPECT_EQ(none_used->docs(), t.segs[0].docs());
    EXPECT_EQ(none_used->contents(), 0u);
    EXPECT_EQ(none_used->keys(), 0u);

    for (uint32_t d = 0; d < t.segs[0].docs(); ++d)
        t.segs[0].mark_dead(d);
    EXPECT_FALSE(merge(t.content, 5, std::vector<const Segment*>{&t.segs[0]}).has_value());
    EXPECT_FALSE(std::filesystem::exists(t.content + "/seg-000005.ksc"));
}

TEST(ContentMerge, EntryUsedOnlyOutsideTheMergeKeepsNoFirstDocument) {
    TwoSegments t;
    ASSERT_EQ(t.segs.size(), 2u);
    t.segs[0].mark_dead(3);  // p/4.txt: the large body's holder
    t.count_uses(t.inputs());
    std::optional<Segment> merged = merge(t.content, 3, std::vector<const Segment*>{&t.segs[0]});
    ASSERT_TRUE(merged.has_value());
    bool found = false;
    for (uint32_t c = 0; c < merged->contents(); ++c) {
        if (merged->content_hash(c) != content_hash(kLarge))
            continue;
        found = true;
        EXPECT_EQ(merged->first_doc(c), kNone);
    }
    EXPECT_TRUE(found);
}

// The form of a key's list is chosen afresh for the merged universe: a bitmap
// may become a small list and a small list a bitmap.
TEST(ContentMerge, ListFormsFollowTheNewUniverse) {
    TempDir dir;
    std::string content = dir.mkdir("content");
    std::map<uint64_t, std::string> bodies;
    Docs docs;
    for (int i = 0; i < 100; ++i) {
        std::string body = (i < 50 ? "zzz " : i < 90 ? "other " : "other yyy ") + std::to_string(i) + "\n";
        bodies[content_hash(body)] = body;
        char name[32];
        std::snprintf(name, sizeof name, "corpus/f%03d.txt", i);
        docs.push(dir.write(name, body), body.size(), 1700000000);
    }
    docs.sort();
    std::optional<Segment> seg = build_segment(content, 1, docs, 0, docs.size());
    ASSERT_TRUE(seg.has_value());
    for (uint32_t d = 2; d < 80; ++d)
        seg->mark_dead(d);  // keeps zzz 0-1, other 80-89, other yyy 90-99
    seg->counts().records = seg->contents();
    for (uint32_t c = 0; c < seg->contents(); ++c) {
        if (!seg->is_dead(seg->first_doc(c)))
            seg->counts().add(c);
    }
    std::optional<Segment> merged = merge(content, 2, std::vector<const Segment*>{&*seg});
    ASSERT_TRUE(merged.has_value());
    ASSERT_EQ(merged->contents(), 22u);

    auto form_of = [](const Segment& s, uint32_t key) -> int {
        auto walk = s.entries_from(0);
        while (auto e = walk.next()) {
            if (e->key == key)
                return e->form;
        }
        return -1;
    };
    struct Case {
        const char* key;
        int before, after;
    };
    for (const Case& c : {Case{"zzz", kestrin::content::kFormBitmap, kestrin::content::kFormSmall},
                          Case{"yyy", kestrin::content::kFormSmall, kestrin::content::kFormBitmap}}) {
        SCOPED_TRACE(c.key);
        uint32_t key = trigram_key(c.key[0], c.key[1], c.key[2]);
        EXPECT_EQ(form_of(*seg, key), c.before);
        EXPECT_EQ(form_of(*merged, key), c.after);
    }
    EXPECT_EQ(content_test::trigram_table(*merged), content_test::expected_table(*merged, bodies));
}

}  // namespace
