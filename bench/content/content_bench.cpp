// Content index build and grep over one corpus, driven by run.sh.
//
//   kestrin-content-bench build --names FILE --root DIR --store DIR [--docs FILE] [--bare FILE] [--threads N]
//   kestrin-content-bench search --store DIR --root DIR [--runs N] [--lists DIR]
//       --query NAME KIND CASE PATTERN [--query ...]
//   kestrin-content-bench home --out DIR [--repos N] [--seed S]
//   kestrin-content-bench live --root DIR --dir DIR [--names FILE] [--every MS] [--stop-after S]
//       [--pattern P ...]
//
// build: loads a name index of the corpus (kestrin-cli build), opens the content
// store as its owner, takes the wanted documents of the whole root with the
// indexing rules, lets the store diff them, builds one segment per batch and
// pushes it, then merges as long as the store plans a merge: the steps the
// engine's content thread takes on a first synchronisation. Prints one
// "key value" line per measure; --docs writes the wanted paths, one a line,
// --bare the paths of the documents kept without content (not text, too large
// or unreadable).
//
// search: opens the store read-only once, then runs every query --runs times
// through Content::search_with with no time budget, no result limit and one
// line kept per file. KIND is literal, regex or symbol; CASE is smart,
// sensitive or insensitive. Prints one tab-separated line per query (name, p50
// ms, min ms, files, candidates, searched, finished); --lists writes the found
// paths of each query to DIR/NAME.txt.
//
// home: writes a developer's home folder into DIR (which must not exist):
// N git working trees under code/, each with a .gitignore (one of a few
// common kinds, so most repositories share their file's bytes; every fifth
// adds a line of its own), an info/exclude, sources, notes, an ignored build
// folder and three vendored libraries with .gitignore files of their own;
// beside them documents and notes outside any repository. Deterministic per
// seed.
//
// live: starts an engine over DIR (its walk and watch limited to the root,
// `--dir` its index folder, which must hold no content store yet; `--names`
// is copied in as its saved name index so no walk comes first), waits for
// its name index, and while the engine's first content synchronisation
// runs, greps the whole root
// every --every ms (default 1000) as the app does (default time budget, 100
// files), the patterns taking turns (default: one word found everywhere and
// one found nowhere). After --stop-after seconds (default 30), or once the
// first synchronisation is done, it asks the engine to stop. Prints each
// query's latency and route, then the p50/p95/max latencies and the time
// from the stop request to the engine's stop.

#include <sys/resource.h>

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrin/content/build.h"
#include "kestrin/content/docs.h"
#include "kestrin/content/grep.h"
#include "kestrin/content/merge.h"
#include "kestrin/content/scope.h"
#include "kestrin/content/segment.h"
#include "kestrin/content/store.h"
#include "kestrin/content/unindexed.h"
#include "kestrin/engine/content_loop.h"
#include "kestrin/engine/engine.h"
#include "kestrin/index.h"
#include "kestrin/live.h"
#include "kestrin/query/query.h"

namespace {

namespace kc = kestrin::content;
using Clock = std::chrono::steady_clock;

int usage() {
    std::fputs(
        "usage: kestrin-content-bench build --names FILE --root DIR --store DIR [--docs FILE] [--bare FILE]\n"
        "           [--threads N]\n"
        "       kestrin-content-bench search --store DIR --root DIR [--runs N] [--lists DIR]\n"
        "           --query NAME literal|regex|symbol smart|sensitive|insensitive PATTERN [--query ...]\n"
        "       kestrin-content-bench home --out DIR [--repos N] [--seed S]\n"
        "       kestrin-content-bench live --root DIR --dir DIR [--names FILE] [--every MS] [--stop-after S]\n"
        "           [--pattern P ...]\n",
        stderr);
    return 2;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "kestrin-content-bench: %s\n", text.c_str());
    return 1;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

uint64_t peak_rss_kib() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<uint64_t>(ru.ru_maxrss);
}

// Bytes of the regular files directly in a folder.
uint64_t folder_bytes(const std::string& dir) {
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (e.is_regular_file(ec))
            total += e.file_size(ec);
    }
    return total;
}

struct BuildArgs {
    std::string names, root, store, docs, bare;
    unsigned threads = std::min(std::max(std::thread::hardware_concurrency(), 1u), 8u);
};

int cmd_build(const BuildArgs& a) {
    auto start = Clock::now();
    auto idx = kestrin::index::Index::load(a.names);
    if (!idx)
        return fail(a.names + ": " + idx.error().text);
    kestrin::live::Live live = kestrin::live::Live::lazy(std::move(*idx));
    double load_s = seconds_since(start);

    // The owner's store first: opening it points the indexing rules at its skip file.
    std::string dir = a.store + "/content";
    std::filesystem::create_directories(dir);
    kc::Content store = kc::Content::open(dir);
    if (!store.segs.empty())
        return fail(dir + " already holds segments; give an empty store folder");

    auto t_wanted = Clock::now();
    std::pair<std::string, bool> whole{a.root, true};
    std::vector<kc::Wanted> wanted = kc::wanted_now(live, a.root, std::span(&whole, 1));
    double wanted_s = seconds_since(t_wanted);
    uint64_t wanted_docs = 0, wanted_bytes = 0;
    for (const kc::Wanted& w : wanted) {
        wanted_docs += w.docs.size();
        for (const kc::DocRec& r : w.docs.recs)
            wanted_bytes += r.size;
    }
    if (!a.docs.empty()) {
        std::ofstream out(a.docs, std::ios::binary);
        for (const kc::Wanted& w : wanted) {
            for (size_t i = 0; i < w.docs.size(); ++i)
                out << w.docs.path(i) << '\n';
        }
    }

    oneapi::tbb::task_arena arena(static_cast<int>(a.threads));
    auto t_build = Clock::now();
    kc::Docs rest = store.diff(std::move(wanted));
    size_t batches = 0;
    for (auto [first, end] : rest.batches()) {
        uint64_t id = store.next_id++;
        std::optional<kc::Segment> seg;
        arena.execute([&, first = first, end = end] { seg = kc::build_segment(store.dir, id, rest, first, end); });
        if (!seg)
            return fail("segment " + std::to_string(id) + " was not written");
        store.push(std::move(*seg));
        ++batches;
    }
    double build_s = seconds_since(t_build);

    auto t_merge = Clock::now();
    size_t merges = 0;
    while (std::optional<std::vector<uint64_t>> plan = store.merge_plan()) {
        uint64_t id = store.next_id++;
        std::optional<kc::Segment> merged;
        std::vector<const kc::Segment*> segs = store.segments(*plan);
        arena.execute([&] { merged = kc::merge(store.dir, id, segs); });
        if (!merged)
            return fail("merge into segment " + std::to_string(id) + " failed");
        store.replace(*plan, std::move(*merged));
        ++merges;
    }
    double merge_s = seconds_since(t_merge);

    uint64_t docs = 0, without = 0, contents = 0;
    std::ofstream bare;
    if (!a.bare.empty())
        bare.open(a.bare, std::ios::binary);
    for (const auto& seg : store.segs) {
        docs += seg->docs();
        contents += seg->contents();
        for (uint32_t d = 0; d < seg->docs(); ++d) {
            if (seg->gid(d) != kc::kNoGid)
                continue;
            ++without;
            if (bare.is_open())
                bare << seg->path(d) << '\n';
        }
    }
    {
        kc::RuleFiles& table = kc::rule_files();
        std::lock_guard lock(table.mu);
        std::set<const kc::Globs*> sets;
        for (const auto& [path, file] : table.files)
            if (file.globs)
                sets.insert(file.globs.get());
        std::printf("rule_files %zu\n", table.files.size());
        std::printf("rule_sets %zu\n", sets.size());
    }
    std::printf("threads %u\n", a.threads);
    std::printf("load_names_s %.3f\n", load_s);
    std::printf("wanted_s %.3f\n", wanted_s);
    std::printf("build_s %.3f\n", build_s);
    std::printf("merge_s %.3f\n", merge_s);
    std::printf("content_s %.3f\n", wanted_s + build_s + merge_s);
    std::printf("wanted_docs %llu\n", static_cast<unsigned long long>(wanted_docs));
    std::printf("wanted_bytes %llu\n", static_cast<unsigned long long>(wanted_bytes));
    std::printf("batches %zu\n", batches);
    std::printf("merges %zu\n", merges);
    std::printf("segments %zu\n", store.segs.size());
    std::printf("docs %llu\n", static_cast<unsigned long long>(docs));
    std::printf("docs_without_content %llu\n", static_cast<unsigned long long>(without));
    std::printf("contents %llu\n", static_cast<unsigned long long>(contents));
    std::printf("index_bytes %llu\n", static_cast<unsigned long long>(folder_bytes(dir)));
    std::printf("peak_rss_kib %llu\n", static_cast<unsigned long long>(peak_rss_kib()));
    return 0;
}

// ---- the generated home folder

const char* const kRuleKinds[] = {
    // a web project
    "node_modules/\nnpm-debug.log*\nyarn-debug.log*\nyarn-error.log*\n.pnpm-debug.log*\ncoverage/\n*.lcov\n.nyc_output\n"
    "dist/\nbuild/\nout/\n.next/\n.nuxt/\n.cache/\n.parcel-cache/\n.env\n.env.local\n.env.*.local\n*.tsbuildinfo\n"
    ".eslintcache\n.stylelintcache\n.vscode/*\n!.vscode/extensions.json\n.idea/\n*.swp\n*.swo\n.DS_Store\nThumbs.db\n"
    "logs/\n*.log\npids/\n*.pid\n*.seed\n*.pid.lock\nlib-cov/\nbower_components/\n.grunt/\njspm_packages/\n"
    "web_modules/\n.yarn/cache\n.yarn/unplugged\n.yarn/build-state.yml\n.pnp.*\n**/tmp/**\n*.tgz\n.serverless/\n"
    ".fusebox/\n.dynamodb/\n.tern-port\n.vscode-test\n.docusaurus\nstorybook-static/\n",
    // a Python project
    "__pycache__/\n*.py[cod]\n*$py.class\n*.so\n.Python\nbuild/\ndevelop-eggs/\ndist/\ndownloads/\neggs/\n.eggs/\n"
    "lib/\nlib64/\nparts/\nsdist/\nvar/\nwheels/\n*.egg-info/\n.installed.cfg\n*.egg\nMANIFEST\n*.manifest\n*.spec\n"
    "pip-log.txt\npip-delete-this-directory.txt\nhtmlcov/\n.tox/\n.nox/\n.coverage\n.coverage.*\n.cache\n"
    "nosetests.xml\ncoverage.xml\n*.cover\n*.py,cover\n.hypothesis/\n.pytest_cache/\n*.mo\n*.pot\n*.log\n"
    "local_settings.py\ndb.sqlite3\ninstance/\n.webassets-cache\n.scrapy\ndocs/_build/\ntarget/\n"
    ".ipynb_checkpoints\nprofile_default/\nipython_config.py\n.python-version\n__pypackages__/\ncelerybeat-schedule\n"
    "*.sage.py\n.env\n.venv\nenv/\nvenv/\nENV/\nenv.bak/\nvenv.bak/\n.spyderproject\n.ropeproject\n/site\n.mypy_cache/\n"
    ".dmypy.json\ndmypy.json\n.pyre/\n.pytype/\ncython_debug/\n",
    // a Rust crate
    "/target\nCargo.lock\n**/*.rs.bk\n*.pdb\n",
    // a C++ project
    "build/\nbuild-*/\ncmake-build-*/\nCMakeCache.txt\nCMakeFiles/\ncmake_install.cmake\ncompile_commands.json\n"
    "*.o\n*.obj\n*.a\n*.lib\n*.so\n*.so.*\n*.dylib\n*.dll\n*.exe\n*.out\n*.gch\n*.pch\n.cache/\n.clangd/\n"
    "*.user\n*.autosave\n*.qm\nmoc_*.cpp\nqrc_*.cpp\nui_*.h\nMakefile*\n!CMakeLists.txt\n",
};

const char* const kVendorRules = "*.o\n*.a\n/build/\n/.deps/\n*.tmp\n";
const char* const kExclude =
    "# git ls-files --others --exclude-from=.git/info/exclude\n# Lines that start with '#' are comments.\n"
    "# For a project mostly in C, the following would be a good set of\n# exclude patterns (uncomment them if you "
    "want to use them):\n# *.[oa]\n# *~\n";
const char* const kWords[] = {"index",  "value",  "render", "stream", "buffer", "parse",  "token",  "table",
                              "return", "struct", "static", "const",  "window", "folder", "search", "result"};

// A few lines of text, about `bytes` long.
std::string text_of(std::mt19937_64& rng, size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
        out += kWords[rng() % std::size(kWords)];
        out += (rng() % 9 == 0) ? '\n' : ' ';
    }
    out += '\n';
    return out;
}

bool put(const std::string& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

int cmd_home(const std::string& out, uint64_t repos, uint64_t seed) {
    std::error_code ec;
    if (std::filesystem::exists(out, ec))
        return fail(out + " exists; give a new folder");
    std::mt19937_64 rng(seed);
    uint64_t files = 0, rule_files = 0;
    auto write = [&](const std::string& path, const std::string& text) {
        if (!put(path, text))
            return false;
        ++files;
        return true;
    };
    for (uint64_t r = 0; r < repos; ++r) {
        std::string repo = out + "/code/group" + std::to_string(r % 40) + "/repo" + std::to_string(r);
        std::string rules = kRuleKinds[r % std::size(kRuleKinds)];
        if (r % 5 == 0)
            rules += "/local-notes-" + std::to_string(r) + "/\n";
        if (!write(repo + "/.gitignore", rules) || !write(repo + "/.git/info/exclude", kExclude) ||
            !write(repo + "/.git/HEAD", "ref: refs/heads/main\n"))
            return fail("cannot write below " + out);
        rule_files += 1;
        for (int i = 0; i < 20; ++i)
            write(repo + "/src/mod" + std::to_string(i / 5) + "/file" + std::to_string(i) + ".c", text_of(rng, 700));
        for (int i = 0; i < 5; ++i)
            write(repo + "/docs/page" + std::to_string(i) + ".md", text_of(rng, 500));
        for (int i = 0; i < 10; ++i)
            write(repo + "/build/obj" + std::to_string(i) + ".o", text_of(rng, 300));
        for (int v = 0; v < 3; ++v) {
            std::string lib = repo + "/third_party/lib" + std::to_string(v);
            write(lib + "/.gitignore", kVendorRules);
            rule_files += 1;
            for (int i = 0; i < 8; ++i)
                write(lib + "/src/part" + std::to_string(i) + ".h", text_of(rng, 400));
        }
    }
    for (uint64_t d = 0; d < repos * 5; ++d)
        write(out + "/Documents/folder" + std::to_string(d % 200) + "/note" + std::to_string(d) + ".txt",
              text_of(rng, 600));
    std::printf("files %llu\n", static_cast<unsigned long long>(files));
    std::printf("rule_files %llu\n", static_cast<unsigned long long>(rule_files));
    return 0;
}

struct QueryArg {
    std::string name, kind, case_mode, pattern;
};

struct SearchArgs {
    std::string store, root, lists;
    int runs = 5;
    std::vector<QueryArg> queries;
};

std::optional<uint8_t> kind_of(const std::string& s) {
    if (s == "literal")
        return kc::KIND_LITERAL;
    if (s == "regex")
        return kc::KIND_REGEX;
    if (s == "symbol")
        return kc::KIND_SYMBOL;
    return std::nullopt;
}

std::optional<uint8_t> case_of(const std::string& s) {
    if (s == "smart")
        return kc::CASE_SMART;
    if (s == "sensitive")
        return kc::CASE_SENSITIVE;
    if (s == "insensitive")
        return kc::CASE_INSENSITIVE;
    return std::nullopt;
}

int cmd_search(const SearchArgs& a) {
    auto start = Clock::now();
    kc::Content store = kc::Content::open_shared(a.store + "/content");
    double open_ms = seconds_since(start) * 1e3;
    if (store.segs.empty())
        return fail(a.store + "/content holds no segment");
    std::fprintf(stderr, "store: %zu segments, %llu documents, opened in %.2f ms\n", store.segs.size(),
                 static_cast<unsigned long long>(store.total_docs()), open_ms);
    if (!a.lists.empty())
        std::filesystem::create_directories(a.lists);

    for (const QueryArg& q : a.queries) {
        std::optional<uint8_t> kind = kind_of(q.kind), case_mode = case_of(q.case_mode);
        if (!kind || !case_mode)
            return fail(q.name + ": unknown kind or case mode");
        auto made = kc::Grep::with_case(q.pattern, *kind, *case_mode);
        if (!made)
            return fail(q.name + ": " + made.error().text);
        kc::Grep grep = std::move(*made);
        grep.budget = std::nullopt;
        grep.max_lines = 1;
        auto parsed = kestrin::query::Query::parse("", a.root);
        if (!parsed)
            return fail(parsed.error().text);
        kestrin::query::Query query = std::move(*parsed);
        query.limit = 10'000'000;

        std::vector<double> ms;
        kc::GrepResult last;
        for (int r = 0; r < a.runs; ++r) {
            auto t0 = Clock::now();
            last = store.search_with(grep, query, {});
            ms.push_back(seconds_since(t0) * 1e3);
        }
        std::sort(ms.begin(), ms.end());
        double p50 = ms[ms.size() / 2];
        std::printf("%s\t%.2f\t%.2f\t%zu\t%llu\t%llu\t%s\n", q.name.c_str(), p50, ms.front(), last.files.size(),
                    static_cast<unsigned long long>(last.candidates), static_cast<unsigned long long>(last.searched),
                    last.finished ? "yes" : "no");
        std::fflush(stdout);
        if (!a.lists.empty()) {
            std::ofstream out(a.lists + "/" + q.name + ".txt", std::ios::binary);
            for (const kc::FileMatches& f : last.files)
                out << f.path << '\n';
        }
    }
    return 0;
}


// ---- responsiveness during the first content scan

struct LiveArgs {
    std::string root, dir, names;
    int every_ms = 1000;
    double stop_after_s = 30;
    std::vector<std::string> patterns;
};

// Nearest-rank percentile of sorted values.
double nearest_rank(const std::vector<double>& sorted, double q) {
    if (sorted.empty())
        return 0;
    size_t r = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(r, 1, sorted.size()) - 1];
}

int cmd_live(LiveArgs a) {
    namespace ke = kestrin::engine;
    if (a.patterns.empty())
        a.patterns = {"render", "quartzite"};
    std::error_code ec;
    if (std::filesystem::exists(a.dir + "/content", ec))
        return fail(a.dir + "/content exists; give an index folder without a content store");
    std::filesystem::create_directories(a.dir, ec);
    if (!a.names.empty() &&
        !std::filesystem::copy_file(a.names, a.dir + "/index.bin", std::filesystem::copy_options::overwrite_existing,
                                    ec))
        return fail("cannot copy " + a.names + ": " + ec.message());

    ke::set_content_starter(&ke::start_content);
    ke::Config config;
    config.dir = a.dir;
    config.home = a.root;
    config.root = a.root;
    config.watch = false;
    auto start = Clock::now();
    auto engine = ke::Engine::start(config);
    if (!engine)
        return fail("engine: " + engine.error().text);
    const std::shared_ptr<ke::Shared>& shared = engine->shared();

    std::vector<kc::Grep> greps;
    for (const std::string& p : a.patterns) {
        auto made = kc::Grep::with_case(p, kc::KIND_LITERAL, kc::CASE_SMART);
        if (!made)
            return fail(p + ": " + made.error().text);
        greps.push_back(std::move(*made));
    }
    auto parsed = kestrin::query::Query::parse("", a.root);
    if (!parsed)
        return fail(parsed.error().text);
    kestrin::query::Query query = std::move(*parsed);
    query.root.reset();
    query.limit = 100;

    // The content thread starts once the name index is in place.
    while (!engine->status().index_ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double names_s = seconds_since(start);
    std::printf("# s_since_start\tpattern\tms\troute\tfiles\tsearched\tfinished\tpending_docs\n");
    std::vector<double> latencies;
    bool was_ready = false, stopped_early = false;
    double ready_s = 0;
    for (size_t n = 0;; ++n) {
        double at = seconds_since(start);
        bool ready = shared->content_ready.load();
        if (ready && !was_ready) {
            was_ready = true;
            ready_s = at;
        }
        if (at >= a.stop_after_s || ready)
            break;
        auto t0 = Clock::now();
        auto r = engine->grep(query, greps[n % greps.size()]);
        double ms = seconds_since(t0) * 1e3;
        latencies.push_back(ms);
        std::printf("%.1f\t%s\t%.1f\t%s\t%zu\t%llu\t%s\t%llu\n", at, a.patterns[n % greps.size()].c_str(), ms,
                    !r ? "error" : r->second ? "indexed" : "direct", r ? r->first.files.size() : 0,
                    static_cast<unsigned long long>(r ? r->first.searched : 0),
                    r && r->first.finished ? "yes" : "no",
                    static_cast<unsigned long long>(shared->pending_docs.load()));
        std::fflush(stdout);
        auto next = t0 + std::chrono::milliseconds(a.every_ms);
        std::this_thread::sleep_until(next);
    }
    stopped_early = !was_ready;

    auto t_stop = Clock::now();
    engine->stop();
    double stop_ms = seconds_since(t_stop) * 1e3;

    std::sort(latencies.begin(), latencies.end());
    std::printf("name_index_s %.1f\n", names_s);
    std::printf("queries %zu\n", latencies.size());
    std::printf("query_p50_ms %.1f\n", nearest_rank(latencies, 0.50));
    std::printf("query_p95_ms %.1f\n", nearest_rank(latencies, 0.95));
    std::printf("query_max_ms %.1f\n", latencies.empty() ? 0.0 : latencies.back());
    std::printf("first_sync_done %s\n", stopped_early ? "no (stopped during it)" : "yes");
    if (!stopped_early)
        std::printf("first_sync_s %.1f\n", ready_s);
    std::printf("stop_ms %.1f\n", stop_ms);
    std::printf("peak_rss_kib %llu\n", static_cast<unsigned long long>(peak_rss_kib()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    std::string cmd = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    auto value = [&](size_t& i) -> std::optional<std::string> {
        if (i + 1 >= args.size())
            return std::nullopt;
        return args[++i];
    };
    if (cmd == "build") {
        BuildArgs a;
        for (size_t i = 0; i < args.size(); ++i) {
            std::optional<std::string> v = value(i);
            if (!v)
                return usage();
            if (args[i - 1] == "--names")
                a.names = *v;
            else if (args[i - 1] == "--root")
                a.root = *v;
            else if (args[i - 1] == "--store")
                a.store = *v;
            else if (args[i - 1] == "--docs")
                a.docs = *v;
            else if (args[i - 1] == "--bare")
                a.bare = *v;
            else if (args[i - 1] == "--threads")
                a.threads = static_cast<unsigned>(std::max(1, std::atoi(v->c_str())));
            else
                return usage();
        }
        if (a.names.empty() || a.root.empty() || a.store.empty())
            return usage();
        return cmd_build(a);
    }
    if (cmd == "home") {
        std::string out;
        uint64_t repos = 2000, seed = 1;
        for (size_t i = 0; i < args.size(); ++i) {
            std::optional<std::string> v = value(i);
            if (!v)
                return usage();
            if (args[i - 1] == "--out")
                out = *v;
            else if (args[i - 1] == "--repos")
                repos = std::strtoull(v->c_str(), nullptr, 10);
            else if (args[i - 1] == "--seed")
                seed = std::strtoull(v->c_str(), nullptr, 10);
            else
                return usage();
        }
        if (out.empty() || repos == 0)
            return usage();
        return cmd_home(out, repos, seed);
    }
    if (cmd == "live") {
        LiveArgs a;
        for (size_t i = 0; i < args.size(); ++i) {
            std::optional<std::string> v = value(i);
            if (!v)
                return usage();
            if (args[i - 1] == "--root")
                a.root = *v;
            else if (args[i - 1] == "--dir")
                a.dir = *v;
            else if (args[i - 1] == "--names")
                a.names = *v;
            else if (args[i - 1] == "--every")
                a.every_ms = std::max(1, std::atoi(v->c_str()));
            else if (args[i - 1] == "--stop-after")
                a.stop_after_s = std::atof(v->c_str());
            else if (args[i - 1] == "--pattern")
                a.patterns.push_back(*v);
            else
                return usage();
        }
        if (a.root.empty() || a.dir.empty())
            return usage();
        return cmd_live(std::move(a));
    }
    if (cmd == "search") {
        SearchArgs a;
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--query") {
                if (i + 4 >= args.size())
                    return usage();
                a.queries.push_back({args[i + 1], args[i + 2], args[i + 3], args[i + 4]});
                i += 4;
                continue;
            }
            std::optional<std::string> v = value(i);
            if (!v)
                return usage();
            if (args[i - 1] == "--store")
                a.store = *v;
            else if (args[i - 1] == "--root")
                a.root = *v;
            else if (args[i - 1] == "--lists")
                a.lists = *v;
            else if (args[i - 1] == "--runs")
                a.runs = std::max(1, std::atoi(v->c_str()));
            else
                return usage();
        }
        if (a.store.empty() || a.root.empty() || a.queries.empty())
            return usage();
        return cmd_search(a);
    }
    return usage();
}
