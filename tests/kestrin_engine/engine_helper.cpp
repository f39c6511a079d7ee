// Runs one engine and answers commands, one per line on stdin:
//   status          "status owner=0|1 ready=0|1 whole=0|1 entries=N overlay=N event=N"
//   search TEXT     "hit PATH" per result, then "end" (or "error TEXT")
//   compact         asks the owner to compact at its next pass; "ok"
// Arguments: --dir D --root R --home H [--no-watch]. Log lines go to stderr.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "kestrin/engine/engine.h"

int main(int argc, char** argv) {
    kestrin::engine::Config c;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--dir" && i + 1 < argc) c.dir = argv[++i];
        else if (a == "--root" && i + 1 < argc) c.root = argv[++i];
        else if (a == "--home" && i + 1 < argc) c.home = argv[++i];
        else if (a == "--no-watch") c.watch = false;
    }
    auto started = kestrin::engine::Engine::start(c);
    if (!started) {
        std::printf("error %s\n", started.error().text.c_str());
        return 1;
    }
    kestrin::engine::Engine& engine = *started;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "status") {
            auto s = engine.status();
            std::printf("status owner=%d ready=%d whole=%d entries=%llu overlay=%llu event=%llu\n", s.owner,
                        s.index_ready, s.whole_disk, static_cast<unsigned long long>(s.entries),
                        static_cast<unsigned long long>(s.overlay_entries),
                        static_cast<unsigned long long>(s.event_id));
        } else if (line.rfind("search ", 0) == 0) {
            auto q = kestrin::query::Query::parse(line.substr(7), c.home);
            if (!q) {
                std::printf("error %s\n", q.error().text.c_str());
            } else if (auto r = engine.search(*q)) {
                for (const auto& f : *r) std::printf("hit %s\n", f.path.c_str());
                std::printf("end\n");
            } else {
                std::printf("error %s\n", r.error().text.c_str());
            }
        } else if (line == "compact") {
            engine.request_compaction();
            std::printf("ok\n");
        } else {
            std::printf("error unknown command\n");
        }
        std::fflush(stdout);
    }
    ::_exit(0);
}
