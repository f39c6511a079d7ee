// Costs of the file-name index on a seeded synthetic tree held in memory: build
// from listings, save (with fdatasync), load (map and check), prefault, and the
// per-entry queries path and lookup. The tree size comes from the benchmark
// argument (files); the tree is generated once per size.
//
//   kestrin-index-bench --benchmark_filter=Build/1000000

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "kestrin/index.h"
#include "tools/gen_tree/gen_tree.h"

namespace {

using kestrin::index::Index;

const gen_tree::Tree& tree_of(uint64_t files) {
    static std::map<uint64_t, gen_tree::Tree> trees;
    auto it = trees.find(files);
    if (it == trees.end()) it = trees.emplace(files, gen_tree::generate({files, 1})).first;
    return it->second;
}

const Index& index_of(uint64_t files) {
    static std::map<uint64_t, Index> built;
    auto it = built.find(files);
    if (it == built.end()) {
        it = built.emplace(files, Index::build(gen_tree::to_listings(tree_of(files)), 1, 1, "/home/ann")).first;
    }
    return it->second;
}

std::string scratch_file() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/kestrin-index-bench-" + std::to_string(::getpid()) + ".bin";
}

void report(benchmark::State& state, const Index& idx) {
    state.counters["entries"] = static_cast<double>(idx.entries());
    state.counters["bytes_per_entry"] = static_cast<double>(idx.image().size()) / static_cast<double>(idx.entries());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * idx.entries()));
}

void Build(benchmark::State& state) {
    const auto& tree = tree_of(static_cast<uint64_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto listings = gen_tree::to_listings(tree);
        state.ResumeTiming();
        Index idx = Index::build(std::move(listings), 1, 1, "/home/ann");
        benchmark::DoNotOptimize(idx.entries());
    }
    report(state, index_of(static_cast<uint64_t>(state.range(0))));
}

void SaveLoad(benchmark::State& state) {
    const Index& idx = index_of(static_cast<uint64_t>(state.range(0)));
    const std::string path = scratch_file();
    for (auto _ : state) {
        if (!idx.save(path)) state.SkipWithError("save failed");
        auto loaded = Index::load(path);
        if (!loaded) state.SkipWithError("load failed");
        loaded->prefault();
    }
    ::unlink(path.c_str());
    report(state, idx);
}

void Paths(benchmark::State& state) {
    const Index& idx = index_of(static_cast<uint64_t>(state.range(0)));
    std::string p;
    for (auto _ : state) {
        for (uint32_t e = 0; e < idx.entries(); ++e) idx.path(e, p);
        benchmark::DoNotOptimize(p.data());
    }
    report(state, idx);
}

void Lookups(benchmark::State& state) {
    const Index& idx = index_of(static_cast<uint64_t>(state.range(0)));
    std::vector<std::string> paths;
    for (uint32_t e = 0; e < idx.entries(); e += 61) paths.push_back(idx.path(e));
    for (auto _ : state) {
        for (const auto& p : paths) benchmark::DoNotOptimize(idx.lookup(p));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * paths.size()));
}

BENCHMARK(Build)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveLoad)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Paths)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Lookups)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
