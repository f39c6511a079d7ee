#include "shots_editor/export.h"

#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

}  // namespace

std::optional<std::string> produce(const ExportJob& job) {
    if (!job.changed)
        return copy_new(job.image, job.destination);
    // The name was free when it was chosen; claiming it now keeps a file that
    // has appeared there since, which the renderer's final rename would replace.
    const int claim = ::open(job.destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (claim < 0)
        return std::string(std::strerror(errno));
    ::close(claim);
    char* error = tl_render_shot(job.spec.c_str());
    if (!error)
        return std::nullopt;
    ::unlink(job.destination.c_str());
    std::string text = error;
    std::free(error);
    return text;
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
