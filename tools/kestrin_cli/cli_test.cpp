// Runs the kestrin-cli executable on a temporary tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/io_uring_permitted.h"
#include "support/temp_dir.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// argv as given, no shell; `input` on stdin (small), stdout and stderr
// captured (stderr stays small).
Outcome run(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), KESTRIN_CLI);
    int fds[2];
    int errs[2];
    int ins[2];
    if (::pipe(fds) != 0) return {};
    if (::pipe(errs) != 0) return {};
    if (::pipe(ins) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(errs[1], 2);
        ::dup2(ins[0], 0);
        ::close(fds[0]);
        ::close(fds[1]);
        ::close(errs[0]);
        ::close(errs[1]);
        ::close(ins[0]);
        ::close(ins[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(fds[1]);
    ::close(errs[1]);
    ::close(ins[0]);
    if (!input.empty() && ::write(ins[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        ::close(ins[1]);
        return {};
    }
    ::close(ins[1]);
    Outcome r;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    for (ssize_t n; (n = ::read(errs[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<size_t>(n));
    ::close(errs[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (size_t nl; (nl = s.find('\n', pos)) != std::string::npos; pos = nl + 1) out.push_back(s.substr(pos, nl - pos));
    return out;
}

}  // namespace

TEST(KestrinCli, BuildThenLookupEveryFileAndListChildrenInByteOrder) {
    testing_support::TempDir t;
    const std::vector<std::string> files = {
        "tree/b.txt", "tree/B.txt", "tree/a b", "tree/\xff\xfe raw", "tree/Zeta", "tree/sub/deep/file.md",
        "tree/.dot", "tree/sub/x",
    };
    for (const auto& f : files) t.write(f, f);
    const std::string idx = t / "index.bin";
    Outcome build = run({"build", "--root", t / "tree", "--out", idx});
    ASSERT_EQ(build.status, 0) << build.out;

    for (const auto& f : files) {
        SCOPED_TRACE(f);
        Outcome r = run({"lookup", idx, t / f});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(t / f), std::string::npos) << r.out;
    }
    EXPECT_EQ(run({"lookup", idx, t / "tree/missing"}).status, 1);

    Outcome ls = run({"ls", idx, t / "tree"});
    ASSERT_EQ(ls.status, 0);
    std::vector<std::string> got;
    for (const auto& line : lines(ls.out)) {
        // "k size mtime name": the name follows the third field.
        size_t p = 0;
        for (int field = 0; field < 3; ++field) {
            p = line.find_first_not_of(' ', p);
            p = line.find(' ', p);
        }
        got.push_back(line.substr(p + 1));
    }
    std::vector<std::string> want = {".dot", "B.txt", "Zeta", "a b", "b.txt", "sub", "\xff\xfe raw"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(run({"ls", idx, t / "tree/b.txt"}).status, 1);

    Outcome st = run({"stat", idx});
    EXPECT_EQ(st.status, 0);
    EXPECT_NE(st.out.find("section 23"), std::string::npos);
    EXPECT_EQ(run({"stat", t / "tree/b.txt"}).status, 1);  // not an index
    EXPECT_EQ(run({"frobnicate"}).status, 2);
}

// --ring reads metadata through io_uring; the image is the same byte for byte
// after the header (which holds the build time and the checksum).
TEST(KestrinCli, BuildThroughTheRingWritesTheSameImage) {
    // The image holds the folders above the root too. Other programs change
    // /tmp all the time on a busy machine, so the tree lies beside the program
    // instead, where nothing else makes files while the tests run.
    testing_support::TempDir t(std::filesystem::path(KESTRIN_CLI).parent_path().native());
    for (const char* f : {"tree/a.txt", "tree/sub/b c", "tree/sub/deeper/\xff raw", "tree/.dot"}) t.write(f, f);
    t.mkdir("out");
    const std::string ring_idx = t / "out/ring.bin", statx_idx = t / "out/statx.bin";
    auto read = [](const std::string& path) {
        std::string bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
            std::fclose(f);
        }
        return bytes;
    };
    // The pair counts only when no folder above the root changed its time in
    // between.
    auto above_root_times = [&] {
        std::vector<long> times;
        for (std::filesystem::path p = t.path();; p = p.parent_path()) {
            struct stat st {};
            times.push_back(::stat(p.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : -1);
            if (p == p.parent_path())
                break;
        }
        return times;
    };
    Outcome ring, statx;
    std::string a, b;
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto before = above_root_times();
        ring = run({"build", "--root", t / "tree", "--out", ring_idx, "--ring"});
        statx = run({"build", "--root", t / "tree", "--out", statx_idx});
        a = read(ring_idx);
        b = read(statx_idx);
        if (above_root_times() == before)
            break;
    }
    ASSERT_EQ(ring.status, 0) << ring.err;
    ASSERT_EQ(statx.status, 0) << statx.err;
    EXPECT_NE(statx.out.find("; metadata through statx\n"), std::string::npos) << statx.out;
    EXPECT_NE(ring.out.find("; metadata through "), std::string::npos) << ring.out;
    ASSERT_GT(a.size(), 136u);
    EXPECT_EQ(a.substr(136), b.substr(std::min<size_t>(136, b.size())));

    Outcome walked = run({"walk", "--root", t / "tree"});
    EXPECT_EQ(walked.status, 0);
    EXPECT_NE(walked.out.find(", metadata through statx\n"), std::string::npos) << walked.out;
    if (testing_support::ring_permitted()) {
        EXPECT_NE(ring.out.find("; metadata through io_uring\n"), std::string::npos) << ring.out;
        Outcome ring_walk = run({"walk", "--root", t / "tree", "--ring"});
        EXPECT_NE(ring_walk.out.find(", metadata through io_uring\n"), std::string::npos) << ring_walk.out;
    }
}

TEST(KestrinCli, SearchPrintsRankedHitsAndParseShowsTheQuery) {
    testing_support::TempDir t;
    for (const char* f : {"tree/notes/report.txt", "tree/report-old.md", "tree/other.txt"}) t.write(f, "x");
    const std::string idx = t / "index.bin";
    ASSERT_EQ(run({"build", "--root", t / "tree", "--out", idx}).status, 0);

    Outcome all = run({"search", idx, "report", "--home", t.path()});
    ASSERT_EQ(all.status, 0);
    std::vector<std::string> hits = lines(all.out);
    ASSERT_EQ(hits.size(), 2u) << all.out;
    EXPECT_NE(hits[0].find('\t'), std::string::npos);
    EXPECT_EQ(hits[0].substr(hits[0].find('\t') + 1), t / "tree/notes/report.txt");
    EXPECT_EQ(hits[1].substr(hits[1].find('\t') + 1), t / "tree/report-old.md");
    EXPECT_GT(std::stoi(hits[0]), std::stoi(hits[1]));
    EXPECT_EQ(lines(run({"search", idx, "report", "--limit", "1"}).out).size(), 1u);
    EXPECT_EQ(lines(run({"search", idx, "ext:md"}).out).size(), 1u);
    EXPECT_EQ(run({"search", idx, "size:2k..1k"}).status, 1);

    Outcome parsed = run({"parse", "foo !bar ext:md src/"});
    ASSERT_EQ(parsed.status, 0);
    EXPECT_NE(parsed.out.find("token\tfoo\tfuzzy typos=0\n"), std::string::npos) << parsed.out;
    EXPECT_NE(parsed.out.find("token\tbar\texact typos=0 negated\n"), std::string::npos) << parsed.out;
    EXPECT_NE(parsed.out.find("ext\tmd\n"), std::string::npos) << parsed.out;
    EXPECT_NE(parsed.out.find("glob\tsrc/\n"), std::string::npos) << parsed.out;
    EXPECT_EQ(run({"parse", "re:("}).status, 1);
    EXPECT_EQ(run({"parse"}).status, 2);
}

TEST(KestrinCli, GrepPrintsMatchingLinesThroughTheEngine) {
    testing_support::TempDir t{testing_support::home_base()};  // indexed: not in /tmp, which may be a tmpfs
    t.write("home/notes/plan.txt", "first\nthe teal kettle\n");
    t.write("home/src/app.c", "int teal = 1;\n");
    t.write("home/src/other.c", "int grey;\n");
    const std::vector<std::string> engine_args{"--index", t / "index", "--root", t / "home", "--home", t / "home"};
    auto grep = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "grep");
        args.insert(args.end(), engine_args.begin(), engine_args.end());
        return run(args);
    };

    // Read directly on the first run, from the content index once it is there (--wait).
    for (const char* wait : {"--no-budget", "--wait"}) {
        SCOPED_TRACE(wait);
        Outcome all = grep({"teal", wait});
        ASSERT_EQ(all.status, 0);
        std::vector<std::string> got = lines(all.out);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<std::string>{t / "home/notes/plan.txt:2:the teal kettle",
                                                 t / "home/src/app.c:1:int teal = 1;"}));
    }
    Outcome src = grep({"TEAL", t / "home/src", "--case", "insensitive"});
    ASSERT_EQ(src.status, 0);
    EXPECT_EQ(lines(src.out), (std::vector<std::string>{t / "home/src/app.c:1:int teal = 1;"}));
    EXPECT_EQ(lines(grep({"gr[e]y", "--regex"}).out), (std::vector<std::string>{t / "home/src/other.c:1:int grey;"}));
    EXPECT_EQ(grep({"teal", "--limit", "1"}).status, 0);
    EXPECT_EQ(lines(grep({"teal", "--limit", "1"}).out).size(), 1u);

    EXPECT_EQ(grep({}).status, 2);
    EXPECT_EQ(grep({"teal", "relative/folder"}).status, 2);
    EXPECT_EQ(grep({"(", "--regex"}).status, 1);
}

TEST(KestrinCli, GrepBeyondTheContentIndexReadsTheRestOrNamesIt) {
    testing_support::TempDir t{testing_support::home_base()};  // indexed: not in /tmp, which may be a tmpfs
    t.write("home/notes.txt", "call pthread_create here\n");
    t.write("corpus/a.c", "pthread_create(&t, 0, f, 0);\n");
    t.write("corpus/sub/b.c", "x = pthread_create;\n");
    const struct {
        const char* what;
        std::string root;
        std::vector<std::string> found;
        int status;
        std::string notice;
    } cases[] = {
        // Only home is content-indexed: a scope beside it is read directly.
        {"a root beside home",
         t / "corpus",
         {t / "corpus/a.c:1:pthread_create(&t, 0, f, 0);", t / "corpus/sub/b.c:1:x = pthread_create;"},
         0,
         ""},
        // A scope holding home and more: home is searched and the rest named.
        {"a root holding home",
         t.path(),
         {t / "home/notes.txt:1:call pthread_create here"},
         3,
         "not searched: " + t.path() + " outside " + t / "home"},
    };
    for (const auto& c : cases) {
        for (const char* wait : {"--no-budget", "--wait"}) {
            SCOPED_TRACE(std::string(c.what) + " " + wait);
            Outcome r = run({"grep", "pthread_create", wait, "--index", t / (std::string("index-") + c.what), "--root",
                             c.root, "--home", t / "home"});
            EXPECT_EQ(r.status, c.status) << r.err;
            std::vector<std::string> got = lines(r.out);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, c.found);
            if (c.notice.empty())
                EXPECT_EQ(r.err.find("not searched"), std::string::npos) << r.err;
            else
                EXPECT_NE(r.err.find(c.notice), std::string::npos) << r.err;
        }
    }
}

// A grep that its time budget stopped before the end never passes for a whole
// answer: grep prints a notice and exits with status 4, serve prints a notice
// line with the matches.
TEST(KestrinCli, GrepStoppedByItsBudgetSaysSo) {
    testing_support::TempDir t{testing_support::home_base()};  // indexed: not in /tmp, which may be a tmpfs
    for (int i = 0; i < 20; ++i) t.write("home/notes/n" + std::to_string(i) + ".txt", "the teal kettle\n");
    const std::vector<std::string> engine_args{"--index", t / "index", "--root", t / "home", "--home", t / "home"};
    const std::string notice = "search stopped after 0 s: results are incomplete";
    for (const char* wait : {"--no-wait", "--wait"}) {
        SCOPED_TRACE(wait);
        std::vector<std::string> args{"grep", "teal", "--budget", "0"};
        if (std::string(wait) == "--wait") args.push_back(wait);
        args.insert(args.end(), engine_args.begin(), engine_args.end());
        Outcome cut = run(args);
        EXPECT_EQ(cut.status, 4) << cut.err;
        EXPECT_NE(cut.err.find(notice), std::string::npos) << cut.err;
    }
    std::vector<std::string> whole_args{"grep", "teal", "--no-budget"};
    whole_args.insert(whole_args.end(), engine_args.begin(), engine_args.end());
    Outcome whole = run(whole_args);
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(lines(whole.out).size(), 20u);
    EXPECT_EQ(whole.err.find("stopped"), std::string::npos) << whole.err;

    std::vector<std::string> serve_args{"serve", "--no-watch", "--budget", "0"};
    serve_args.insert(serve_args.end(), engine_args.begin(), engine_args.end());
    Outcome served = run(serve_args, "grep:teal in:" + t / "home/notes" + "\n");
    EXPECT_EQ(served.status, 0) << served.err;
    EXPECT_NE(served.out.find("notice: " + notice), std::string::npos) << served.out;
}
