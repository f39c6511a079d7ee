#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "kestrin/content/ignore.h"
#include "tests/support/temp_dir.h"

namespace kestrin::content {
namespace {

struct Probe {
    const char* path;
    bool is_dir;
    Verdict want;
};

struct RuleCase {
    const char* rules;  // the file's text
    std::vector<Probe> probes;
};

constexpr Verdict kIgnored = Verdict::Ignored;
constexpr Verdict kKept = Verdict::Kept;
constexpr Verdict kNone = Verdict::NoRule;

void check(const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(std::string("rules: ") + c.rules);
        auto globs = Globs::parse(c.rules);
        ASSERT_NE(globs, nullptr);
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(std::string("path: ") + p.path + (p.is_dir ? " (folder)" : " (file)"));
            EXPECT_EQ(globs->decide(p.path, p.is_dir), p.want);
        }
    }
}

TEST(ContentIgnore, AnchoringDepthAndFolderOnlyRules) {
    check({
        {"target/",
         {{"target", true, kIgnored},
          {"a/b/target", true, kIgnored},
          {"target", false, kNone},
          {"a/target", false, kNone},
          {"targets", true, kNone}}},
        {"/build", {{"build", true, kIgnored}, {"build", false, kIgnored}, {"x/build", true, kNone}}},
        {"docs/*.md", {{"docs/a.md", false, kIgnored}, {"docs/sub/a.md", false, kNone}, {"x/docs/a.md", false, kNone}}},
        {"**/docs/*.md", {{"docs/a.md", false, kIgnored}, {"x/docs/a.md", false, kIgnored}}},
        {"*.o", {{"a.o", false, kIgnored}, {"deep/er/a.o", false, kIgnored}, {"a.oo", false, kNone}}},
        {"a/**/b", {{"a/b", false, kIgnored}, {"a/x/y/b", false, kIgnored}, {"a/xb", false, kNone}}},
        {"**/**/x", {{"x", false, kIgnored}, {"p/q/x", false, kIgnored}, {"p/xx", false, kNone}}},
        {"?.c", {{"a.c", false, kIgnored}, {"ab.c", false, kNone}, {"x/a.c", false, kIgnored}}},
        {"a/*", {{"a/b", false, kIgnored}, {"a/b/c", false, kNone}, {"a", true, kNone}}},
    });
}

TEST(ContentIgnore, DoubleStarForms) {
    check({
        {"logs/**", {{"logs/a", false, kIgnored}, {"logs/a/b", true, kIgnored}, {"logs", true, kNone}}},
        {"**", {{"a", false, kIgnored}, {"a/b/c", true, kIgnored}}},
        {"*", {{"a", false, kIgnored}, {"a/b/c", false, kIgnored}}},
        {"a**b", {{"ab", false, kIgnored}, {"axxb", false, kIgnored}, {"ax/b", false, kNone}}},
        {"**/", {{"a", true, kIgnored}, {"a", false, kNone}}},
    });
}

TEST(ContentIgnore, LaterRulesWinAndNegationReincludes) {
    check({
        {"*.log\n!keep.log\n", {{"a.log", false, kIgnored}, {"keep.log", false, kKept}, {"x.txt", false, kNone}}},
        {"!keep.log\n*.log\n", {{"a.log", false, kIgnored}, {"keep.log", false, kIgnored}}},
        // A folder-only rule is passed over for files; the earlier rule decides.
        {"data\n!data/\n", {{"data", true, kKept}, {"data", false, kIgnored}}},
        {"!x/\n", {{"x", false, kNone}}},
    });
}

TEST(ContentIgnore, EscapesCommentsAndWhitespace) {
    check({
        {"\\#notes\n# notes\n", {{"#notes", false, kIgnored}, {"# notes", false, kNone}}},
        {"\\!important", {{"!important", false, kIgnored}, {"important", false, kNone}}},
        {"foo\\ ", {{"foo ", false, kIgnored}, {"foo", false, kNone}}},
        {"bar  \t\r", {{"bar", false, kIgnored}, {"bar  ", false, kNone}}},
        {" lead", {{" lead", false, kIgnored}, {"lead", false, kNone}}},
        {"a\\*b", {{"a*b", false, kIgnored}, {"axb", false, kNone}}},
        {"dir\\/", {{"dir", true, kIgnored}, {"dir", false, kNone}}},
        {"a.b+c(d)", {{"a.b+c(d)", false, kIgnored}, {"axb+c(d)", false, kNone}}},
        {"\xc3\xa9t\xc3\xa9", {{"\xc3\xa9t\xc3\xa9", false, kIgnored}, {"ete", false, kNone}}},
        {"nl", {{"x\nnl", false, kNone}, {"x/nl", false, kIgnored}}},
    });
}

TEST(ContentIgnore, ClassesAndBraces) {
    check({
        {"[a-c]*.txt", {{"b1.txt", false, kIgnored}, {"d1.txt", false, kNone}}},
        {"[!a-c].txt", {{"d.txt", false, kIgnored}, {"a.txt", false, kNone}}},
        {"[^x]y", {{"ay", false, kIgnored}, {"xy", false, kNone}}},
        {"[]a]z", {{"]z", false, kIgnored}, {"az", false, kIgnored}, {"bz", false, kNone}}},
        {"[abc", {{"[abc", false, kIgnored}, {"a", false, kNone}}},
        {"[c-a].txt\nkeep.me", {{"b.txt", false, kNone}, {"keep.me", false, kIgnored}}},
        {"*.{js,ts}", {{"a.js", false, kIgnored}, {"a.ts", false, kIgnored}, {"a.rs", false, kNone}}},
        {"a{b\n*.tmp", {{"a{b", false, kNone}, {"x.tmp", false, kIgnored}}},
        {"{a,{b}}\nz", {{"a", false, kNone}, {"z", false, kIgnored}}},
        {"a,b", {{"a,b", false, kIgnored}}},
        {"a}b", {{"ab", false, kIgnored}}},
        {"{x/**,y}", {{"x/q", false, kIgnored}, {"y", false, kIgnored}, {"x", false, kNone}}},
    });
}

TEST(ContentIgnore, FilesWithoutUsableRulesGiveNone) {
    for (const char* text : {"", "\n\n", "# only a comment\n", "!\n", "/\n", "trailing\\", "a{b\n[z-a]\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Globs::parse(text), nullptr);
    }
}

TEST(ContentIgnore, RenderedExpressions) {
    struct Case {
        const char* line;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"*.rs", "^(?:/?|.*/)[^/]*\\x2ers$"},
        {"/a?b", "^a[^/]b$"},
        {"logs/**", "^logs(?:/|/.*/)[^/]*$"},
        {"**", "^.*$"},
        {"[!a-c_]x", "^(?:/?|.*/)[^\\x61-\\x63\\x5f]x$"},
        {"src/{a,b/**}", "^src/(?:a|b/.*)$"},
        {"x/{,}y", "^x/y$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto glob = glob_regex::parse_line(c.line);
        ASSERT_TRUE(glob.has_value());
        EXPECT_EQ(glob_regex::expression(glob->tokens), c.want);
    }
}

// A fake lookup over a map, so a test decides what the "name index" knows.
struct FakeIndex {
    std::map<std::string, EntryFacts> facts;
    Lookup lookup() const {
        return [this](std::string_view p) -> std::optional<EntryFacts> {
            auto it = facts.find(std::string(p));
            if (it == facts.end())
                return std::nullopt;
            return it->second;
        };
    }
};

TEST(ContentIgnore, LoadsAreCachedPerSizeAndTime) {
    testing_support::TempDir dir;
    std::string path = dir.write(".gitignore", "*.log\n");
    FakeIndex index;
    Lookup stat = index.lookup();

    EXPECT_EQ(load_globs(stat, path), nullptr) << "a file the index doesn't know is absent";

    index.facts[path] = {6, 0, 100};
    auto first = load_globs(stat, path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->decide("a.log", false), Verdict::Ignored);

    dir.write(".gitignore", "*.txt\n");
    EXPECT_EQ(load_globs(stat, path), first) << "same size and time: the parsed rules are reused";

    index.facts[path] = {6, 0, 101};
    auto second = load_globs(stat, path);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->decide("a.log", false), Verdict::NoRule);
    EXPECT_EQ(second->decide("a.txt", false), Verdict::Ignored);
    {
        RuleFiles& table = rule_files();
        std::lock_guard lock(table.mu);
        ASSERT_TRUE(table.files.contains(path));
        EXPECT_EQ(table.files[path].mtime, 101u);
    }

    index.facts[path] = {6, 1, 102};  // known as a folder
    EXPECT_EQ(load_globs(stat, path), nullptr);

    std::string gone = dir / "missing/.ignore";
    index.facts[gone] = {3, 0, 5};
    EXPECT_EQ(load_globs(stat, gone), nullptr) << "an unreadable file has no rules";
    std::lock_guard lock(rule_files().mu);
    EXPECT_TRUE(rule_files().files.contains(gone)) << "and is remembered as such";
}

// The same .gitignore in many repositories, or a file touched without a
// change, is compiled once: every load of that text shares one rule set.
TEST(ContentIgnore, EachDistinctTextIsCompiledOnce) {
    testing_support::TempDir dir;
    const std::string node = "node_modules/\n*.log\n!keep.log\n";
    FakeIndex index;
    Lookup stat = index.lookup();
    std::vector<std::string> repos;
    for (int i = 0; i < 20; ++i) {
        repos.push_back(dir.write("repo" + std::to_string(i) + "/.gitignore", node));
        index.facts[repos.back()] = {node.size(), 0, 100u + static_cast<uint32_t>(i)};
    }
    std::string other = dir.write("other/.gitignore", "build/\n");
    index.facts[other] = {7, 0, 100};

    auto first = load_globs(stat, repos[0]);
    ASSERT_NE(first, nullptr);
    for (const std::string& p : repos) {
        SCOPED_TRACE(p);
        EXPECT_EQ(load_globs(stat, p), first);
    }
    index.facts[repos[3]].mtime = 500;  // touched, same bytes
    EXPECT_EQ(load_globs(stat, repos[3]), first);

    auto built = load_globs(stat, other);
    ASSERT_NE(built, nullptr);
    EXPECT_NE(built, first);
    EXPECT_EQ(built->decide("build", true), Verdict::Ignored);
    EXPECT_EQ(first->decide("build", true), Verdict::NoRule);
    EXPECT_EQ(first->decide("x/keep.log", false), Verdict::Kept);
}

TEST(ContentIgnore, ReadRuleFileTakesRegularFilesOnly) {
    testing_support::TempDir dir;
    EXPECT_EQ(read_rule_file(dir.write("a", "x\ny")), "x\ny");
    EXPECT_EQ(read_rule_file(dir.write("empty")), "");
    EXPECT_FALSE(read_rule_file(dir.mkdir("folder")).has_value());
    EXPECT_FALSE(read_rule_file(dir / "nothing").has_value());
    // A FIFO with no writer, where an ignore file would be: none, at once.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir / "pipe").c_str(), (dir / "to-pipe").c_str()), 0);
    EXPECT_FALSE(read_rule_file(dir / "pipe").has_value());
    EXPECT_FALSE(read_rule_file(dir / "to-pipe").has_value());
}

}  // namespace
}  // namespace kestrin::content
