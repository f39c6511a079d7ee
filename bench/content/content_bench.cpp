// Content index build and grep over one corpus, driven by run.sh.
//
//   kestrin-content-bench build --names FILE --root DIR --store DIR [--docs FILE] [--bare FILE] [--threads N]
//   kestrin-content-bench search --store DIR --root DIR [--runs N] [--lists DIR]
//       --query NAME KIND CASE PATTERN [--query ...]
//
// build: loads a name index of the corpus (kestrin-cli build), opens the content
// store as its owner, takes the wanted documents of the whole root with the
// indexing rules, lets the store diff them, builds one segment per batch and
// pushes it, then merges as long as the store plans a merge: the steps the
// engine's content thread takes on a first synchronisation. Prints one
// "key value" line per measure; --docs writes the wanted paths, one a line,
// --bare the paths of the documents kept without content (not text, too large
// or unreadable).
//
// search: opens the store read-only once, then runs every query --runs times
// through Content::search_with with no time budget, no result limit and one
// line kept per file. KIND is literal, regex or symbol; CASE is smart,
// sensitive or insensitive. Prints one tab-separated line per query (name, p50
// ms, min ms, files, candidates, searched, finished); --lists writes the found
// paths of each query to DIR/NAME.txt.

#include <sys/resource.h>

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrin/content/build.h"
#include "kestrin/content/docs.h"
#include "kestrin/content/grep.h"
#include "kestrin/content/merge.h"
#include "kestrin/content/scope.h"
#include "kestrin/content/segment.h"
#include "kestrin/content/store.h"
#include "kestrin/content/unindexed.h"
#include "kestrin/index.h"
#include "kestrin/live.h"
#include "kestrin/query/query.h"

namespace {

namespace kc = kestrin::content;
using Clock = std::chrono::steady_clock;

int usage() {
    std::fputs(
        "usage: kestrin-content-bench build --names FILE --root DIR --store DIR [--docs FILE] [--bare FILE]\n"
        "           [--threads N]\n"
        "       kestrin-content-bench search --store DIR --root DIR [--runs N] [--lists DIR]\n"
        "           --query NAME literal|regex|symbol smart|sensitive|insensitive PATTERN [--query ...]\n",
        stderr);
    return 2;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "kestrin-content-bench: %s\n", text.c_str());
    return 1;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

uint64_t peak_rss_kib() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<uint64_t>(ru.ru_maxrss);
}

// Bytes of the regular files directly in a folder.
uint64_t folder_bytes(const std::string& dir) {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (e.is_regular_file(ec))
            total += e.file_size(ec);
    }
    return total;
}

struct BuildArgs {
    std::string names, root, store, docs, bare;
    unsigned threads = std::min(std::max(std::thread::hardware_concurrency(), 1u), 8u);
};

int cmd_build(const BuildArgs& a) {
    auto start = Clock::now();
    auto idx = kestrin::index::Index::load(a.names);
    if (!idx)
        return fail(a.names + ": " + idx.error().text);
    kestrin::live::Live live = kestrin::live::Live::lazy(std::move(*idx));
    double load_s = seconds_since(start);

    // The owner's store first: opening it points the indexing rules at its skip file.
    std::string dir = a.store + "/content";
    std::filesystem::create_directories(dir);
    kc::Content store = kc::Content::open(dir);
    if (!store.segs.empty())
        return fail(dir + " already holds segments; give an empty store folder");

    auto t_wanted = Clock::now();
    std::pair<std::string, bool> whole{a.root, true};
    std::vector<kc::Wanted> wanted = kc::wanted_now(live, a.root, std::span(&whole, 1));
    double wanted_s = seconds_since(t_wanted);
    uint64_t wanted_docs = 0, wanted_bytes = 0;
    for (const kc::Wanted& w : wanted) {
        wanted_docs += w.docs.size();
        for (const kc::DocRec& r : w.docs.recs)
            wanted_bytes += r.size;
    }
    if (!a.docs.empty()) {
        std::ofstream out(a.docs, std::ios::binary);
        for (const kc::Wanted& w : wanted) {
            for (size_t i = 0; i < w.docs.size(); ++i)
                out << w.docs.path(i) << '\n';
        }
    }

    oneapi::tbb::task_arena arena(static_cast<int>(a.threads));
    auto t_build = Clock::now();
    kc::Docs rest = store.diff(std::move(wanted));
    size_t batches = 0;
    for (auto [first, end] : rest.batches()) {
        uint64_t id = store.next_id++;
        std::optional<kc::Segment> seg;
        arena.execute([&, first = first, end = end] { seg = kc::build_segment(store.dir, id, rest, first, end); });
        if (!seg)
            return fail("segment " + std::to_string(id) + " was not written");
        store.push(std::move(*seg));
        ++batches;
    }
    double build_s = seconds_since(t_build);

    auto t_merge = Clock::now();
    size_t merges = 0;
    while (std::optional<std::vector<uint64_t>> plan = store.merge_plan()) {
        uint64_t id = store.next_id++;
        std::optional<kc::Segment> merged;
        std::vector<const kc::Segment*> segs = store.segments(*plan);
        arena.execute([&] { merged = kc::merge(store.dir, id, segs); });
        if (!merged)
            return fail("merge into segment " + std::to_string(id) + " failed");
        store.replace(*plan, std::move(*merged));
        ++merges;
    }
    double merge_s = seconds_since(t_merge);

    uint64_t docs = 0, without = 0, contents = 0;
    std::ofstream bare;
    if (!a.bare.empty())
        bare.open(a.bare, std::ios::binary);
    for (const auto& seg : store.segs) {
        docs += seg->docs();
        contents += seg->contents();
        for (uint32_t d = 0; d < seg->docs(); ++d) {
            if (seg->gid(d) != kc::kNoGid)
                continue;
            ++without;
            if (bare.is_open())
                bare << seg->path(d) << '\n';
        }
    }
    std::printf("threads %u\n", a.threads);
    std::printf("load_names_s %.3f\n", load_s);
    std::printf("wanted_s %.3f\n", wanted_s);
    std::printf("build_s %.3f\n", build_s);
    std::printf("merge_s %.3f\n", merge_s);
    std::printf("content_s %.3f\n", wanted_s + build_s + merge_s);
    std::printf("wanted_docs %llu\n", static_cast<unsigned long long>(wanted_docs));
    std::printf("wanted_bytes %llu\n", static_cast<unsigned long long>(wanted_bytes));
    std::printf("batches %zu\n", batches);
    std::printf("merges %zu\n", merges);
    std::printf("segments %zu\n", store.segs.size());
    std::printf("docs %llu\n", static_cast<unsigned long long>(docs));
    std::printf("docs_without_content %llu\n", static_cast<unsigned long long>(without));
    std::printf("contents %llu\n", static_cast<unsigned long long>(contents));
    std::printf("index_bytes %llu\n", static_cast<unsigned long long>(folder_bytes(dir)));
    std::printf("peak_rss_kib %llu\n", static_cast<unsigned long long>(peak_rss_kib()));
    return 0;
}

struct QueryArg {
    std::string name, kind, case_mode, pattern;
};

struct SearchArgs {
    std::string store, root, lists;
    int runs = 5;
    std::vector<QueryArg> queries;
};

std::optional<uint8_t> kind_of(const std::string& s) {
    if (s == "literal")
        return kc::KIND_LITERAL;
    if (s == "regex")
        return kc::KIND_REGEX;
    if (s == "symbol")
        return kc::KIND_SYMBOL;
    return std::nullopt;
}

std::optional<uint8_t> case_of(const std::string& s) {
    if (s == "smart")
        return kc::CASE_SMART;
    if (s == "sensitive")
        return kc::CASE_SENSITIVE;
    if (s == "insensitive")
        return kc::CASE_INSENSITIVE;
    return std::nullopt;
}

int cmd_search(const SearchArgs& a) {
    auto start = Clock::now();
    kc::Content store = kc::Content::open_shared(a.store + "/content");
    double open_ms = seconds_since(start) * 1e3;
    if (store.segs.empty())
        return fail(a.store + "/content holds no segment");
    std::fprintf(stderr, "store: %zu segments, %llu documents, opened in %.2f ms\n", store.segs.size(),
                 static_cast<unsigned long long>(store.total_docs()), open_ms);
    if (!a.lists.empty())
        std::filesystem::create_directories(a.lists);

    for (const QueryArg& q : a.queries) {
        std::optional<uint8_t> kind = kind_of(q.kind), case_mode = case_of(q.case_mode);
        if (!kind || !case_mode)
            return fail(q.name + ": unknown kind or case mode");
        auto made = kc::Grep::with_case(q.pattern, *kind, *case_mode);
        if (!made)
            return fail(q.name + ": " + made.error().text);
        kc::Grep grep = std::move(*made);
        grep.budget = std::nullopt;
        grep.max_lines = 1;
        auto parsed = kestrin::query::Query::parse("", a.root);
        if (!parsed)
            return fail(parsed.error().text);
        kestrin::query::Query query = std::move(*parsed);
        query.limit = 10'000'000;

        std::vector<double> ms;
        kc::GrepResult last;
        for (int r = 0; r < a.runs; ++r) {
            auto t0 = Clock::now();
            last = store.search_with(grep, query, {});
            ms.push_back(seconds_since(t0) * 1e3);
        }
        std::sort(ms.begin(), ms.end());
        double p50 = ms[ms.size() / 2];
        std::printf("%s\t%.2f\t%.2f\t%zu\t%llu\t%llu\t%s\n", q.name.c_str(), p50, ms.front(), last.files.size(),
                    static_cast<unsigned long long>(last.candidates), static_cast<unsigned long long>(last.searched),
                    last.finished ? "yes" : "no");
        std::fflush(stdout);
        if (!a.lists.empty()) {
            std::ofstream out(a.lists + "/" + q.name + ".txt", std::ios::binary);
            for (const kc::FileMatches& f : last.files)
                out << f.path << '\n';
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    std::string cmd = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    auto value = [&](size_t& i) -> std::optional<std::string> {
        if (i + 1 >= args.size())
            return std::nullopt;
        return args[++i];
    };
    if (cmd == "build") {
        BuildArgs a;
        for (size_t i = 0; i < args.size(); ++i) {
            std::optional<std::string> v = value(i);
            if (!v)
                return usage();
            if (args[i - 1] == "--names")
                a.names = *v;
            else if (args[i - 1] == "--root")
                a.root = *v;
            else if (args[i - 1] == "--store")
                a.store = *v;
            else if (args[i - 1] == "--docs")
                a.docs = *v;
            else if (args[i - 1] == "--bare")
                a.bare = *v;
            else if (args[i - 1] == "--threads")
                a.threads = static_cast<unsigned>(std::max(1, std::atoi(v->c_str())));
            else
                return usage();
        }
        if (a.names.empty() || a.root.empty() || a.store.empty())
            return usage();
        return cmd_build(a);
    }
    if (cmd == "search") {
        SearchArgs a;
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--query") {
                if (i + 4 >= args.size())
                    return usage();
                a.queries.push_back({args[i + 1], args[i + 2], args[i + 3], args[i + 4]});
                i += 4;
                continue;
            }
            std::optional<std::string> v = value(i);
            if (!v)
                return usage();
            if (args[i - 1] == "--store")
                a.store = *v;
            else if (args[i - 1] == "--root")
                a.root = *v;
            else if (args[i - 1] == "--lists")
                a.lists = *v;
            else if (args[i - 1] == "--runs")
                a.runs = std::max(1, std::atoi(v->c_str()));
            else
                return usage();
        }
        if (a.store.empty() || a.root.empty() || a.queries.empty())
            return usage();
        return cmd_search(a);
    }
    return usage();
}
