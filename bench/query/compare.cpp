// Name search side by side with plocate and fzf on one tree (driven by compare.sh).
//
//   kestrin-query-compare --index index.bin --tree DIR --plocate-db DB --paths paths.txt
//       --target PATH [--runs N] [--peer-runs N]
//
// kestrin runs resident: the index is loaded once, the first query after load
// is timed on its own, then every query runs --runs times (a fresh name cache
// each run, so no run reuses the previous one's table) and a word is typed one
// letter at a time with one name cache. plocate and fzf run as child processes
// (argument vectors, no shell), --peer-runs times per query: plocate over its
// database, `fzf --filter` over the path list on stdin. Each tool's output is
// read to find the rank of the planted target. Prints Markdown tables.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrin/index.h"
#include "kestrin/query/query.h"
#include "kestrin/query/search.h"

extern char** environ;

namespace {

namespace kq = kestrin::query;
using Clock = std::chrono::steady_clock;

struct Case {
    std::string kind;
    std::string kestrin;               // search text; {T} stands for the tree root
    std::vector<std::string> plocate;  // arguments after -d DB -l 50 ({T} likewise)
    std::string fzf;                   // fzf --filter text
};

// About 30 queries over the generator's vocabulary and the planted target.
std::vector<Case> cases() {
    return {
        {"common word", "report", {"-i", "report"}, "report"},
        {"common word", "photo", {"-i", "photo"}, "photo"},
        {"common word", "data", {"-i", "data"}, "data"},
        {"common word", "d", {"-i", "d"}, "d"},
        {"rare word", "quarterly", {"-i", "quarterly"}, "quarterly"},
        {"rare word", "thesis", {"-i", "thesis"}, "thesis"},
        {"rare word", "trailer", {"-i", "trailer"}, "trailer"},
        {"several words", "quarterly invoice", {"-i", "quarterly", "invoice"}, "quarterly invoice"},
        {"several words", "budget summary", {"-i", "budget", "summary"}, "budget summary"},
        {"several words", "kernel driver module", {"-i", "kernel", "driver", "module"}, "kernel driver module"},
        {"several words", "src parser", {"-i", "src", "parser"}, "src parser"},
        {"several words", "album river cpp", {"-i", "album", "river", "cpp"}, "album river cpp"},
        {"typo", "quartelry invoice", {"-i", "quartelry", "invoice"}, "quartelry invoice"},
        {"typo", "recipie", {"-i", "recipie"}, "recipie"},
        {"typo", "contarct", {"-i", "contarct"}, "contarct"},
        {"prefix/suffix", "^quarterly", {"-i", "-r", "/quarterly[^/]*$"}, "^quarterly"},
        {"prefix/suffix", "^summ", {"-i", "-r", "/summ[^/]*$"}, "^summ"},
        {"prefix/suffix", "2023.pdf$", {"-i", "-r", "2023\\.pdf$"}, "2023.pdf$"},
        {"prefix/suffix", "'invoice_20", {"-i", "invoice_20"}, "'invoice_20"},
        {"negation", "invoice !backup", {"-i", "-r", "invoice[^/]*$"}, "invoice !backup"},
        {"negation", "report !tmp !cache", {"-i", "-r", "report[^/]*$"}, "report !tmp !cache"},
        {"extension", "ext:pdf invoice", {"-i", "-r", "invoice[^/]*\\.pdf$"}, "invoice .pdf$"},
        {"extension", "ext:md notes", {"-i", "-r", "notes[^/]*\\.md$"}, "notes .md$"},
        {"extension", "ext:rs parser", {"-i", "-r", "parser[^/]*\\.rs$"}, "parser .rs$"},
        {"extension", "ext:toml", {"-i", "-r", "\\.toml$"}, ".toml$"},
        {"glob", "**/src/**/*.rs", {"-i", "*/src/*.rs"}, "/src/ .rs$"},
        {"glob", "*invoice*.pdf", {"-i", "*invoice*.pdf"}, "invoice .pdf$"},
        {"glob", "backup/*.zip", {"-i", "*/backup/*.zip"}, "/backup/ .zip$"},
        {"in:", "in:{T}/Documents invoice", {"-i", "-r", "^{T}/Documents/.*invoice[^/]*$"}, "'{T}/Documents/ invoice"},
        {"in:", "in:{T}/src main", {"-i", "-r", "^{T}/src/.*main[^/]*$"}, "'{T}/src/ main"},
        {"in:", "in:{T} quarterly invoice 2023", {"-i", "quarterly", "invoice", "2023"}, "quarterly invoice 2023"},
        {"several words", "quarterly invoice 2023", {"-i", "quarterly", "invoice", "2023"}, "quarterly invoice 2023"},
        {"several words", "invoice 2023", {"-i", "invoice", "2023"}, "invoice 2023"},
        {"prefix/suffix", "quart inv", {"-i", "quart", "inv"}, "quart inv"},
        {"typo", "qurterly invoce", {"-i", "qurterly", "invoce"}, "qurterly invoce"},
    };
}

std::string subst(std::string s, const std::string& tree) {
    for (size_t p; (p = s.find("{T}")) != std::string::npos;)
        s.replace(p, 3, tree);
    return s;
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double pct(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Runs argv with stdin from `in` (or /dev/null); returns (ms, output lines up to `keep`).
std::pair<double, std::vector<std::string>> run(const std::vector<std::string>& args, const std::string& in,
                                                size_t keep) {
    int out[2];
    if (::pipe(out) != 0)
        return {0, {}};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto t0 = Clock::now();
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::vector<std::string> lines;
    std::string cur;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                if (lines.size() < keep)
                    lines.push_back(cur);
                cur.clear();
            } else if (lines.size() < keep) {
                cur += buf[i];
            }
        }
    }
    ::close(out[0]);
    if (rc == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return {ms_since(t0), lines};
}

std::string rank_of(const std::vector<std::string>& lines, const std::string& target) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == target)
            return std::to_string(i + 1);
    }
    return "-";
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> opt;
    for (int i = 1; i + 1 < argc; i += 2)
        opt[argv[i]] = argv[i + 1];
    for (const char* need : {"--index", "--tree", "--plocate-db", "--paths", "--target"}) {
        if (!opt.count(need)) {
            std::fprintf(stderr,
                         "usage: kestrin-query-compare --index FILE --tree DIR --plocate-db DB --paths FILE --target "
                         "PATH [--runs N] [--peer-runs N] [--fzf-runs N] [--only QUERY] [--force-on BITS] [--force-off "
                         "BITS] [--threads N] "
                         "[--hits FILE]\n");
            return 2;
        }
    }
    int runs = opt.count("--runs") ? std::stoi(opt["--runs"]) : 30;
    int peer_runs = opt.count("--peer-runs") ? std::stoi(opt["--peer-runs"]) : 5;
    // fzf reads every path per query: on a large tree its runs take most of the time.
    int fzf_runs = opt.count("--fzf-runs") ? std::stoi(opt["--fzf-runs"]) : peer_runs;
    const std::string tree = opt["--tree"], target = opt["--target"];

    auto t_load = Clock::now();
    auto loaded = kestrin::index::Index::load(opt["--index"]);
    if (!loaded) {
        std::fprintf(stderr, "couldn't load the index\n");
        return 1;
    }
    kestrin::index::Index idx = std::move(*loaded);
    double load_ms = ms_since(t_load);
    std::optional<uint32_t> target_id = idx.lookup(target);

    auto parse = [&](const std::string& text) {
        auto q = kq::Query::parse(subst(text, tree), "/root");
        if (!q) {
            std::fprintf(stderr, "parse error in %s\n", text.c_str());
            std::exit(1);
        }
        return *q;
    };
    auto rank_in = [&](const std::vector<kq::Hit>& hits) -> std::string {
        for (size_t i = 0; i < hits.size(); ++i) {
            if (target_id && hits[i].id == *target_id)
                return std::to_string(i + 1);
        }
        return "-";
    };

    // Strategy switches (bit values of kq::kRanked and the rest), to time one strategy against another.
    kq::SearchOptions forced;
    if (opt.count("--force-on"))
        forced.force_on = static_cast<uint8_t>(std::stoi(opt["--force-on"]));
    if (opt.count("--force-off"))
        forced.force_off = static_cast<uint8_t>(std::stoi(opt["--force-off"]));

    // A worker limit, for timing the work of a query apart from the machine's other load.
    std::optional<tbb::global_control> threads;
    if (opt.count("--threads"))
        threads.emplace(tbb::global_control::max_allowed_parallelism, std::stoul(opt["--threads"]));

    // Each query's hits (score and path, best first) after its runs, to compare builds.
    std::FILE* hits_out = nullptr;
    if (opt.count("--hits") && !(hits_out = std::fopen(opt["--hits"].c_str(), "w"))) {
        std::fprintf(stderr, "couldn't write %s\n", opt["--hits"].c_str());
        return 1;
    }

    std::vector<Case> cs = cases();
    if (opt.count("--only")) {  // one query alone, for profiling
        std::erase_if(cs, [&](const Case& c) { return c.kestrin != opt["--only"]; });
        if (cs.empty()) {
            std::fprintf(stderr, "no query %s in the list\n", opt["--only"].c_str());
            return 2;
        }
    }
    // First query after load: side tables and the first name table are built here.
    double first_ms;
    {
        kq::NameCache cache;
        kq::Searcher s(kq::Live{&idx, nullptr, nullptr, &cache});
        kq::Query q = parse(cs[0].kestrin);
        auto t0 = Clock::now();
        s.search(q);
        first_ms = ms_since(t0);
    }
    auto t_pre = Clock::now();
    idx.prefault();
    double prefault_ms = ms_since(t_pre);

    struct Row {
        std::vector<double> k, p, f;
        size_t k_hits = 0, p_hits = 0, f_hits = 0;
        std::string k_rank, p_rank, f_rank;
        std::string strategy;
    };
    std::vector<Row> rows(cs.size());
    std::map<std::string, Row> by_kind;
    std::vector<std::string> kinds;
    for (size_t i = 0; i < cs.size(); ++i) {
        const Case& c = cs[i];
        Row& r = rows[i];
        kq::Query q = parse(c.kestrin);
        std::vector<kq::Hit> hits;
        for (int j = 0; j < runs; ++j) {
            kq::NameCache cache;
            kq::Searcher s(kq::Live{&idx, nullptr, nullptr, &cache}, forced);
            auto t0 = Clock::now();
            hits = s.search(q);
            r.k.push_back(ms_since(t0));
        }
        r.k_hits = hits.size();
        r.k_rank = rank_in(hits);
        if (hits_out) {
            std::fprintf(hits_out, "== %s\n", c.kestrin.c_str());
            for (const kq::Hit& h : hits)
                std::fprintf(hits_out, "%d\t%s\n", h.score, h.path ? h.path->c_str() : idx.path(h.id).c_str());
        }
        {
            kq::SearchStats stats;
            kq::NameCache cache;
            kq::SearchOptions o = forced;
            o.stats = &stats;
            kq::Searcher(kq::Live{&idx, nullptr, nullptr, &cache}, o).search(q);
            r.strategy = stats.ranked        ? "ranked"
                         : stats.driven_wide ? "driven (wide)"
                         : stats.driven      ? "driven"
                         : stats.spread      ? "spread"
                                             : "name table";
            if (stats.ranked_declined)
                r.strategy += " (ranked declined)";
        }
        std::vector<std::string> pa = {"plocate", "-d", opt["--plocate-db"], "-l", "50"};
        for (const std::string& a : c.plocate)
            pa.push_back(subst(a, tree));
        std::vector<std::string> fa = {"fzf", "--filter", subst(c.fzf, tree)};
        for (int j = 0; j < peer_runs; ++j) {
            auto [pm, pl] = run(pa, "", 50);
            r.p.push_back(pm);
            r.p_hits = pl.size();
            r.p_rank = rank_of(pl, target);
        }
        for (int j = 0; j < fzf_runs; ++j) {
            auto [fm, fl] = run(fa, opt["--paths"], 50);
            r.f.push_back(fm);
            r.f_hits = fl.size();
            r.f_rank = rank_of(fl, target);
        }
        if (!by_kind.count(c.kind))
            kinds.push_back(c.kind);
        Row& agg = by_kind[c.kind];
        agg.k.insert(agg.k.end(), r.k.begin(), r.k.end());
        agg.p.insert(agg.p.end(), r.p.begin(), r.p.end());
        agg.f.insert(agg.f.end(), r.f.begin(), r.f.end());
    }

    // Typed one letter at a time, one name cache for the whole word.
    std::vector<std::pair<std::string, double>> typed;
    if (!opt.count("--only")) {
        kq::NameCache cache;
        kq::Searcher s(kq::Live{&idx, nullptr, nullptr, &cache});
        std::string word = "quarterly invoice";
        for (size_t n = 1; n <= word.size(); ++n) {
            kq::Query q = parse(word.substr(0, n));
            auto t0 = Clock::now();
            s.search(q);
            typed.emplace_back(word.substr(0, n), ms_since(t0));
        }
    }

    std::printf(
        "Index: %llu entries, %llu unique names; load %.1f ms, first query after load (`%s`) %.1f ms, "
        "prefault then %.1f ms. kestrin runs: %d per query; plocate and fzf runs: %d per query.\n\n",
        static_cast<unsigned long long>(idx.entries()), static_cast<unsigned long long>(idx.names()), load_ms,
        cs[0].kestrin.c_str(), first_ms, prefault_ms, runs, peer_runs);
    std::printf(
        "| kind | kestrin p50 / p95 / p99 ms | plocate p50 ms | fzf --filter p50 ms | plocate / kestrin | "
        "fzf / kestrin |\n|---|---|---|---|---|---|\n");
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    for (const std::string& kind : kinds) {
        const Row& a = by_kind[kind];
        double k50 = pct(a.k, 0.5), p50 = pct(a.p, 0.5), f50 = pct(a.f, 0.5);
        std::printf("| %s | %.2f / %.2f / %.2f | %.1f | %.1f | %.1f | %.1f |\n", kind.c_str(), k50, pct(a.k, 0.95),
                    pct(a.k, 0.99), p50, f50, ratio(p50, k50), ratio(f50, k50));
    }
    std::vector<double> allk, allp, allf;
    for (const Row& r : rows) {
        allk.insert(allk.end(), r.k.begin(), r.k.end());
        allp.insert(allp.end(), r.p.begin(), r.p.end());
        allf.insert(allf.end(), r.f.begin(), r.f.end());
    }
    double k50 = pct(allk, 0.5), p50 = pct(allp, 0.5), f50 = pct(allf, 0.5);
    std::printf("| all | %.2f / %.2f / %.2f | %.1f | %.1f | %.1f | %.1f |\n\n", k50, pct(allk, 0.95), pct(allk, 0.99),
                p50, f50, ratio(p50, k50), ratio(f50, k50));

    std::printf(
        "| query | answered by | kestrin p50 ms | hits | target rank | plocate p50 ms | hits | rank | fzf p50 ms | "
        "hits | rank |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < cs.size(); ++i) {
        const Row& r = rows[i];
        std::printf("| `%s` | %s | %.2f | %zu | %s | %.1f | %zu | %s | %.1f | %zu | %s |\n", cs[i].kestrin.c_str(),
                    r.strategy.c_str(), pct(r.k, 0.5), r.k_hits, r.k_rank.c_str(), pct(r.p, 0.5), r.p_hits,
                    r.p_rank.c_str(), pct(r.f, 0.5), r.f_hits, r.f_rank.c_str());
    }
    if (hits_out)
        std::fclose(hits_out);
    if (typed.empty())
        return 0;
    std::printf("\nTyped `quarterly invoice` one letter at a time (one name cache), ms per keystroke:");
    double sum = 0;
    for (auto& [text, ms] : typed) {
        std::printf(" %.2f", ms);
        sum += ms;
    }
    std::printf(" (%.1f ms in all).\n", sum);
    return 0;
}
