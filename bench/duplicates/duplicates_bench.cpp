// The duplicate finder of the cleanup pages on one folder, and the tools
// bench/duplicates/run.sh needs around it.
//
//   duplicates-bench find FOLDER      the sets, one path a line, a blank line
//                                     after each set; on stderr the bytes the
//                                     finder counted and its time
//   duplicates-bench io OUT CMD ARG...
//                                     runs CMD with its stdout to the file OUT
//                                     and prints "rchar R read_bytes B seconds S"
//                                     for it
//   duplicates-bench fixture FOLDER   writes the comparison tree
//
// The finder is given the files of the folder as the file-name index would
// list them (a walk that reads no content); everything after that is the
// window's own code path.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cleanup/duplicates.h"
#include "cleanup/fixture.h"  // the file-name index as a walk of the folder

extern char** environ;

namespace {

namespace fs = std::filesystem;

int find(const std::string& folder) {
    cleanup::CopyProgress progress;
    const auto start = std::chrono::steady_clock::now();
    // The home folder for the exclusions is one the fixture is not in, so
    // only the system places are left out.
    auto sets = cleanup::duplicates(cleanup::testing::fixture_index(), fs::absolute(folder).lexically_normal().string(),
                                    "/nonexistent-home", progress);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!sets)
        return 1;
    for (const auto& set : *sets) {
        for (const auto& f : set.files)
            std::printf("%s\n", f.path.c_str());
        std::printf("\n");
    }
    std::fprintf(stderr, "sets %zu whole-content bytes %llu seconds %.3f\n", sets->size(),
                 static_cast<unsigned long long>(progress.read.load()), seconds);
    return 0;
}

// rchar and read_bytes of this process and the children it has waited for.
std::pair<long long, long long> io_now() {
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = 0, rchar = -1, read_bytes = -1;
    while (in >> key >> value) {
        if (key == "rchar:")
            rchar = value;
        else if (key == "read_bytes:")
            read_bytes = value;
    }
    return {rchar, read_bytes};
}

int io(const char* out, char** argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto before = io_now();
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (int e = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ); e != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(e));
        return 1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A waited-for child's counters are added to its parent's.
    const auto after = io_now();
    std::printf("rchar %lld read_bytes %lld seconds %.3f\n", after.first - before.first, after.second - before.second,
                seconds);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

std::string noise(std::size_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::string s(n, '\0');
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint64_t v = gen();
        std::memcpy(s.data() + i, &v, 8);
    }
    return s;
}

void put(const fs::path& path, const std::string& bytes, std::int64_t mtime) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

int fixture(const fs::path& root) {
    constexpr std::size_t MiB = 1 << 20;
    fs::create_directories(root);
    std::int64_t t = 1'600'000'000;
    // True copies: at the 1 MiB bound, three of 5 MiB in different folders,
    // two of 96 MiB (above the 64 MiB rule).
    const std::string bound = noise(MiB, 1);
    put(root / "bound/a", bound, t);
    put(root / "bound/b", bound, t + 1);
    const std::string five = noise(5 * MiB, 2);
    put(root / "photos/2019/img.raw", five, t);
    put(root / "photos/backup/img.raw", five, t - 10);
    put(root / "desktop/img copy.raw", five, t + 10);
    const std::string big = noise(96 * MiB, 3);
    put(root / "videos/clip.mkv", big, t);
    put(root / "old/clip.mkv", big, t - 5);
    // Same size as `base`, no copies: one differs in the first byte, one in
    // the middle, one in the last byte. `base` has one true copy.
    const std::string base = noise(8 * MiB, 4);
    put(root / "same-size/base", base, t);
    put(root / "same-size/base copy", base, t + 1);
    for (const auto& [name, at] :
         {std::pair<const char*, std::size_t>{"head", 0}, {"middle", 4 * MiB}, {"tail", 8 * MiB - 1}}) {
        std::string other = base;
        other[at] = static_cast<char>(other[at] ^ 1);
        put(root / "same-size" / name, other, t);
    }
    // Hard links: a second name of one of the 5 MiB copies, and a file with
    // two names and no copy (never a set by itself).
    fs::create_hard_link(root / "photos/2019/img.raw", root / "photos/linked.raw");
    put(root / "links/only", noise(3 * MiB, 5), t);
    fs::create_hard_link(root / "links/only", root / "links/only-again");
    // Symbolic links to a copy and to a folder of copies: never followed.
    fs::create_symlink("../photos/2019/img.raw", root / "links/to-file");
    fs::create_symlink("../photos", root / "links/to-folder");
    // Empty files and small copies below the bound.
    for (int i = 0; i < 20; ++i)
        put(root / "empty" / ("e" + std::to_string(i)), "", t);
    const std::string small = noise(64 * 1024, 6);
    for (int i = 0; i < 4; ++i)
        put(root / "small" / ("s" + std::to_string(i)), small, t);
    // Files of unique sizes above the bound, and pairs of equal size that
    // differ throughout.
    for (int i = 0; i < 60; ++i)
        put(root / "unique" / ("u" + std::to_string(i)), noise(MiB + 4096 * static_cast<std::size_t>(i + 1), 100 + i),
            t);
    for (int i = 0; i < 20; ++i) {
        put(root / "pairs" / ("p" + std::to_string(i) + "a"), noise(2 * MiB + 512 * i, 200 + i), t);
        put(root / "pairs" / ("p" + std::to_string(i) + "b"), noise(2 * MiB + 512 * i, 300 + i), t);
    }
    // A sparse pair of 256 MiB (only holes): copies of each other.
    for (const char* name : {"sparse/disk-a.img", "sparse/disk-b.img"}) {
        fs::create_directories((root / name).parent_path());
        int fd = ::open((root / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, 256 * MiB) != 0)
            return 1;
        ::close(fd);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode == "find" && argc == 3)
        return find(argv[2]);
    if (mode == "io" && argc >= 4)
        return io(argv[2], argv + 3);
    if (mode == "fixture" && argc == 3)
        return fixture(argv[2]);
    std::fprintf(stderr, "usage: %s find FOLDER | io OUT CMD [ARG...] | fixture FOLDER\n", argv[0]);
    return 2;
}
