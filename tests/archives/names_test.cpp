#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "archives/archives.h"

namespace {

TEST(ArchiveStem, SuffixTable) {
    struct Case {
        std::string path;
        std::optional<std::string> stem;
    };
    const Case cases[] = {
        {"Photos.TAR.GZ", "Photos"},
        {"backup.tgz", "backup"},
        {"a.TAR.BZ2", "a"},
        {"a.tar.gz.zip", "a.tar.gz"},
        {"a.tbz2", "a"},
        {"a.tbz", "a"},
        {"a.tar.xz", "a"},
        {"a.txz", "a"},
        {"a.tar", "a"},
        {"x.7z", "x"},
        {"x.rar", "x"},
        {"x.CPIO", "x"},
        {"x.xar", "x"},
        {"/home/u/Docs/Report.pdf.zip", "Report.pdf"},
        {"folder/Site.zip/", "Site"},
        {".rar", std::nullopt},
        {".zip", std::nullopt},
        {"a.gz", std::nullopt},
        {"a.dmg", std::nullopt},
        {"zip", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"..", std::nullopt},
        {"b\xff.zip", "b\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(archives::stem(c.path), c.stem);
    }
}

TEST(ArchiveKey, FnvVectors) {
    // Published FNV-1a 64-bit test vectors.
    EXPECT_EQ(archives::fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(archives::fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(archives::fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

TEST(ArchiveKey, HashOfPathSizeAndTime) {
    auto hex = [](std::uint64_t v) {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
        return std::string(buf);
    };
    std::string key = archives::cache_key("/d/Photos.zip", 1234, 1'700'000'000);
    EXPECT_EQ(key, hex(archives::fnv1a64("/d/Photos.zip|1234|1700000000")));
    EXPECT_EQ(key.size(), 16u);
    // Times before 1970 count as 0; invalid UTF-8 in the path is replaced.
    EXPECT_EQ(archives::cache_key("/a", 1, -5), hex(archives::fnv1a64("/a|1|0")));
    EXPECT_EQ(archives::cache_key("/a\xff", 1, 2), archives::cache_key("/a\xef\xbf\xbd", 1, 2));
    // Any change of path, size or time gives a new key.
    EXPECT_NE(key, archives::cache_key("/d/Photos2.zip", 1234, 1'700'000'000));
    EXPECT_NE(key, archives::cache_key("/d/Photos.zip", 1235, 1'700'000'000));
    EXPECT_NE(key, archives::cache_key("/d/Photos.zip", 1234, 1'700'000'001));
}

}  // namespace
