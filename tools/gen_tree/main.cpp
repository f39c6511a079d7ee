// kestrin-gen-tree DIR [--files N] [--seed S]: writes a seeded synthetic tree
// into DIR (which must not exist yet, or be empty).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/gen_tree/gen_tree.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: kestrin-gen-tree DIR [--files N] [--seed S]\n");
    return 2;
}

bool parse_count(const char* text, uint64_t& out) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-') return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    gen_tree::Options opts;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if ((arg == "--files" || arg == "--seed") && i + 1 < argc) {
            if (!parse_count(argv[++i], arg == "--files" ? opts.files : opts.seed)) return usage();
        } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
            dir = arg;
        } else {
            return usage();
        }
    }
    if (dir.empty()) return usage();
    auto start = std::chrono::steady_clock::now();
    gen_tree::Tree tree = gen_tree::generate(opts);
    if (auto st = gen_tree::write_tree(tree, dir); !st) {
        std::fprintf(stderr, "kestrin-gen-tree: %s\n", st.error().text.c_str());
        return 1;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu files in %llu folders written to %s in %.2f s\n", static_cast<unsigned long long>(tree.files),
                static_cast<unsigned long long>(tree.folders), dir.c_str(), secs);
    return 0;
}
