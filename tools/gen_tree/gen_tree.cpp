#include "tools/gen_tree/gen_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unordered_set>

#include "kestrin/fs.h"

namespace gen_tree {
namespace {

constexpr std::string_view kWords[] = {
    "alpha",   "report", "invoice", "photo",   "notes",  "draft",   "backup",  "config",  "data",    "index",
    "main",    "test",   "utils",   "helper",  "client", "server",  "model",   "view",    "summary", "budget",
    "holiday", "beach",  "family",  "meeting", "agenda", "plan",    "design",  "sketch",  "logo",    "banner",
    "kernel",  "driver", "module",  "parser",  "lexer",  "token",   "stream",  "buffer",  "cache",   "queue",
    "river",   "mountain", "forest", "garden", "winter", "summer",  "autumn",  "spring",  "recipe",  "letter",
    "resume",  "thesis", "chapter", "lecture", "slides", "poster",  "scan",    "receipt", "contract", "manual",
    "song",    "album",  "track",   "video",   "movie",  "trailer", "clip",    "frame",   "render",  "scene",
    "player",  "score",  "level",   "sprite",  "shader", "texture", "mesh",    "bone",    "camera",  "light",
    "order",   "ticket", "travel",  "flight",  "hotel",  "map",     "route",   "weather", "city",    "street",
};

// Weighted: the common kinds appear more than once.
constexpr std::string_view kExts[] = {
    "txt", "txt", "md",  "pdf", "pdf", "jpg", "jpg", "jpg", "png", "png", "c",    "h",   "cpp", "rs",
    "py",  "py",  "js",  "js",  "ts",  "json", "json", "html", "css", "go", "java", "log", "csv", "xml",
    "yaml", "toml", "sh", "o",  "so",  "zip", "gz",  "mp3", "mp4", "svg",
};

constexpr std::string_view kBiasFolders[] = {
    "node_modules", "build", "target", ".cache", "vendor", "tmp",     ".git",     "dist",  "__pycache__", "src",
    "lib",          "cache", "logs",   "backup", "Downloads", "Documents", ".config", ".local", "out", "Library",
};

constexpr std::string_view kDotNames[] = {".gitignore", ".env", ".editorconfig", ".bashrc", ".profile", ".npmrc"};

class Rng {
public:
    explicit Rng(uint64_t seed) {
        // splitmix64 so that small seeds still start well mixed, never at 0.
        uint64_t z = seed + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        state_ = (z ^ (z >> 31)) | 1;
    }
    uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    uint64_t below(uint64_t n) { return n ? next() % n : 0; }
    template <size_t N>
    std::string_view pick(const std::string_view (&list)[N]) {
        return list[below(N)];
    }

private:
    uint64_t state_;
};

void append_number(std::string& s, uint64_t v, int width) {
    std::string digits = std::to_string(v);
    if (static_cast<int>(digits.size()) < width) s.append(static_cast<size_t>(width) - digits.size(), '0');
    s += digits;
}

void append_hex(std::string& s, Rng& rng, int count) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < count; ++i) s.push_back(kHex[rng.below(16)]);
}

std::string file_name(Rng& rng) {
    std::string s;
    uint64_t r = rng.below(100);
    if (r < 55) {
        s += rng.pick(kWords);
        s += '_';
        append_number(s, rng.below(1000), 3);
    } else if (r < 70) {
        s += rng.pick(kWords);
        s += ' ';
        s += rng.pick(kWords);
    } else if (r < 82) {
        append_hex(s, rng, 24);
    } else if (r < 88) {
        for (int part : {8, 4, 4, 4, 12}) {
            if (!s.empty()) s += '-';
            append_hex(s, rng, part);
        }
        if (rng.below(2)) return s;
    } else if (r < 93) {
        if (rng.below(2)) return std::string(rng.pick(kDotNames));
        s += '.';
        s += rng.pick(kWords);
        if (rng.below(3) == 0) s += "rc";
        return s;
    } else {
        s += rng.pick(kWords);
        s += '-';
        s += rng.pick(kWords);
        s += '-';
        append_number(s, rng.below(100000), 5);
    }
    s += '.';
    s += rng.pick(kExts);
    return s;
}

std::string folder_name(Rng& rng) {
    if (rng.below(3) == 0) return std::string(rng.pick(kBiasFolders));
    std::string s(rng.pick(kWords));
    if (rng.below(2)) s += '_';
    append_number(s, rng.below(100), 0);
    return s;
}

uint64_t file_size(Rng& rng) {
    uint64_t r = rng.below(1000);
    if (r < 600) return rng.below(8192);
    if (r < 950) return rng.below(4ull << 20);
    if (r < 999) return rng.below(2ull << 30);
    return (2ull << 30) + rng.below(8ull << 30);  // above 2^31: stored in 2 MiB units
}

uint32_t file_time(Rng& rng) { return static_cast<uint32_t>(1500000000 + rng.below(200000000)); }

class Builder {
public:
    Builder(const Options& opts) : rng_(opts.seed), left_(opts.files) {}

    Tree run() {
        tree_.items.push_back(Item{0, true, 0, file_time(rng_), {}});
        folder(0, 0);
        return std::move(tree_);
    }

private:
    // Adds an item under `parent` with a name unique in that folder.
    uint32_t add(uint32_t parent, bool is_folder, std::unordered_set<std::string>& used) {
        std::string name = is_folder ? folder_name(rng_) : file_name(rng_);
        for (int tries = 0; used.count(name) && tries < 8; ++tries) name = is_folder ? folder_name(rng_) : file_name(rng_);
        if (used.count(name)) {
            std::string base = name;
            for (uint64_t k = 2; used.count(name); ++k) name = base + "~" + std::to_string(k);
        }
        used.insert(name);
        Item item;
        item.parent = parent;
        item.folder = is_folder;
        item.size = is_folder ? 0 : file_size(rng_);
        item.mtime = file_time(rng_);
        item.name = std::move(name);
        tree_.items.push_back(std::move(item));
        if (is_folder) ++tree_.folders;
        else ++tree_.files;
        return static_cast<uint32_t>(tree_.items.size() - 1);
    }

    void folder(uint32_t self, int depth) {
        std::unordered_set<std::string> used;
        uint64_t files = 5 + rng_.below(40);
        if (rng_.below(400) == 0) files = 200 + rng_.below(1800);  // a wide folder
        files = std::min(files, left_);
        left_ -= files;
        for (uint64_t i = 0; i < files; ++i) add(self, false, used);

        // The first top-level folder always holds a deep chain, so small trees have one too.
        if (depth == 1 && left_ > 0 && (!chained_ || rng_.below(4) == 0)) {
            chained_ = true;
            deep_chain(self, used);
        }
        uint64_t subs = depth <= 1 ? 12 : depth <= 6 ? rng_.below(6) : 0;
        for (uint64_t i = 0; left_ > 0 && (i < subs || depth == 0); ++i) {
            uint32_t child = add(self, true, used);
            folder(child, depth + 1);
        }
    }

    // A chain of 20-40 nested folders with a few files each.
    void deep_chain(uint32_t self, std::unordered_set<std::string>& used) {
        uint32_t at = add(self, true, used);
        uint64_t depth = 20 + rng_.below(21);
        for (uint64_t d = 0; d < depth && left_ > 0; ++d) {
            std::unordered_set<std::string> inner;
            uint64_t files = std::min<uint64_t>(1 + rng_.below(3), left_);
            left_ -= files;
            for (uint64_t i = 0; i < files; ++i) add(at, false, inner);
            if (left_ > 0) at = add(at, true, inner);
        }
    }

    Rng rng_;
    uint64_t left_;
    bool chained_ = false;
    Tree tree_;
};

kestrin::Status set_times(int fd, uint32_t mtime) {
    struct timespec ts[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    if (::futimens(fd, ts) != 0) return kestrin::errno_error(errno, "couldn't set a modification time");
    return kestrin::Ok{};
}

}  // namespace

Tree generate(const Options& opts) { return Builder(opts).run(); }

std::string path_of(const Tree& tree, size_t index) {
    std::vector<const std::string*> parts;
    while (index != 0) {
        parts.push_back(&tree.items[index].name);
        index = tree.items[index].parent;
    }
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += **it;
    }
    return out;
}

kestrin::Status write_tree(const Tree& tree, const std::string& dir) {
    if (tree.items.empty()) return kestrin::Error(kestrin::ErrorCode::InvalidInput, "the tree is empty");
    if (auto made = kestrin::fs::make_dirs(dir, 0755); !made) return made.error();
    struct Open {
        uint32_t item;
        kestrin::fs::Fd fd;
    };
    std::vector<Open> stack;
    stack.push_back({0, kestrin::fs::Fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))});
    if (!stack.back().fd.valid()) return kestrin::errno_error(errno, "couldn't open " + dir);
    {
        kestrin::fs::Fd probe(::dup(stack.back().fd.get()));
        DIR* d = probe.valid() ? ::fdopendir(probe.release()) : nullptr;
        int entries = 0;
        while (d && ::readdir(d)) ++entries;
        if (d) ::closedir(d);
        if (entries > 2) return kestrin::Error(kestrin::ErrorCode::InvalidInput, dir + " is not empty");
    }
    // Folders get their mtime once everything inside them is written.
    auto close_top = [&]() -> kestrin::Status {
        Open& top = stack.back();
        auto st = set_times(top.fd.get(), tree.items[top.item].mtime);
        stack.pop_back();
        return st;
    };
    for (size_t i = 1; i < tree.items.size(); ++i) {
        const Item& item = tree.items[i];
        while (stack.back().item != item.parent) {
            if (stack.size() == 1) return kestrin::Error(kestrin::ErrorCode::Corrupt, "items out of order");
            if (auto st = close_top(); !st) return st;
        }
        int at = stack.back().fd.get();
        if (item.folder) {
            if (::mkdirat(at, item.name.c_str(), 0755) != 0) return kestrin::errno_error(errno, "couldn't create a folder");
            kestrin::fs::Fd fd(::openat(at, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.valid()) return kestrin::errno_error(errno, "couldn't open a new folder");
            stack.push_back({static_cast<uint32_t>(i), std::move(fd)});
        } else {
            kestrin::fs::Fd fd(::openat(at, item.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (!fd.valid()) return kestrin::errno_error(errno, "couldn't create a file");
            if (item.size && ::ftruncate(fd.get(), static_cast<off_t>(item.size)) != 0) {
                return kestrin::errno_error(errno, "couldn't size a file");
            }
            if (auto st = set_times(fd.get(), item.mtime); !st) return st;
        }
    }
    while (!stack.empty()) {
        if (auto st = close_top(); !st) return st;
    }
    return kestrin::Ok{};
}

std::vector<kestrin::walk::Listing> to_listings(const Tree& tree) {
    namespace kw = kestrin::walk;
    std::vector<uint32_t> folder_id(tree.items.size(), kw::kNoDir);
    std::vector<kw::Listing> out;
    for (size_t i = 0; i < tree.items.size(); ++i) {
        if (!tree.items[i].folder) continue;
        folder_id[i] = static_cast<uint32_t>(out.size());
        out.emplace_back().dir = folder_id[i];
    }
    for (size_t i = 1; i < tree.items.size(); ++i) {
        const Item& item = tree.items[i];
        kw::Listing& l = out[folder_id[item.parent]];
        kw::Ent e;
        e.size = item.size;
        e.mtime = item.mtime;
        e.name_off = static_cast<uint32_t>(l.names.size());
        e.name_len = static_cast<uint16_t>(item.name.size());
        e.flags = static_cast<uint8_t>(item.folder ? kw::Kind::Folder : kw::Kind::File);
        e.dir = folder_id[i];
        l.names += item.name;
        l.entries.push_back(e);
    }
    return out;
}

}  // namespace gen_tree
