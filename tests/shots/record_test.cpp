// The recorder's command line and names, the recording state against real
// child processes and a fake clock, and the conversion of ended recordings.
#include "shots/record.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QStandardPaths>
#include <algorithm>
#include <fstream>

#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

using namespace shots::record;
using testing_support::TempDir;

std::tm at(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    return t;
}

bool has(const std::string& program) {
    return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

TEST(RecordNumbers, ShortestPlainDecimal) {
    const struct {
        double v;
        const char* text;
    } cases[] = {{1512.0, "1512"}, {-1920.0, "-1920"}, {640.5, "640.5"},
                 {0.0, "0"},       {-0.0, "0"},        {1e21, "1000000000000000000000"},
                 {0.1, "0.1"},     {982.25, "982.25"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(number_text(c.v), c.text);
    }
}

TEST(RecordArgs, GrabsTheAreaAtEvenSizeIntoTheFile) {
    const auto args = ffmpeg_args(":5", Area{-1920, 0, 641, 481}, false, "/p/x.mkv");
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(args.front(), "ffmpeg");
    EXPECT_EQ(args.back(), "/p/x.mkv");
    auto after = [&](const std::string& flag) {
        auto it = std::find(args.begin(), args.end(), flag);
        return it == args.end() || it + 1 == args.end() ? std::string("<none>") : *(it + 1);
    };
    EXPECT_EQ(after("-f"), "x11grab");
    EXPECT_EQ(after("-video_size"), "640x480");
    EXPECT_EQ(after("-i"), ":5+-1920,0");
    EXPECT_EQ(after("-framerate"), "30");
    EXPECT_EQ(std::count(args.begin(), args.end(), "pulse"), 0);
    EXPECT_EQ(after("-nostdin"), "-hide_banner");  // never reads the terminal
    EXPECT_EQ(after("-progress"), "/p/x.progress");  // tells when SIGINT finishes the movie
    const auto with_audio = ffmpeg_args(":0", Area{0, 0, 100, 100}, true, "/p/y.mkv");
    EXPECT_EQ(std::count(with_audio.begin(), with_audio.end(), "pulse"), 1);
}

TEST(RecordNames, StemsAndFreeNames) {
    const std::tm t = at(2025, 1, 3, 9, 15, 2);
    EXPECT_EQ(recording_stem(t), "Screen Recording 2025-01-03 at 09.15.02");
    EXPECT_EQ(temp_movie_name(t), "20250103-091502.mkv");
    TempDir dir;
    const std::string base = recording_stem(t);
    EXPECT_EQ(free_video_name(dir.path(), base, "mp4").filename(), base + ".mp4");
    dir.write(base + ".mp4");
    EXPECT_EQ(free_video_name(dir.path(), base, "mp4").filename(), base + " 2.mp4");
    dir.write(base + " 2.mp4");
    EXPECT_EQ(free_video_name(dir.path(), base, "mp4").filename(), base + " 3.mp4");
    EXPECT_EQ(free_video_name(dir.path(), base, "mkv").filename(), base + ".mkv");
}

TEST(RecordFolders, PrivateToTheUser) {
    auto dir = private_dir();
    ASSERT_TRUE(dir);
    struct stat st;
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(RecordFolders, ALinkPlantedAtTheRuntimeNameIsNotUsed) {
    TempDir runtime, elsewhere;
    testing_support::EnvGuard env("XDG_RUNTIME_DIR", runtime.path());
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), (runtime / "tolvane-recordings").c_str()), 0);
    auto dir = private_dir();
    env.restore();
    ASSERT_TRUE(dir);
    EXPECT_NE(*dir, std::filesystem::path(runtime / "tolvane-recordings"));
    EXPECT_EQ(dir->native().find(runtime.path()), std::string::npos);
}

// Without a runtime folder each process makes its own under TMPDIR; a child
// process makes one there, leaves a movie in it or not, and exits normally.
TEST(RecordFolders, ATemporaryFolderLeftEmptyGoesWithTheProcess) {
    for (bool leave_movie : {false, true}) {
        SCOPED_TRACE(leave_movie ? "a movie left in it" : "empty");
        TempDir tmp;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("TMPDIR", tmp.path().c_str(), 1);
            auto dir = private_dir();
            const bool inside = dir && dir->parent_path() == std::filesystem::path(tmp.path());
            if (inside && leave_movie)
                std::ofstream(*dir / "20250103-091502.mkv") << "movie";
            std::exit(inside ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the child's folder wasn't made in its TMPDIR";
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
            left.push_back(e.path().filename());
        if (leave_movie) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left.front().rfind("tolvane-recordings-", 0), 0u) << left.front();
            EXPECT_TRUE(std::filesystem::exists(tmp / (left.front() + "/20250103-091502.mkv")));
        } else {
            EXPECT_TRUE(left.empty()) << left.front();
        }
    }
}

TEST(Recorder, ElapsedWholeSecondsOnItsClockFromTheFirstProgressReport) {
    TempDir dir;
    const fs::path movie = fs::path(dir.path()) / "m.mkv";
    Clock::time_point now{};
    Recorder r([&] { return now; });
    EXPECT_FALSE(r.elapsed());
    r.stop();  // nothing to stop
    ASSERT_FALSE(r.start({"sleep", "30"}, movie, at(2025, 1, 1, 0, 0, 0)));
    EXPECT_EQ(r.elapsed(), 0u);
    // Setting up takes long on a busy machine: that isn't recording time.
    now += std::chrono::seconds(5);
    EXPECT_EQ(r.elapsed(), 0u);
    EXPECT_FALSE(r.set_up());
    dir.write("m.progress", "frame=1\nprogress=continue\n");
    EXPECT_TRUE(r.set_up());
    EXPECT_EQ(r.elapsed(), 0u);
    now += std::chrono::milliseconds(999);
    EXPECT_EQ(r.elapsed(), 0u);
    now += std::chrono::milliseconds(60'001);
    EXPECT_EQ(r.elapsed(), 61u);
    now -= std::chrono::hours(1);  // a clock reading before the start
    EXPECT_EQ(r.elapsed(), 0u);
    EXPECT_FALSE(r.poll());
    r.stop();
    std::optional<Going> ended;
    ASSERT_TRUE(testing_support::wait_for([&] {
        if (!ended)
            ended = r.poll();
        return ended.has_value();
    }));
    ASSERT_TRUE(ended->status);
    EXPECT_TRUE(WIFSIGNALED(*ended->status));
    EXPECT_EQ(WTERMSIG(*ended->status), SIGINT);
    EXPECT_FALSE(r.running());
    EXPECT_FALSE(r.elapsed());
}

TEST(Recorder, AProgramThatEndsByItselfIsTakenOnce) {
    Recorder r;
    ASSERT_FALSE(r.start({"true"}, "/x", at(2025, 1, 1, 0, 0, 0)));
    std::optional<Going> ended;
    ASSERT_TRUE(testing_support::wait_for([&] {
        if (!ended)
            ended = r.poll();
        return ended.has_value();
    }));
    EXPECT_TRUE(WIFEXITED(*ended->status));
    EXPECT_FALSE(r.poll());
}

TEST(Recorder, AMissingProgramSaysWhy) {
    Recorder r;
    auto err = r.start({"/nonexistent/recorder"}, "/x", at(2025, 1, 1, 0, 0, 0));
    ASSERT_TRUE(err);
    EXPECT_FALSE(err->empty());
    EXPECT_FALSE(r.running());
}

TEST(Convert, EmptyMovieIsDeletedAndGivesNothing) {
    TempDir dir;
    const std::string movie = dir.write("private/m.mkv", "");
    EXPECT_FALSE(convert(movie, dir / "dest", at(2025, 1, 3, 9, 15, 2), dir.mkdir("thumbs")));
    EXPECT_FALSE(std::filesystem::exists(movie));
    EXPECT_FALSE(convert(dir / "private/none.mkv", dir / "dest", at(2025, 1, 3, 9, 15, 2), dir / "thumbs"));
}

TEST(Convert, AMovieThatDoesntConvertIsKeptUnderAFreeName) {
    TempDir dir;
    const std::tm t = at(2025, 1, 3, 9, 15, 2);
    const std::string base = recording_stem(t);
    const std::string movie = dir.write("private/m.mkv", "not a movie");
    dir.write("dest/" + base + ".mkv", "user's file");
    auto out = convert(movie, dir / "dest", t, dir.mkdir("thumbs"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->video.filename(), base + " 2.mkv");
    EXPECT_FALSE(out->thumbnail);
    EXPECT_FALSE(out->seconds) << "no length is read from what isn't a movie";
    EXPECT_FALSE(std::filesystem::exists(movie));
    std::ifstream kept(dir / ("dest/" + base + ".mkv"));
    std::string text((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(text, "user's file");
}

TEST(Convert, RemuxesIntoAnMp4WithAStill) {
    if (!has("ffmpeg") || !has("ffprobe"))
        GTEST_SKIP() << "needs ffmpeg";
    TempDir dir;
    const std::string movie = dir / "m.mkv";
    ASSERT_EQ(run_quiet({"ffmpeg", "-nostdin", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=1", "-c:v",
                         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", movie}),
              0);
    const std::tm t = at(2025, 1, 3, 9, 15, 2);
    dir.write("dest/" + recording_stem(t) + ".mp4", "taken");
    auto out = convert(movie, dir / "dest", t, dir.mkdir("thumbs"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->video.filename(), recording_stem(t) + " 2.mp4");
    EXPECT_FALSE(std::filesystem::exists(movie));
    ASSERT_TRUE(out->thumbnail);
    EXPECT_TRUE(std::filesystem::exists(*out->thumbnail));
    EXPECT_EQ(run_quiet({"ffprobe", "-v", "error", out->video}), 0);
}

// The card's length is the video's own, to the nearest second, however long
// the recorder took to set up or to be noticed ending.
TEST(Convert, ReadsTheLengthOfTheVideoWritten) {
    if (!has("ffmpeg") || !has("ffprobe"))
        GTEST_SKIP() << "needs ffmpeg";
    const struct {
        const char* duration;
        std::uint64_t seconds;
    } cases[] = {{"4", 4}, {"2.6", 3}, {"0.3", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        TempDir dir;
        const std::string movie = dir / "m.mkv";
        ASSERT_EQ(run_quiet({"ffmpeg", "-nostdin", "-f", "lavfi", "-i",
                             std::string("testsrc=size=160x120:rate=30:duration=") + c.duration, "-c:v", "libx264",
                             "-preset", "ultrafast", "-pix_fmt", "yuv420p", movie}),
                  0);
        auto out = convert(movie, dir / "dest", at(2025, 1, 3, 9, 15, 2), dir.mkdir("thumbs"));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->seconds, c.seconds);
    }
}

}  // namespace
