// Emoji search: one keystroke scores every entry of the built-in table by
// name, keyword phrases and words. Reports the time per keystroke and the
// heap allocations per keystroke (expected 0 once the result list has grown).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "emoji/table.h"

namespace {
std::atomic<std::size_t> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

static void Keystroke(benchmark::State& state, const char* query) {
    const auto& index = emoji::index();
    std::vector<emoji::Match> out;
    index.search(query, out);  // grow the list once
    const std::size_t before = allocations.load();
    for (auto _ : state) {
        index.search(query, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocs/keystroke"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
    state.counters["entries"] = static_cast<double>(emoji::table().size());
    state.counters["matches"] = static_cast<double>(out.size());
}
BENCHMARK_CAPTURE(Keystroke, s, "s");
BENCHMARK_CAPTURE(Keystroke, smi, "smi");
BENCHMARK_CAPTURE(Keystroke, smile, "smile");
BENCHMARK_CAPTURE(Keystroke, heart, "red heart");
BENCHMARK_CAPTURE(Keystroke, none, "qxz");

BENCHMARK_MAIN();
