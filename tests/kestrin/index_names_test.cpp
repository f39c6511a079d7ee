// Name masks, stored names, name keys, extension keys and folder bias.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrin/index.h"

namespace kestrin::index {
namespace {

using namespace std::literals;

std::string stored(std::string_view name) {
    std::string out;
    encode_name(name, out);
    return out;
}

std::string decoded(std::string_view s) {
    std::string out;
    EXPECT_TRUE(decode_name(s, out));
    return out;
}

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

TEST(IndexNames, MaskTable) {
    const struct {
        const char* what;
        std::string name;
        uint64_t mask;
    } cases[] = {
        {"empty", "", 0},
        {"one letter", "a", 0x400000000001},
        {"dot file", ".bashrc", 0x801000060087},
        {"words and extension", "Read Me.txt", 0x84000050008A1019},
        {"single dot", ".", 0x21000000000},
        {"two spaces", "x  y", 0x4C04001800000},
        {"trailing space starts no word", "ab ", (1ull << 0) | (1ull << 1) | (1ull << 38) | (1ull << 46)},
        {"utf-8 word start", "\xC3\xA9", (1ull << 39) | (1ull << 52)},
        {"digits and punctuation", "7-_#", (1ull << 33) | (1ull << 37) | (1ull << 40) | (1ull << (41 + '7' % 23))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(name_mask(c.name), c.mask);
    }
    EXPECT_EQ(name_mask("README.TXT"), name_mask("readme.txt")) << "letters fold";
    EXPECT_NE(name_mask("a1"), name_mask("a2")) << "digits don't fold";
}

TEST(IndexNames, StoredFormTable) {
    const std::string uuid_lower = "0123abcd-4567-89ef-0123-456789abcdef";
    const std::string lit200(200, 'q');
    const struct {
        const char* what;
        std::string name;
        std::string expect;  // exact stored bytes; empty means "raw"
        size_t size;         // stored size when expect is empty and the name is compact
    } cases[] = {
        {"empty name stays empty", "", "", 0},
        {"lower uuid is 18 bytes", uuid_lower, "", 18},
        {"mixed-case uuid stays raw", "0123ABCD-4567-89ef-0123-456789abcdef", "", 36},
        {"15 digits stay literal", "0123456789abcde", "", 15},
        {"16 digits are one token", "0123456789abcdef",
         bytes({0xFF, 0x8F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}), 0},
        {"the worked example", "cache-0123456789abcdef0123.tmp",
         bytes({0xFF, 0x06, 'c',  'a',  'c',  'h',  'e',  '-',  0x93, 0x01, 0x23, 0x45,
                0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x04, '.',  't',  'm',  'p'}),
         0},
        {"run ends at the other case", "abcDEF0123456789ABCDEF", "", 16},
        {"no gain stays raw", std::string(492, 'x') + "0123456789abcdef" + std::string(492, 'y'), "", 1000},
        {"upper digits of odd count", "ABCDEF0123456789A",
         bytes({0xFF, 0xD0, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xA0}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string s = stored(c.name);
        if (!c.expect.empty()) {
            EXPECT_EQ(s, c.expect);
        } else {
            EXPECT_EQ(s.size(), c.size);
        }
        if (c.expect.empty() && c.size == c.name.size()) {
            EXPECT_EQ(s, c.name) << "stored raw";
        }
        EXPECT_EQ(decoded(s), c.name);
    }
    // Piece lengths of long runs.
    std::string lower100(100, 'a'), upper100(100, 'A');
    std::string s = stored(lower100);
    ASSERT_EQ(s.size(), 1u + 1 + 32 + 1 + 18);
    EXPECT_EQ(static_cast<unsigned char>(s[1]), 0x7F + 64);
    EXPECT_EQ(static_cast<unsigned char>(s[34]), 0x7F + 36);
    EXPECT_EQ(decoded(s), lower100);
    s = stored(upper100);
    ASSERT_EQ(s.size(), 1u + 1 + 31 + 1 + 19);
    EXPECT_EQ(static_cast<unsigned char>(s[1]), 0xBF + 62);
    EXPECT_EQ(static_cast<unsigned char>(s[33]), 0xBF + 38);
    EXPECT_EQ(decoded(s), upper100);
    // A long literal between two UUIDs is cut at 127 bytes.
    std::string between = uuid_lower + lit200 + uuid_lower;
    s = stored(between);
    EXPECT_EQ(static_cast<unsigned char>(s[1]), 0xFE);
    EXPECT_EQ(static_cast<unsigned char>(s[18]), 127);
    EXPECT_EQ(static_cast<unsigned char>(s[18 + 128]), 73);
    EXPECT_EQ(decoded(s), between);
}

TEST(IndexNames, ArbitraryBytesRoundTrip) {
    const std::string names[] = {
        "\xFF"s,
        "\xFF"s + "abc",
        "\xFF"s + "0123456789abcdef0123",
        "\xFF\xFF\xFF"s,
        "\xFE\xFF\x80"s,
        "not utf-8 \x80\xC3("s,
        std::string("with\nline feed"),
        std::string(300, '\xFF'),
        std::string("\xFF") + std::string(200, 'z'),
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.size());
        std::string s = stored(n);
        if (static_cast<unsigned char>(n[0]) == 0xFF) {
            EXPECT_EQ(static_cast<unsigned char>(s[0]), 0xFF) << "a leading 0xFF is never stored raw";
        }
        EXPECT_EQ(decoded(s), n);
    }
}

TEST(IndexNames, MalformedTokensAreRefused) {
    const std::string bad[] = {
        bytes({0xFF, 0x05, 'a', 'b'}),  // literal runs past the end
        bytes({0xFF, 0x8F, 0x01}),      // 16 digits need 8 bytes
        bytes({0xFF, 0xFE, 1, 2, 3}),   // uuid needs 16 bytes
    };
    for (const auto& s : bad) {
        std::string out;
        EXPECT_FALSE(decode_name(s, out));
    }
}

TEST(IndexNames, SizeCodes) {
    EXPECT_EQ(encode_size(0), 0u);
    EXPECT_EQ(encode_size((1ull << 31) - 1), 0x7FFFFFFFu);
    EXPECT_EQ(encode_size(1ull << 31), 0x80000400u);
    EXPECT_EQ(decode_size(0x80000400u), 1ull << 31);
    EXPECT_EQ(encode_size(0x7FFFFFFFull << 21), 0xFFFFFFFFu);
    EXPECT_EQ(encode_size(~0ull), 0xFFFFFFFFu);
    EXPECT_EQ(decode_size(encode_size((3ull << 31) + 12345)), 3ull << 31) << "the remainder is dropped";
}

TEST(IndexNames, NameKeyTable) {
    const struct {
        std::string name;
        int8_t best;
        uint32_t key;
    } cases[] = {
        {"Editor.app", 0, 0x65060A20}, {"x.aaa", 0, 0x78010509}, {".zshrc", 0, 0x7A050500}, {".a", -16, 0x610101F2},
        {".ab", 0, 0x61020201},        {"", -128, 0x0000008A},   {".", 0, 0x2E010102},      {".app", 0, 0x6103031A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(name_key(c.name, c.best), c.key) << std::hex << name_key(c.name, c.best);
    }
    EXPECT_EQ(key_stem(name_key("archive.tar.gz", 0)), 11);
    EXPECT_EQ(key_prior(name_key(std::string(200, 'x'), -128)), -128) << "clamped at the bottom";
}

TEST(IndexNames, ExtensionKeysAndRanking) {
    auto key = [](std::string_view ext) { return *ext_key(ext); };
    EXPECT_EQ(ext_key_of_name(".bashrc"), key("bashrc")) << "a leading dot counts";
    EXPECT_EQ(ext_key_of_name("A.TXT"), key("txt"));
    EXPECT_FALSE(ext_key_of_name("README"));
    EXPECT_FALSE(ext_key_of_name("x." + std::string(16, 'e')));
    EXPECT_TRUE(ext_key_of_name("x." + std::string(15, 'e')));
    EXPECT_EQ((*ext_key("Md"))[0], 2);
    EXPECT_EQ((*ext_key("Md"))[1], 'm');

    std::vector<std::string> owned = {"a.txt", "b.TXT", "c.md", "d.c", "e.c", "f.cc", "g", "h." + std::string(20, 'x')};
    std::vector<std::string_view> names(owned.begin(), owned.end());
    auto table = ext_slots(names);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0], key("c")) << "equal counts: shorter key first";
    EXPECT_EQ(table[1], key("txt"));
    EXPECT_EQ(table[2], key("cc"));
    EXPECT_EQ(table[3], key("md"));
}

// The bias of the folder at `path` under `home`, walking its components.
int bias_of(std::string_view home, std::string_view path) {
    BiasWalker walker(home);
    auto state = BiasWalker::root();
    size_t i = 1;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        state = walker.child(state, path.substr(i, j - i));
        i = j + 1;
    }
    return state.bias;
}

TEST(IndexNames, FolderBiasTable) {
    const struct {
        const char* home;
        std::string path;
        int bias;
    } cases[] = {
        {"/Users/ann", "/Users", 0},
        {"/Users/ann", "/Users/ann", 15},
        {"/Users/ann", "/Users/ann/Library", -5},
        {"/Users/ann", "/Users/ann/Library/Caches", -25},
        {"/Users/ann", "/Users/ann/Library/Application Support", -10},
        {"/Users/ann", "/System", -40},
        {"/Users/ann", "/System/Library", -60},
        {"/Users/ann", "/private", -35},
        {"/Users/ann", "/Applications", 10},
        {"/Users/ann", "/Applications/Safari.app", -15},
        {"/Users/ann", "/Users/ann/Applications", 45},
        {"/Users/ann", "/Users/ann/X.FRAMEWORK", -5},
        {"/Users/ann", "/Users/ann/.framework", -10},
        {"/Users/ann", "/.hidden", -35},
        {"/", "/Users/ann", 0},
        // Linux top level.
        {"/home/ann", "/home", 0},
        {"/home/ann", "/home/ann", 15},
        {"/home/ann", "/home/bob", 0},
        {"/home/ann", "/home/ann/.cache", -10},
        {"/home/ann", "/home/ann/src/app/node_modules", -15},
        {"/home/ann", "/usr", -40},
        {"/home/ann", "/usr/share", -40},
        {"/home/ann", "/var", -35},
        {"/home/ann", "/var/cache", -55},
        {"/home/ann", "/opt", -25},
        {"/home/ann", "/etc", -35},
        {"/home/ann", "/srv", -35},
        {"/home/ann", "/tmp", -35},
        {"/home/ann", "/root", -35},
        {"/home/ann", "/proc", -60},
        {"/home/ann", "/sys", -60},
        {"/home/ann", "/dev", -60},
        {"/home/ann", "/snap", -40},
        {"/home/ann", "/nix", -40},
        {"/home/ann", "/boot", -40},
        {"/home/ann", "/lib", -40},
        {"/home/ann", "/lib64", -40},
        {"/home/ann", "/libx32", -40},
        {"/home/ann", "/media", -10},
        {"/home/ann", "/mnt", -10},
        {"/home/ann", "/run", -10},
        {"/home/ann", "/lost+found", -50},
        {"/root", "/root", -20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(bias_of(c.home, c.path), c.bias);
    }
    std::string deep = "/usr";
    for (int i = 0; i < 6; ++i)
        deep += "/node_modules";
    EXPECT_EQ(bias_of("/home/ann", deep), kMinBias);
    std::string apps = "/home/ann";
    for (int i = 0; i < 6; ++i)
        apps += "/Applications";
    EXPECT_EQ(bias_of("/home/ann", apps), kMaxBias);
}

}  // namespace
}  // namespace kestrin::index
