// The content store: manifest reading and writing, opening as owner and as
// follower, and which files of the content folder each may touch.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kestrin/content/scope.h"
#include "kestrin/content/segment.h"
#include "kestrin/content/store.h"
#include "kestrin/fs.h"
#include "tests/support/temp_dir.h"

namespace kestrin::content {
namespace {

using testing_support::TempDir;

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Name -> (size, mtime in ns) of every entry, plus the folder's own mtime under "".
std::map<std::string, std::pair<int64_t, int64_t>> snapshot(const std::string& dir) {
    std::map<std::string, std::pair<int64_t, int64_t>> out;
    auto stamp = [](const std::string& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return std::pair<int64_t, int64_t>(st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec);
    };
    out[""] = stamp(dir);
    for (const auto& n : names_in(dir))
        out[n] = stamp(dir + "/" + n);
    return out;
}

// Writes a small real segment with one document.
void write_real_segment(const std::string& dir, uint64_t id) {
    std::vector<DocMeta> docs = {{"/doc/" + std::to_string(id) + ".txt", 10, 100, kNone, -128}};
    ASSERT_TRUE(write_segment(dir, id, std::move(docs), {}, {}).has_value()) << id;
}

std::vector<uint64_t> ids_of(const Content& c) {
    std::vector<uint64_t> ids;
    for (const auto& seg : c.segs)
        ids.push_back(seg->id());
    return ids;
}

TEST(ContentManifest, ParsesIdsBetweenAnyWhitespace) {
    const struct {
        const char* name;
        std::string text;
        std::vector<uint64_t> ids;
    } cases[] = {
        {"lines keep their order", "3\n1\n2\n", {3, 1, 2}},
        {"empty", "", {}},
        {"plus sign", "+7\n", {7}},
        {"signs and suffixes are skipped", "-7\n7a\n0x7\n++7\n+\n5\n", {5}},
        {"spaces and tabs", "1 2\t3\r\n4\v5\f6", {1, 2, 3, 4, 5, 6}},
        {"unicode spaces", "1\u00a02\u30003\u20284\u00855", {1, 2, 3, 4, 5}},
        {"largest id", "18446744073709551615", {UINT64_MAX}},
        {"overflow is skipped", "18446744073709551616 9", {9}},
        {"leading zeros", "0007", {7}},
        {"no-break space glued to a digit", "1\u00a0x 2", {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_manifest(c.text), c.ids);
    }
}

TEST(ContentManifest, TextRoundTrips) {
    const std::vector<uint64_t> ids = {12, 1, 1234567, 4};
    EXPECT_EQ(manifest_text(ids), "12\n1\n1234567\n4\n");
    EXPECT_EQ(parse_manifest(manifest_text(ids)), ids);
    EXPECT_EQ(manifest_text({}), "");
}

TEST(ContentManifest, ReadTellsCleanFromDamaged) {
    const struct {
        const char* name;
        std::string text;
        ManifestState state;
        std::vector<uint64_t> ids;
    } cases[] = {
        {"as written", "2\n9\n", ManifestState::Clean, {2, 9}},
        {"empty", "", ManifestState::Clean, {}},
        {"a repeated id loads once", "2\n9\n2\n", ManifestState::Clean, {2, 9}},
        {"plus sign", "+7\n", ManifestState::Clean, {7}},
        {"cut short", "2\n9", ManifestState::Damaged, {2, 9}},
        {"foreign piece", "2\nx\n9\n", ManifestState::Damaged, {2, 9}},
        {"not UTF-8: ids of the valid parts", "2\n\xff\xfe\n9\xff\n5\n", ManifestState::Damaged, {2, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("manifest", c.text);
        const Manifest m = read_manifest(dir.path());
        EXPECT_EQ(m.state, c.state);
        EXPECT_EQ(m.ids, c.ids);
    }
    TempDir dir;
    EXPECT_EQ(read_manifest(dir.path()).state, ManifestState::Absent);
    dir.mkdir("manifest");  // present but unreadable as a file
    EXPECT_EQ(read_manifest(dir.path()).state, ManifestState::Unreadable);
}

// A content folder with a segment file and bitmap that cannot load, an
// interrupted write, and files that are not segment files.
void fill_with_strays(const TempDir& dir, const std::string& manifest) {
    dir.write("content/seg-000001.ksc", "not a segment");
    dir.write("content/seg-000001.dead", std::string(8, '\0'));
    dir.write("content/seg-000005.tmp", "half");
    dir.write("content/manifest.tmp", "1\n");
    dir.write("content/notes.txt", "x");
    dir.write("content/seg", "three bytes only");
    if (!manifest.empty())
        dir.write("content/manifest", manifest);
}

TEST(ContentStore, OpenDeletesStraysOnlyWhenTheManifestIsAbsentOrParsed) {
    const struct {
        const char* name;
        std::string manifest;  // "" for none
        bool deletes;
    } cases[] = {
        {"absent manifest", "", true},         {"manifest naming a segment that fails to load", "1\n", true},
        {"empty manifest", "\n", true},        {"non-UTF-8 manifest", "1\n\xc3\x28\n", false},
        {"manifest cut short", "1\n2", false}, {"manifest with a foreign piece", "1\nseg\n", false},
    };
    const std::vector<std::string> segment_files = {"seg-000001.dead", "seg-000001.ksc", "seg-000005.tmp"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fill_with_strays(dir, c.manifest.empty() ? "" : c.manifest);
        const std::string folder = dir / "content";
        Content store = Content::open(folder);
        EXPECT_TRUE(store.segs.empty());
        const auto names = names_in(folder);
        for (const auto& n : {"manifest.tmp", "notes.txt", "seg"}) {
            EXPECT_TRUE(std::count(names.begin(), names.end(), n)) << n;
        }
        for (const auto& n : segment_files) {
            EXPECT_EQ(std::count(names.begin(), names.end(), n) == 1, !c.deletes) << n;
        }
        // Kept files never meet a new segment of their id.
        EXPECT_EQ(store.next_id, c.deletes ? 1u : 6u);
    }
}

TEST(ContentStore, OpenCreatesTheFolderAndSavesAnEmptyManifest) {
    TempDir dir;
    const std::string folder = dir / "index/content";
    Content store = Content::open(folder);
    EXPECT_EQ(store.dir, folder);
    EXPECT_TRUE(store.segs.empty());
    EXPECT_EQ(store.next_id, 1u);
    EXPECT_EQ(store.total_docs(), 0u);
    EXPECT_TRUE(store.blocks.empty());
    EXPECT_FALSE(store.merge_plan().has_value());
    EXPECT_FALSE(store.holds("/"));
    EXPECT_TRUE(store.changed_dirs(0).empty());

    store.save_manifest();
    auto text = fs::read_file(folder + "/manifest");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"manifest"});
}

TEST(ContentStore, OpenSharedWritesNothing) {
    const char* manifests[] = {"", "1\n", "\xff\n"};
    for (const char* manifest : manifests) {
        SCOPED_TRACE(manifest);
        TempDir dir;
        fill_with_strays(dir, manifest);
        const std::string folder = dir / "content";
        const auto before = snapshot(folder);
        Content store = Content::open_shared(folder);
        EXPECT_TRUE(store.segs.empty());
        EXPECT_EQ(store.next_id, 1u);
        EXPECT_EQ(snapshot(folder), before);
    }
    TempDir dir;
    Content store = Content::open_shared(dir / "missing/content");
    EXPECT_TRUE(store.segs.empty());
    EXPECT_TRUE(names_in(dir.path()).empty());  // no folder made
}

TEST(ContentStore, OpenPointsTheRulesAtTheSkipFileBesideTheFolder) {
    TempDir dir;
    dir.write("index/content-skip.txt", "skipped\n");
    (void)Content::open(dir / "index/content");
    const Scope scope("/home/ann", [](std::string_view) { return std::nullopt; });
    EXPECT_EQ(scope.skip_paths(), std::vector<std::string>{"/home/ann/skipped"});

    TempDir other;
    (void)Content::open(other / "index/content");  // the last open wins; no skip file there
    const Scope none("/home/ann", [](std::string_view) { return std::nullopt; });
    EXPECT_TRUE(none.skip_paths().empty());
}

TEST(ContentStore, ManifestOrderRoundTripsThroughOpenAndSave) {
    TempDir dir;
    const std::string folder = dir.mkdir("content");
    for (uint64_t id : {1, 2, 3, 4})
        write_real_segment(folder, id);
    dir.write("content/manifest", "3\n1\n2\n9\n");  // 9 has no file; 4 is not listed

    Content shared = Content::open_shared(folder);
    EXPECT_EQ(ids_of(shared), (std::vector<uint64_t>{3, 1, 2}));
    EXPECT_EQ(shared.next_id, 4u);
    EXPECT_EQ(shared.total_docs(), 3u);
    EXPECT_EQ(shared.bases, (std::vector<uint32_t>{0, 1, 2}));
    const auto before = names_in(folder);
    EXPECT_TRUE(std::count(before.begin(), before.end(), "seg-000004.ksc"));  // open_shared leaves it

    Content owner = Content::open(folder);
    EXPECT_EQ(ids_of(owner), (std::vector<uint64_t>{3, 1, 2}));
    EXPECT_EQ(names_in(folder),
              (std::vector<std::string>{"manifest", "seg-000001.ksc", "seg-000002.ksc", "seg-000003.ksc"}));
    EXPECT_EQ(owner.mapped_bytes(), 3 * fs::read_file(folder + "/seg-000001.ksc")->size());
    std::filesystem::remove(folder + "/manifest");
    owner.save_manifest();
    EXPECT_EQ(*fs::read_file(folder + "/manifest"), "3\n1\n2\n");
    EXPECT_EQ(ids_of(Content::open_shared(folder)), (std::vector<uint64_t>{3, 1, 2}));
}

TEST(ContentStore, ADamagedManifestKeepsTheSegmentFiles) {
    TempDir dir;
    const std::string folder = dir.mkdir("content");
    for (uint64_t id : {1, 2})
        write_real_segment(folder, id);
    dir.write("content/seg-000002.dead", std::string(8, '\0'));
    dir.write("content/manifest", "1\n\xff\xff");  // torn: only 1 is readable

    Content owner = Content::open(folder);
    EXPECT_EQ(ids_of(owner), std::vector<uint64_t>{1});
    EXPECT_EQ(owner.next_id, 3u);  // above the kept segment 2
    EXPECT_EQ(names_in(folder),
              (std::vector<std::string>{"manifest", "seg-000001.ksc", "seg-000002.dead", "seg-000002.ksc"}));

    // Once the owner saved a clean manifest, the next open tidies up.
    owner.save_manifest();
    Content again = Content::open(folder);
    EXPECT_EQ(ids_of(again), std::vector<uint64_t>{1});
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"manifest", "seg-000001.ksc"}));
}

TEST(ContentStore, ASegmentThatFailsToLoadIsLeftOutAndTheOwnerDeletesIt) {
    TempDir dir;
    const std::string folder = dir.mkdir("content");
    for (uint64_t id : {1, 2})
        write_real_segment(folder, id);
    auto bytes = fs::read_file(folder + "/seg-000002.ksc");
    ASSERT_TRUE(bytes.ok());
    dir.write("content/seg-000002.ksc", bytes->substr(0, bytes->size() / 2));  // truncated
    dir.write("content/manifest", "2\n1\n");

    EXPECT_EQ(ids_of(Content::open_shared(folder)), std::vector<uint64_t>{1});
    Content owner = Content::open(folder);
    EXPECT_EQ(ids_of(owner), std::vector<uint64_t>{1});
    EXPECT_EQ(owner.next_id, 2u);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"manifest", "seg-000001.ksc"}));
}

}  // namespace
}  // namespace kestrin::content
