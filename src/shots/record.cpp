#include "shots/record.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "native/child_process.h"
#include "native/tl_icons.h"

namespace shots::record {

namespace {

constexpr std::uint32_t kThumbnailSide = 480;

bool exists_no_follow(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// A folder we own with mode 0700 (created when missing); false for anything
// else at that path (a link, someone else's folder).
bool own_private_dir(const fs::path& p) {
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(p.c_str(), 0700) == 0;
}

// Starts argv with stdin from /dev/null and, when quiet, stdout and stderr
// too, tied to our life: when we end, crashed or killed, it gets
// `death_signal`. The pid, or errno.
std::pair<pid_t, int> spawn(const std::vector<std::string>& argv, bool quiet, int death_signal) {
    child_process::Spawn spec;
    spec.argv = argv;
    spec.death_signal = death_signal;
    if (quiet)
        spec.out = spec.err = child_process::kNull;
    return child_process::spawn_tied(spec);
}

std::string format(const std::tm& t, const char* pattern) {
    char buf[96];
    return std::string(buf, std::strftime(buf, sizeof buf, pattern, &t));
}

}  // namespace

std::string number_text(double value) {
    if (value == 0)
        return "0";  // also -0
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc())
        return "0";
    return std::string(buf, end);
}

std::vector<std::string> ffmpeg_args(const std::string& display, const Area& area, bool audio, const fs::path& out) {
    const auto even = [](double v) { return std::max<long long>(2, static_cast<long long>(std::floor(v)) & ~1LL); };
    std::vector<std::string> args = {
        "ffmpeg",
        "-nostdin",
        "-hide_banner",
        "-loglevel",
        "error",
        "-f",
        "x11grab",
        "-draw_mouse",
        "1",
        "-framerate",
        "30",
        "-video_size",
        std::to_string(even(area.width)) + "x" + std::to_string(even(area.height)),
        "-i",
        display + "+" + number_text(std::round(area.x)) + "," + number_text(std::round(area.y)),
    };
    if (audio)
        args.insert(args.end(), {"-f", "pulse", "-i", "default"});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (audio)
        args.insert(args.end(), {"-c:a", "aac"});
    args.insert(args.end(), {"-progress", progress_file(out).native(), "-n", out.native()});
    return args;
}

fs::path progress_file(const fs::path& movie) {
    fs::path p = movie;
    return p.replace_extension(".progress");
}

std::string recording_stem(const std::tm& local) {
    return format(local, "Screen Recording %Y-%m-%d at %H.%M.%S");
}

std::string temp_movie_name(const std::tm& local) {
    return format(local, "%Y%m%d-%H%M%S") + ".mkv";
}

fs::path free_video_name(const fs::path& folder, const std::string& base, const std::string& ext) {
    for (int n = 1;; ++n) {
        fs::path p = folder / (n == 1 ? base + "." + ext : base + " " + std::to_string(n) + "." + ext);
        if (!exists_no_follow(p))
            return p;
    }
}

std::optional<fs::path> private_dir() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        fs::path p = fs::path(runtime) / "tolvane-recordings";
        if (own_private_dir(p))
            return p;
    }
    // A fresh, unguessable folder per process, removed when the process ends
    // with nothing left in it (a movie that couldn't be finished keeps it).
    struct Made {
        std::optional<fs::path> path;
        pid_t by = 0;
        ~Made() {
            if (path && by == ::getpid())
                ::rmdir(path->c_str());
        }
    };
    static std::mutex mutex;
    static Made made;
    std::lock_guard lock(mutex);
    // A forked child makes its own rather than sharing its parent's.
    if (made.path && made.by == ::getpid() && own_private_dir(*made.path))
        return made.path;
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "tolvane-recordings-XXXXXX").native();
    if (ec || !::mkdtemp(pattern.data()))
        return std::nullopt;
    made.path = fs::path(pattern);
    made.by = ::getpid();
    return made.path;
}

fs::path thumbnail_dir() {
    fs::path cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        cache = xdg;
    else if (const char* home = std::getenv("HOME"))
        cache = fs::path(home) / ".cache";
    else
        cache = "/tmp";
    fs::path dir = cache / "tolvane" / "recordings";
    std::error_code ec;
    fs::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
    return dir;
}

Recorder::Recorder(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

Recorder::~Recorder() = default;

std::optional<std::string> Recorder::start(const std::vector<std::string>& argv, const fs::path& path,
                                           const std::tm& started_at) {
    // Should we end, ffmpeg hears SIGINT as from stop() and finishes the movie.
    auto [pid, err] = spawn(argv, false, SIGINT);
    if (pid < 0)
        return std::string(std::strerror(err));
    Going going;
    going.path = path;
    going.pid = pid;
    going.started = now_();
    going.started_at = started_at;
    std::lock_guard lock(mutex_);
    going_ = std::move(going);
    return std::nullopt;
}

void Recorder::stop() {
    std::lock_guard lock(mutex_);
    // The pid is our unreaped child, so it can't have been reused.
    if (going_ && !going_->status)
        ::kill(going_->pid, SIGINT);
}

std::optional<std::uint64_t> Recorder::elapsed() {
    std::lock_guard lock(mutex_);
    if (!going_)
        return std::nullopt;
    if (!set_up_locked())
        return 0;
    const auto d = now_() - going_->started;
    if (d.count() < 0)
        return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

std::optional<Going> Recorder::poll() {
    std::lock_guard lock(mutex_);
    if (!going_)
        return std::nullopt;
    if (!going_->status) {
        int status = 0;
        const pid_t r = ::waitpid(going_->pid, &status, WNOHANG);
        if (r != going_->pid)
            return std::nullopt;  // still running, or the wait failed: keep polling
        going_->status = status;
    }
    std::optional<Going> out = std::move(going_);
    going_.reset();
    return out;
}

bool Recorder::running() const {
    std::lock_guard lock(mutex_);
    return going_.has_value();
}

std::optional<fs::path> Recorder::movie() const {
    std::lock_guard lock(mutex_);
    if (!going_)
        return std::nullopt;
    return going_->path;
}

bool Recorder::set_up() {
    std::lock_guard lock(mutex_);
    return going_ && set_up_locked();
}

bool Recorder::set_up_locked() {
    if (!going_->set_up) {
        struct stat st;
        if (::stat(progress_file(going_->path).c_str(), &st) != 0 || st.st_size == 0)
            return false;
        // What is recorded starts now, however long setting up took.
        going_->set_up = true;
        going_->started = now_();
    }
    return true;
}

Recorder& recorder() {
    static Recorder r;
    return r;
}

int run_quiet(const std::vector<std::string>& argv) {
    auto [pid, err] = spawn(argv, true, SIGTERM);
    if (pid < 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<double> video_seconds(const fs::path& video) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return std::nullopt;
    child_process::Spawn spec;
    spec.argv = {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", video.native()};
    spec.out = pipe[1];
    spec.err = child_process::kNull;
    const auto [pid, err] = child_process::spawn_tied(spec);
    ::close(pipe[1]);
    std::string text;
    if (pid >= 0) {
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(pipe[0], buf, sizeof buf);
            if (n > 0)
                text.append(buf, std::size_t(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
    }
    ::close(pipe[0]);
    if (pid < 0)
        return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    // "4.000000\n"; "N/A" when the container has no length.
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || !std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

std::optional<Converted> convert(const fs::path& movie, const fs::path& dest, const std::tm& started_at,
                                 const fs::path& thumbs) {
    ::unlink(progress_file(movie).c_str());
    struct stat st;
    if (::stat(movie.c_str(), &st) != 0 || st.st_size == 0) {
        ::unlink(movie.c_str());
        return std::nullopt;
    }
    std::error_code ec;
    fs::create_directories(dest, ec);
    const std::string base = recording_stem(started_at);
    const fs::path mp4 = free_video_name(dest, base, "mp4");
    // "-n": never replace a file that appeared meanwhile.
    const int status = run_quiet({"ffmpeg", "-nostdin", "-loglevel", "error", "-n", "-i", movie.native(), "-c", "copy",
                                  "-movflags", "+faststart", mp4.native()});
    Converted out;
    struct stat done;
    if (status == 0 && ::stat(mp4.c_str(), &done) == 0) {
        ::unlink(movie.c_str());
        out.video = mp4;
    } else {
        // Keep the recording as it is; link + unlink never replaces a file.
        fs::path kept;
        for (;;) {
            kept = free_video_name(dest, base, "mkv");
            if (::link(movie.c_str(), kept.c_str()) == 0) {
                ::unlink(movie.c_str());
                break;
            }
            if (errno == EEXIST)
                continue;
            // Across file systems: copy without replacing.
            fs::copy_file(movie, kept, fs::copy_options::none, ec);
            if (ec)
                return std::nullopt;
            ::unlink(movie.c_str());
            break;
        }
        out.video = kept;
    }
    const fs::path still = thumbs / (base + ".png");
    if (tl_video_thumbnail(out.video.c_str(), still.c_str(), kThumbnailSide))
        out.thumbnail = still;
    if (const auto seconds = video_seconds(out.video))
        out.seconds = static_cast<std::uint64_t>(std::llround(*seconds));
    return out;
}

}  // namespace shots::record
