// kestrin-cli: a developer's window into the walker and the index file.
//
//   kestrin-cli walk --root DIR [--threads N] [--ring]   walk DIR, print counts, time and how
//                                                 metadata was read
//   kestrin-cli build --root DIR --out FILE [--threads N] [--ring]   walk DIR (or the whole disk
//                                                 for "/"), write an index; --ring reads metadata
//                                                 through io_uring instead of statx calls
//   kestrin-cli stat FILE                        header words and bytes per section
//   kestrin-cli lookup FILE PATH                 the entry at an absolute path
//   kestrin-cli ls FILE PATH                     a folder's children, in index (byte) order
//   kestrin-cli search FILE QUERY [--home DIR] [--limit N]   ranked hits, "score<TAB>path"
//   kestrin-cli parse QUERY [--home DIR]         the parsed query
//   kestrin-cli serve [--index DIR] [--root DIR] [--budget SECONDS]  run the engine; queries on stdin
//                                                 (a grep stopped by its budget prints a "notice:" line)
//   kestrin-cli search --index DIR QUERY [--root DIR] [--limit N]   search through the engine
//   kestrin-cli grep PATTERN [FOLDER] [--index DIR] [--limit N] [--budget SECONDS | --no-budget]
//                                                 content search through the engine; exit status 3 when
//                                                 part of the scope was not searched, 4 when the budget
//                                                 stopped the search
//
// Paths are bytes and are printed as they are. An index built from DIR holds
// DIR's ancestors as well, so lookups take the real absolute paths.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/fs.h"
#include "kestrin/index.h"
#include "kestrin/walk.h"
#include "engine_cmd.h"
#include "search_cmd.h"

namespace {

namespace kw = kestrin::walk;
using Clock = std::chrono::steady_clock;

int usage() {
    std::fputs(
        "usage: kestrin-cli walk --root DIR [--threads N] [--ring]\n"
        "       kestrin-cli build --root DIR --out FILE [--threads N] [--ring]\n"
        "       kestrin-cli stat FILE\n"
        "       kestrin-cli lookup FILE PATH\n"
        "       kestrin-cli ls FILE PATH\n"
        "       kestrin-cli search FILE QUERY [--home DIR] [--limit N]\n"
        "       kestrin-cli parse QUERY [--home DIR]\n"
        "       kestrin-cli serve [--index DIR] [--root DIR] [--home DIR] [--limit N] [--budget SECONDS]\n"
        "       kestrin-cli search --index DIR QUERY [--root DIR] [--home DIR] [--limit N]\n"
        "       kestrin-cli grep PATTERN [FOLDER] [--index DIR] [--root DIR] [--home DIR] [--limit N]\n"
        "                        [--regex | --symbol] [--case smart|sensitive|insensitive]\n"
        "                        [--budget SECONDS | --no-budget] [--wait]\n",
        stderr);
    return 2;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "kestrin-cli: %s\n", text.c_str());
    return 1;
}

void out(std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); }

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// User + system seconds of every thread of the process so far.
double cpu_seconds() {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return secs(ru.ru_utime) + secs(ru.ru_stime);
}

// Absolute, no trailing "/" (the root stays "/"), no empty or "." components.
std::string clean_path(std::string_view p) {
    std::string outp;
    size_t pos = 0;
    while (pos < p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string_view::npos) slash = p.size();
        std::string_view part = p.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty() || part == ".") continue;
        outp += '/';
        outp += part;
    }
    return outp.empty() ? "/" : outp;
}

std::string absolute(std::string_view p) {
    if (!p.empty() && p[0] == '/') return clean_path(p);
    std::vector<char> buf(4096);
    if (!::getcwd(buf.data(), buf.size())) return clean_path(p);
    return clean_path(std::string(buf.data()) + "/" + std::string(p));
}

// Listings of DIR placed under its real ancestors, so the index's "/" is the
// real root. The ancestors hold only the one entry on the way down.
std::vector<kw::Listing> walk_under_ancestors(const std::string& dir, unsigned threads) {
    if (dir == "/") return kw::scan_volume(threads, false);
    std::vector<kw::Listing> scan = kw::scan_with(dir, threads, false);
    std::vector<std::string> parts;
    for (size_t pos = 1; pos <= dir.size();) {
        size_t slash = dir.find('/', pos);
        if (slash == std::string::npos) slash = dir.size();
        parts.push_back(dir.substr(pos, slash - pos));
        pos = slash + 1;
    }
    std::vector<kw::Listing> chain;
    std::string at;
    for (size_t i = 0; i < parts.size(); ++i) {
        at += "/" + parts[i];
        kw::Listing l;
        l.dir = static_cast<uint32_t>(i);
        kw::Ent e;
        e.name_len = static_cast<uint16_t>(parts[i].size());
        e.flags = static_cast<uint8_t>(kw::Kind::Folder);
        e.dir = i + 1 < parts.size() ? static_cast<uint32_t>(i + 1) : kw::kNoDir;
        struct stat st;
        if (::lstat(at.c_str(), &st) == 0 && st.st_mtime > 0) e.mtime = static_cast<uint32_t>(st.st_mtime);
        l.names = parts[i];
        l.entries.push_back(e);
        chain.push_back(std::move(l));
    }
    kw::graft(chain, dir.substr(1), std::move(scan));
    return chain;
}

const char* stat_way_name() {
    return kw::stat_way() == kw::StatWay::Ring ? "metadata through io_uring" : "metadata through statx";
}

int cmd_walk(const std::string& root, unsigned threads) {
    auto start = Clock::now();
    auto listings = root == "/" ? kw::scan_volume(threads, false) : kw::scan_with(root, threads, false);
    double secs = seconds_since(start);
    uint64_t entries = 0;
    for (const auto& l : listings) entries += l.entries.size();
    std::printf("%zu folders listed, %llu entries, %.3f s, %s\n", listings.size(),
                static_cast<unsigned long long>(entries), secs, stat_way_name());
    return 0;
}

int cmd_build(const std::string& root, const std::string& file, unsigned threads) {
    auto start = Clock::now();
    const double cpu_start = cpu_seconds();
    auto listings = walk_under_ancestors(root, threads);
    double walk_secs = seconds_since(start);
    const double cpu_walked = cpu_seconds();
    const char* home = std::getenv("HOME");
    auto built = Clock::now();
    // Large trees spill the image being built next to the output file.
    size_t slash = file.rfind('/');
    kestrin::index::BuildOptions options;
    options.spill_dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
    kestrin::index::Index idx = kestrin::index::Index::build(
        std::move(listings), 0, static_cast<uint32_t>(std::time(nullptr)), home ? home : "", options);
    double build_secs = seconds_since(built);
    const double cpu_built = cpu_seconds();
    auto saved = Clock::now();
    if (auto st = idx.save(file); !st) return fail(st.error().text);
    double save_secs = seconds_since(saved);
    const double cpu_saved = cpu_seconds();
    std::printf("%llu entries, %llu folders, %llu names; walk %.3f s, build %.3f s, save %.3f s, total %.3f s; "
                "CPU walk %.3f s, build %.3f s, save %.3f s; %s\n",
                static_cast<unsigned long long>(idx.entries()), static_cast<unsigned long long>(idx.folders()),
                static_cast<unsigned long long>(idx.names()), walk_secs, build_secs, save_secs, seconds_since(start),
                cpu_walked - cpu_start, cpu_built - cpu_walked, cpu_saved - cpu_built, stat_way_name());
    return 0;
}

int cmd_stat(const std::string& file) {
    auto idx = kestrin::index::Index::load(file);
    if (!idx) return fail(file + ": " + idx.error().text);
    kestrin::fs::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    std::string head(128, '\0');
    auto got = fd.valid() ? kestrin::fs::pread_full(fd.get(), head, 0) : kestrin::Result<size_t>(size_t{0});
    if (!got || *got < head.size()) return fail(file + ": couldn't read the header");
    std::printf("magic %.8s\n", head.data());
    for (int w = 1; w < 16; ++w) {
        uint64_t v;
        std::memcpy(&v, head.data() + w * 8, 8);
        std::printf("word %2d  %llu\n", w, static_cast<unsigned long long>(v));
    }
    uint64_t total = idx->image().size();
    for (size_t i = 0; i < 24; ++i) {
        std::printf("section %2zu  %12zu bytes  at %llu\n", i, idx->section(i).size(),
                    static_cast<unsigned long long>(idx->section_offset(i)));
    }
    std::printf("entries %llu  folders %llu  names %llu  image %llu bytes  %.1f bytes per entry\n",
                static_cast<unsigned long long>(idx->entries()), static_cast<unsigned long long>(idx->folders()),
                static_cast<unsigned long long>(idx->names()), static_cast<unsigned long long>(total),
                idx->entries() ? static_cast<double>(total) / static_cast<double>(idx->entries()) : 0.0);
    return 0;
}

char kind_letter(kw::Kind k) {
    switch (k) {
        case kw::Kind::File: return 'f';
        case kw::Kind::Folder: return 'd';
        case kw::Kind::Symlink: return 'l';
        default: return 'o';
    }
}

void print_entry(const kestrin::index::Index& idx, uint32_t e, std::string_view shown) {
    std::printf("%c %12llu %10u ", kind_letter(idx.kind(e)), static_cast<unsigned long long>(idx.size(e)), idx.mtime(e));
    out(shown);
    out("\n");
}

int cmd_lookup(const std::string& file, const std::string& path, bool children) {
    auto idx = kestrin::index::Index::load(file);
    if (!idx) return fail(file + ": " + idx.error().text);
    auto e = idx->lookup(clean_path(path));
    if (!e) return fail("not in the index: " + path);
    if (!children) {
        print_entry(*idx, *e, idx->path(*e));
        return 0;
    }
    auto folder = idx->folder_of(*e);
    if (!folder) return fail("not a listed folder: " + path);
    auto [first, end] = idx->children(*folder);
    for (uint32_t c = first; c < end; ++c) print_entry(*idx, c, idx->entry_name(c).view());
    return 0;
}

bool parse_threads(const char* text, unsigned& outv) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > 256) return false;
    outv = static_cast<unsigned>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string_view cmd = argv[1];
    if (cmd == "walk" || cmd == "build") {
        std::string root, file;
        unsigned threads = 8;
        for (int i = 2; i < argc; ++i) {
            std::string_view a = argv[i];
            if (a == "--root" && i + 1 < argc) {
                root = absolute(argv[++i]);
            } else if (a == "--out" && i + 1 < argc) {
                file = argv[++i];
            } else if (a == "--threads" && i + 1 < argc) {
                if (!parse_threads(argv[++i], threads)) return usage();
            } else if (a == "--ring") {
                kw::use_ring(true);
            } else {
                return usage();
            }
        }
        if (root.empty() || (cmd == "build") != !file.empty()) return usage();
        return cmd == "walk" ? cmd_walk(root, threads) : cmd_build(root, file, threads);
    }
    if (cmd == "search" && argc > 2 && std::string_view(argv[2]) == "--index")
        return kestrin_cli::cmd_engine_search(argc, argv);
    if (cmd == "serve") return kestrin_cli::cmd_serve(argc, argv);
    if (cmd == "grep") return kestrin_cli::cmd_grep(argc, argv);
    if (cmd == "search") return kestrin_cli::cmd_search(argc, argv);
    if (cmd == "parse") return kestrin_cli::cmd_parse(argc, argv);
    if (cmd == "stat" && argc == 3) return cmd_stat(argv[2]);
    if ((cmd == "lookup" || cmd == "ls") && argc == 4) return cmd_lookup(argv[2], argv[3], cmd == "ls");
    return usage();
}
