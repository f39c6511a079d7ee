// kestrin-cli search / parse.
#include "search_cmd.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrin/index.h"
#include "kestrin/query/query.h"
#include "kestrin/query/search.h"

namespace kestrin_cli {
namespace {

namespace kq = kestrin::query;

struct Args {
    std::string file;
    std::string text;
    std::string home;
    std::optional<uint64_t> limit;
    bool ok = true;
};

// Positional arguments first (`positional` of them), then --home and --limit.
Args read_args(int argc, char** argv, int positional) {
    Args a;
    if (const char* h = std::getenv("HOME"))
        a.home = h;
    int seen = 0;
    for (int i = 2; i < argc; ++i) {
        std::string_view v = argv[i];
        if (v == "--home" && i + 1 < argc) {
            a.home = argv[++i];
        } else if (v == "--limit" && i + 1 < argc) {
            char* end = nullptr;
            unsigned long long n = std::strtoull(argv[++i], &end, 10);
            if (!end || *end != '\0')
                a.ok = false;
            a.limit = n;
        } else if (seen < positional) {
            (positional == 2 && seen == 0 ? a.file : a.text) = std::string(v);
            ++seen;
        } else {
            a.ok = false;
        }
    }
    if (seen != positional)
        a.ok = false;
    return a;
}

const char* kind_name(uint8_t k) {
    switch (k) {
        case kq::kExact:
            return "exact";
        case kq::kPrefix:
            return "prefix";
        case kq::kSuffix:
            return "suffix";
        default:
            return "fuzzy";
    }
}

void print_tokens(const char* label, const std::vector<kq::Token>& tokens) {
    for (const kq::Token& t : tokens) {
        std::printf("%s\t%s\t%s typos=%u%s%s\n", label, t.text.c_str(), kind_name(t.kind), t.typos,
                    t.negated ? " negated" : "", t.linked ? " linked" : "");
    }
}

std::string part_text(const kq::Part& p) {
    switch (p.type) {
        case kq::Part::Type::Deep:
            return "**";
        case kq::Part::Type::Lit:
            return "lit(" + p.lit + ")";
        case kq::Part::Type::Re:
            return "re(" + p.re_text + ")";
        case kq::Part::Type::Stars: {
            std::string s = "stars(";
            for (size_t i = 0; i < p.pieces.size(); ++i)
                s += (i ? "|" : "") + p.pieces[i];
            return s + ")";
        }
    }
    return "";
}

}  // namespace

int cmd_search(int argc, char** argv) {
    Args a = read_args(argc, argv, 2);
    if (!a.ok) {
        std::fputs("usage: kestrin-cli search FILE QUERY [--home DIR] [--limit N]\n", stderr);
        return 2;
    }
    auto idx = kestrin::index::Index::load(a.file);
    if (!idx) {
        std::fprintf(stderr, "kestrin-cli: %s\n", idx.error().text.c_str());
        return 1;
    }
    auto q = kq::Query::parse(a.text, a.home);
    if (!q) {
        std::fprintf(stderr, "kestrin-cli: %s\n", q.error().text.c_str());
        return 1;
    }
    if (a.limit)
        q->limit = *a.limit;
    kq::NameCache cache;
    kq::Searcher searcher(kq::Live{&*idx, nullptr, nullptr, &cache});
    std::string path;
    for (const kq::Hit& h : searcher.search(*q)) {
        if (h.path) {
            path = *h.path;
        } else {
            idx->path(h.id, path);
        }
        std::printf("%d\t", h.score);
        std::fwrite(path.data(), 1, path.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}

int cmd_parse(int argc, char** argv) {
    Args a = read_args(argc, argv, 1);
    if (!a.ok) {
        std::fputs("usage: kestrin-cli parse QUERY [--home DIR]\n", stderr);
        return 2;
    }
    auto r = kq::Query::parse(a.text, a.home);
    if (!r) {
        std::fprintf(stderr, "kestrin-cli: %s\n", r.error().text.c_str());
        return 1;
    }
    const kq::Query& q = *r;
    print_tokens("token", q.tokens);
    if (q.alt_tokens)
        print_tokens("alt-token", *q.alt_tokens);
    for (const std::string& e : q.exts)
        std::printf("ext\t%s\n", e.c_str());
    for (const std::string& e : q.not_exts)
        std::printf("not-ext\t%s\n", e.c_str());
    for (const kq::Glob& g : q.globs) {
        std::printf("glob\t%s%s\n", g.text.c_str(), g.negated ? " negated" : "");
        for (const kq::Alt& alt : g.alts) {
            std::string dirs;
            for (const kq::Part& p : alt.dirs)
                dirs += part_text(p) + "/";
            std::printf("  alt\tanchor=%u dirs=%s name=%s\n", alt.anchor, dirs.c_str(),
                        alt.name ? part_text(*alt.name).c_str() : "-");
        }
    }
    if (q.root)
        std::printf("in\t%s\n", q.root->c_str());
    if (q.content)
        std::printf("content\t%s (kind %u)\n", q.content->c_str(), q.content_kind);
    if (q.kind)
        std::printf("kind\t%u%s\n", *q.kind, q.apps ? " apps" : "");
    std::printf("size\t%llu..%llu\n", static_cast<unsigned long long>(q.size.lo),
                static_cast<unsigned long long>(q.size.hi));
    std::printf("mtime\t%u..%u\n", q.mtime.from, q.mtime.to);
    if (q.name_re)
        std::printf("re\t%s\n", kq::Query::pattern_of(q.name_re).c_str());
    if (q.path_re)
        std::printf("path\t%s\n", kq::Query::pattern_of(q.path_re).c_str());
    std::printf("limit\t%llu\n", static_cast<unsigned long long>(q.limit));
    return 0;
}

}  // namespace kestrin_cli
