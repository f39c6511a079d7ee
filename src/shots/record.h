#pragma once
// Screen recording: ffmpeg's x11grab as a child process (an argument vector,
// never a shell) writing a Matroska file in a private 0700 folder; SIGINT
// asks it to finish the file; a 400 ms poll notices the end; the conversion
// remuxes the movie into an MP4 in the save folder under a free name.
//
// Recorder is the one recording state: any thread (a mutex guards it; every
// hold is short and never blocks). convert() does blocking I/O and runs child
// processes: call it off the main thread.
//
//   auto& r = shots::record::recorder();
//   r.start(shots::record::ffmpeg_args(":0", area, false, file), file, started_at);
//   r.stop();                     // SIGINT: ffmpeg writes its trailer and exits
//   if (auto done = r.poll()) ... // every 400 ms; the ended recording, taken out

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shots::record {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A rectangle in X screen pixels, origin at the top left of the X screen.
struct Area {
    double x = 0, y = 0, width = 0, height = 0;
};

// The shortest plain decimal that reads back as the same double: 1512, -1920,
// 640.5 (no exponent).
std::string number_text(double value);

// ffmpeg's arguments (argv[0] is "ffmpeg") recording `area` of `display`
// (":0") with the pointer drawn, at 30 frames a second, into `out` (H.264 in
// Matroska), reporting its progress to progress_file(out). The size is
// rounded down to even numbers, which the encoder needs. `audio` adds the
// sound server's default input.
std::vector<std::string> ffmpeg_args(const std::string& display, const Area& area, bool audio, const fs::path& out);
// Where ffmpeg reports the progress of the recording into `movie`: its first
// report comes once the movie's header is written, and from then on SIGINT
// makes ffmpeg finish the movie. An interrupt before then, while ffmpeg sets
// up (which takes seconds on a busy machine), can leave a movie nothing reads.
fs::path progress_file(const fs::path& movie);

// "Screen Recording 2025-01-03 at 09.15.02".
std::string recording_stem(const std::tm& local);
// The temporary movie's name: "20250103-091502.mkv".
std::string temp_movie_name(const std::tm& local);
// The first of "<base>.<ext>", "<base> 2.<ext>", "<base> 3.<ext>", ... in
// `folder` that doesn't exist (lstat fails).
fs::path free_video_name(const fs::path& folder, const std::string& base, const std::string& ext);

// A folder only this user can enter: $XDG_RUNTIME_DIR/tolvane-recordings,
// else a new mkdtemp folder in the temporary folder; created 0700 and checked
// to be a real folder owned by us. None when neither works.
std::optional<fs::path> private_dir();
// Where recording stills are kept: $XDG_CACHE_HOME/tolvane/recordings (0700).
fs::path thumbnail_dir();

struct Going {
    fs::path path;  // the movie ffmpeg writes
    pid_t pid = -1;
    std::optional<int> status;  // exit status once reaped
    bool set_up = false;        // the recorder's first progress report came
    Clock::time_point started;  // the start, then when set_up was seen
    std::tm started_at{};  // local time; names the files
};

class Recorder {
public:
    explicit Recorder(std::function<Clock::time_point()> now = Clock::now);
    ~Recorder();

    // Starts the program of `argv` (stdin from /dev/null) and keeps it as the
    // recording (a value there before is dropped, its process left alone). The
    // program gets SIGINT when this process ends, however it ends, so it
    // never outlives us and finishes its movie. The error's text when it
    // couldn't start.
    std::optional<std::string> start(const std::vector<std::string>& argv, const fs::path& path,
                                     const std::tm& started_at);
    // SIGINT to the running recording; nothing without one.
    void stop();
    // Whole seconds recorded: since the recorder set up, 0 before; none when
    // nothing records.
    std::optional<std::uint64_t> elapsed();
    // The recording, taken out of the state, once its process has ended
    // (a non-blocking wait); none while it runs or when there is none.
    std::optional<Going> poll();
    // Whether a recording is held.
    bool running() const;
    // The running recording's movie; none without one.
    std::optional<fs::path> movie() const;
    // Whether the running recording has set up: its progress file has a
    // report, so SIGINT finishes the movie.
    bool set_up();

private:
    bool set_up_locked();

    std::function<Clock::time_point()> now_;
    mutable std::mutex mutex_;
    std::optional<Going> going_;
};

// The application's one recording state.
Recorder& recorder();

struct Converted {
    fs::path video;
    std::optional<fs::path> thumbnail;
    // The length of the video written, to the nearest second; none when it
    // can't be read.
    std::optional<std::uint64_t> seconds;
};
// Turns an ended recording into the file the user keeps (its progress file
// is deleted): an empty or missing movie is deleted (none); else it is remuxed into "<stem>.mp4" (a free name)
// in `dest` and deleted, or on failure moved there as "<stem>.mkv" (a free
// name, never replacing a file); none when that fails too (the movie stays).
// A still of at most 480 pixels is written to `thumbs`, and the video's
// length is read back from it. Blocking.
std::optional<Converted> convert(const fs::path& movie, const fs::path& dest, const std::tm& started_at,
                                 const fs::path& thumbs);

// The length in seconds that ffprobe reads in the container of `video`;
// none when it can't be read. Blocking.
std::optional<double> video_seconds(const fs::path& video);

// Runs a program with arguments, stdin from /dev/null and output discarded,
// and waits for it; its exit status, or -1 when it couldn't start or was
// killed by a signal.
int run_quiet(const std::vector<std::string>& argv);

}  // namespace shots::record
