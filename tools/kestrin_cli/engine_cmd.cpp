// kestrin-cli serve / search --index.
#include "engine_cmd.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "kestrin/content/grep.h"
#include "kestrin/engine/content_loop.h"
#include "kestrin/engine/engine.h"
#include "kestrin/query/query.h"

namespace kestrin_cli {
namespace {

namespace ke = kestrin::engine;

struct Args {
    ke::Config config;
    std::string text;
    std::optional<uint64_t> limit;
    std::optional<std::chrono::nanoseconds> budget;  // serve's greps
    bool ok = true;
};

bool parse_budget(const char* text, std::chrono::nanoseconds& out);

Args read_args(int argc, char** argv, bool want_text) {
    Args a;
    a.config.dir = ke::default_index_dir();
    if (const char* h = std::getenv("HOME"); h && *h) a.config.home = h;
    else a.config.home = "/";
    bool have_text = false;
    for (int i = 2; i < argc; ++i) {
        std::string_view v = argv[i];
        if (v == "--index" && i + 1 < argc) {
            a.config.dir = argv[++i];
        } else if (v == "--root" && i + 1 < argc) {
            a.config.root = argv[++i];
        } else if (v == "--home" && i + 1 < argc) {
            a.config.home = argv[++i];
        } else if (v == "--no-watch") {
            a.config.watch = false;
        } else if (v == "--limit" && i + 1 < argc) {
            char* end = nullptr;
            a.limit = std::strtoull(argv[++i], &end, 10);
            if (!end || *end != '\0') a.ok = false;
        } else if (v == "--budget" && i + 1 < argc && !want_text) {
            std::chrono::nanoseconds b{};
            if (!parse_budget(argv[++i], b)) a.ok = false;
            a.budget = b;
        } else if (want_text && !have_text) {
            a.text = std::string(v);
            have_text = true;
        } else {
            a.ok = false;
        }
    }
    if (want_text != have_text) a.ok = false;
    return a;
}

void print_hits(const std::vector<ke::Found>& found) {
    for (const auto& f : found) {
        std::printf("%d\t", f.score);
        std::fwrite(f.path.data(), 1, f.path.size(), stdout);
        std::putchar('\n');
    }
}

// Searches, waiting while the first index is being made.
kestrin::Result<std::vector<ke::Found>> search_when_ready(const ke::Engine& engine, const kestrin::query::Query& q) {
    for (;;) {
        auto r = engine.search(q);
        if (r.ok() || r.error().text.rfind("indexing: ", 0) != 0) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void print_matches(const kestrin::content::GrepResult& r) {
    for (const auto& f : r.files) {
        for (const auto& [line, text] : f.lines) {
            std::fwrite(f.path.data(), 1, f.path.size(), stdout);
            std::printf(":%llu:", static_cast<unsigned long long>(line));
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::putchar('\n');
        }
    }
}

// Reads a budget in seconds (a decimal number, 0 or more).
bool parse_budget(const char* text, std::chrono::nanoseconds& out) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= 0) || v > 1e6) return false;
    out = std::chrono::nanoseconds(static_cast<int64_t>(v * 1e9));
    return true;
}

// The notice of a grep that its time budget stopped before every candidate was searched.
std::string stopped_notice(const kestrin::content::Grep& g, const kestrin::content::GrepResult& r) {
    char buf[192];
    double secs = g.budget ? std::chrono::duration<double>(*g.budget).count() : 0.0;
    std::snprintf(buf, sizeof buf,
                  "search stopped after %g s: results are incomplete (%zu files; %llu of %llu candidates searched)",
                  secs, r.files.size(), static_cast<unsigned long long>(r.searched),
                  static_cast<unsigned long long>(r.candidates));
    return buf;
}

// Greps, waiting while the first index is being made.
kestrin::Result<std::pair<kestrin::content::GrepResult, bool>> grep_when_ready(const ke::Engine& engine,
                                                                              const kestrin::query::Query& q,
                                                                              const kestrin::content::Grep& g) {
    for (;;) {
        auto r = engine.grep(q, g);
        if (r.ok() || r.error().text.rfind("indexing: ", 0) != 0) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int cmd_grep(int argc, char** argv) {
    ke::Config config;
    config.dir = ke::default_index_dir();
    const char* h = std::getenv("HOME");
    config.home = h && *h ? h : "/";
    std::vector<std::string> words;
    std::optional<uint64_t> limit;
    uint8_t kind = kestrin::content::KIND_LITERAL, case_mode = kestrin::content::CASE_SMART;
    bool no_budget = false, wait = false, ok = true;
    std::optional<std::chrono::nanoseconds> budget;
    for (int i = 2; i < argc; ++i) {
        std::string_view v = argv[i];
        if (v == "--index" && i + 1 < argc) {
            config.dir = argv[++i];
        } else if (v == "--root" && i + 1 < argc) {
            config.root = argv[++i];
        } else if (v == "--home" && i + 1 < argc) {
            config.home = argv[++i];
        } else if (v == "--limit" && i + 1 < argc) {
            char* end = nullptr;
            limit = std::strtoull(argv[++i], &end, 10);
            ok = ok && end && *end == '\0';
        } else if (v == "--regex") {
            kind = kestrin::content::KIND_REGEX;
        } else if (v == "--symbol") {
            kind = kestrin::content::KIND_SYMBOL;
        } else if (v == "--case" && i + 1 < argc) {
            std::string_view c = argv[++i];
            if (c == "smart") case_mode = kestrin::content::CASE_SMART;
            else if (c == "sensitive") case_mode = kestrin::content::CASE_SENSITIVE;
            else if (c == "insensitive") case_mode = kestrin::content::CASE_INSENSITIVE;
            else ok = false;
        } else if (v == "--no-budget") {
            no_budget = true;
        } else if (v == "--budget" && i + 1 < argc) {
            std::chrono::nanoseconds b{};
            ok = ok && parse_budget(argv[++i], b);
            budget = b;
        } else if (v == "--wait") {
            wait = true;
        } else if (!v.starts_with("--")) {
            words.emplace_back(v);
        } else {
            ok = false;
        }
    }
    if (!ok || words.empty() || words.size() > 2) {
        std::fputs("usage: kestrin-cli grep PATTERN [FOLDER] [--index DIR] [--root DIR] [--home DIR] [--limit N]\n"
                   "       [--regex | --symbol] [--case smart|sensitive|insensitive] [--budget SECONDS | --no-budget]\n"
                   "       [--wait]\n"
                   "exit status 3: part of the scope was not searched (named on stderr)\n"
                   "exit status 4: the time budget stopped the search; the results are incomplete\n",
                   stderr);
        return 2;
    }
    auto g = kestrin::content::Grep::with_case(words[0], kind, case_mode);
    if (!g) {
        std::fprintf(stderr, "kestrin-cli: %s\n", g.error().text.c_str());
        return 1;
    }
    if (budget) g->budget = *budget;
    if (no_budget) g->budget.reset();
    kestrin::query::Query q;
    if (words.size() == 2) {
        std::string folder = words[1];
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (folder.empty() || folder[0] != '/') {
            std::fprintf(stderr, "kestrin-cli: the folder must be an absolute path\n");
            return 2;
        }
        q.root = folder;
    }
    q.limit = limit.value_or(100);
    config.watch = false;
    ke::set_content_starter(&ke::start_content);
    auto engine = ke::Engine::start(config);
    if (!engine) {
        std::fprintf(stderr, "kestrin-cli: %s\n", engine.error().text.c_str());
        return 1;
    }
    if (wait) {
        while (engine->status().owner && !engine->shared()->content_ready.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto r = grep_when_ready(*engine, q, *g);
    if (!r) {
        std::fprintf(stderr, "kestrin-cli: %s\n", r.error().text.c_str());
        return 1;
    }
    const auto& [result, indexed] = *r;
    print_matches(result);
    std::fflush(stdout);
    std::fprintf(stderr, "%zu files (%s), %llu candidates, %llu searched, %s\n", result.files.size(),
                 indexed ? "content index" : "read directly", static_cast<unsigned long long>(result.candidates),
                 static_cast<unsigned long long>(result.searched), result.finished ? "finished" : "stopped at the budget");
    if (const auto& u = result.unsearched)
        std::fprintf(stderr, "not searched: %s outside %s (only %s is content-indexed; give a folder to read it)\n",
                     u->scope.c_str(), u->covered.c_str(), u->covered.c_str());
    if (!result.finished) std::fprintf(stderr, "%s\n", stopped_notice(*g, result).c_str());
    std::fflush(stderr);
    // A partial search is no success; the engine's threads run for the life of the process.
    ::_exit(!result.finished ? 4 : result.unsearched ? 3 : 0);
}

int cmd_engine_search(int argc, char** argv) {
    Args a = read_args(argc, argv, true);
    if (!a.ok) {
        std::fputs("usage: kestrin-cli search --index DIR QUERY [--root DIR] [--home DIR] [--limit N]\n", stderr);
        return 2;
    }
    auto q = kestrin::query::Query::parse(a.text, a.config.home);
    if (!q) {
        std::fprintf(stderr, "kestrin-cli: %s\n", q.error().text.c_str());
        return 1;
    }
    if (a.limit) q->limit = *a.limit;
    a.config.watch = false;  // one search: no need to follow the disk
    auto engine = ke::Engine::start(a.config);
    if (!engine) {
        std::fprintf(stderr, "kestrin-cli: %s\n", engine.error().text.c_str());
        return 1;
    }
    auto r = search_when_ready(*engine, *q);
    if (!r) {
        std::fprintf(stderr, "kestrin-cli: %s\n", r.error().text.c_str());
        return 1;
    }
    print_hits(*r);
    std::fflush(stdout);
    ::_exit(0);  // the engine's threads run for the life of the process
}

int cmd_serve(int argc, char** argv) {
    Args a = read_args(argc, argv, false);
    if (!a.ok) {
        std::fputs("usage: kestrin-cli serve [--index DIR] [--root DIR] [--home DIR] [--limit N] [--budget SECONDS]\n"
                   "       [--no-watch]\n",
                   stderr);
        return 2;
    }
    ke::set_content_starter(&ke::start_content);  // the owner keeps the content index too
    auto engine = ke::Engine::start(a.config);
    if (!engine) {
        std::fprintf(stderr, "kestrin-cli: %s\n", engine.error().text.c_str());
        return 1;
    }
    std::string last;
    auto report = [&] {
        ke::Status s = engine->status();
        std::string line = std::string(s.owner ? "owner" : "follower") + (s.index_ready ? ", " : ", no index yet, ") +
                           std::to_string(s.entries) + " entries, " + std::to_string(s.overlay_entries) +
                           " changed, event " + std::to_string(s.event_id) + ", content " +
                           std::to_string(s.content_docs) + " files in " + std::to_string(s.content_segments) +
                           " segments, " + std::to_string(s.pending_docs) + " pending" +
                           (s.whole_disk ? "" : ", restricted");
        if (line != last) std::fprintf(stderr, "%s\n", line.c_str());
        last = line;
    };
    std::string line;
    for (;;) {
        report();
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 1000) == 0) continue;
        if (!std::getline(std::cin, line)) break;
        if (line.empty()) continue;
        auto q = kestrin::query::Query::parse(line, a.config.home);
        if (!q) {
            std::printf("error: %s\n\n", q.error().text.c_str());
        } else {
            if (a.limit) q->limit = *a.limit;
            engine->keep_warm(std::chrono::milliseconds(800));
            if (q->content) {
                auto g = kestrin::content::Grep::with_case(*q->content, q->content_kind, kestrin::content::CASE_SMART);
                if (g && a.budget) g->budget = *a.budget;
                auto r = g ? engine->grep(*q, *g) : kestrin::Result<std::pair<kestrin::content::GrepResult, bool>>(g.error());
                if (r) {
                    print_matches(r->first);
                    if (!r->first.finished) std::printf("notice: %s\n", stopped_notice(*g, r->first).c_str());
                    std::putchar('\n');
                } else {
                    std::printf("error: %s\n\n", r.error().text.c_str());
                }
                std::fflush(stdout);
                continue;
            }
            auto r = engine->search(*q);
            if (r) {
                print_hits(*r);
                std::putchar('\n');
            } else {
                std::printf("error: %s\n\n", r.error().text.c_str());
            }
        }
        std::fflush(stdout);
    }
    std::fflush(stdout);
    ::_exit(0);
}

}  // namespace kestrin_cli
