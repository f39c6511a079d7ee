#include "shots/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "native/user_dirs.h"
#include "settings/shots.h"
#include "settings/store.h"

namespace shots {

namespace {

bool exists_no_follow(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

std::string numbered(std::string_view stem, int n) {
    std::string name(stem);
    if (n > 1)
        name += " (" + std::to_string(n) + ")";
    return name + ".png";
}

std::string error_text(int err) {
    return std::strerror(err);
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Opens the first free name of the series exclusively, starting at `first`
// (1: the plain name). The fd and the path, or errno.
std::variant<std::pair<int, fs::path>, int> create_exclusive(const fs::path& folder, std::string_view plain,
                                                             std::string_view stem, mode_t mode) {
    for (int n = 1;; ++n) {
        const fs::path target = folder / (n == 1 ? std::string(plain) : numbered(stem, n));
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return std::pair<int, fs::path>(fd, target);
        if (errno != EEXIST)
            return errno;
    }
}

std::string utf8_stem(const fs::path& p) {
    // Invalid UTF-8 is replaced, as the name is built as text.
    return QString::fromUtf8(p.stem().native().c_str()).toStdString();
}

}  // namespace

fs::path capture_dir() {
    return fs::path(settings::data_dir()) / "Screenshots";
}

std::string capture_stem(const std::tm& local) {
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "Screenshot %Y-%m-%d at %H.%M.%S", &local);
    return std::string(buf, n);
}

fs::path free_png_name(const fs::path& folder, std::string_view stem) {
    for (int n = 1;; ++n) {
        fs::path candidate = folder / numbered(stem, n);
        if (!exists_no_follow(candidate))
            return candidate;
    }
}

std::variant<fs::path, std::string> write_new_png(const fs::path& folder, std::string_view stem,
                                                  std::string_view bytes) {
    auto created = create_exclusive(folder, numbered(stem, 1), stem, 0600);
    if (auto* err = std::get_if<int>(&created))
        return error_text(*err);
    auto [fd, path] = std::get<0>(created);
    const bool ok = write_all(fd, bytes.data(), bytes.size());
    const int err = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());
        return error_text(err);
    }
    return path;
}

fs::path folder(const settings::Shots& shots) {
    if (shots.folder && !shots.folder->empty())
        return fs::path(*shots.folder);
    const char* home = std::getenv("HOME");
    if (!home)
        return fs::path("Desktop");
    return fs::path(user_dirs::folder("DESKTOP", "Desktop", home));
}

std::variant<fs::path, std::string> save(const fs::path& capture, const fs::path& save_folder) {
    std::error_code ec;
    fs::create_directories(save_folder, ec);
    if (ec)
        return ec.message();
    if (!capture.has_filename())
        return std::string("no name");
    const int in = ::open(capture.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return error_text(errno);
    auto created = create_exclusive(save_folder, capture.filename().native(), utf8_stem(capture), 0666);
    if (auto* err = std::get_if<int>(&created)) {
        ::close(in);
        return error_text(*err);
    }
    auto [out, target] = std::get<0>(created);
    char buf[1 << 16];
    int failure = 0;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        if (n == 0)
            break;
        if (!write_all(out, buf, static_cast<std::size_t>(n))) {
            failure = errno;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0 && !failure)
        failure = errno;
    if (failure) {
        ::unlink(target.c_str());
        return error_text(failure);
    }
    return target;
}

bool is_png_name(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "png";
}

std::optional<fs::path> last(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec)
        return std::nullopt;
    std::optional<fs::path> best;
    struct timespec best_time {};
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().native();
        if (!is_png_name(name) || name.find("(edited") != std::string::npos)
            continue;
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0)
            continue;
        const auto& t = st.st_mtim;
        if (!best || t.tv_sec > best_time.tv_sec || (t.tv_sec == best_time.tv_sec && t.tv_nsec >= best_time.tv_nsec)) {
            best = it->path();
            best_time = t;
        }
    }
    return best;
}

std::vector<Listed> list_captures(const fs::path& dir) {
    std::vector<Listed> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec)
        return out;
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        if (!is_png_name(it->path().filename().native()))
            continue;
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0 || st.st_mtim.tv_sec < 0)
            continue;
        out.push_back({it->path(), static_cast<std::int64_t>(st.st_mtim.tv_sec)});
    }
    std::stable_sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.mtime > b.mtime; });
    return out;
}

std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {0, 0};
    unsigned char head[24];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < sizeof head || std::memcmp(head + 12, "IHDR", 4) != 0)
        return {0, 0};
    auto be32 = [&](int at) {
        return (std::uint32_t(head[at]) << 24) | (std::uint32_t(head[at + 1]) << 16) |
               (std::uint32_t(head[at + 2]) << 8) | std::uint32_t(head[at + 3]);
    };
    return {be32(16), be32(20)};
}

}  // namespace shots
