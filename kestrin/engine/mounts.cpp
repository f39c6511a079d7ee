#include "kestrin/engine/mounts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "kestrin/engine/engine.h"
#include "kestrin/engine/gated.h"
#include "kestrin/engine/listing.h"
#include "kestrin/engine/log.h"
#include "kestrin/walk.h"

namespace kestrin::engine {
namespace {

// The whole table, read again from its start.
std::string read_table(int fd) {
    std::string out;
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return out;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

void follow_table(std::weak_ptr<Shared> weak, fs::Fd table, fs::Fd wake) {
    for (;;) {
        pollfd p[2] = {{table.get(), POLLPRI, 0}, {wake.get(), POLLIN, 0}};
        int r = ::poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (p[1].revents & POLLIN))
            return;
        if (!(p[0].revents & (POLLPRI | POLLERR)))
            continue;
        std::shared_ptr<Shared> s = weak.lock();
        if (!s || s->stop.stop_requested())
            return;
        std::vector<std::string> roots = roots_for(s->root, read_table(table.get()));
        {
            std::lock_guard lock(s->mounts_mutex);
            if (roots == s->mount_roots)
                continue;
            s->mount_roots = std::move(roots);
        }
        s->events.send({});
    }
}

std::string joined(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& p : paths)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

}  // namespace

std::vector<std::string> roots_for(const std::optional<std::string>& root, std::string_view mountinfo) {
    std::vector<std::string> all = walk::index_roots(mountinfo);
    if (!root || *root == "/")
        return all;
    std::vector<std::string> out{*root};
    for (std::string& r : all) {
        if (r != *root && at_or_below(r, *root))
            out.push_back(std::move(r));
    }
    std::sort(out.begin(), out.end());
    return out;
}

void watch_mounts(const std::shared_ptr<Shared>& s) {
    fs::Fd table(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    // Opened before the first read: a change from here on wakes the thread.
    std::vector<std::string> roots = roots_for(s->root, table.valid() ? read_table(table.get()) : std::string());
    {
        std::lock_guard lock(s->mounts_mutex);
        s->mount_roots = std::move(roots);
    }
    if (!s->watching)
        return;  // nothing follows the disk
    s->mounts_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!table.valid() || !s->mounts_wake.valid())
        return;
    fs::Fd wake(::dup(s->mounts_wake.get()));
    if (!wake.valid())
        return;
    auto t = std::make_shared<fs::Fd>(std::move(table));
    auto w = std::make_shared<fs::Fd>(std::move(wake));
    spawn("kestrin-mounts",
          [weak = std::weak_ptr<Shared>(s), t, w] { follow_table(weak, std::move(*t), std::move(*w)); });
}

void stop_mounts(Shared& s) {
    uint64_t one = 1;
    if (s.mounts_wake.valid())
        (void)!::write(s.mounts_wake.get(), &one, sizeof one);
}

Shared::~Shared() {
    stop_mounts(*this);
}

std::vector<std::string> mounts_changed(Shared& s) {
    std::vector<std::string> wanted;
    {
        std::lock_guard lock(s.mounts_mutex);
        wanted = s.mount_roots;
    }
    if (wanted.empty())
        return {};
    std::vector<std::string> had;
    {
        std::shared_lock lock(s.live.mutex);
        if (!s.live.live)
            return {};
        had = s.live.live->roots;
    }
    if (had == wanted)
        return {};
    std::vector<std::string> moved;
    std::set_symmetric_difference(had.begin(), had.end(), wanted.begin(), wanted.end(), std::back_inserter(moved));
    // Watch first, list second.
    if (s.watching && s.source)
        s.source->set_roots(wanted);
    {
        std::unique_lock lock(s.live.mutex);
        if (!s.live.live)
            return {};
        s.live.live->roots = wanted;
    }
    // A folder relisted whole takes the roots below it along.
    std::vector<std::string> out;
    for (std::string& p : moved) {
        if (walk::SKIP.skips(p))
            continue;
        if (std::any_of(out.begin(), out.end(), [&](const std::string& o) { return at_or_below(p, o); }))
            continue;
        out.push_back(std::move(p));
    }
    log("the mount table changed: relisting " + (out.empty() ? std::string("nothing") : joined(out)));
    return out;
}

std::optional<std::vector<std::string>> saved_roots(const std::string& dir) {
    auto bytes = fs::read_file(dir + "/roots");
    if (!bytes)
        return std::nullopt;
    return decode_skipped(*bytes);
}

void note_roots(const std::string& dir, const std::vector<std::string>& roots) {
    kestrin::Status w = fs::write_file_atomic(dir + "/roots", encode_skipped(roots));
    if (!w.ok())
        log("save failed: " + w.error().text);
}

}  // namespace kestrin::engine
