// Keystroke cost of the launcher's result producer: every prefix of a query
// corpus typed letter by letter through quick_panel::results, over a file
// index of a generated tree, with and without the files section; and the
// application search against a plain scan of the desktop entries.
//
//   quick-open-bench [--files N] [--dir DIR] [--rounds R] [--home NAME]
//
// The tree (kestrin-gen-tree's, seed 1) is written to DIR/tree once and kept;
// the index lives in DIR/index. Prints per keystroke the first one timed in
// this process, then p50/p95/p99 of the ones after it, with the load average
// before and after the typing.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "apps/installed.h"
#include "apps/rank.h"
#include "load_average.h"
#include "native/desktop_entry.h"
#include "percentiles.h"
#include "quick_panel/results.h"
#include "search/search.h"
#include "tree_index.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kCorpus[] = {"report", "holiday photo", "budget_2", "summer beach", "firefox", "terminal", "2+2*3",
                               "tip 15% on 84", "flip a coin", "weather", "invoice.pdf",
                               // the device and media sections read the platform layer's copies
                               "battery", "volume 30", "speakers", "connect phones", "what's playing",
                               "play kind of blue",
                               // the world clock over the cities table; definitions, translations and
                               // spelling (waiting rows only) and the thesaurus (read in process)
                               "time in tokyo", "3pm london to new york", "define serendipity",
                               "translate good morning to japanese", "spell necessary", "synonyms for happy",
                               // the timer, reminder and keep-awake grammars
                               "remind me to call mom tomorrow at 5pm", "timer 10 min", "alarm at 6:30 gym",
                               "water every hour", "keep awake 2h", "sleep in 30 min", "stopwatch",
                               // calendar, phone, contacts and downloads (their service reads are fetched)
                               "my day", "+354 555 1234", "call ada lovelace", "text 555-1234", "latest downloads",
                               // typed events (read on every query), to-dos and Wi-Fi (fetched), the speed test
                               "add event dentist tomorrow at 3pm", "lunch with sam friday at noon", "todo",
                               "wifi password", "join wifi", "speed test"};

struct Stats {
    std::vector<double> ms;  // in the order typed
    void add(Clock::duration d) { ms.push_back(std::chrono::duration<double, std::milli>(d).count()); }
    void print(const char* what) const {
        const bench::Spread s = bench::spread(ms);
        std::printf("%-40s n=%5zu  first %8.3f ms  p50 %8s ms  p95 %8s ms  p99 %8s ms\n", what, ms.size(), s.first,
                    bench::figure(s.p50, 3, s.repeated()).c_str(), bench::figure(s.p95, 3, s.repeated()).c_str(),
                    bench::figure(s.p99, 3, s.with_p99()).c_str());
    }
};

std::vector<std::string> prefixes() {
    std::vector<std::string> out;
    for (const char* q : kCorpus)
        for (std::size_t n = 1; n <= std::string_view(q).size(); ++n)
            out.emplace_back(q, n);
    return out;
}

// The plain way to find applications: read every desktop entry per keystroke
// and keep those whose name holds the typed text.
std::size_t plain_scan(const std::string& typed) {
    std::string needle = typed;
    for (char& c : needle)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t hits = 0;
    for (const auto& dir : desktop_entry::data_dirs()) {
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(dir + "/applications", ec), end; !ec && it != end;
             it.increment(ec)) {
            if (!it->path().string().ends_with(".desktop"))
                continue;
            auto e = desktop_entry::read(it->path().string());
            if (!e.ok())
                continue;
            std::string name = e->get("Name").value_or("");
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            hits += name.find(needle) != std::string::npos;
        }
    }
    return hits;
}

}  // namespace

int main(int argc, char** argv) {
    const quick_open_bench::Args args = quick_open_bench::parse_args(argc, argv);
    const auto start = Clock::now();
    const std::shared_ptr<search::Search> s = quick_open_bench::open_tree(args);
    if (!s)
        return 1;
    std::printf("index ready in %.1f s\n", std::chrono::duration<double>(Clock::now() - start).count());

    const auto typed = prefixes();
    apps::installed();  // the first scan is not a keystroke
    Stats with_files, without_files, app_find, app_scan;
    bench::print_load("before");
    for (int r = 0; r < args.rounds; ++r) {
        for (const auto& q : typed) {
            auto t = Clock::now();
            auto out = quick_panel::results(q, quick_panel::Mode::Normal, s.get(), {}, ui::StopFlag());
            with_files.add(Clock::now() - t);
            t = Clock::now();
            out = quick_panel::results(q, quick_panel::Mode::Normal, nullptr, {}, ui::StopFlag());
            without_files.add(Clock::now() - t);
            t = Clock::now();
            auto found = apps::find(q, nullptr);
            app_find.add(Clock::now() - t);
            t = Clock::now();
            volatile std::size_t hits = plain_scan(q);
            (void)hits;
            app_scan.add(Clock::now() - t);
        }
    }
    bench::print_load("after");
    std::printf(
        "%zu keystrokes x %d rounds over %llu files; the first keystroke timed apart, p50/p95/p99 of the rest\n",
        typed.size(), args.rounds, static_cast<unsigned long long>(args.files));
    with_files.print("results() with the files section");
    without_files.print("results() without the files section");
    app_find.print("apps::find (cached list)");
    app_scan.print("plain scan of the desktop entries");
    s->engine->stop();
    return 0;
}
