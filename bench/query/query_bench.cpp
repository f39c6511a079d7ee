// Name search latency on a seeded synthetic tree held in memory (tools/gen_tree):
// one query with a cold name cache, the same query again (warm, cached table),
// and a word typed letter by letter (each keystroke narrows the cached table).
//
//   kestrin-query-bench --benchmark_filter=Cold --benchmark_min_time=0.5

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "kestrin/index.h"
#include "kestrin/query/query.h"
#include "kestrin/query/search.h"
#include "tools/gen_tree/gen_tree.h"

namespace {

namespace kq = kestrin::query;
using kestrin::index::Index;

constexpr uint64_t kFiles = 1'000'000;

const Index& index() {
    static Index idx = [] {
        Index built = Index::build(gen_tree::to_listings(gen_tree::generate({kFiles, 1})), 1, 1, "/home/ann");
        built.prefault();
        return built;
    }();
    return idx;
}

const std::vector<std::string> kQueries = {
    "d", "doc", "report", "notes txt", "ext:md readme", "**/src/**/*.rs", "documnet", "!tmp report", "word_1",
};

kq::Query parsed(const std::string& text) {
    auto q = kq::Query::parse(text, "/home/ann");
    return q ? *q : kq::Query{};
}

void Cold(benchmark::State& state) {
    const std::string& text = kQueries[static_cast<size_t>(state.range(0))];
    kq::Query q = parsed(text);
    index();
    for (auto _ : state) {
        kq::NameCache cache;
        kq::Searcher s(kq::Live{&index(), nullptr, nullptr, &cache});
        benchmark::DoNotOptimize(s.search(q).size());
    }
    state.SetLabel(text);
}

void Warm(benchmark::State& state) {
    const std::string& text = kQueries[static_cast<size_t>(state.range(0))];
    kq::Query q = parsed(text);
    kq::NameCache cache;
    kq::Searcher s(kq::Live{&index(), nullptr, nullptr, &cache});
    s.search(q);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.search(q).size());
    state.SetLabel(text);
}

void Typing(benchmark::State& state) {
    const std::string word = "document";
    std::vector<kq::Query> steps;
    for (size_t n = 1; n <= word.size(); ++n)
        steps.push_back(parsed(word.substr(0, n)));
    index();
    for (auto _ : state) {
        kq::NameCache cache;
        kq::Searcher s(kq::Live{&index(), nullptr, nullptr, &cache});
        for (const kq::Query& q : steps)
            benchmark::DoNotOptimize(s.search(q).size());
    }
    state.SetLabel("d .. document, per whole word");
}

BENCHMARK(Cold)->DenseRange(0, static_cast<int>(kQueries.size()) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(Warm)->DenseRange(0, static_cast<int>(kQueries.size()) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(Typing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
