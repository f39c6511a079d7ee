// The path bar's segments of one deep path ("/d/d/d/..."), as a FileManager1
// request or a deep folder hands it over: the time per path and the bytes
// held by its segments, for paths of 1 KiB up to 16 KiB.
#include <benchmark/benchmark.h>

#include <string>

#include "tab_view/path_bar.h"

namespace {

void SegmentsOfADeepPath(benchmark::State& state) {
    std::string path;
    while (path.size() < static_cast<std::size_t>(state.range(0)))
        path += "/d";
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto segments = tab_view::segment_paths(path, std::nullopt, "Disk");
        bytes = 0;
        for (const auto& s : segments)
            bytes += s.path.size() + s.name.size();
        benchmark::DoNotOptimize(segments.data());
    }
    state.counters["segments"] = static_cast<double>(path.size() / 2);
    state.counters["held_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(SegmentsOfADeepPath)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
