#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "kestrin/content/docs.h"
#include "kestrin/content/grep.h"
#include "kestrin/content/unindexed.h"
#include "kestrin/index/names.h"
#include "kestrin/query/query.h"
#include "live_fixture.h"
#include "support/temp_dir.h"

namespace {

using kestrin::content::Docs;
using kestrin::content::FileMatches;
using kestrin::content::Grep;
using kestrin::content::GrepResult;
using kestrin::query::Query;

void set_mtime(const std::string& path, uint32_t mtime) {
    struct timespec ts[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct File {
    std::string path;
    uint64_t size;
    uint32_t mtime;
};

// A small tree: plain, nested, hidden and log files, some with the word, one
// binary, one that is not text, in random-looking order of times.
std::vector<File> make_tree(const testing_support::TempDir& tmp) {
    std::vector<File> files;
    auto add = [&](const std::string& rel, const std::string& body, uint32_t mtime) {
        std::string p = tmp.write(rel, body);
        set_mtime(p, mtime);
        files.push_back({p, body.size(), mtime});
    };
    for (int i = 0; i < 40; ++i) {
        std::string body;
        for (int line = 0; line < 12; ++line) {
            bool hit = (i % 3 == 0 && line == (i % 12)) || (i % 5 == 0 && line == 11 - i % 7);
            body += hit ? "some Needle here\n" : "just hay " + std::to_string(line) + "\n";
        }
        std::string rel = (i % 4 == 0   ? "deep/er/"
                           : i % 4 == 1 ? "src/"
                                        : "") +
                          std::string("f") + std::to_string(i) + (i % 6 == 0 ? ".md" : ".txt");
        add(rel, body, 1'700'000'000 + (i * 7919) % 1000);
    }
    add(".hidden/new.txt", "Needle\n", 1'800'000'000);
    add("logs/run.log", "a Needle\n", 1'800'000'000);
    add("bin.txt", std::string("Needle\n\0x", 9), 1'750'000'000);
    add("wide.txt", "Needle" + std::string(6000, 'w'), 1'750'000'000);
    add("crlf.txt", "x\r\nNeedle\r\n", 1'700'000'500);
    return files;
}

int8_t reference_rank(const std::string& path) {
    int8_t r = 0;
    if (path.find("/.") != std::string::npos)
        r = -2;
    for (const char* s : {".jsonl", ".ndjson", ".log", ".lock", ".sum"})
        if (path.ends_with(s))
            r -= 1;
    return r;
}

// Every file in verification order: best rank, then newest, then path.
std::vector<File> ranked_order(std::vector<File> files) {
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
        return std::tuple(-reference_rank(a.path), UINT32_MAX - a.mtime, a.path) <
               std::tuple(-reference_rank(b.path), UINT32_MAX - b.mtime, b.path);
    });
    return files;
}

// The naive reference: read each admitted file whole, keep the lines holding
// the word (ASCII case folded), in rank, then newest, then path order.
std::vector<std::pair<std::string, std::vector<std::pair<uint64_t, std::string>>>> reference(std::vector<File> files,
                                                                                             const std::string& word,
                                                                                             const std::string& ext,
                                                                                             uint64_t max_lines) {
    files = ranked_order(std::move(files));
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::vector<std::pair<std::string, std::vector<std::pair<uint64_t, std::string>>>> out;
    for (const auto& f : files) {
        if (!ext.empty() && !f.path.ends_with(ext))
            continue;
        std::ifstream in(f.path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string data = ss.str();
        if (data.find('\0') != std::string::npos)
            continue;
        size_t newlines = std::count(data.begin(), data.end(), '\n');
        if (data.size() >= 4096 && newlines < data.size() / 1001)
            continue;
        std::vector<std::pair<uint64_t, std::string>> lines;
        std::istringstream ls(data);
        std::string line;
        for (uint64_t n = 1; std::getline(ls, line) && lines.size() < max_lines; ++n) {
            if (lower(line).find(lower(word)) == std::string::npos)
                continue;
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
                line.pop_back();
            lines.emplace_back(n, line);
        }
        if (!lines.empty())
            out.emplace_back(f.path, lines);
    }
    return out;
}

Docs docs_of(const std::vector<File>& files) {
    Docs d;
    for (const auto& f : files)
        d.push(f.path, f.size, f.mtime);
    d.push(files[0].path, files[0].size, files[0].mtime);  // a repeated path is grepped once
    return d;
}

Grep word_grep(uint64_t max_lines) {
    auto g = Grep::with_case("needle", kestrin::content::KIND_LITERAL, kestrin::content::CASE_SMART);
    EXPECT_TRUE(g.ok());
    g->budget.reset();
    g->max_lines = max_lines;
    return std::move(g.value());
}

Query query_of(const std::string& text, uint64_t limit) {
    auto q = Query::parse(text, "/");
    EXPECT_TRUE(q.ok()) << text;
    q->limit = limit;
    return std::move(q.value());
}

std::vector<std::pair<std::string, std::vector<std::pair<uint64_t, std::string>>>> got(const GrepResult& r) {
    std::vector<std::pair<std::string, std::vector<std::pair<uint64_t, std::string>>>> out;
    for (const FileMatches& f : r.files)
        out.emplace_back(f.path, f.lines);
    return out;
}

TEST(ContentUnindexed, MatchesAReferenceGrep) {
    testing_support::TempDir tmp;
    auto files = make_tree(tmp);
    const struct {
        const char* name;
        std::string query, ext;
        uint64_t max_lines;
    } cases[] = {
        {"all files", "", "", 5},
        {"one line per file", "", "", 1},
        {"name part admits .txt only", "ext:txt", ".txt", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto want = reference(files, "needle", c.ext, c.max_lines);
        ASSERT_GT(want.size(), 10u);
        auto r = kestrin::content::grep_unindexed(word_grep(c.max_lines), docs_of(files), query_of(c.query, 1000));
        EXPECT_EQ(got(r), want);
        EXPECT_TRUE(r.finished);
        EXPECT_FALSE(r.next);
        uint64_t admitted = c.ext.empty() ? files.size()
                                          : std::count_if(files.begin(), files.end(),
                                                          [&](const File& f) { return f.path.ends_with(c.ext); });
        EXPECT_EQ(r.candidates, admitted);
        EXPECT_EQ(r.searched, admitted);
    }
    // The hidden and log files are newest but come after every rank-0 file,
    // the hidden one (rank -2) after the log (rank -1).
    auto all = reference(files, "needle", "", 5);
    EXPECT_EQ(all[all.size() - 2].first, tmp / "logs/run.log");
    EXPECT_EQ(all.back().first, tmp / ".hidden/new.txt");
}

TEST(ContentUnindexed, PagesByLimitAndSkip) {
    testing_support::TempDir tmp;
    auto files = make_tree(tmp);
    auto want = reference(files, "needle", "", 5);
    // Position of a file in the verification order, matching or not.
    auto order = ranked_order(files);
    auto position = [&](const std::string& path) {
        return static_cast<uint64_t>(
            std::find_if(order.begin(), order.end(), [&](const File& f) { return f.path == path; }) - order.begin());
    };

    auto first = kestrin::content::grep_unindexed(word_grep(5), docs_of(files), query_of("", 1));
    ASSERT_EQ(first.files.size(), 1u);
    EXPECT_EQ(first.files[0].path, want[0].first);
    EXPECT_TRUE(first.finished);
    ASSERT_TRUE(first.next);
    EXPECT_EQ(*first.next, position(want[0].first) + 1);

    // The next page starts where the first ended.
    Grep g = word_grep(5);
    g.skip = *first.next;
    auto second = kestrin::content::grep_unindexed(g, docs_of(files), query_of("", 3));
    ASSERT_EQ(second.files.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(second.files[i].path, want[i + 1].first);
    ASSERT_TRUE(second.next);
    EXPECT_EQ(*second.next, position(want[3].first) + 1);

    // Skip at or past the end: nothing searched, finished, no next.
    g.skip = files.size() + 5;
    auto past = kestrin::content::grep_unindexed(g, docs_of(files), query_of("", 3));
    EXPECT_TRUE(past.files.empty());
    EXPECT_EQ(past.searched, 0u);
    EXPECT_TRUE(past.finished);
    EXPECT_FALSE(past.next);

    // A limit of 0 never gives next.
    auto zero = kestrin::content::grep_unindexed(word_grep(5), docs_of(files), query_of("", 0));
    EXPECT_TRUE(zero.files.empty());
    EXPECT_FALSE(zero.next);
}

TEST(ContentUnindexed, EmptyListsAndSpentBudgets) {
    auto empty = kestrin::content::grep_unindexed(word_grep(5), Docs{}, query_of("", 10));
    EXPECT_EQ(empty, GrepResult{});
    EXPECT_TRUE(empty.finished);

    testing_support::TempDir tmp;
    auto files = make_tree(tmp);
    Grep g = word_grep(5);
    g.budget = std::chrono::nanoseconds(0);
    auto r = kestrin::content::grep_unindexed(g, docs_of(files), query_of("", 10));
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(r.searched, 0u);
    EXPECT_FALSE(r.finished);
    ASSERT_TRUE(r.next);
    EXPECT_EQ(*r.next, 0u);
}

TEST(ContentUnindexed, ScanPathsListsSmallFilesOfTheNameSearch) {
    testing_support::TempDir tmp;
    std::string small = tmp.write("a/small.txt", "x");
    std::string big = tmp.write("a/big.txt", std::string(2 * 1024 * 1024, 'b'));
    std::string mid = tmp.write("a/mid.txt", std::string(500, 'm'));
    tmp.write("a/other.md", "x");
    tmp.mkdir("a/folder.txt");
    set_mtime(small, 1'600'000'001);
    set_mtime(mid, 1'600'000'002);
    auto live = kestrin::live::Live::lazy(live_fixture::build(live_fixture::chain_listings(tmp.path())));
    std::string added = tmp / "a/added.txt";
    live.put(
        added,
        kestrin::live::OEnt{
            .size = 10, .mask = kestrin::index::name_mask("added.txt"), .mtime = 1'600'000'003, .slot = 0, .kind = 0});

    auto paths_of = [](const std::vector<std::pair<std::string, uint32_t>>& v) {
        std::vector<std::string> out;
        for (auto& p : v)
            out.push_back(p.first);
        std::sort(out.begin(), out.end());
        return out;
    };
    auto all = kestrin::content::scan_paths(live, query_of("ext:txt", 5));
    EXPECT_EQ(paths_of(all), (std::vector<std::string>{added, mid, small}));
    for (auto& [p, v] : all) {
        SCOPED_TRACE(p);
        EXPECT_EQ(v, p == small ? 1'600'000'001u : p == mid ? 1'600'000'002u : 1'600'000'003u);
    }
    Query q = query_of("ext:txt", 5);
    q.size.hi = 100;
    EXPECT_EQ(paths_of(kestrin::content::scan_paths(live, std::move(q))), (std::vector<std::string>{added, small}));
}

}  // namespace

// A list ranked once and grepped below a folder with fresher records beside
// it answers as the grep of both lists together, page by page.
TEST(ContentUnindexed, ListedDocumentsGrepAsTheWholeList) {
    testing_support::TempDir tmp;
    auto files = make_tree(tmp);
    auto listed = kestrin::content::Listed::of(docs_of(files));
    const File added{tmp.write("src/added.txt", "a fresh Needle\n"), 15, 1'900'000'000};
    const File touched{files[1].path, files[1].size, 1'900'000'001};  // the listed file with a newer time
    const struct {
        const char* name;
        std::string folder, query;
        std::vector<File> fresh;
        uint64_t limit, skip;
    } cases[] = {
        {"whole tree", tmp.path(), "", {}, 1000, 0},
        {"a folder, .txt only", tmp / "src", "ext:txt", {}, 1000, 0},
        {"fresh records", tmp.path(), "", {added, touched}, 1000, 0},
        {"fresh records in a folder", tmp / "src", "", {touched, added}, 1000, 0},
        {"first page", tmp.path(), "", {added}, 3, 0},
        {"a later page", tmp.path(), "", {added}, 3, 4},
        {"no document below", tmp / "none", "", {}, 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Docs fresh, both;
        for (const File& f : c.fresh) {
            fresh.push(f.path, f.size, f.mtime);
            both.push(f.path, f.size, f.mtime);
        }
        for (const File& f : files)
            if (f.path.starts_with(c.folder + "/"))
                both.push(f.path, f.size, f.mtime);
        Grep g = word_grep(5);
        g.skip = c.skip;
        auto r = kestrin::content::grep_listed(g, *listed, c.folder, std::move(fresh), query_of(c.query, c.limit));
        auto want = kestrin::content::grep_unindexed(g, std::move(both), query_of(c.query, c.limit));
        EXPECT_EQ(got(r), got(want));
        EXPECT_EQ(r.candidates, want.candidates);
        EXPECT_EQ(r.next, want.next);
        EXPECT_EQ(r.finished, want.finished);
        EXPECT_EQ(listed->holds_below(c.folder), c.folder != tmp / "none");
    }
}
