// One in-place refresh of a tab showing a folder of 100,000 files: N items
// made in it at once (their names spread over the sorted rows), then the same
// N deleted, for N = 1, 100 and 20,000. Prints, for each, the wall time from
// the change reaching the tab to the rows showing it, and the main thread's
// CPU time in it (the rows inserted or removed; the folder is read and the new
// items stated on the pool): the first run, then p50 and p95 of the runs after
// it, with the load average before and after. The tab's rows feed an items
// model, as in a window.
//
//     live-refresh-bench [--files 100000] [--runs 3] [--data DIR]
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "finder/finder.h"
#include "finder/items_model.h"
#include "load_average.h"
#include "percentiles.h"

namespace {

// An engine that is ready and reports nothing by itself: the bench hands the
// tab its changes.
class QuietPort : public finder::SearchPort {
public:
    std::shared_ptr<void> on_change(std::function<void(std::vector<Change>)>) override {
        return std::make_shared<int>(0);
    }
    Status status() override { return {true, 100'000, 0}; }
    bool follows(const std::string&) override { return true; }  // the tab watches nothing itself
    void visit(const std::string&, std::int64_t) override {}
    void keep_warm(std::chrono::nanoseconds) override {}
    std::vector<std::optional<std::uint64_t>> folder_sizes(const std::vector<std::string>& folders) override {
        return std::vector<std::optional<std::uint64_t>>(folders.size());
    }
    kestrin::Result<finder::Outcome> search(const std::string&, const std::optional<std::string>&, bool) override {
        return finder::Outcome{};
    }
    finder::Outcome content_search(const std::string&, const std::string&, const std::optional<std::string>&,
                                   std::size_t, bool) override {
        return {};
    }
    std::shared_ptr<kestrin::git::Git> git() override { return nullptr; }
};

void touch(const std::string& path) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

double thread_cpu_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Took {
    double wall_ms = 0;
    double main_ms = 0;
};

// Tells the tab its folder changed and waits, without spinning, until it
// shows `rows` rows.
Took refresh(finder::Finder& tab, std::size_t rows) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = thread_cpu_ms();
    tab.apply_changes({{tab.folder, 0}});
    while (tab.items.size() != rows)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            thread_cpu_ms() - cpu};
}

// "12.3 / 10.1 / 11.0 ms": the first run, p50 and p95 of the runs after it.
std::string cell(const std::vector<double>& in_order) {
    const bench::Spread s = bench::spread(in_order);
    return bench::figure(s.first, 1) + " / " + bench::figure(s.p50, 1, s.repeated()) + " / " +
           bench::figure(s.p95, 1, s.repeated()) + " ms";
}

}  // namespace

int main(int argc, char** argv) {
    int files = 100'000;
    int runs = 3;
    std::string data = "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--files")
            files = std::atoi(argv[i + 1]);
        else if (arg == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--data")
            data = argv[i + 1];
    }
    std::string settings_dir = data + "/live-refresh-bench-settings";
    ::setenv("TOLVANE_SETTINGS", settings_dir.c_str(), 1);
    QCoreApplication app(argc, argv);

    std::string tmpl = data + "/live-refresh-bench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl.data());
    for (int i = 0; i < files; ++i)
        touch(dir + "/file " + std::to_string(i) + ".dat");

    auto port = std::make_shared<QuietPort>();
    finder::Finder tab(dir, std::nullopt, port);
    finder::ItemsModel model(&tab);
    while (!tab.listed || tab.facts_pending() || tab.items.size() != static_cast<std::size_t>(files))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The first pass after a listing takes the listing in: one item made and
    // deleted again before the timing.
    const std::string first = dir + "/first.dat";
    touch(first);
    refresh(tab, static_cast<std::size_t>(files + 1));
    ::unlink(first.c_str());
    refresh(tab, static_cast<std::size_t>(files));

    std::printf("folder of %d files, %d runs; each cell: the first run / p50 / p95 of the runs after it\n", files,
                runs);
    bench::print_load("before");
    std::printf("| items made or deleted | made: wall | made: main thread | deleted: wall | deleted: main thread |\n");
    std::printf("|---|---|---|---|---|\n");
    std::mt19937 random(1);
    for (int burst : {1, 100, 20'000}) {
        std::vector<double> made_wall, made_main, gone_wall, gone_main;
        for (int run = 0; run < runs; ++run) {
            // Names between the existing ones, spread over the whole order.
            std::vector<std::string> made;
            for (int i = 0; i < burst; ++i)
                made.push_back(dir + "/file " + std::to_string(random() % files) + " " + std::to_string(run) + "-" +
                               std::to_string(i) + ".dat");
            for (const auto& p : made)
                touch(p);
            Took t = refresh(tab, static_cast<std::size_t>(files + burst));
            made_wall.push_back(t.wall_ms);
            made_main.push_back(t.main_ms);
            for (const auto& p : made)
                ::unlink(p.c_str());
            t = refresh(tab, static_cast<std::size_t>(files));
            gone_wall.push_back(t.wall_ms);
            gone_main.push_back(t.main_ms);
        }
        std::printf("| %d | %s | %s | %s | %s |\n", burst, cell(made_wall).c_str(), cell(made_main).c_str(),
                    cell(gone_wall).c_str(), cell(gone_main).c_str());
        std::fflush(stdout);
    }
    bench::print_load("after");
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(settings_dir);
    return 0;
}
