// How long a tab takes from load() to a shown, sorted listing of a folder of
// 100,000 files, and how long a re-sort of that listing takes (no disk); how
// long picking the row after a trashed selection of every row takes, how
// long the Rename Items sheet takes to find its items among the rows, what a
// live refresh asks of a whole folder selected, and how many items a second a
// Move to Trash job of a whole folder moves.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fileops/fileops.h"
#include "finder/batch_rename.h"
#include "finder/finder.h"
#include "finder/trash_cmd.h"

namespace {

std::string make_folder(int files) {
    char tmpl[] = "/tmp/finder-bench-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    for (int i = 0; i < files; ++i) {
        std::string p = dir + "/file " + std::to_string(i) + (i % 7 == 0 ? ".txt" : ".dat");
        int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        if (i % 1000 == 0)
            ::mkdir((dir + "/folder " + std::to_string(i)).c_str(), 0755);
    }
    return dir;
}

const std::string& folder() {
    static std::string dir = make_folder(100'000);
    return dir;
}

void wait_listed(finder::Finder& tab) {
    while (!tab.listed)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_LoadFolder(benchmark::State& state) {
    for (auto _ : state) {
        finder::Finder tab(folder(), std::nullopt, nullptr);
        wait_listed(tab);
        benchmark::DoNotOptimize(tab.items.size());
    }
}
BENCHMARK(BM_LoadFolder)->Unit(benchmark::kMillisecond);

void BM_ListDir(benchmark::State& state) {
    for (auto _ : state) {
        auto list = listing::list_dir(folder());
        benchmark::DoNotOptimize(list.ok());
    }
}
BENCHMARK(BM_ListDir)->Unit(benchmark::kMillisecond);

void BM_SortEntries(benchmark::State& state) {
    auto list = listing::list_dir(folder());
    for (auto _ : state) {
        auto copy = *list;
        listing::sort_entries(copy, listing::SortKey::Name, true, {}, true);
        benchmark::DoNotOptimize(copy.size());
    }
}
BENCHMARK(BM_SortEntries)->Unit(benchmark::kMillisecond);

void BM_Resort(benchmark::State& state) {
    finder::Finder tab(folder(), std::nullopt, nullptr);
    wait_listed(tab);
    for (auto _ : state) {
        tab.set_sort(listing::SortKey::Name);  // flips the direction; sorts from memory
        benchmark::DoNotOptimize(tab.items.size());
    }
}
BENCHMARK(BM_Resort)->Unit(benchmark::kMillisecond);

// Select All and Move to Trash: the row picked after every listed item went
// (the cursor lands nowhere), for 20,000 and 100,000 rows.
void BM_NextSelectionAllTrashed(benchmark::State& state) {
    std::vector<listing::Entry> entries(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> gone;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].path = "/home/u/Photos/IMG_" + std::to_string(100000 + i) + ".jpg";
        gone.push_back(entries[i].path);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(finder::trash_cmd::next_selection(entries, gone));
}
BENCHMARK(BM_NextSelectionAllTrashed)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Select All and Rename: the Rename Items sheet's items among the shown rows,
// for 5,000 and 20,000 rows.
void BM_RenameSheetItems(benchmark::State& state) {
    std::vector<listing::Entry> entries(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> selected;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].path = "/home/u/Photos/IMG_" + std::to_string(100000 + i) + ".jpg";
        selected.push_back(entries[i].path);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(finder::rename_items::items_of(entries, selected));
}
BENCHMARK(BM_RenameSheetItems)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

// Select All in a folder of 100,000 files, then one change on disk: what a
// live refresh asks of the selection (keep it across the new rows, count it
// for the status bar and the preview pane).
void BM_WholeFolderSelected(benchmark::State& state) {
    finder::Finder tab(folder(), std::nullopt, nullptr);
    wait_listed(tab);
    for (const auto& e : tab.items)
        tab.selection.insert(tab.selection.end(), e.path);
    for (auto _ : state) {
        tab.keep_selection(tab.items.front().path);
        benchmark::DoNotOptimize(tab.selected_count());
        benchmark::DoNotOptimize(tab.selected_count());
    }
}
BENCHMARK(BM_WholeFolderSelected)->Unit(benchmark::kMillisecond);

// Move to Trash of every file of a folder of 10,000 and 100,000 files, as the
// tab's job runs it (into a home Trash under /tmp, on the files' device).
// Each run trashes a new folder, so run one size per process for the first
// run of a fresh process: --benchmark_filter=BM_TrashFolder/10000/
void BM_TrashFolder(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    std::vector<std::string> paths;
    std::string dir;
    for (auto _ : state) {
        state.PauseTiming();
        char tmpl[] = "/tmp/finder-bench-trash-XXXXXX";
        dir = ::mkdtemp(tmpl);
        paths.clear();
        for (int i = 0; i < files; ++i) {
            paths.push_back(dir + "/file " + std::to_string(i) + (i % 7 == 0 ? ".txt" : ".dat"));
            int fd = ::open(paths.back().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        ::sync();
        double load[1] = {0};
        ::getloadavg(load, 1);
        state.counters["load1"] = load[0];
        state.ResumeTiming();
        fileops::Progress progress;
        auto done = finder::trash_cmd::trash_items(paths, {}, &progress);
        if (done.error || done.moved.size() != paths.size())
            state.SkipWithError(done.error ? done.error->c_str() : "not every item moved");
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(std::string(::getenv("XDG_DATA_HOME")) + "/Trash");
        state.ResumeTiming();
    }
    state.counters["items/s"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TrashFolder)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    ::setenv("TOLVANE_SETTINGS", "/tmp/finder-bench-settings", 0);
    ::setenv("XDG_DATA_HOME", "/tmp/finder-bench-data", 1);  // the Trash the bench fills
    QCoreApplication app(argc, argv);
    folder();  // made before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(folder());
    std::filesystem::remove_all("/tmp/finder-bench-settings");
    std::filesystem::remove_all("/tmp/finder-bench-data");
    return 0;
}
