// Allocator benchmark on search-shaped work (see run.sh and bench/README.md).
//
//   search   a seeded tree of 300,000 files in memory; words typed letter by
//            letter, each keystroke a ranked name search on the engine's search
//            pool, results turned into owned paths as Engine::search does.
//   churn    the pool's threads build and drop path strings, growing vectors
//            and hash maps, as a search's scoring and merging do.
//   warm     CPU time the keep-warm thread spends per 0.8 s window.
//
// Prints one line per workload: allocator, workload, milliseconds (best of
// the rounds), peak resident set in MiB.
#include <sys/resource.h>
#include <time.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kestrin/engine/pool.h"
#include "kestrin/index.h"
#include "kestrin/query/query.h"
#include "kestrin/query/search.h"
#include "tools/gen_tree/gen_tree.h"

#ifndef ALLOC_NAME
#define ALLOC_NAME "glibc"
#endif

namespace {

namespace kq = kestrin::query;
namespace ke = kestrin::engine;
using Clock = std::chrono::steady_clock;

const char* allocator_name() {
    const char* pre = std::getenv("LD_PRELOAD");
    if (pre && std::string(pre).find("mimalloc") != std::string::npos) return "mimalloc";
    return ALLOC_NAME;
}

double max_rss_mib() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

template <typename F>
double best_ms(int rounds, F&& body) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        body();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

void search_workload(int rounds) {
    kestrin::index::Index idx =
        kestrin::index::Index::build(gen_tree::to_listings(gen_tree::generate({300'000, 7})), 1, 1, "/home/ann");
    idx.prefault();
    const std::vector<std::string> words = {"document", "report", "notes txt", "word_12", "build config", "readme md"};
    std::vector<std::vector<kq::Query>> typed;
    for (const auto& w : words) {
        std::vector<kq::Query> steps;
        for (size_t n = 1; n <= w.size(); ++n) {
            auto q = kq::Query::parse(w.substr(0, n), "/home/ann");
            if (q) {
                q->limit = 1000;
                steps.push_back(std::move(*q));
            }
        }
        typed.push_back(std::move(steps));
    }
    size_t hits = 0;
    double ms = best_ms(rounds, [&] {
        for (const auto& steps : typed) {
            kq::NameCache cache;
            kq::Searcher s(kq::Live{&idx, nullptr, nullptr, &cache});
            for (const kq::Query& q : steps) {
                std::vector<std::string> paths;
                ke::run_on_pool([&] {
                    for (const kq::Hit& h : s.search(q)) paths.push_back(idx.path(h.id));
                });
                hits += paths.size();
            }
        }
    });
    std::printf("%s\tsearch\t%.1f\t%.1f\t(%zu hits)\n", allocator_name(), ms, max_rss_mib(), hits);
}

void churn_workload(int rounds) {
    double ms = best_ms(rounds, [] {
        ke::run_on_pool([] {
            tbb::parallel_for(0, 256, [](int chunk) {
                std::vector<std::string> paths;
                std::unordered_map<std::string, int> seen;
                for (int i = 0; i < 2000; ++i) {
                    std::string p = "/home/ann/src/project_" + std::to_string(chunk) + "/module_" +
                                    std::to_string(i % 37) + "/file_" + std::to_string(i) + ".txt";
                    if (i % 3 == 0) seen.emplace(p, i);
                    paths.push_back(std::move(p));
                }
                std::vector<std::pair<int, std::string>> ranked;
                for (auto& p : paths) ranked.emplace_back(static_cast<int>(p.size()), std::move(p));
                std::sort(ranked.begin(), ranked.end());
                ranked.resize(ranked.size() / 4);
            });
        });
    });
    std::printf("%s\tchurn\t%.1f\t%.1f\n", allocator_name(), ms, max_rss_mib());
}

void warm_cost() {
    using namespace std::chrono_literals;
    const int windows = 5;
    uint64_t before = ke::warm_spin_ns();
    for (int i = 0; i < windows; ++i) {
        ke::keep_warm(800ms);
        std::this_thread::sleep_for(850ms);
    }
    double per = static_cast<double>(ke::warm_spin_ns() - before) / windows / 1e6;
    std::printf("%s\twarm\t%.1f ms CPU per 0.8 s window\n", allocator_name(), per);
}

}  // namespace

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "all";
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (what == "search" || what == "all") search_workload(rounds);
    if (what == "churn" || what == "all") churn_workload(rounds);
    if (what == "warm") warm_cost();
    return 0;
}
