#include "archives/compress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archives/archive_maker.h"
#include "archives/archives.h"
#include "kestrin/fs.h"
#include "support/temp_dir.h"

namespace {

using archives_test::names_in;
using archives_test::read;
using testing_support::TempDir;

struct Facts {
    mode_t mode = 0;
    std::string content;  // file data, or a link's target
    std::time_t mtime = 0;
    bool operator==(const Facts&) const = default;
};

// Everything below `root` by relative path: type and mode, data or link
// target, and the modification time of files.
std::map<std::string, Facts> snapshot(const std::string& root) {
    std::map<std::string, Facts> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        std::string path = it->path().string();
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0);
        Facts f{st.st_mode, "", 0};
        if (S_ISREG(st.st_mode)) {
            f.content = read(path);
            f.mtime = st.st_mtim.tv_sec;
        } else if (S_ISLNK(st.st_mode)) {
            f.content = std::filesystem::read_symlink(path).string();
        }
        out[it->path().lexically_relative(root).string()] = f;
    }
    return out;
}

class UmaskGuard {
public:
    explicit UmaskGuard(mode_t m) : old_(::umask(m)) {}
    ~UmaskGuard() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(Compress, RoundTripKeepsTheTree) {
    UmaskGuard umask_022(022);
    TempDir tmp;
    std::string tree = tmp.mkdir("src/Tree");
    struct File {
        std::string name;
        std::string data;
        mode_t mode;
    };
    const File files[] = {
        {"a.txt", "hello", 0644},
        {"run.sh", "#!/bin/sh\n", 0755},
        {"private", "p", 0600},
        {"sub/deep.txt", "deep", 0644},
        {"caf\xe9-latin1.txt", "not utf-8 name", 0644},
        {"caf\xc3\xa9.txt", "utf-8 name", 0644},
        {"-TT echo", "looks like an option", 0644},
    };
    for (const File& f : files) {
        std::string path = tmp.write("src/Tree/" + f.name, f.data);
        ASSERT_EQ(::chmod(path.c_str(), f.mode), 0);
        timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    tmp.mkdir("src/Tree/empty");
    ASSERT_EQ(::symlink("a.txt", (tree + "/link").c_str()), 0);
    ASSERT_EQ(::symlink("/nowhere/at/all", (tree + "/dangling").c_str()), 0);

    auto archive = archives::compress({tree});
    ASSERT_TRUE(archive.ok()) << archive.error().text;
    EXPECT_EQ(*archive, tmp / "src/Tree.zip");

    // Names relative to the parent, folders with a trailing slash, links as links.
    std::set<std::string> listed;
    for (const auto& e : archives_test::list_archive(*archive)) {
        listed.insert(e.name);
        if (e.name == "Tree/link") {
            EXPECT_EQ(e.symlink, "a.txt");
        }
    }
    EXPECT_TRUE(listed.contains("Tree/"));
    EXPECT_TRUE(listed.contains("Tree/empty/"));
    EXPECT_TRUE(listed.contains("Tree/caf\xe9-latin1.txt"));
    EXPECT_TRUE(listed.contains("Tree/caf\xc3\xa9.txt"));

    std::string dest = tmp.mkdir("out");
    auto extracted = archives::extract(*archive, dest);
    ASSERT_TRUE(extracted.ok()) << extracted.error().text;
    EXPECT_EQ(*extracted, dest + "/Tree");
    EXPECT_EQ(snapshot(*extracted), snapshot(tree));
}

TEST(Compress, NamesBesideTheItems) {
    TempDir tmp;
    std::string report = tmp.write("docs/Report.pdf", "pdf");
    std::string a = tmp.write("docs/a.txt", "a");
    std::string b = tmp.write("docs/-r", "dash");
    tmp.write("docs/sub/c.txt", "c");
    std::string sub = tmp / "docs/sub";

    auto first = archives::compress({report});
    ASSERT_TRUE(first.ok()) << first.error().text;
    EXPECT_EQ(*first, tmp / "docs/Report.pdf.zip");
    auto second = archives::compress({report});
    ASSERT_TRUE(second.ok()) << second.error().text;
    EXPECT_EQ(*second, tmp / "docs/Report.pdf 2.zip");
    std::vector<archives_test::Listed> one = archives_test::list_archive(*first);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "Report.pdf");

    auto several = archives::compress({a, b, sub});
    ASSERT_TRUE(several.ok()) << several.error().text;
    EXPECT_EQ(*several, tmp / "docs/Archive.zip");
    std::vector<std::string> names;
    for (const auto& e : archives_test::list_archive(*several))
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "-r", "sub/", "sub/c.txt"}));
    auto again = archives::compress({a, b});
    ASSERT_TRUE(again.ok()) << again.error().text;
    EXPECT_EQ(*again, tmp / "docs/Archive 2.zip");
}

TEST(Compress, RefusedBeforeWriting) {
    TempDir tmp;
    std::string a = tmp.write("one/a.txt", "a");
    std::string b = tmp.write("two/b.txt", "b");

    auto none = archives::compress({});
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().text, archives::nothing_to_compress_text);

    auto mixed = archives::compress({a, b});
    ASSERT_FALSE(mixed.ok());
    EXPECT_EQ(mixed.error().text, archives::different_folders_text);

    auto root = archives::compress({"/"});
    ASSERT_FALSE(root.ok());
    EXPECT_EQ(root.error().text, archives::no_enclosing_folder_text);

    EXPECT_EQ(names_in(tmp / "one"), (std::set<std::string>{"a.txt"}));
    EXPECT_EQ(names_in(tmp / "two"), (std::set<std::string>{"b.txt"}));
}

// A run stopped halfway: while it writes, only a hidden temporary file exists;
// afterwards neither the archive nor the temporary file is left.
TEST(Compress, HalfWrittenArchiveNeverTakesTheName) {
    TempDir tmp;
    std::string folder = tmp.mkdir("docs");
    std::string big = tmp.write("docs/Big", std::string(3 << 20, 'x'));
    int asked = 0;
    std::set<std::string> seen_while_writing;
    archives::CompressOptions options;
    options.stopped = [&] {
        ++asked;
        if (asked == 3)
            seen_while_writing = names_in(folder);
        return asked >= 3;
    };
    auto result = archives::compress({big}, options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, archives::stopped_text);
    EXPECT_EQ(seen_while_writing.count("Big.zip"), 0u);
    EXPECT_EQ(seen_while_writing.size(), 2u);  // Big and the hidden temporary file
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"Big"}));

    // A missing item fails the same way.
    auto missing = archives::compress({tmp / "docs/Gone"});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"Big"}));
}

}  // namespace
