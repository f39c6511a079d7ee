// Folder bias: where users keep their own files ranks up, system trees, caches,
// build outputs and bundles rank down, inherited down the tree.

#include <algorithm>
#include <cstring>

#include "kestrin/index.h"
#include "kestrin/index/internal/format.h"

namespace kestrin::index {

namespace {

struct Adjust {
    std::string_view name;
    int value;
};

// Folders directly below "/". Linux keeps user files in /home (often its own
// mount) and removable media in /media, /mnt and /run/media; the rest are system
// trees. Names of other systems' layouts keep their values.
constexpr Adjust kTopLevel[] = {
    {"Applications", 10}, {"Users", 0}, {"home", 0},   {"System", -40},     {"Library", -25}, {"Volumes", -10},
    {"media", -10},       {"mnt", -10}, {"run", -10},  {"opt", -25},        {"usr", -40},     {"snap", -40},
    {"nix", -40},         {"gnu", -40}, {"boot", -40}, {"bin", -40},        {"sbin", -40},    {"efi", -40},
    {"proc", -60},        {"sys", -60}, {"dev", -60},  {"lost+found", -50},
};
constexpr int kTopDefault = -35;  // var, etc, srv, tmp, root and anything else
constexpr int kTopLib = -40;      // lib, lib32, lib64, libx32, ...

constexpr Adjust kNamed[] = {
    {"tmp", -12},
    {"out", -12},
    {"deps", -12},
    {"dist", -12},
    {"temp", -12},
    {"build", -12},
    {"target", -12},
    {"vendor", -12},
    {"Logs", -20},
    {"Cache", -20},
    {"cache", -20},
    {"Caches", -20},
    {"caches", -20},
    {"Library", -20},
    {"DerivedData", -20},
    {"CoreSimulator", -20},
    {"Pods", -30},
    {"venv", -30},
    {"__pycache__", -30},
    {"node_modules", -30},
    {"site-packages", -30},
    {"bower_components", -30},
    {"folders", -10},
    {"Containers", -10},
    {"Group Containers", -10},
    {"Application Support", -5},
};

constexpr std::string_view kBundleSuffixes[] = {
    ".framework",     ".bundle",       ".plugin",    ".appex",         ".kext", ".xpc",       ".lproj", ".xcassets",
    ".photoslibrary", ".musiclibrary", ".tvlibrary", ".imovielibrary", ".dSYM", ".xcarchive", ".sdk",   ".platform",
};

constexpr int kApplications = 30;
constexpr int kAppBundle = -25;
constexpr int kBundle = -20;
constexpr int kDotFolder = -25;
constexpr int kHomeBonus = 15;
constexpr uint8_t kNoMatch = 255;

bool ends_with_nocase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && internal::equal_ascii_fold(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace

int top_level_adjustment(std::string_view name) {
    for (const auto& a : kTopLevel) {
        if (a.name == name)
            return a.value;
    }
    if (name.starts_with("lib"))
        return kTopLib;
    return kTopDefault;
}

int name_adjustment(std::string_view n) {
    if (n == "Applications")
        return kApplications;
    if (n.size() >= 4 && n.substr(n.size() - 4) == ".app")
        return kAppBundle;
    for (std::string_view suffix : kBundleSuffixes) {
        if (n.size() > suffix.size() && ends_with_nocase(n, suffix))
            return kBundle;
    }
    if (n.empty())
        return 0;
    if (n[0] == '.')
        return kDotFolder;
    for (const auto& a : kNamed) {
        if (a.name == n)
            return a.value;
    }
    return 0;
}

BiasWalker::BiasWalker(std::string_view home) {
    size_t i = 0;
    while (i < home.size()) {
        size_t j = home.find('/', i);
        if (j == std::string_view::npos)
            j = home.size();
        if (j > i)
            home_.emplace_back(home.substr(i, j - i));
        i = j + 1;
    }
}

BiasWalker::State BiasWalker::child(const State& parent, std::string_view name) const {
    State s;
    s.depth = static_cast<uint8_t>(std::min(255, parent.depth + 1));
    const size_t h = home_.size();
    uint8_t m = parent.home_match;
    if (m == kNoMatch || m >= h) {
        s.home_match = m;
    } else {
        s.home_match = name == home_[m] ? static_cast<uint8_t>(m + 1) : kNoMatch;
    }
    int bonus = (h > 0 && s.home_match == h && parent.home_match < h) ? kHomeBonus : 0;
    int adjust = s.depth == 1 ? top_level_adjustment(name) : name_adjustment(name);
    s.bias = static_cast<int8_t>(std::clamp(parent.bias + adjust + bonus, kMinBias, kMaxBias));
    return s;
}

}  // namespace kestrin::index
