#include "shots_editor/export.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

#include "native/media/tl_media.h"
#include "shots_editor/spec.h"

namespace shots::editor {

namespace fs = std::filesystem;

ExportJob prepare_export(Editor& editor, ExportMode mode, const fs::path& save_folder) {
    editor.commit_text();
    ExportJob job;
    job.mode = mode;
    job.image = editor.image;
    fs::path folder = editor.image.parent_path();
    if (mode == ExportMode::Save) {
        folder = save_folder;
        std::error_code ec;
        fs::create_directories(folder, ec);  // a failure shows when writing
    }
    job.destination = free_name(folder, stem(editor.image));
    job.changed = editor.changed();
    if (job.changed)
        job.spec = render_spec(editor, job.destination).dump();
    return job;
}

namespace {

// Copies the file's bytes to a destination that must not exist yet.
std::optional<std::string> copy_new(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return std::string(std::strerror(errno));
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return std::string(std::strerror(e));
    }
    char buffer[1 << 16];
    std::optional<std::string> error;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                error = std::strerror(errno);
                break;
            }
            done += w;
        }
        if (error)
            break;
    }
    ::close(in);
    if (::close(out) != 0 && !error)
        error = std::strerror(errno);
    if (error)
        ::unlink(to.c_str());
    return error;
}

// Moves a file to a name that must not exist yet, without ever replacing one
// that does: an atomic no-replace rename, else (file systems without it) a
// hard link, else a rename after a check.
std::optional<std::string> move_new(const std::string& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return std::string(std::strerror(errno));
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return std::nullopt;
    }
    if (errno != EPERM && errno != ENOTSUP)
        return std::string(std::strerror(errno));
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0)
        return std::string(std::strerror(EEXIST));
    if (::rename(from.c_str(), to.c_str()) != 0)
        return std::string(std::strerror(errno));
    return std::nullopt;
}

}  // namespace

std::optional<std::string> produce(const ExportJob& job) {
    if (!job.changed)
        return copy_new(job.image, job.destination);
    // The name was free when it was chosen, but a file may have appeared there
    // since: the picture is rendered under a hidden name beside it and then
    // moved into place only if the name is still free.
    nlohmann::json description = nlohmann::json::parse(job.spec, nullptr, false);
    if (description.is_discarded() || !description.is_object())
        return std::string("couldn't read the description of the picture");
    std::string temp = (job.destination.parent_path() / ".tolvane-render-XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return std::string(std::strerror(errno));
    ::close(fd);
    description["out"] = temp;
    if (char* error = tl_render_shot(description.dump().c_str())) {
        ::unlink(temp.c_str());
        std::string text = error;
        std::free(error);
        return text;
    }
    if (auto error = move_new(temp, job.destination)) {
        ::unlink(temp.c_str());
        return error;
    }
    return std::nullopt;
}

std::optional<std::string> export_message(const ExportJob& job, const std::optional<std::string>& error,
                                          bool copied) {
    if (error)
        return "Couldn't make it: " + *error;
    if (job.mode == ExportMode::Save) {
        const std::string name = job.destination.parent_path().filename().string();
        return "Saved to " + QString::fromUtf8(name.data(), qsizetype(name.size())).toStdString();
    }
    if (!copied)
        return std::string("Couldn't copy it");
    if (job.mode == ExportMode::Copy)
        return std::string("Copied");
    return std::nullopt;
}

std::optional<fs::path> make_pixel_copy(const fs::path& image, float density) {
    const std::string in = image.string();
    if (in.find('\0') != std::string::npos)
        return std::nullopt;
    fs::path base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && fs::is_directory(runtime))
        base = runtime;
    else {
        std::error_code ec;
        base = fs::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
    }
    std::string folder = (base / "tolvane-squares-XXXXXX").string();
    if (!::mkdtemp(folder.data()))  // mode 0700
        return std::nullopt;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long nanos =
        now.count() < 0 ? 0 : (std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1'000'000'000);
    const fs::path out =
        fs::path(folder) / ("tolvane-squares-" + std::to_string(::getpid() * 1000LL + nanos) + ".png");
    if (!tl_pixelate_file(in.c_str(), out.c_str(), pixel_block(density))) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        return std::nullopt;
    }
    return out;
}

void remove_pixel_copy(const fs::path& copy) {
    std::error_code ec;
    fs::remove(copy, ec);
    fs::remove(copy.parent_path(), ec);  // only when empty: the private folder
}

}  // namespace shots::editor
