#include "archives/compress.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include "archives/internal/common.h"
#include "fileops/fileops.h"
#include "kestrin/fs.h"
#include "kestrin/utf8.h"

namespace archives {

namespace {

constexpr size_t copy_chunk = 1 << 20;
constexpr int temp_attempts = 100;

struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using Entry = std::unique_ptr<archive_entry, EntryDeleter>;

kestrin::Error stopped_error() {
    return kestrin::Error(kestrin::ErrorCode::Cancelled, std::string(stopped_text));
}

// libarchive's text, with the system's reason when it leaves that out
// ("Write error: No space left on device (os error 28)").
kestrin::Error archive_error(archive* a) {
    const char* text = archive_error_string(a);
    int err = archive_errno(a);
    if (!text || !*text)
        return fileops::sys_error(err ? err : EIO);
    std::string said(text);
    // libarchive reports bad archive data as EILSEQ and misuse as EINVAL: its
    // own words say those better than the system could.
    const bool system_reason = err > 0 && err != EILSEQ && err != EINVAL;
    if (system_reason && said.find(std::strerror(err)) == std::string::npos)
        said += ": " + fileops::sys_error(err).text;
    return kestrin::Error(kestrin::ErrorCode::Io, said, err);
}

// The folder part of a path, compared component by component.
std::vector<std::string_view> parts_of(std::string_view path) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > pos)
            out.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

bool same_folder(const std::string& a, const std::string& b) {
    return (a.starts_with('/') == b.starts_with('/')) && parts_of(a) == parts_of(b);
}

bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

class Writer {
public:
    Writer(int fd, const CompressOptions& options) : fd_(fd), options_(options) {}

    kestrin::Status open();
    // Adds the item `name` of the folder open on `dir_fd`, stored as `rel`.
    kestrin::Status add(int dir_fd, const std::string& name, const std::string& rel);
    kestrin::Status close();

private:
    bool stopped() const { return options_.stopped && options_.stopped(); }
    kestrin::Status header(const struct stat& st, const std::string& rel, const char* link_target);
    kestrin::Status add_file(int dir_fd, const std::string& name, const struct stat& st, const std::string& rel);
    kestrin::Status add_folder(int dir_fd, const std::string& name, const struct stat& st, const std::string& rel);

    int fd_;
    const CompressOptions& options_;
    std::unique_ptr<archive, WriteDeleter> w_{archive_write_new()};
    internal::Utf8Locale locale_;
};

kestrin::Status Writer::open() {
    if (!w_)
        return fileops::sys_error(ENOMEM);
    if (archive_write_set_format_zip(w_.get()) != ARCHIVE_OK || archive_write_open_fd(w_.get(), fd_) != ARCHIVE_OK)
        return archive_error(w_.get());
    return kestrin::Ok{};
}

kestrin::Status Writer::header(const struct stat& st, const std::string& rel, const char* link_target) {
    Entry entry(archive_entry_new());
    if (!entry)
        return fileops::sys_error(ENOMEM);
    // The zip writer sets the UTF-8 flag exactly when the thread's character
    // set is UTF-8; a name that isn't UTF-8 goes in as plain bytes.
    locale_.use_utf8(kestrin::utf8::valid(rel));
    archive_entry_copy_stat(entry.get(), &st);
    archive_entry_set_pathname(entry.get(), rel.c_str());
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    archive_entry_set_nlink(entry.get(), 1);
    if (!S_ISREG(st.st_mode))
        archive_entry_set_size(entry.get(), 0);
    if (link_target)
        archive_entry_set_symlink(entry.get(), link_target);
    int rc = archive_write_header(w_.get(), entry.get());
    locale_.use_utf8(true);
    if (rc < ARCHIVE_OK)
        return archive_error(w_.get());
    return kestrin::Ok{};
}

kestrin::Status Writer::add_file(int dir_fd, const std::string& name, const struct stat& st, const std::string& rel) {
    kestrin::fs::Fd in(::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!in.valid())
        return fileops::sys_error(errno);
    if (auto h = header(st, rel, nullptr); !h)
        return h;
    std::vector<char> buf(copy_chunk);
    auto left = static_cast<std::uint64_t>(st.st_size);
    while (left > 0) {
        if (stopped())
            return stopped_error();
        ssize_t n = ::read(in.get(), buf.data(), std::min<std::uint64_t>(left, buf.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fileops::sys_error(errno);
        if (n == 0)  // the file shrank since it was measured: the entry can't be completed
            return fileops::sys_error(EIO);
        if (archive_write_data(w_.get(), buf.data(), static_cast<size_t>(n)) < 0)
            return archive_error(w_.get());
        left -= static_cast<std::uint64_t>(n);
    }
    return kestrin::Ok{};
}

kestrin::Status Writer::add_folder(int dir_fd, const std::string& name, const struct stat& st, const std::string& rel) {
    kestrin::fs::Fd sub(::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW));
    if (!sub.valid())
        return fileops::sys_error(errno);
    if (auto h = header(st, rel + "/", nullptr); !h)
        return h;
    int listing_fd = ::dup(sub.get());
    DIR* dir = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
    if (!dir) {
        int err = errno;
        if (listing_fd >= 0)
            ::close(listing_fd);
        return fileops::sys_error(err);
    }
    std::vector<std::string> names;
    while (dirent* d = ::readdir(dir)) {
        std::string_view n = d->d_name;
        if (n != "." && n != "..")
            names.emplace_back(n);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& child : names) {
        if (auto added = add(sub.get(), child, rel + "/" + child); !added)
            return added;
    }
    return kestrin::Ok{};
}

kestrin::Status Writer::add(int dir_fd, const std::string& name, const std::string& rel) {
    if (stopped())
        return stopped_error();
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fileops::sys_error(errno);
    if (S_ISREG(st.st_mode))
        return add_file(dir_fd, name, st, rel);
    if (S_ISDIR(st.st_mode))
        return add_folder(dir_fd, name, st, rel);
    if (S_ISLNK(st.st_mode)) {
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlinkat(dir_fd, name.c_str(), target.data(), target.size());
        if (n < 0)
            return fileops::sys_error(errno);
        target.resize(static_cast<size_t>(n));
        return header(st, rel, target.c_str());
    }
    return kestrin::Ok{};  // FIFOs, devices and sockets have no place in a zip
}

kestrin::Status Writer::close() {
    if (archive_write_close(w_.get()) != ARCHIVE_OK)
        return archive_error(w_.get());
    return kestrin::Ok{};
}

// A new hidden file in `folder` for the archive being written.
kestrin::Result<std::pair<kestrin::fs::Fd, std::string>> make_temp(const std::string& folder) {
    std::random_device seed;
    std::mt19937_64 rng(seed());
    int err = EEXIST;
    for (int attempt = 0; attempt < temp_attempts; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
        std::string path = folder + "/.tolvane-compressing-" + std::to_string(::getpid()) + "-" + suffix + ".zip";
        kestrin::fs::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd.valid())
            return std::pair{std::move(fd), path};
        err = errno;
        if (err != EEXIST)
            break;
    }
    return fileops::sys_error(err);
}

kestrin::Status write_all(int fd, const std::string& folder, const std::vector<std::string>& names,
                          const CompressOptions& options) {
    kestrin::fs::Fd dir(::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (!dir.valid())
        return fileops::sys_error(errno);
    Writer writer(fd, options);
    if (auto opened = writer.open(); !opened)
        return opened;
    for (const std::string& name : names) {
        if (auto added = writer.add(dir.get(), name, name); !added)
            return added;
    }
    if (auto closed = writer.close(); !closed)
        return closed;
    if (::fsync(fd) != 0)
        return fileops::sys_error(errno);
    return kestrin::Ok{};
}

}  // namespace

kestrin::Result<std::string> compress(const std::vector<std::string>& items, const CompressOptions& options) {
    if (items.empty())
        return kestrin::Error(kestrin::ErrorCode::InvalidInput, std::string(nothing_to_compress_text));
    auto folder = fileops::parent(items.front());
    if (!folder)
        return kestrin::Error(kestrin::ErrorCode::InvalidInput, std::string(no_enclosing_folder_text));
    std::string stem = "Archive";
    std::vector<std::string> names;
    if (items.size() == 1) {
        std::string name = internal::last_component(items.front());
        stem = kestrin::utf8::lossy(plain_name(name) ? name : std::string());
        if (plain_name(name))
            names.push_back(name);
    } else {
        for (size_t i = 1; i < items.size(); ++i) {
            auto other = fileops::parent(items[i]);
            if (!other || !same_folder(*other, *folder))
                return kestrin::Error(kestrin::ErrorCode::InvalidInput, std::string(different_folders_text));
        }
        for (const std::string& item : items) {
            std::string name = internal::last_component(item);
            if (plain_name(name))
                names.push_back(name);
        }
    }
    std::string dir = folder->empty() ? std::string(".") : *folder;
    auto temp = make_temp(dir);
    if (!temp)
        return temp.error();
    auto& [fd, temp_path] = *temp;
    kestrin::Status written = write_all(fd.get(), dir, names, options);
    fd.reset();
    kestrin::Result<std::string> result = written ? internal::move_to_free_name(temp_path, dir, stem, "zip")
                                                  : kestrin::Result<std::string>(written.error());
    if (!result)
        ::unlink(temp_path.c_str());
    else
        (void)fileops::sync_parent(*result);
    return result;
}

}  // namespace archives
