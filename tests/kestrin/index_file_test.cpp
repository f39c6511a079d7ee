// Saving and loading index files; damaged, foreign and truncated files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "kestrin/fs.h"
#include "kestrin/index.h"
#include "kestrin/index/internal/format.h"
#include "support/refuse_syscalls.h"
#include "support/temp_dir.h"

namespace kestrin::index {
namespace {

using namespace std::literals;
using testing_support::refuse_syscalls;
using testing_support::TempDir;

constexpr uint8_t kFile = static_cast<uint8_t>(walk::Kind::File);
constexpr uint8_t kFolder = static_cast<uint8_t>(walk::Kind::Folder);

Index sample(uint64_t event_id = 42, const BuildOptions& options = {}) {
    std::vector<Item> items;
    const char* names[] = {"notes.txt",
                           ("\xFF"
                            "odd"),
                           "0123456789abcdef0123456789.log",
                           "7d444840-9dc0-11d1-b245-5ffdce74fad2",
                           "Read Me",
                           "x"};
    for (int d = 0; d < 12; ++d) {
        std::string folder = "/home/ann/d" + std::to_string(d);
        items.push_back({folder, kFolder, 0, 100});
        for (int i = 0; i < 30; ++i) {
            items.push_back({folder + "/" + names[i % 6] + std::to_string(i / 6), kFile,
                             static_cast<uint64_t>(i) << (i % 40), static_cast<uint32_t>(1000 + i)});
        }
    }
    items.push_back({"/usr/lib/" + std::string(200, 'q'), kFile, 1, 1});
    return Index::build(listings_of(items), event_id, 1700000000, "/home/ann", options);
}

void write_bytes(const std::string& path, std::string_view bytes) {
    ASSERT_TRUE(fs::write_file_atomic(path, bytes));
}

// Runs every query over the whole index; under the sanitizers this shows any
// read outside the image.
void exercise(const Index& idx) {
    std::string p;
    for (uint32_t e = 0; e < idx.entries(); ++e) {
        idx.path(e, p);
        (void)idx.lookup(p);
        (void)idx.flags(e);
        (void)idx.size(e);
        (void)idx.mtime(e);
        (void)idx.parent_folder(e);
        (void)idx.folder_of(e);
    }
    for (uint32_t f = 0; f < idx.folders(); ++f) {
        (void)idx.children(f);
        (void)idx.descendants(f);
        (void)idx.folder_bias(f);
    }
    for (uint32_t u = 0; u < idx.names(); ++u) {
        NameBytes n = idx.uname(u);
        volatile char sink = 0;
        for (size_t i = 0; i < n.readable(); i += 7)
            sink = sink + n.data()[i];
        auto [first, end] = idx.postings(u);
        for (uint32_t i = first; i < end; ++i)
            (void)idx.posting(i);
    }
    idx.prefault();
    std::vector<std::pair<int32_t, uint32_t>> hits;
    for (uint32_t e = 0; e < idx.entries(); ++e)
        hits.emplace_back(0, e);
    std::vector<Spread> out;
    idx.spread(hits, 0, static_cast<uint32_t>(idx.entries()), out);
}

TEST(IndexFile, SaveAndLoadRoundTrip) {
    TempDir dir;
    std::string path = dir / "index.bin";
    Index built = sample();
    ASSERT_TRUE(built.save(path));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(::stat((dir / "index.tmp").c_str(), &st), 0) << "the temporary file is gone";

    auto loaded = Index::load(path);
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(loaded->image(), built.image());
    EXPECT_EQ(loaded->event_id(), 42u);
    EXPECT_EQ(loaded->build_time(), 1700000000u);
    EXPECT_EQ(Index::saved_event_id(path), 42u);
    for (uint32_t e = 0; e < built.entries(); ++e)
        ASSERT_EQ(loaded->path(e), built.path(e));
    exercise(*loaded);

    // A newer event id is stamped by save without changing anything else.
    loaded->set_event_id(77);
    std::string again = dir / "again.bin";
    ASSERT_TRUE(loaded->save(again));
    auto reloaded = Index::load(again);
    ASSERT_TRUE(reloaded) << reloaded.error().text;
    EXPECT_EQ(reloaded->event_id(), 77u);
    EXPECT_EQ(Index::saved_event_id(again), 77u);
}

TEST(IndexFile, RootAloneRoundTrip) {
    TempDir dir;
    std::vector<walk::Listing> ls(1);
    Index idx = Index::build(std::move(ls), 3, 4, "/");
    ASSERT_TRUE(idx.save(dir / "index.bin"));
    auto loaded = Index::load(dir / "index.bin");
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(loaded->image(), idx.image());
    EXPECT_EQ(loaded->path(0), "/");
}

TEST(IndexFile, ForeignShortAndLongFiles) {
    TempDir dir;
    Index idx = sample();
    std::string image(idx.image());
    const struct {
        const char* what;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"empty", "", false},
        {"127 bytes", std::string(127, 'K'), false},
        {"wrong magic", "KSIDX013" + image.substr(8), false},
        {"one byte short", image.substr(0, image.size() - 1), false},
        {"longer than the image", image + std::string(100, 'x'), true},
        {"text", "hello\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / "index.bin";
        write_bytes(path, c.bytes);
        auto loaded = Index::load(path);
        EXPECT_EQ(loaded.ok(), c.ok);
        if (!loaded)
            EXPECT_EQ(loaded.error().code, ErrorCode::Corrupt) << loaded.error().text;
        else
            exercise(*loaded);
    }
    auto missing = Index::load(dir / "missing.bin");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ErrorCode::NotFound);
}

TEST(IndexFile, TruncatedAtManyLengthsIsRejected) {
    Index idx = sample();
    std::string_view image = idx.image();
    for (size_t len = 0; len < image.size(); len += (len < 4200 ? 13 : 61)) {
        auto loaded = Index::from_bytes(image.substr(0, len));
        ASSERT_FALSE(loaded) << len;
        EXPECT_EQ(loaded.error().code, ErrorCode::Corrupt);
    }
}

TEST(IndexFile, FlippedBytesInEverySectionAreRejected) {
    Index idx = sample();
    std::string image(idx.image());
    for (size_t sec = 0; sec < kSectionCount; ++sec) {
        auto span = idx.section(sec);
        if (span.empty())
            continue;
        SCOPED_TRACE(sec);
        for (size_t at : {size_t{0}, span.size() / 2, span.size() - 1}) {
            std::string bad = image;
            bad[idx.section_offset(sec) + at] ^= 0x5A;
            auto loaded = Index::from_bytes(bad);
            ASSERT_FALSE(loaded) << "offset " << at;
            EXPECT_EQ(loaded.error().code, ErrorCode::Corrupt);
        }
    }
    for (size_t at : {size_t{0}, size_t{9}, size_t{20}, size_t{64}, size_t{100}, size_t{130}, size_t{2000}}) {
        std::string bad = image;
        bad[at] ^= 0x01;
        EXPECT_FALSE(Index::from_bytes(bad)) << "header byte " << at;
    }
    std::string stamped = image;
    stamped[40] ^= 0x10;  // the event id is outside the checksum
    EXPECT_TRUE(Index::from_bytes(stamped));
}

// Damage whose checksum is recomputed, as a forged file would carry: every such
// image is either refused or safe to query in full.
TEST(IndexFile, ForgedDamageIsRefusedOrHarmless) {
    Index idx = sample();
    const std::string image(idx.image());
    int refused = 0, accepted = 0;
    for (size_t sec = 1; sec < kSectionCount; ++sec) {
        auto span = idx.section(sec);
        for (size_t at = 0; at < span.size(); at += std::max<size_t>(1, span.size() / 41)) {
            for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
                std::string bad = image;
                bad[idx.section_offset(sec) + at] ^= static_cast<char>(flip);
                internal::seal(reinterpret_cast<uint8_t*>(bad.data()), bad.size());
                auto loaded = Index::from_bytes(bad);
                if (!loaded) {
                    ++refused;
                    EXPECT_EQ(loaded.error().code, ErrorCode::Corrupt);
                    continue;
                }
                ++accepted;
                exercise(*loaded);
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(accepted, 0);
}

TEST(IndexFile, ImpossibleHeaderCountsAreRefused) {
    Index idx = sample();
    const std::string image(idx.image());
    const struct {
        unsigned word;
        uint64_t value;
    } cases[] = {
        {internal::kWordA, 0},
        {internal::kWordA, ~0ull},
        {internal::kWordA, 1ull << 40},
        {internal::kWordB, 0},
        {internal::kWordB, 1ull << 33},
        {internal::kWordC, ~0ull / 2},
        {internal::kWordD, ~0ull},
        {internal::kWordE, 0},
        {internal::kWordE, ~0ull},
        {internal::kWordS, 6},
        {internal::kWordS, 64},
        {internal::kWordT0, ~0ull},
        {internal::kWordT0 + 6, 1ull << 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        std::string bad = image;
        internal::store64(reinterpret_cast<uint8_t*>(bad.data()) + 8 * c.word, c.value);
        internal::seal(reinterpret_cast<uint8_t*>(bad.data()), image.size());
        auto loaded = Index::from_bytes(bad);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().code, ErrorCode::Corrupt);
    }
}

TEST(IndexFile, SavedEventId) {
    TempDir dir;
    Index idx = sample(0x1122334455667788ull);
    std::string image(idx.image());
    std::string path = dir / "index.bin";
    write_bytes(path, image.substr(0, 56));
    EXPECT_EQ(Index::saved_event_id(path), 0x1122334455667788ull);
    write_bytes(path, image.substr(0, 55));
    EXPECT_FALSE(Index::saved_event_id(path));
    write_bytes(path, "XXXXXXXX" + image.substr(8, 48));
    EXPECT_FALSE(Index::saved_event_id(path));
    EXPECT_FALSE(Index::saved_event_id(dir / "missing"));
}

TEST(IndexFile, SavingOverAMappedIndexLeavesItReadable) {
    TempDir dir;
    std::string path = dir / "index.bin";
    Index first = sample(1);
    ASSERT_TRUE(first.save(path));
    auto mapped = Index::load(path);
    ASSERT_TRUE(mapped);
    const std::string before(mapped->image());
    std::vector<Item> other = {{"/only/this", kFile}};
    Index second = Index::build(listings_of(other), 2, 2, "/");
    ASSERT_TRUE(second.save(path));
    EXPECT_EQ(mapped->image(), before);
    exercise(*mapped);
    auto now = Index::load(path);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->event_id(), 2u);
    EXPECT_TRUE(now->lookup("/only/this"));
}

// An image built in a spill file is saved by linking that file: no copy is
// written, and a save that fails on the way leaves the old index.bin whole.
// Each case runs in a child process (a fresh run of the test) where a seccomp
// filter refuses some system calls for real.
TEST(IndexFile, SavingTheSpillFileKeepsTheOldFileOnFailure) {
    struct Case {
        const char* what;
        std::vector<std::pair<long, int>> refused;
        bool saves;
    };
    const Case cases[] = {
        {"nothing refused", {}, true},
        {"writes refused: the file is linked, not copied", {{SYS_write, EIO}}, true},
        {"link refused: a copy is written", {{SYS_linkat, EPERM}}, true},
        {"link and writes refused", {{SYS_linkat, EPERM}, {SYS_write, EIO}}, false},
        {"flush fails", {{SYS_fdatasync, EIO}}, false},
        {"rename fails", {{SYS_rename, EIO}, {SYS_renameat, EIO}, {SYS_renameat2, EIO}}, false},
        {"header write fails", {{SYS_pwrite64, EIO}}, false},
    };
    enum : int { kAsExpected = 0, kSetupFailed = 2, kWrongResult = 3, kSiblingLeft = 4, kWrongFile = 5 };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto child = [&c] {
            TempDir dir;
            const std::string path = dir / "index.bin";
            Index old = sample(1);
            Index spilled = sample(2, {.spill_dir = dir.path(), .spill_from = 0, .stop = {}});
            spilled.set_event_id(9);
            {
                // The undefined-behaviour checker probes memory with a pipe
                // write the first time it checks an object's dynamic type:
                // it meets these types here, while writes still work.
                Index warm = sample(2, {.spill_dir = dir.path(), .spill_from = 0, .stop = {}});
                if (!warm.save(dir / "warm.bin") || !Index::load(dir / "warm.bin"))
                    return kSetupFailed;
            }
            if (!old.save(path) || !refuse_syscalls(c.refused))
                return kSetupFailed;
            if (spilled.save(path).ok() != c.saves)
                return kWrongResult;
            struct stat st;
            if (::stat((dir / "index.tmp").c_str(), &st) == 0)
                return kSiblingLeft;
            auto now = Index::load(path);
            const Index& want = c.saves ? spilled : old;
            if (!now || now->event_id() != (c.saves ? 9u : 1u) ||
                now->image().substr(internal::kHeaderBytes) != want.image().substr(internal::kHeaderBytes))
                return kWrongFile;
            return kAsExpected;
        };
        EXPECT_EXIT(_exit(child()), ::testing::ExitedWithCode(kAsExpected), "");
    }
}

// The spill file is linked once; later saves write copies, so that stamping a
// new event id never changes a file saved before.
TEST(IndexFile, SpillFileIsLinkedOnce) {
    TempDir dir;
    Index spilled = sample(2, {.spill_dir = dir.path(), .spill_from = 0, .stop = {}});
    spilled.set_event_id(5);
    ASSERT_TRUE(spilled.save(dir / "first.bin"));
    spilled.set_event_id(6);
    ASSERT_TRUE(spilled.save(dir / "second.bin"));
    struct stat first, second;
    ASSERT_EQ(::stat((dir / "first.bin").c_str(), &first), 0);
    ASSERT_EQ(::stat((dir / "second.bin").c_str(), &second), 0);
    EXPECT_EQ(first.st_nlink, 1u);
    EXPECT_NE(first.st_ino, second.st_ino);
    EXPECT_EQ(first.st_mode & 0777, 0600u);
    EXPECT_EQ(Index::saved_event_id(dir / "first.bin"), 5u);
    EXPECT_EQ(Index::saved_event_id(dir / "second.bin"), 6u);
    for (const char* name : {"first.bin", "second.bin"}) {
        auto loaded = Index::load(dir / name);
        ASSERT_TRUE(loaded) << name << ": " << loaded.error().text;
        EXPECT_EQ(loaded->image().substr(internal::kHeaderBytes), sample(2).image().substr(internal::kHeaderBytes))
            << name;
        exercise(*loaded);
    }
}

TEST(IndexFile, SaveIntoMissingFolderFails) {
    TempDir dir;
    Index idx = sample();
    Status s = idx.save(dir / "no/such/index.bin");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().code, ErrorCode::NotFound);
}

}  // namespace
}  // namespace kestrin::index
