// Walks one folder as the Disk Usage window does and prints
// "items BYTES unreadable UNREADABLE seconds S nodes KEPT".
#include <chrono>
#include <cstdio>
#include <string>

#include "usage/usage.h"

namespace {

std::uint64_t kept(const usage::Node& n) {
    std::uint64_t count = 1;
    for (const auto& c : n.children)
        count += kept(c);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    usage::Progress progress;
    const auto start = std::chrono::steady_clock::now();
    auto tree = usage::walk(argv[1], progress);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!tree) {
        std::fprintf(stderr, "%s can't be examined\n", argv[1]);
        return 1;
    }
    std::printf("items %llu bytes %llu unreadable %llu seconds %.3f nodes %llu\n",
                static_cast<unsigned long long>(tree->items), static_cast<unsigned long long>(tree->bytes),
                static_cast<unsigned long long>(progress.unreadable.load()), seconds,
                static_cast<unsigned long long>(kept(*tree)));
    return 0;
}
