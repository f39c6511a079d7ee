#include "quick_actions/quick_actions.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "dev/text.h"
#include "macos/media.h"
#include "native/child_process.h"
#include "ui/executor.h"

namespace quick_actions {
namespace {

constexpr std::array<std::string_view, 12> kTitles = {
    "Rotate Left",    "Rotate Right",    "Create PDF",   "Convert to JPEG",  "Convert to PNG",    "Convert to HEIC",
    "Make Smaller",   "Compress PDF",    "Combine into PDF", "Convert to MP4", "Remove Background", "Copy Text"};

std::string_view last_name(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string lower_utf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string stem_of(const std::string& path) {
    const std::string_view name = last_name(path);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string(name);
    return std::string(name.substr(0, dot));
}

// Something is at `path`, a dangling link too. A name that can't be looked
// at is not taken: making the file there then says why.
bool taken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// `text` cut to at most `max` bytes, never inside a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t max) {
    if (text.size() <= max)
        return text;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

bool has_nul(const std::string& s) {
    return s.find('\0') != std::string::npos;
}

// The stop flag of the run on this thread (none: it runs to its end).
thread_local const std::atomic<bool>* current_stop = nullptr;

bool stop_asked() {
    return current_stop && current_stop->load();
}

constexpr const char* kStopped = "Stopped.";

// ---- child processes

struct Child {
    std::optional<std::string> start_error;
    int status = -1;
    std::string err;  // its error output
};

Child spawn_wait(const std::vector<std::string>& argv) {
    Child out;
    for (const auto& a : argv) {
        if (has_nul(a)) {
            out.start_error = "bad path";
            return out;
        }
    }
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        out.start_error = std::strerror(errno);
        return out;
    }
    // It ends with us, however we end.
    child_process::Spawn spec;
    spec.argv = argv;
    spec.out = child_process::kNull;
    spec.err = pipe_fds[1];
    const auto [pid, rc] = child_process::spawn_tied(spec);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        out.start_error = std::strerror(rc);
        return out;
    }
    char buf[4096];
    bool killed = false;
    for (;;) {
        // A stop ends the tool; its error output then runs dry.
        if (!killed && stop_asked()) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        struct pollfd pfd {
            pipe_fds[0], POLLIN, 0
        };
        if (!killed && ::poll(&pfd, 1, 100) == 0)
            continue;
        const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n > 0) {
            if (out.err.size() < 64 * 1024)
                out.err.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (killed)
        out.start_error = kStopped;
    return out;
}

std::string utf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// The tool's error: its start failure, or its trimmed error output when it
// failed (`fallback` when that is empty); none on success.
std::optional<std::string> failed(const Child& c, std::string_view fallback) {
    if (c.start_error)
        return c.start_error;
    if (c.status == 0)
        return std::nullopt;
    std::string text(dev::trim(utf8(c.err)));
    return text.empty() ? std::string(fallback) : text;
}

// ---- output files

// A new empty file in `folder` with a hidden temporary name ending in `.ext`,
// made exclusively; the tools write into it.
class Scratch {
public:
    Scratch(const std::string& folder, std::string_view extension) {
        std::string pattern = folder + "/.tolvane-XXXXXX." + std::string(extension);
        const int fd = ::mkstemps(pattern.data(), static_cast<int>(extension.size() + 1));
        if (fd >= 0) {
            ::close(fd);
            path_ = std::move(pattern);
        } else {
            error_ = std::strerror(errno);
        }
    }
    ~Scratch() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

    // Moves the file to the first free name beside `source`; the rename never
    // replaces a file, so a name another run took meanwhile is skipped.
    std::optional<std::string> place(const std::string& source, std::string_view suffix, std::string_view extension,
                                     std::string* error) {
        for (int tries = 0; tries < 1000; ++tries) {
            const std::string dest = beside(source, suffix, extension);
            if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) {
                path_.clear();
                return dest;
            }
            if (errno == EEXIST)
                continue;
            if (errno == EINVAL || errno == ENOSYS) {
                // A file system without no-replace renames: a hard link fails on an existing name too.
                if (::link(path_.c_str(), dest.c_str()) == 0)
                    return dest;  // the scratch name is removed by the destructor
                if (errno == EEXIST)
                    continue;
            }
            *error = std::strerror(errno);
            return std::nullopt;
        }
        *error = "No free name was found.";
        return std::nullopt;
    }

private:
    std::string path_;
    std::string error_;
};

// Opens `path` by its bytes for Qt: a QString name of a path that isn't UTF-8
// would name another file. Writing truncates the file.
bool open_file(QFile& file, const std::string& path, QIODevice::OpenMode mode) {
    const bool writing = mode & QIODevice::WriteOnly;
    const int fd = ::open(path.c_str(), (writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY) | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

bool is_heif(std::string_view extension) {
    return extension == "heic" || extension == "heif";
}

// Pictures Qt has no reader for here (HEIC, and TIFF or WebP without Qt's
// extra image plugins) are decoded by heif-convert or ffmpeg into a PNG.
QImage read_with_tool(const std::string& path) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const std::string png = dir.filePath(QStringLiteral("in.png")).toStdString();
    const Child c = is_heif(ext(path)) ? spawn_wait({"heif-convert", path, png})
                                       : spawn_wait({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                                                     "file:" + path, "-frames:v", "1", "-y", "file:" + png});
    if (failed(c, ""))
        return {};
    QImage image(QString::fromStdString(png));
    if (image.isNull())  // heif-convert numbers its outputs when a file holds several pictures
        image = QImage(dir.filePath(QStringLiteral("in-1.png")));
    return image;
}

QImage read_image(const std::string& path) {
    QFile file;
    if (!open_file(file, path, QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    return image.isNull() ? read_with_tool(path) : image;
}

// Writes `image` to `to` by its path's bytes.
bool save_to(const QImage& image, const std::string& to, const char* format, int quality) {
    QFile file;
    return open_file(file, to, QIODevice::WriteOnly) && image.save(&file, format, quality) && file.flush();
}

// Writes `image` to `to` in the format named by `extension`: through Qt when
// it can write that format, else as a PNG that heif-enc (HEIC) or ffmpeg
// turns into it.
std::optional<std::string> write_image(const QImage& image, const std::string& to, std::string_view extension,
                                       int quality) {
    const QByteArray format = QByteArray::fromStdString(std::string(extension));
    if (QImageWriter::supportedImageFormats().contains(format)) {
        if (!save_to(image, to, format.constData(), quality))
            return std::string("The image couldn't be saved.");
        return std::nullopt;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::string("No temporary folder could be made.");
    const std::string png = dir.filePath(QStringLiteral("in.png")).toStdString();
    if (!image.save(QString::fromStdString(png), "PNG"))
        return std::string("The image couldn't be saved.");
    const Child c = is_heif(extension) ? spawn_wait({"heif-enc", "--quality", "80", "--output", to, png})
                                       : spawn_wait({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                                                     "file:" + png, "-frames:v", "1", "-y", "file:" + to});
    return failed(c, "The image couldn't be converted.");
}


// ---- one step per source

struct Step {
    std::optional<std::string> made;
    std::optional<std::string> error;
};

Step fail(std::string text) {
    return {std::nullopt, std::move(text)};
}

// Writes through `write` into a scratch file and places it beside the source.
template <typename Write>
Step into_new(const std::string& source, std::string_view suffix, std::string_view extension, Write write) {
    if (has_nul(source))
        return fail("bad path");
    Scratch scratch(folder_of(source), extension);
    if (!scratch.ok())
        return fail(scratch.error());
    if (auto error = write(scratch.path()))
        return fail(*error);
    // The scratch file was made private; the new file gets its source's
    // read and write permissions (a plain file's when there is no source).
    struct stat st {};
    const mode_t mode = ::stat(source.c_str(), &st) == 0 ? (st.st_mode & 0666) | 0600 : 0644;
    ::chmod(scratch.path().c_str(), mode);
    std::string error;
    if (auto dest = scratch.place(source, suffix, extension, &error))
        return {std::move(dest), std::nullopt};
    return fail(error);
}

std::optional<std::string> save_image(const QImage& image, const std::string& to, const char* format, int quality) {
    QImage out = image;
    if (std::strcmp(format, "JPEG") == 0 && out.hasAlphaChannel()) {
        // JPEG has no transparency: flatten onto white.
        QImage flat(out.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, out);
        p.end();
        out = flat;
    }
    if (!save_to(out, to, format, quality))
        return std::string("The image couldn't be saved.");
    return std::nullopt;
}

Step rotate(const std::string& path, int degrees) {
    if (has_nul(path))
        return fail("bad path");
    // Turn what the user sees; the saved file drops the orientation tag.
    QImage image = read_image(path);
    if (image.isNull())
        return fail("The image couldn't be read.");
    if (QFile file; open_file(file, path, QIODevice::ReadOnly)) {
        QImageReader frames(&file);
        if (frames.supportsAnimation() && frames.imageCount() > 1)
            return fail("An animated picture can't be rotated here.");
    }
    image = image.transformed(QTransform().rotate(degrees));
    // Written beside, then renamed over the original in one step.
    const std::string extension = ext(path).empty() ? "img" : ext(path);
    Scratch scratch(folder_of(path), extension);
    if (!scratch.ok())
        return fail(scratch.error());
    if (auto error = write_image(image, scratch.path(), extension, 95))
        return fail(*error);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        ::chmod(scratch.path().c_str(), st.st_mode & 07777);
    if (::rename(scratch.path().c_str(), path.c_str()) != 0)
        return fail(std::strerror(errno));
    return {};
}

Step convert_image(const std::string& path, const char* format, std::string_view extension) {
    const QImage image = read_image(path);
    if (image.isNull())
        return fail("The image couldn't be read.");
    return into_new(path, "", extension,
                    [&](const std::string& to) { return save_image(image, to, format, format[0] == 'J' ? 90 : -1); });
}

Step to_heic(const std::string& path) {
    const QImage image = read_image(path);
    if (image.isNull())
        return fail("The image couldn't be read.");
    return into_new(path, "", "heic", [&](const std::string& to) { return write_image(image, to, "heic", -1); });
}

Step smaller_image(const std::string& path) {
    QImage image = read_image(path);
    if (image.isNull())
        return fail("The image couldn't be read.");
    if (image.width() > 1600 || image.height() > 1600)
        image = image.scaled(1600, 1600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return into_new(path, " (smaller)", "jpg", [&](const std::string& to) { return save_image(image, to, "JPEG", 80); });
}

Step video(const std::string& path, std::string_view suffix, int width, int height) {
    return into_new(path, suffix, "mp4", [&](const std::string& to) -> std::optional<std::string> {
        const std::string scale = "scale='min(" + std::to_string(width) + ",iw)':'min(" + std::to_string(height) +
                                  ",ih)':force_original_aspect_ratio=decrease:force_divisible_by=2";
        // "file:" keeps ffmpeg from reading a protocol out of a name.
        const Child c = spawn_wait({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                    "file:" + path, "-vf", scale, "-c:v", "libx264", "-preset", "veryfast", "-crf",
                                    "23", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart",
                                    "file:" + to});
        if (auto error = failed(c, "The video couldn't be converted."))
            return error;
        struct stat st {};
        if (::stat(to.c_str(), &st) != 0 || st.st_size == 0)
            return std::string("The video couldn't be converted.");
        return std::nullopt;
    });
}

Step compress_pdf(const std::string& path) {
    return into_new(path, " (compressed)", "pdf",
                    [&](const std::string& to) { return macos::compress_pdf(path, to); });
}

Step make_pdf(const std::vector<std::string>& paths) {
    if (paths.empty())
        return fail("nothing selected");
    for (const auto& p : paths)
        if (has_nul(p))
            return fail("bad path");
    const std::string name_source =
        paths.size() == 1 ? paths[0] : folder_of(paths[0]) + "/Combined";  // stem "Combined"
    return into_new(name_source, "", "pdf", [&](const std::string& to) { return macos::images_to_pdf(paths, to); });
}

Step remove_background(const std::string& path) {
    return into_new(path, " (no background)", "png",
                    [&](const std::string& to) { return macos::remove_background(path, to); });
}

bool blank(std::string_view s) {
    return dev::trim(s).empty();
}

}  // namespace

std::string_view title(Action action) {
    const auto i = static_cast<std::size_t>(action);
    return i < kTitles.size() ? kTitles[i] : std::string_view{};
}

std::string ext(std::string_view path) {
    const std::string_view name = last_name(path);
    if (name.empty() || name == "/" || name == "..")
        return {};
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return lower_utf8(name.substr(dot + 1));
}

bool is_image(std::string_view path) {
    static constexpr std::string_view kImages[] = {"png", "jpg", "jpeg", "heic", "heif",
                                                   "tif", "tiff", "gif", "bmp",  "webp"};
    const std::string e = ext(path);
    return std::find(std::begin(kImages), std::end(kImages), e) != std::end(kImages);
}

bool is_video(std::string_view path) {
    const std::string e = ext(path);
    return e == "mov" || e == "mp4" || e == "m4v" || e == "3gp";
}

bool is_pdf(std::string_view path) {
    return ext(path) == "pdf";
}

std::vector<Action> for_items(const std::vector<listing::Entry>& entries) {
    using A = Action;
    if (entries.empty())
        return {};
    auto all = [&](auto test) {
        return std::all_of(entries.begin(), entries.end(),
                           [&](const listing::Entry& e) { return !e.is_dir && test(e.path); });
    };
    const bool many = entries.size() >= 2;
    if (all([](const std::string& p) { return is_image(p); }))
        return {A::MakeSmaller,   A::CopyText,   A::ConvertToJpeg, A::ConvertToPng,
                A::ConvertToHeic, A::RotateLeft, A::RotateRight,   many ? A::CombineIntoPdf : A::CreatePdf};
    if (all([](const std::string& p) { return is_pdf(p); })) {
        if (many)
            return {A::CompressPdf, A::CombineIntoPdf, A::CopyText};
        return {A::CompressPdf, A::CopyText};
    }
    if (many && all([](const std::string& p) { return is_image(p) || is_pdf(p); }))
        return {A::CombineIntoPdf, A::CopyText};
    if (all([](const std::string& p) { return is_video(p); }))
        return {A::MakeSmaller, A::ConvertToMp4};
    return {};
}

std::string beside(const std::string& source, std::string_view suffix, std::string_view extension) {
    const std::string folder = folder_of(source);
    const std::string stem = utf8(stem_of(source));
    // A long stem is shortened so that the suffix, the number and the
    // extension still fit in one name.
    auto candidate = [&](unsigned n) {
        const std::string tail =
            std::string(suffix) + (n < 2 ? std::string() : " " + std::to_string(n)) + "." + std::string(extension);
        const std::size_t room = tail.size() < NAME_MAX ? NAME_MAX - tail.size() : 0;
        return folder + (folder == "/" ? "" : "/") + std::string(cut_utf8(stem, room)) + tail;
    };
    std::string path = candidate(1);
    for (unsigned n = 2; taken(path); ++n)
        path = candidate(n);
    return path;
}

Ran run(Action action, const std::vector<std::string>& paths, const std::atomic<bool>* stop) {
    Ran ran;
    struct Watch {
        explicit Watch(const std::atomic<bool>* stop) : before(current_stop) { current_stop = stop; }
        ~Watch() { current_stop = before; }
        const std::atomic<bool>* before;
    } watch(stop);
    if (stop_asked()) {
        ran.error = kStopped;
        return ran;
    }
    auto each = [&](auto step) {
        for (const auto& p : paths) {
            if (stop_asked()) {
                ran.error = kStopped;
                return;
            }
            Step s = step(p);
            if (s.made)
                ran.made.push_back(std::move(*s.made));
            if (s.error) {
                ran.error = std::move(s.error);
                return;
            }
        }
    };
    switch (action) {
    case Action::RotateLeft:
        each([](const std::string& p) { return rotate(p, -90); });
        break;
    case Action::RotateRight:
        each([](const std::string& p) { return rotate(p, 90); });
        break;
    case Action::ConvertToJpeg:
        each([](const std::string& p) { return convert_image(p, "JPEG", "jpg"); });
        break;
    case Action::ConvertToPng:
        each([](const std::string& p) { return convert_image(p, "PNG", "png"); });
        break;
    case Action::ConvertToHeic:
        each(to_heic);
        break;
    case Action::MakeSmaller:
        each([](const std::string& p) { return is_video(p) ? video(p, " (smaller)", 1280, 720) : smaller_image(p); });
        break;
    case Action::CompressPdf:
        each(compress_pdf);
        break;
    case Action::ConvertToMp4:
        each([](const std::string& p) { return video(p, "", 1920, 1080); });
        break;
    case Action::CreatePdf:
    case Action::CombineIntoPdf: {
        Step s = make_pdf(paths);
        if (s.made)
            ran.made.push_back(std::move(*s.made));
        ran.error = std::move(s.error);
        break;
    }
    case Action::RemoveBackground:
        each(remove_background);
        break;
    case Action::CopyText:
        break;  // copy_text does this one
    }
    return ran;
}

Text text_of(const std::vector<std::string>& paths) {
    std::string joined;
    for (const auto& p : paths) {
        if (has_nul(p))
            continue;
        std::string text;
        if (auto t = is_pdf(p) ? macos::pdf_text(p) : macos::recognize_text(p)) {
            text = std::move(*t);
        }
        if (blank(text))
            continue;
        if (!joined.empty())
            joined += "\n\n";
        joined += text;
    }
    if (joined.empty())
        return {std::nullopt,
                paths.size() == 1 ? "There's no text in it to copy." : "There's no text in them to copy."};
    return {std::move(joined), {}};
}

std::pair<std::string, std::string> copied_notice(std::string_view text) {
    std::size_t count = 0;
    std::string_view first;
    bool have_first = false;
    std::string_view rest = text;
    while (true) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (nl != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        if (!blank(line)) {
            ++count;
            if (!have_first) {
                first = line;
                have_first = true;
            }
        }
        if (nl == std::string_view::npos)
            break;
        rest = rest.substr(nl + 1);
    }
    return {"Copied " + std::to_string(count) + " Line" + (count == 1 ? "" : "s") + " of Text",
            std::string(dev::first_chars(first, 80))};
}

void copy_text(std::vector<std::string> paths, std::function<void(const std::string&)> copy,
               std::function<void(const std::string&, const std::string&)> note) {
    ui::background([paths = std::move(paths), copy = std::move(copy), note = std::move(note)] {
        Text got = text_of(paths);
        ui::on_main([got = std::move(got), copy, note] {
            if (!got.text) {
                if (note)
                    note("No Text Found", got.error);
                return;
            }
            if (copy)
                copy(*got.text);
            auto [title, detail] = copied_notice(*got.text);
            if (note)
                note(title, detail);
        });
    });
}

std::function<void(const std::string&, const std::string&)>& notice() {
    static std::function<void(const std::string&, const std::string&)> fn;
    return fn;
}

}  // namespace quick_actions
