#pragma once
// A home folder indexed by a real engine (its walk limited to the folder), for
// the content indexing and grep tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kestrin/content/grep.h"
#include "kestrin/engine/content_loop.h"
#include "kestrin/engine/engine.h"
#include "kestrin/query/query.h"
#include "support/temp_dir.h"

namespace content_engine {

namespace ke = kestrin::engine;
using namespace std::chrono_literals;

template <typename Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = 120s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

using GrepAnswer = kestrin::Result<std::pair<kestrin::content::GrepResult, bool>>;

inline std::vector<std::string> files_of(const GrepAnswer& r) {
    std::vector<std::string> out;
    if (r) {
        for (const auto& f : r->first.files) out.push_back(f.path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline kestrin::content::Grep literal(const std::string& pattern) {
    auto g = kestrin::content::Grep::with_case(pattern, kestrin::content::KIND_LITERAL, kestrin::content::CASE_SMART);
    EXPECT_TRUE(g.ok()) << pattern;
    g->budget.reset();  // tests wait for every file
    return std::move(*g);
}

struct Home {
    // Indexed: not in /tmp, which may be a tmpfs.
    testing_support::TempDir tmp{testing_support::home_base()};
    std::string home, dir;

    Home() : home(tmp.mkdir("home")), dir(tmp / "index") {}

    std::string write(const std::string& rel, std::string_view text) const { return tmp.write("home/" + rel, text); }
    std::string path(const std::string& rel) const { return home + "/" + rel; }

    ke::Config config(bool watch) const {
        ke::Config c;
        c.dir = dir;
        c.home = home;
        c.root = home;
        c.watch = watch;
        return c;
    }
    // A query of `in:` folder (none: everywhere) with room for every file.
    kestrin::query::Query query(std::optional<std::string> folder = std::nullopt, uint64_t limit = 100) const {
        auto q = kestrin::query::Query::parse("", home);
        EXPECT_TRUE(q.ok());
        q->root = std::move(folder);
        q->limit = limit;
        return std::move(*q);
    }
};

// Starts an engine and waits for its name index; stops it at the end.
struct Running {
    ke::Engine engine;
    explicit Running(ke::Engine e) : engine(std::move(e)) {}
    ~Running() { engine.stop(); }
    static std::unique_ptr<Running> start(const ke::Config& config) {
        auto e = ke::Engine::start(config);
        EXPECT_TRUE(e.ok()) << (e.ok() ? "" : e.error().text);
        if (!e) return nullptr;
        return std::make_unique<Running>(std::move(*e));
    }
    bool indexed() const { return engine.status().index_ready; }
    bool content_ready() const { return engine.shared()->content_ready.load(); }
};

}  // namespace content_engine
