// Building an index from listings and reading it back, checked against the
// listings themselves.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kestrin/index.h"
#include "kestrin/index/internal/big.h"
#include "kestrin/index/internal/format.h"
#include "support/log_capture.h"
#include "support/refuse_syscalls.h"
#include "support/temp_dir.h"
#include "tools/gen_tree/gen_tree.h"

namespace kestrin::index {
namespace {

using namespace std::literals;
using walk::Kind;
using walk::kNoDir;

constexpr uint8_t kFile = static_cast<uint8_t>(Kind::File);
constexpr uint8_t kFolder = static_cast<uint8_t>(Kind::Folder);
constexpr uint8_t kLink = static_cast<uint8_t>(Kind::Symlink);

struct Rec {
    std::string name;
    uint8_t flags = kFile;
    uint32_t dir = kNoDir;
    uint64_t size = 0;
    uint32_t mtime = 0;
};

walk::Listing listing(uint32_t dir, const std::vector<Rec>& recs) {
    walk::Listing l;
    l.dir = dir;
    for (const Rec& r : recs) {
        walk::Ent e;
        e.name_off = static_cast<uint32_t>(l.names.size());
        e.name_len = static_cast<uint16_t>(r.name.size());
        e.flags = r.flags;
        e.dir = r.dir;
        e.size = r.size;
        e.mtime = r.mtime;
        l.names += r.name;
        l.entries.push_back(e);
    }
    return l;
}

std::string name_of(const Index& idx, uint32_t e) {
    return std::string(idx.entry_name(e).view());
}

bool below(std::string_view path, std::string_view folder) {
    if (folder == "/")
        return path.size() > 1;
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

std::string parent_path(const std::string& p) {
    size_t slash = p.rfind('/');
    return slash == 0 ? "/" : p.substr(0, slash);
}

// Checks every query of `idx` against the tree it was built from.
void check_against(const Index& idx, const std::map<std::string, Item>& expect, std::string_view home) {
    ASSERT_EQ(idx.entries(), expect.size() + 1);
    std::vector<std::string> paths(idx.entries());
    for (uint32_t e = 0; e < idx.entries(); ++e)
        paths[e] = idx.path(e);
    EXPECT_EQ(paths[0], "/");
    for (const auto& [p, item] : expect) {
        SCOPED_TRACE(p);
        auto e = idx.lookup(p);
        ASSERT_TRUE(e);
        EXPECT_EQ(paths[*e], p);
        EXPECT_EQ(idx.flags(*e), item.flags & 0x0F);
        EXPECT_EQ(idx.size(*e), decode_size(encode_size(item.size)));
        EXPECT_EQ(idx.mtime(*e), item.mtime);
        auto parent = idx.lookup(parent_path(p));
        ASSERT_TRUE(parent);
        ASSERT_TRUE(idx.folder_of(*parent));
        EXPECT_EQ(idx.parent_folder(*e), *idx.folder_of(*parent));
    }
    // Folders: ids ascend with entries; children sorted; subtree ranges hold exactly the paths below.
    std::vector<uint32_t> folder_entries;
    for (uint32_t e = 0; e < idx.entries(); ++e) {
        if (auto f = idx.folder_of(e)) {
            EXPECT_EQ(*f, folder_entries.size());
            EXPECT_EQ(idx.dirs_before(e), *f);
            folder_entries.push_back(e);
        }
    }
    ASSERT_EQ(folder_entries.size(), idx.folders());
    BiasWalker walker(home);
    std::vector<BiasWalker::State> state(idx.folders());
    for (uint32_t f = 0; f < idx.folders(); ++f) {
        const std::string& fp = paths[folder_entries[f]];
        SCOPED_TRACE(fp);
        auto [first, end] = idx.children(f);
        for (uint32_t k = first; k + 1 < end; ++k)
            EXPECT_LT(name_of(idx, k), name_of(idx, k + 1)) << "byte order";
        for (uint32_t k = first; k < end; ++k)
            EXPECT_EQ(parent_path(paths[k]), fp);
        auto [sfirst, send] = idx.subtree(f);
        std::set<uint32_t> inside;
        for (uint32_t e = 0; e < idx.entries(); ++e) {
            if (below(paths[e], fp))
                inside.insert(e);
        }
        EXPECT_EQ(inside.size(), send - sfirst);
        if (!inside.empty()) {
            EXPECT_EQ(*inside.begin(), sfirst);
            EXPECT_EQ(*inside.rbegin(), send - 1);
        }
        auto [dfirst, dend] = idx.descendants(f);
        uint32_t sub = 0;
        for (uint32_t e : inside)
            sub += idx.folder_of(e).has_value();
        EXPECT_EQ(dend - dfirst, sub);
        if (f > 0) {
            state[f] = walker.child(state[idx.folder_parent(f)], name_of(idx, folder_entries[f]));
            EXPECT_EQ(idx.folder_bias(f), state[f].bias);
            EXPECT_EQ(idx.folder_parent(f), idx.parent_folder(folder_entries[f]));
        }
    }
    // Names: postings, best bias, keys, extension slots, features.
    std::map<std::string, std::vector<uint32_t>> by_name;
    for (uint32_t e = 0; e < idx.entries(); ++e)
        by_name[name_of(idx, e)].push_back(e);
    ASSERT_EQ(idx.names(), by_name.size());
    EXPECT_EQ(idx.uname(0).size(), 0u);
    for (uint32_t u = 0; u < idx.names(); ++u) {
        std::string n(idx.uname(u).view());
        SCOPED_TRACE(n);
        auto [pfirst, pend] = idx.postings(u);
        std::vector<uint32_t> got;
        for (uint32_t i = pfirst; i < pend; ++i)
            got.push_back(idx.posting(i));
        std::vector<uint32_t> sorted = got;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, by_name[n]);
        int best = -128;
        for (size_t i = 0; i < got.size(); ++i) {
            int bias = idx.folder_bias(idx.parent_folder(got[i]));
            if (got[i] != 0)
                best = std::max(best, bias);
            if (i > 0) {
                int prev = idx.folder_bias(idx.parent_folder(got[i - 1]));
                EXPECT_TRUE(prev > bias || (prev == bias && got[i - 1] < got[i])) << "by bias, then id";
            }
        }
        EXPECT_EQ(idx.best_bias(u), best);
        EXPECT_EQ(idx.name_key(u), name_key(n, static_cast<int8_t>(best)));
        uint8_t slot = idx.ext_slot(u);
        if (n.find('.') == std::string::npos) {
            EXPECT_EQ(slot, kExtNone);
        } else if (slot != kExtOther) {
            EXPECT_EQ(idx.ext_table(slot), *ext_key_of_name(n));
        } else if (auto key = ext_key_of_name(n)) {
            EXPECT_EQ(idx.find_ext(*key), kExtOther);
        }
        // Features.
        const size_t half = n.size() / 2;
        uint64_t first = 0, second = 0, seen = 0, twice = 0;
        for (size_t i = 0; i < n.size(); ++i) {
            uint64_t bit = 1ull << char_class(static_cast<unsigned char>(n[i]));
            (i < half ? first : second) |= bit;
            twice |= seen & bit;
            seen |= bit;
        }
        auto feature = [&](unsigned y) { return (idx.feature_column(y)[u / 64] >> (u % 64)) & 1; };
        for (unsigned k = 0; k < kClassCount; ++k) {
            EXPECT_EQ(feature(k), (first >> k) & 1);
            EXPECT_EQ(feature(kClassCount + k), (second >> k) & 1);
            EXPECT_EQ(feature(107 + k), (twice >> k) & 1);
        }
        for (unsigned h = 0; h < kBucketCount; ++h)
            EXPECT_EQ(feature(82 + h), (name_mask(n) >> (41 + h)) & 1);
        EXPECT_EQ(feature(105), !n.empty() && n[0] == '.');
        EXPECT_EQ(feature(106), n.size() >= 4 && n.ends_with(".app"));
    }
    // Entry block summaries.
    for (uint64_t j = 0; j < idx.summary_blocks(); ++j) {
        uint32_t max_size = 0, lo = ~0u, hi = 0, kinds = 0;
        for (uint64_t e = j * 1024; e < std::min<uint64_t>(idx.entries(), (j + 1) * 1024); ++e) {
            max_size = std::max(max_size, idx.size_code(e));
            lo = std::min(lo, idx.mtime(e));
            hi = std::max(hi, idx.mtime(e));
            kinds |= 1u << (idx.flags(e) & 3);
        }
        auto s = idx.summary(j);
        EXPECT_EQ(s.max_size, max_size);
        EXPECT_EQ(s.min_mtime, lo);
        EXPECT_EQ(s.max_mtime, hi);
        EXPECT_EQ(s.kinds, kinds);
    }
    // Class counts.
    const auto& cc = idx.class_counts();
    for (unsigned k = 0; k < kClassCount; ++k) {
        uint32_t any = 0, two = 0;
        for (const auto& [n, ents] : by_name) {
            size_t hits = std::count_if(n.begin(), n.end(), [&](char ch) { return char_class(ch) == k; });
            any += hits > 0;
            two += hits > 1;
        }
        EXPECT_EQ(cc.counts[k], any) << k;
        EXPECT_EQ(cc.counts[kClassCount + k], two) << k;
    }
}

std::map<std::string, Item> tree_of(const std::vector<Item>& items) {
    std::map<std::string, Item> out;
    for (const Item& it : items) {
        for (size_t slash = it.path.find('/', 1); slash != std::string::npos; slash = it.path.find('/', slash + 1)) {
            out.try_emplace(it.path.substr(0, slash), Item{it.path.substr(0, slash), kFolder, 0, 0});
        }
        out[it.path] = it;
    }
    return out;
}

// A deterministic tree with duplicate names, hashes, UUIDs, odd bytes and sizes.
std::vector<Item> mixed_items() {
    const std::string names[] = {
        "README",
        "readme",
        "Readme.md",
        "notes.txt",
        "a b c",
        ".bashrc",
        "\xFF"
        "first",
        "\xFF",
        "caf\xC3\xA9.txt",
        "bad\x80utf8",
        "0123456789abcdef0123.tmp",
        "4f1c2e9a-1b2c-4d5e-8f90-a1b2c3d4e5f6",
        "Makefile",
        "x.tar.gz",
        "Editor.app",
        "with\nnewline",
        "Z",
        "a",
        "B",
        "node_modules",
    };
    const std::string folders[] = {"home",
                                   "usr",
                                   "home/ann",
                                   "home/ann/src",
                                   "home/ann/src/node_modules",
                                   "usr/share",
                                   "var",
                                   "home/ann/.cache",
                                   "opt/\xFF"
                                   "dir"};
    std::vector<Item> items;
    uint64_t x = 88172645463325252ull;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (const auto& f : folders)
        items.push_back({"/" + f, kFolder, 0, 1000});
    for (int i = 0; i < 400; ++i) {
        const std::string& f = folders[next() % std::size(folders)];
        std::string n = names[next() % std::size(names)];
        if (next() % 3 == 0)
            n += std::to_string(next() % 50);
        if (std::find(std::begin(folders), std::end(folders), f + "/" + n) != std::end(folders))
            continue;
        uint64_t size = next() % 4 == 0 ? (next() % 8) << 30 : next() % 100000;
        uint8_t flags = next() % 10 == 0 ? kLink : kFile;
        if (next() % 7 == 0)
            flags |= walk::kHidden;
        items.push_back({"/" + f + "/" + n, flags, size, static_cast<uint32_t>(next() % 2000000000)});
    }
    return items;
}

TEST(IndexBuild, RootAlone) {
    std::vector<walk::Listing> ls;
    ls.push_back(listing(0, {}));
    Index idx = Index::build(std::move(ls), 5, 6, "/home/ann");
    EXPECT_EQ(idx.entries(), 1u);
    EXPECT_EQ(idx.folders(), 1u);
    EXPECT_EQ(idx.names(), 1u);
    EXPECT_EQ(idx.runs(), 1u);
    EXPECT_EQ(idx.blob_bytes(), 0u);
    EXPECT_EQ(idx.path(0), "/");
    EXPECT_EQ(idx.children(0).first, idx.children(0).second);
    EXPECT_EQ(idx.ext_slot(0), kExtNone);
    for (unsigned s = 0; s < kExtSlots; ++s)
        EXPECT_EQ(idx.ext_table(s), ExtKey{});
    EXPECT_EQ(idx.event_id(), 5u);
    EXPECT_EQ(idx.build_time(), 6u);
    EXPECT_EQ(idx.lookup(""), 0u);

    Index none = Index::build({}, 0, 0, "/");
    EXPECT_EQ(none.entries(), 1u) << "no root listing gives \"/\" alone";
}

TEST(IndexBuild, NumbersDepthFirstWithSortedChildren) {
    std::vector<walk::Listing> ls;
    ls.push_back(listing(2, {{"z"}}));
    ls.push_back(listing(0, {{"B", kFolder, 2}, {"A", kFolder, 1}}));
    ls.push_back(listing(1, {{"y"}, {"x"}}));
    Index idx = Index::build(std::move(ls), 0, 0, "/");
    ASSERT_EQ(idx.entries(), 6u);
    const char* expect[] = {"/", "/A", "/B", "/A/x", "/A/y", "/B/z"};
    for (uint32_t e = 0; e < 6; ++e)
        EXPECT_EQ(idx.path(e), expect[e]);
    EXPECT_EQ(idx.subtree(1), std::make_pair(3u, 5u));
    EXPECT_EQ(idx.subtree(2), std::make_pair(5u, 6u));
    EXPECT_EQ(idx.subtree(0), std::make_pair(1u, 6u));
    EXPECT_EQ(idx.descendants(0), std::make_pair(1u, 3u));
    EXPECT_EQ(idx.descendants(1), std::make_pair(3u, 3u)) << "no subfolders: empty";
    EXPECT_EQ(idx.dirs_before(0), 0u);
}

TEST(IndexBuild, MixedTreeMatchesItsListings) {
    for (const char* home : {"/home/ann", "/"}) {
        SCOPED_TRACE(home);
        auto items = mixed_items();
        auto expect = tree_of(items);
        Index idx = Index::build(listings_of(items), 1, 2, home);
        check_against(idx, expect, home);
    }
}

TEST(IndexBuild, CompactNamesComePaddedWithZeros) {
    std::vector<Item> items = {{"/cache-0123456789abcdef0123.tmp", kFile}, {"/plain", kFile}};
    Index idx = Index::build(listings_of(items), 0, 0, "/");
    NameBytes compact = idx.entry_name(*idx.lookup("/cache-0123456789abcdef0123.tmp"));
    ASSERT_TRUE(compact.is_owned());
    EXPECT_EQ(compact.view(), "cache-0123456789abcdef0123.tmp");
    ASSERT_EQ(compact.readable(), 64u);
    for (size_t i = compact.size(); i < 64; ++i)
        EXPECT_EQ(compact.data()[i], 0);
    NameBytes plain = idx.entry_name(*idx.lookup("/plain"));
    EXPECT_FALSE(plain.is_owned());
    EXPECT_EQ(plain.view(), "plain");
    EXPECT_EQ(plain.data() + plain.readable(), idx.image().data() + idx.image().size())
        << "a borrowed name may be read up to the end of the image";
}

TEST(IndexBuild, CompactNamesExpandIntoTheCallersBuffer) {
    // One buffer for every name, a long one first: a shorter name after it
    // must come padded with zeros again, not with the longer one's tail.
    const std::string long_name = "build-" + std::string(80, 'x') + "-0123456789abcdef0123456789abcdef.o";
    const std::string short_name = "cache-0123456789abcdef0123.tmp";
    std::vector<Item> items = {{"/" + long_name, kFile}, {"/" + short_name, kFile}, {"/plain", kFile}};
    Index idx = Index::build(listings_of(items), 0, 0, "/");
    std::string scratch;
    for (const std::string* name : {&long_name, &short_name, &long_name}) {
        SCOPED_TRACE(*name);
        uint32_t n = idx.name_id(*idx.lookup("/" + *name));
        ASSERT_EQ(static_cast<unsigned char>(idx.stored_name(n)[0]), 0xFF) << "stored in token form";
        NameBytes got = idx.uname(n, scratch);
        NameBytes owned = idx.uname(n);
        EXPECT_FALSE(got.is_owned());
        EXPECT_EQ(got.data(), scratch.data());
        EXPECT_EQ(got.view(), *name);
        EXPECT_EQ(got.view(), owned.view());
        ASSERT_EQ(got.readable(), owned.readable());
        EXPECT_EQ(std::string_view(got.data(), got.readable()), std::string_view(owned.data(), owned.readable()))
            << "the same bytes and padding as the owned form";
    }
    NameBytes plain = idx.uname(idx.name_id(*idx.lookup("/plain")), scratch);
    EXPECT_EQ(plain.view(), "plain");
    EXPECT_NE(plain.data(), scratch.data()) << "a name stored as it is is read in place";
}

TEST(IndexBuild, ListingsOfLeavesOutWhatLiesBelowNonFolders) {
    std::vector<Item> items = {{"/a/inner", kFile},    {"/a", kFile}, {"/m", kFolder | walk::kMountPoint},
                               {"/m/hidden", kFile},   {"/f", kLink}, {"/f/x", kFile},
                               {"/d/e/g", kFile, 9, 3}};
    Index idx = Index::build(listings_of(items), 0, 0, "/");
    EXPECT_TRUE(idx.lookup("/a"));
    EXPECT_FALSE(idx.lookup("/a/inner"));
    EXPECT_TRUE(idx.lookup("/m"));
    EXPECT_FALSE(idx.lookup("/m/hidden"));
    EXPECT_FALSE(idx.lookup("/f/x"));
    auto g = idx.lookup("/d/e/g");
    ASSERT_TRUE(g);
    EXPECT_EQ(idx.size(*g), 9u);
    EXPECT_EQ(idx.kind(*idx.lookup("/d/e")), Kind::Folder) << "missing parents are made folders";
    EXPECT_EQ(idx.entries(), 7u);
}

TEST(IndexBuild, LookupRules) {
    std::vector<Item> items = {{"/Foo", kFile}, {"/foo", kFile}, {"/Readme", kFile}, {"/a/b", kFile}, {"/file", kFile}};
    Index idx = Index::build(listings_of(items), 0, 0, "/");
    auto at = [&](std::string_view p) { return idx.lookup(p); };
    EXPECT_EQ(at(""), 0u);
    EXPECT_EQ(at("/"), 0u);
    EXPECT_EQ(at("//"), 0u);
    ASSERT_TRUE(at("/a/b"));
    EXPECT_EQ(at("/a//b/"), at("/a/b"));
    EXPECT_EQ(idx.path(*at("/foo")), "/foo");
    EXPECT_EQ(idx.path(*at("/FOO")), "/Foo") << "first in byte order";
    EXPECT_EQ(idx.path(*at("/README")), "/Readme");
    EXPECT_FALSE(at("/file/below"));
    EXPECT_FALSE(at("/missing"));
    EXPECT_FALSE(at("/a/b/c"));
}

TEST(IndexBuild, MountPointsUnreachableAndTwiceReachedListings) {
    std::vector<walk::Listing> ls;
    ls.push_back(listing(0, {{"mnt", kFolder | walk::kMountPoint},
                             {"data", kFolder, 1},
                             {"a", kFolder, 2},
                             {"b", kFolder, 2},
                             {"odd", kFolder, 99}}));
    ls.push_back(listing(1, {{"x"}}));
    ls.push_back(listing(2, {{"shared"}}));
    ls.push_back(listing(5, {{"secret"}}));  // reached by nothing
    Index idx = Index::build(std::move(ls), 0, 0, "/");
    auto mnt = idx.lookup("/mnt");
    ASSERT_TRUE(mnt);
    EXPECT_EQ(idx.flags(*mnt), kFolder | walk::kMountPoint);
    EXPECT_FALSE(idx.folder_of(*mnt)) << "a mount point is an entry, not a listed folder";
    EXPECT_FALSE(idx.lookup("/mnt/secret"));
    for (uint32_t u = 0; u < idx.names(); ++u)
        EXPECT_NE(idx.uname(u).view(), "secret");
    EXPECT_TRUE(idx.lookup("/data/x"));
    EXPECT_TRUE(idx.lookup("/a/shared")) << "numbered under the first entry popped";
    auto b = idx.lookup("/b");
    ASSERT_TRUE(b && idx.folder_of(*b));
    EXPECT_EQ(idx.child_count(*idx.folder_of(*b)), 0u) << "the second entry has no children";
    auto odd = idx.lookup("/odd");
    ASSERT_TRUE(odd);
    EXPECT_FALSE(idx.folder_of(*odd)) << "a dir naming no listing gives a plain entry";
    EXPECT_EQ(idx.entries(), 8u);
    EXPECT_EQ(idx.child_count(0), 5u);
}

TEST(IndexBuild, SameListingsGiveSameBytes) {
    auto items = mixed_items();
    Index one = Index::build(listings_of(items), 111, 222, "/home/ann");
    Index two = Index::build(listings_of(items), 333, 444, "/home/ann");
    std::string_view x = one.image(), y = two.image();
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
        if (i >= 40 && i < 56)
            continue;  // event id and build time
        ASSERT_EQ(x[i], y[i]) << "byte " << i;
    }
    EXPECT_NE(x.substr(40, 16), y.substr(40, 16));
}

TEST(IndexBuild, SpilledBuildWritesTheSameImageAsInMemory) {
    testing_support::TempDir dir;
    struct Case {
        const char* what;
        std::function<std::vector<walk::Listing>()> listings;
    };
    const Case cases[] = {
        {"mixed tree", [] { return listings_of(mixed_items()); }},
        {"generated, 3,000 files",
         [] {
             return gen_tree::to_listings(gen_tree::generate({3000, 1}));
         }},
        {"generated, 40,000 files",
         [] {
             return gen_tree::to_listings(gen_tree::generate({40000, 7}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Index memory = Index::build(c.listings(), 5, 6, "/home/ann");
        testing_support::LogCapture log;
        Index spilled = Index::build(c.listings(), 5, 6, "/home/ann", {.spill_dir = dir.path(), .spill_from = 0});
        EXPECT_TRUE(log.taken().empty()) << "the spill file was made";
        ASSERT_EQ(memory.image().size(), spilled.image().size());
        EXPECT_TRUE(memory.image() == spilled.image()) << "the images differ";
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the spill file is gone";
    }
    // A spill folder that can't take the file leaves the image in memory, the same bytes.
    testing_support::LogCapture log;
    auto listings = [] { return gen_tree::to_listings(gen_tree::generate({3000, 1})); };
    Index fallback = Index::build(listings(), 5, 6, "/home/ann", {.spill_dir = dir / "missing", .spill_from = 0});
    ASSERT_EQ(log.taken().size(), 1u);
    EXPECT_NE(log.taken()[0].find("written in memory"), std::string::npos) << log.taken()[0];
    EXPECT_TRUE(fallback.image() == Index::build(listings(), 5, 6, "/home/ann").image());
}

// Blocks for the builder's large arrays: zero-filled, page aligned and usable
// with or without the kernel's advice (an old kernel or a seccomp filter
// refuses madvise), and present at once when asked to be filled. The refused
// cases run in a child process (a fresh run of the test), where the filter is
// set for real.

// Exit codes of a child that uses a block.
enum : int {
    kBlockGood = 0,
    kBlockSetupFailed = 2,
    kBlockNotZero = 3,
    kBlockMisaligned = 4,
    kBlockNotPresent = 5,
    kBlockLost = 6,
    kBlockNull = 7
};

size_t page_bytes() {
    return static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Whether this kernel fills a mapping on request (MADV_POPULATE_WRITE, 5.14).
bool kernel_fills() {
    void* p = ::mmap(nullptr, page_bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool ok = p != MAP_FAILED && ::madvise(p, page_bytes(), MADV_POPULATE_WRITE) == 0;
    if (p != MAP_FAILED)
        ::munmap(p, page_bytes());
    return ok;
}

bool all_present(void* p, size_t bytes) {
    const size_t pages = (bytes + page_bytes() - 1) / page_bytes();
    std::vector<unsigned char> in(pages);
    if (::mincore(p, pages * page_bytes(), in.data()) != 0)
        return false;
    for (unsigned char c : in) {
        if (!(c & 1))
            return false;
    }
    return true;
}

int use_block(size_t bytes, bool fill, bool present_expected) {
    auto* p = static_cast<uint8_t*>(internal::big_map(bytes, fill));
    if (!p)
        return kBlockNull;
    if (reinterpret_cast<uintptr_t>(p) % page_bytes() != 0)
        return kBlockMisaligned;
    if (present_expected && !all_present(p, bytes))
        return kBlockNotPresent;
    for (size_t i = 0; i < bytes; ++i) {
        if (p[i] != 0)
            return kBlockNotZero;
    }
    for (size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t i = 0; i < bytes; ++i) {
        if (p[i] != static_cast<uint8_t>(i * 7 + 1))
            return kBlockLost;
    }
    internal::big_unmap(p, bytes);
    return kBlockGood;
}

TEST(IndexBuild, BigBlocksAreZeroedAlignedAndFilledOnRequest) {
    struct Case {
        const char* name;
        size_t bytes;
        bool fill;
        bool refuse;  // madvise fails with EINVAL, as on a kernel without the advice
    };
    const Case cases[] = {
        {"three pages", 3 * 4096, false, false},
        {"one MiB, filled", internal::kBigFrom, true, false},
        {"above two huge pages, filled", (size_t{5} << 20) + 123, true, false},
        {"above two huge pages, on touch", (size_t{5} << 20) + 123, false, false},
        {"filled, advice refused", (size_t{5} << 20) + 123, true, true},
        {"on touch, advice refused", (size_t{3} << 20), false, true},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool fills = kernel_fills();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool present = c.fill && !c.refuse && fills;
        EXPECT_EXIT(
            {
                if (c.refuse && !testing_support::refuse_syscalls({{SYS_madvise, EINVAL}}))
                    _exit(kBlockSetupFailed);
                _exit(use_block(c.bytes, c.fill, present));
            },
            ::testing::ExitedWithCode(kBlockGood), "");
    }
}

// Containers on these blocks behave as on operator new's, below and above kBigFrom.
TEST(IndexBuild, BigBlockVectorsAcrossTheThreshold) {
    for (size_t n : {size_t{10}, internal::kBigFrom / 4 - 1, internal::kBigFrom / 4, internal::kBigFrom}) {
        SCOPED_TRACE(n);
        std::vector<uint32_t, internal::Filled<uint32_t>> filled(n, 7);
        std::vector<uint32_t, internal::Grown<uint32_t>> grown;
        grown.reserve(n);
        for (size_t i = 0; i < n; ++i)
            grown.push_back(static_cast<uint32_t>(i));
        grown.push_back(1);  // moves to a larger block
        ASSERT_EQ(grown.size(), n + 1);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(filled[i], 7u);
            ASSERT_EQ(grown[i], i);
        }
    }
}

// Enough entries for the working arrays and sections to get blocks of their own
// (kBigFrom): in memory and spilled, the same image, and every item found
// with its facts.
TEST(IndexBuild, LargeBuildMatchesItsTree) {
    const gen_tree::Tree tree = gen_tree::generate({300000, 3});
    ASSERT_GT(tree.items.size() * 4, internal::kBigFrom);
    testing_support::TempDir dir;
    Index memory = Index::build(gen_tree::to_listings(tree), 5, 6, "/home/ann");
    Index spilled =
        Index::build(gen_tree::to_listings(tree), 5, 6, "/home/ann", {.spill_dir = dir.path(), .spill_from = 0});
    ASSERT_EQ(memory.image().size(), spilled.image().size());
    EXPECT_TRUE(memory.image() == spilled.image()) << "the images differ";
    ASSERT_EQ(memory.entries(), tree.items.size());
    for (size_t i = 1; i < tree.items.size(); ++i) {
        const gen_tree::Item& item = tree.items[i];
        const std::string path = "/" + gen_tree::path_of(tree, i);
        auto e = memory.lookup(path);
        ASSERT_TRUE(e) << path;
        ASSERT_EQ(memory.kind(*e), item.folder ? Kind::Folder : Kind::File) << path;
        ASSERT_EQ(memory.size(*e), decode_size(encode_size(item.size))) << path;
        ASSERT_EQ(memory.mtime(*e), item.mtime) << path;
    }
}

TEST(IndexBuild, DeepPathsAndSizeCodes) {
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "/d" + std::to_string(i);
    std::vector<Item> items = {
        {deep + "/leaf", kFile, (1ull << 31) - 1, 7},
        {"/big", kFile, 1ull << 31, 7},
        {"/huge", kFile, ~0ull, 7},
    };
    for (int i = 0; i < 200; ++i)
        items.push_back({"/same/f" + std::to_string(i), kFile, 5, 7});
    auto expect = tree_of(items);
    Index idx = Index::build(listings_of(items), 0, 0, "/");
    auto leaf = idx.lookup(deep + "/leaf");
    ASSERT_TRUE(leaf);
    EXPECT_EQ(idx.path(*leaf), deep + "/leaf");
    EXPECT_EQ(idx.size(*leaf), (1ull << 31) - 1);
    EXPECT_EQ(idx.size_code(*idx.lookup("/big")), 0x80000400u);
    EXPECT_EQ(idx.size_code(*idx.lookup("/huge")), 0xFFFFFFFFu);
    check_against(idx, expect, "/");
}

TEST(IndexBuild, ExtensionsBeyondTheTableGetTheOtherSlot) {
    std::vector<Item> items;
    for (int i = 0; i < 300; ++i)
        items.push_back({"/f" + std::to_string(i) + ".e" + std::to_string(i), kFile});
    items.push_back({"/common.txt", kFile});
    items.push_back({"/again.txt", kFile});
    Index idx = Index::build(listings_of(items), 0, 0, "/");
    int other = 0;
    for (uint32_t u = 1; u < idx.names(); ++u) {
        std::string n(idx.uname(u).view());
        uint8_t slot = idx.ext_slot(u);
        if (slot == kExtOther) {
            ++other;
            EXPECT_EQ(idx.find_ext(*ext_key_of_name(n)), kExtOther);
        } else {
            EXPECT_EQ(idx.ext_table(slot), *ext_key_of_name(n));
            EXPECT_EQ(idx.find_ext(*ext_key_of_name(n)), slot);
        }
    }
    EXPECT_EQ(other, 301 - 254);
    EXPECT_EQ(idx.ext_table(1), *ext_key("txt")) << "the most common extension first";
    EXPECT_EQ(idx.ext_table(255), ExtKey{});
}

TEST(IndexBuild, PostingsFollowFolderBias) {
    std::vector<Item> items = {
        {"/usr/share/Applications", kFolder}, {"/home/ann/Applications", kFolder}, {"/Applications", kFolder}};
    Index idx = Index::build(listings_of(items), 0, 0, "/home/ann");
    auto e = idx.lookup("/home/ann/Applications");
    ASSERT_TRUE(e);
    uint32_t u = idx.name_id(*e);
    auto [first, end] = idx.postings(u);
    ASSERT_EQ(end - first, 3u) << "one unique name, three postings";
    EXPECT_EQ(idx.path(idx.posting(first)), "/home/ann/Applications");
    EXPECT_EQ(idx.path(idx.posting(first + 1)), "/Applications");
    EXPECT_EQ(idx.path(idx.posting(first + 2)), "/usr/share/Applications");
    EXPECT_EQ(idx.best_bias(u), 15);
}

TEST(IndexBuild, SideTables) {
    auto items = mixed_items();
    Index idx = Index::build(listings_of(items), 0, 0, "/home/ann");
    const ByKey& t = idx.by_key();
    EXPECT_EQ(t.cut, -128) << "few names: all in top";
    EXPECT_EQ(t.top.size(), idx.names());
    EXPECT_TRUE(t.counts.size() == 256);
    for (size_t i = 1; i < t.top.size(); ++i) {
        auto [p0, u0] = t.top[i - 1];
        auto [p1, u1] = t.top[i];
        EXPECT_TRUE(p0 > p1 || (p0 == p1 && u0 < u1));
    }
    size_t by_first = 0;
    for (const auto& list : t.top_by_first)
        by_first += list.size();
    EXPECT_EQ(by_first, t.top.size());
    for (uint32_t u = 0; u < idx.names(); ++u) {
        uint32_t k = idx.name_key(u);
        bool is_short = key_len(k) < 4 || key_stem(k) < 4;
        const auto& list = t.short_by_first[key_first(k)];
        EXPECT_EQ(std::find(list.begin(), list.end(), u) != list.end(), is_short);
    }
    EXPECT_EQ(&idx.by_key(), &t) << "computed once";
    idx.prefault();
}

TEST(IndexBuild, NewestDaysHoldTheDayOfEachNamesNewestEntry) {
    // (path, mtime): x.txt's newest entry is not its first; days round up.
    const uint32_t day = 86400;
    std::vector<Item> items = {{"/a", kFolder}, {"/b", kFolder}};
    const std::vector<std::pair<std::string, uint32_t>> files = {
        {"/a/x.txt", 100 * day - 5}, {"/b/x.txt", 100 * day + 1}, {"/a/y", 200 * day}, {"/b/y", 150 * day}, {"/a/z", 0},
        {"/b/w", 4'294'967'295u}};
    for (const auto& [path, mtime] : files)
        items.push_back({path, 0, 1, mtime});
    Index idx = Index::build(listings_of(items), 0, 0, "/");
    EXPECT_EQ(idx.newest_days_if_built(), nullptr) << "built by prefault or on demand only";
    idx.prefault();
    const std::vector<uint16_t>* days = idx.newest_days_if_built();
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days, &idx.newest_days());
    const std::vector<std::pair<std::string, uint16_t>> want = {
        {"/a/x.txt", 101}, {"/a/y", 200}, {"/a/z", 0}, {"/b/w", 49'711}};
    for (const auto& [path, d] : want)
        EXPECT_EQ((*days)[idx.name_id(*idx.lookup(path))], d) << path;
}

TEST(IndexBuild, SideTablesAreComputedOnceAcrossThreads) {
    Index idx = Index::build(listings_of(mixed_items()), 0, 0, "/home/ann");
    std::vector<const void*> seen(8 * 4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            seen[4 * t] = &idx.by_key();
            seen[4 * t + 1] = &idx.memo_plan();
            seen[4 * t + 2] = &idx.class_counts();
            seen[4 * t + 3] = &idx.newest_days();
        });
    }
    for (auto& t : threads)
        t.join();
    for (int t = 1; t < 8; ++t) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(seen[4 * t + k], seen[k]);
    }
    EXPECT_EQ(idx.by_key().top.size(), idx.names());
}

TEST(IndexBuild, MemoPlanKeepsSmallSubtreesWhole) {
    for (uint32_t n : {4096u, 4097u}) {
        SCOPED_TRACE(n);
        std::vector<Item> items = {{"/top", kFolder}};
        for (uint32_t i = 0; i < n; ++i)
            items.push_back({"/big/s" + std::to_string(i), kFolder});
        Index idx = Index::build(listings_of(items), 0, 0, "/");
        const MemoPlan& plan = idx.memo_plan();
        uint32_t big = *idx.folder_of(*idx.lookup("/big"));
        std::vector<int> seen(idx.folders(), 0);
        for (uint32_t f : plan.order)
            ++seen[f];
        for (const auto& [f, first, end] : plan.spans) {
            for (uint32_t g = first; g < end; ++g)
                ++seen[g];
        }
        for (uint32_t f = 1; f < idx.folders(); ++f)
            EXPECT_EQ(seen[f], 1) << f;
        if (n == 4096) {
            ASSERT_EQ(plan.spans.size(), 1u);
            EXPECT_EQ(plan.spans[0][0], big);
            EXPECT_EQ(plan.spans[0][2] - plan.spans[0][1], 4096u);
        } else {
            EXPECT_TRUE(plan.spans.empty()) << "split into leaf subfolders";
            EXPECT_EQ(plan.order.size(), n + 2);
        }
    }
}

TEST(IndexBuild, SpreadCountsSubtreeEntriesInsideTheWindow) {
    std::vector<Item> items = {{"/a/1", kFile}, {"/a/2", kFile}, {"/a/3", kFile}, {"/b/1", kFile}};
    Index idx = Index::build(listings_of(items), 0, 0, "/");
    uint32_t a = *idx.lookup("/a"), b = *idx.lookup("/b"), file = *idx.lookup("/a/1");
    auto [afirst, aend] = idx.subtree(*idx.folder_of(a));
    std::vector<std::pair<int32_t, uint32_t>> hits = {{7, a}, {8, file}, {9, b}};
    std::vector<Spread> out;
    idx.spread(hits, afirst + 1, aend, out);
    ASSERT_EQ(out.size(), 1u) << "files skipped; b lies outside the window";
    EXPECT_EQ(out[0].key, 7);
    EXPECT_EQ(out[0].folder, *idx.folder_of(a));
    EXPECT_EQ(out[0].count, aend - afirst - 1);
}

TEST(IndexBuild, EqualBlocksHaveNoDataWords) {
    std::vector<Item> items;
    for (int i = 0; i < 199; ++i)
        items.push_back({"/f" + std::to_string(i), kFile, 0, 77});
    Index idx = Index::build(listings_of(items), 0, 0, "/");
    EXPECT_EQ(idx.counts().block_words[1], 7u) << "only the block holding the root's mtime 0 has width";
    for (uint32_t e = 1; e < idx.entries(); ++e)
        EXPECT_EQ(idx.mtime(e), 77u);
}

}  // namespace
}  // namespace kestrin::index
