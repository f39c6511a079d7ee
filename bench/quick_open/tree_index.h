#pragma once
// The benchmarks' file tree and its whole-disk index: written on first use
// under --dir, indexed once, then opened without watching.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "natural/for_search.h"
#include "search/search.h"
#include "tools/gen_tree/gen_tree.h"

namespace quick_open_bench {

struct Args {
    std::uint64_t files = 1'000'000;
    std::string dir = "/work/bench-data/quick-open";
    int rounds = 3;
    std::size_t keys = 240;  // least keystrokes the paint bench times
    // A folder of the tree taken as the home folder, so that the rest of the
    // tree stands for the disk outside it; empty: the whole tree is home.
    std::string home;
};

// --files N, --dir PATH, --rounds N, --keys N, --home NAME.
inline Args parse_args(int argc, char** argv) {
    Args args;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--files")
            args.files = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--dir")
            args.dir = argv[i + 1];
        else if (a == "--rounds")
            args.rounds = std::atoi(argv[i + 1]);
        else if (a == "--keys")
            args.keys = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--home")
            args.home = argv[i + 1];
    }
    return args;
}

// The search over the tree once its index is ready; null after printing why.
inline std::shared_ptr<search::Search> open_tree(const Args& args) {
    const std::string tree = args.dir + "/tree-" + std::to_string(args.files);
    if (!std::filesystem::exists(tree)) {
        std::printf("writing a tree of %llu files to %s\n", static_cast<unsigned long long>(args.files), tree.c_str());
        auto written = gen_tree::write_tree(gen_tree::generate({args.files, 1}), tree);
        if (!written.ok()) {
            std::fprintf(stderr, "%s\n", written.error().text.c_str());
            return nullptr;
        }
    }
    search::set_translator(natural::for_search());
    search::StartOptions o;
    o.index_dir = args.dir + "/index-" + std::to_string(args.files);
    o.home = args.home.empty() ? tree : tree + "/" + args.home;
    o.root = tree;
    o.frecency_file = args.dir + "/frecency";
    o.git = "";
    o.watch = false;
    auto started = search::Search::start(o);
    if (!started.ok()) {
        std::fprintf(stderr, "%s\n", started.error().text.c_str());
        return nullptr;
    }
    std::shared_ptr<search::Search> s = *started;
    while (!s->engine->status().index_ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return s;
}

}  // namespace quick_open_bench
