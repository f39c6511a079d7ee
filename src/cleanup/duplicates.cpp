#include "cleanup/duplicates.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "macos/icons.h"
#include "usage/usage.h"

namespace cleanup {

namespace {

constexpr std::size_t kEdge = 16'384;
constexpr std::size_t kChunk = 1 << 20;

bool read_fully(int fd, char* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, out + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

struct Group {
    std::uint64_t size = 0;
    std::vector<Found> files;
};

template <typename Key>
std::vector<Group> regroup(std::uint64_t size, std::vector<std::pair<Key, Found>>& keyed) {
    std::map<Key, std::vector<Found>> by;
    for (auto& [k, f] : keyed)
        by[k].push_back(std::move(f));
    std::vector<Group> out;
    for (auto& [k, files] : by)
        if (files.size() >= 2)
            out.push_back({size, std::move(files)});
    return out;
}

}  // namespace

std::uint64_t fnv1a(const void* data, std::size_t size) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

int open_quietly(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

std::optional<std::string> head_and_tail(const std::string& path, std::uint64_t size) {
    int fd = open_quietly(path);
    if (fd < 0)
        return std::nullopt;
    std::string buf(static_cast<std::size_t>(std::min<std::uint64_t>(size, 2 * kEdge)), '\0');
    bool ok;
    if (size > 2 * kEdge) {
        ok = read_fully(fd, buf.data(), kEdge) &&
             ::lseek(fd, static_cast<off_t>(size - kEdge), SEEK_SET) == static_cast<off_t>(size - kEdge) &&
             read_fully(fd, buf.data() + kEdge, kEdge);
    } else {
        ok = read_fully(fd, buf.data(), buf.size());
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return buf;
}

std::optional<std::string> sha256_file(const std::string& path, const std::atomic<bool>& cancelled) {
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    int fd = open_quietly(path);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ctx || !EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr)) {
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::string chunk(kChunk, '\0');
    static const std::string zeros(kChunk, '\0');
    // Holes read as zeros: they are hashed as such without reading them.
    bool holes = true;
    bool ok = true;
    std::uint64_t at = 0;
    while (ok && at < size) {
        std::uint64_t data = at;
        std::uint64_t data_end = size;
        if (holes) {
            const off_t d = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
            if (d >= 0) {
                data = std::min<std::uint64_t>(static_cast<std::uint64_t>(d), size);
                const off_t h = ::lseek(fd, static_cast<off_t>(data), SEEK_HOLE);
                data_end = h >= 0 ? std::clamp<std::uint64_t>(static_cast<std::uint64_t>(h), data, size) : size;
            } else if (errno == ENXIO) {
                data = size;  // nothing but a hole up to the end
            } else {
                holes = false;
            }
        }
        while (ok && at < data) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, data - at));
            ok = !cancelled.load(std::memory_order_relaxed) && EVP_DigestUpdate(ctx.get(), zeros.data(), n);
            at += n;
        }
        while (ok && at < data_end) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, data_end - at));
            const ssize_t r = ::pread(fd, chunk.data(), want, static_cast<off_t>(at));
            if (r < 0 && errno == EINTR)
                continue;
            // A read that ends early: the file shrank since it was measured.
            ok = r > 0 && !cancelled.load(std::memory_order_relaxed) &&
                 EVP_DigestUpdate(ctx.get(), chunk.data(), static_cast<std::size_t>(r));
            if (ok)
                at += static_cast<std::uint64_t>(r);
        }
    }
    // And one that goes on: it grew.
    char more = 0;
    ssize_t r = 0;
    while (ok && (r = ::pread(fd, &more, 1, static_cast<off_t>(size))) < 0 && errno == EINTR) {
    }
    ok = ok && r == 0;
    ::close(fd);
    std::string digest(EVP_MAX_MD_SIZE, '\0');
    unsigned int length = 0;
    if (!ok || !EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(digest.data()), &length))
        return std::nullopt;
    digest.resize(length);
    return digest;
}

std::uint64_t frees_of(std::int64_t own, std::uint64_t bytes) {
    return own >= 0 && static_cast<std::uint64_t>(own) <= bytes ? static_cast<std::uint64_t>(own) : bytes;
}

std::optional<std::vector<Copies>> duplicates(const Index& index, const std::string& folder, const std::string& home,
                                              CopyProgress& progress) {
    auto files = index.files_at_least ? index.files_at_least(folder, kCopyMinimum) : std::nullopt;
    std::map<std::uint64_t, std::vector<Found>> by_size;
    for (const auto& f : files.value_or(std::vector<Index::File>{})) {
        if (left_out(f.path, home, true))
            continue;
        Found found;
        found.path = f.path;
        found.bytes = found.frees = f.size;
        found.modified = f.modified;
        by_size[f.size].push_back(std::move(found));
    }

    // Same size, still a regular file of that size, each inode once.
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<Group> groups;
    for (auto& [size, members] : by_size) {
        if (members.size() < 2)
            continue;
        Group g{size, {}};
        for (auto& f : members) {
            struct stat st {};
            if (::lstat(f.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                static_cast<std::uint64_t>(st.st_size) != size || !seen.insert({st.st_dev, st.st_ino}).second)
                continue;
            f.dev = st.st_dev;
            f.ino = st.st_ino;
            f.stamp = stamp_of(st);
            f.modified = static_cast<std::int64_t>(st.st_mtime);
            g.files.push_back(std::move(f));
        }
        if (g.files.size() >= 2)
            groups.push_back(std::move(g));
    }
    if (progress.cancelled.load())
        return std::nullopt;

    // The first and last 16 KiB.
    std::vector<Group> edged;
    for (auto& g : groups) {
        if (progress.cancelled.load())
            return std::nullopt;
        std::vector<std::pair<std::uint64_t, Found>> keyed;
        for (auto& f : g.files)
            if (auto edges = head_and_tail(f.path, g.size))
                keyed.emplace_back(fnv1a(edges->data(), edges->size()), std::move(f));
        for (auto& next : regroup(g.size, keyed))
            edged.push_back(std::move(next));
    }
    std::uint64_t total = 0;
    for (const auto& g : edged)
        total += g.size * g.files.size();
    progress.total.store(total);

    // The whole content. The pool's threads are detached: one can still be
    // ending while the process exits, after libcrypto's exit handler, which
    // then never frees that thread's state. It is given back here instead.
    struct ThreadStateBack {
        ~ThreadStateBack() { OPENSSL_thread_stop(); }
    } thread_state_back;
    std::vector<Copies> out;
    for (auto& g : edged) {
        std::vector<std::pair<std::string, Found>> keyed;
        for (auto& f : g.files) {
            auto digest = sha256_file(f.path, progress.cancelled);
            progress.read.fetch_add(g.size, std::memory_order_relaxed);
            if (digest)
                keyed.emplace_back(std::move(*digest), std::move(f));
        }
        if (progress.cancelled.load())
            return std::nullopt;
        for (auto& same : regroup(g.size, keyed)) {
            Copies c;
            c.size = g.size;
            c.files = std::move(same.files);
            std::stable_sort(c.files.begin(), c.files.end(), [](const Found& a, const Found& b) {
                if (a.modified != b.modified)
                    return a.modified < b.modified;
                return a.path.size() < b.path.size();
            });
            for (std::size_t i = 0; i < c.files.size(); ++i) {
                Found& f = c.files[i];
                struct stat st {};
                const bool known = ::lstat(f.path.c_str(), &st) == 0;
                f.bytes = known ? usage::counted_size(static_cast<std::uint64_t>(st.st_size),
                                                      static_cast<std::uint64_t>(st.st_blocks))
                                : g.size;
                // A file with other names keeps its blocks while any of them is left.
                f.frees = known && st.st_nlink > 1 ? 0 : frees_of(macos::private_size(f.path), f.bytes);
                if (i > 0)
                    c.freeable += f.frees;
            }
            out.push_back(std::move(c));
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Copies& a, const Copies& b) {
        if (a.freeable != b.freeable)
            return a.freeable > b.freeable;
        return a.size > b.size;
    });
    return out;
}

}  // namespace cleanup
