// CPU time of the ways a walker can read every entry's metadata in a tree that
// is already listed: one statx per entry relative to the folder's descriptor
// (what the walker does), the same in inode order, fstatat, and batches of
// IORING_OP_STATX through io_uring; and, as the floor they all stand on, the
// folders listed again with no metadata read (what a names-only index such as
// plocate's needs). Each way runs over the whole tree in turn
// for --rounds rounds on one thread; the CPU time (user + system, all threads
// of the process, io_uring's own workers included) of each pass is printed, and
// each way's least.
//
//   kestrin-stat-readers TREE [--rounds R] [--ring N]
//
// io_uring is used through its system calls; a kernel or sandbox that refuses
// it leaves that way out.

#include <dirent.h>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Folder {
    std::string path;
    std::vector<std::string> names;
    std::vector<uint64_t> inos;
};

void collect(const std::string& path, std::vector<Folder>& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    Folder f;
    f.path = path;
    std::vector<char> buf(1 << 18);
    std::vector<std::string> subs;
    for (;;) {
        long n = ::syscall(SYS_getdents64, fd, buf.data(), buf.size());
        if (n <= 0) break;
        for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<const struct dirent64*>(buf.data() + off);
            off += d->d_reclen;
            if (!std::strcmp(d->d_name, ".") || !std::strcmp(d->d_name, "..")) continue;
            f.names.emplace_back(d->d_name);
            f.inos.push_back(d->d_ino);
            if (d->d_type == DT_DIR) subs.push_back(path + "/" + d->d_name);
        }
    }
    ::close(fd);
    out.push_back(std::move(f));
    for (const auto& s : subs) collect(s, out);
}

double cpu_seconds() {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return secs(ru.ru_utime) + secs(ru.ru_stime);
}

constexpr unsigned kMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_MNT_ID;
constexpr int kFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;

// A submission and completion ring set up with the raw system calls.
class Ring {
public:
    ~Ring() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool open(unsigned entries) {
        io_uring_params p{};
        fd_ = static_cast<int>(::syscall(SYS_io_uring_setup, entries, &p));
        if (fd_ < 0) return false;
        entries_ = p.sq_entries;
        size_t sq_len = p.sq_off.array + p.sq_entries * sizeof(unsigned);
        size_t cq_len = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
        auto map = [&](size_t len, off_t at) {
            void* m = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, at);
            return m == MAP_FAILED ? nullptr : static_cast<char*>(m);
        };
        char* sq = map(sq_len, IORING_OFF_SQ_RING);
        char* cq = map(cq_len, IORING_OFF_CQ_RING);
        sqes_ = reinterpret_cast<io_uring_sqe*>(map(p.sq_entries * sizeof(io_uring_sqe), IORING_OFF_SQES));
        if (!sq || !cq || !sqes_) return false;
        sq_tail_ = reinterpret_cast<unsigned*>(sq + p.sq_off.tail);
        sq_mask_ = *reinterpret_cast<unsigned*>(sq + p.sq_off.ring_mask);
        sq_array_ = reinterpret_cast<unsigned*>(sq + p.sq_off.array);
        cq_head_ = reinterpret_cast<unsigned*>(cq + p.cq_off.head);
        cq_tail_ = reinterpret_cast<unsigned*>(cq + p.cq_off.tail);
        cq_mask_ = *reinterpret_cast<unsigned*>(cq + p.cq_off.ring_mask);
        cqes_ = reinterpret_cast<io_uring_cqe*>(cq + p.cq_off.cqes);
        bufs_.resize(entries_);
        return true;
    }
    // Metadata of every name of the folder open at dirfd; the number read.
    size_t stat_all(int dirfd, const std::vector<std::string>& names) {
        size_t ok = 0;
        for (size_t at = 0; at < names.size();) {
            const unsigned batch = static_cast<unsigned>(std::min<size_t>(entries_, names.size() - at));
            const unsigned tail = *sq_tail_;
            for (unsigned k = 0; k < batch; ++k) {
                const unsigned slot = (tail + k) & sq_mask_;
                io_uring_sqe* s = &sqes_[slot];
                std::memset(s, 0, sizeof *s);
                s->opcode = IORING_OP_STATX;
                s->fd = dirfd;
                s->addr = reinterpret_cast<uint64_t>(names[at + k].c_str());
                s->len = kMask;
                s->off = reinterpret_cast<uint64_t>(&bufs_[k]);
                s->statx_flags = kFlags;
                s->user_data = k;
                sq_array_[slot] = slot;
            }
            __atomic_store_n(sq_tail_, tail + batch, __ATOMIC_RELEASE);
            unsigned submit = batch, got = 0, head = *cq_head_;
            while (got < batch) {
                long r = ::syscall(SYS_io_uring_enter, fd_, submit, batch - got, IORING_ENTER_GETEVENTS, nullptr, 0);
                if (r < 0 && errno != EINTR) return ok;
                if (r > 0) submit -= std::min<unsigned>(submit, static_cast<unsigned>(r));
                for (unsigned t = __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE); head != t; ++head, ++got) {
                    ok += cqes_[head & cq_mask_].res == 0;
                }
                __atomic_store_n(cq_head_, head, __ATOMIC_RELEASE);
            }
            at += batch;
        }
        return ok;
    }

private:
    int fd_ = -1;
    unsigned entries_ = 0;
    unsigned* sq_tail_ = nullptr;
    unsigned sq_mask_ = 0;
    unsigned* sq_array_ = nullptr;
    unsigned* cq_head_ = nullptr;
    unsigned* cq_tail_ = nullptr;
    unsigned cq_mask_ = 0;
    io_uring_sqe* sqes_ = nullptr;
    io_uring_cqe* cqes_ = nullptr;
    std::vector<struct statx> bufs_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kestrin-stat-readers TREE [--rounds R] [--ring N]\n");
        return 2;
    }
    int rounds = 3;
    unsigned ring_entries = 128;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--ring")) ring_entries = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
    }
    std::vector<Folder> folders;
    collect(argv[1], folders);
    size_t entries = 0;
    for (const auto& f : folders) entries += f.names.size();
    std::printf("%zu folders, %zu entries\n", folders.size(), entries);

    Ring ring;
    const bool have_ring = ring.open(ring_entries);
    if (!have_ring) std::printf("io_uring refused (%s): left out\n", std::strerror(errno));

    using Reader = std::function<size_t(int, const Folder&)>;
    struct Way {
        const char* name;
        Reader read;
        double least = 1e300;
    };
    std::vector<Way> ways = {
        {"statx", [](int fd, const Folder& f) {
             size_t ok = 0;
             struct statx sx;
             for (const auto& n : f.names) ok += ::statx(fd, n.c_str(), kFlags, kMask, &sx) == 0;
             return ok;
         }},
        {"statx in inode order", [](int fd, const Folder& f) {
             std::vector<uint32_t> order(f.names.size());
             for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
             std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return f.inos[a] < f.inos[b]; });
             size_t ok = 0;
             struct statx sx;
             for (uint32_t i : order) ok += ::statx(fd, f.names[i].c_str(), kFlags, kMask, &sx) == 0;
             return ok;
         }},
        {"fstatat", [](int fd, const Folder& f) {
             size_t ok = 0;
             struct stat st;
             for (const auto& n : f.names) ok += ::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0;
             return ok;
         }},
    };
    std::vector<char> names_buf(1 << 18);
    ways.push_back({"names only (getdents64)", [&](int fd, const Folder& f) {
                        size_t listed = 0;
                        for (long n; (n = ::syscall(SYS_getdents64, fd, names_buf.data(), names_buf.size())) > 0;) {
                            for (long off = 0; off < n; ++listed)
                                off += reinterpret_cast<const struct dirent64*>(names_buf.data() + off)->d_reclen;
                        }
                        return std::min(listed >= 2 ? listed - 2 : 0, f.names.size());  // less . and ..
                    }});
    if (have_ring) ways.insert(ways.begin(), Way{"io_uring statx", [&](int fd, const Folder& f) { return ring.stat_all(fd, f.names); }});

    for (int r = 0; r < rounds; ++r) {
        for (auto& w : ways) {
            const double start = cpu_seconds();
            size_t ok = 0;
            for (const auto& f : folders) {
                int fd = ::open(f.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (fd < 0) continue;
                ok += w.read(fd, f);
                ::close(fd);
            }
            const double cpu = cpu_seconds() - start;
            w.least = std::min(w.least, cpu);
            std::printf("round %d  %-22s CPU %.3f s  (%zu read)\n", r + 1, w.name, cpu, ok);
        }
    }
    std::printf("\n| Way | least CPU s | per entry, us |\n|---|---|---|\n");
    for (const auto& w : ways) {
        std::printf("| %s | %.3f | %.2f |\n", w.name, w.least, entries ? w.least * 1e6 / static_cast<double>(entries) : 0.0);
    }
    return 0;
}
