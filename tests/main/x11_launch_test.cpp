// The real program on a private X server and session bus (started by the
// test under dbus-run-session): the first launch opens a window on its
// folder, a second launch hands its folder over and exits, and the first
// process opens the second window; a launch without a folder brings back a
// minimized window; the program given a root indexes and watches only that;
// a damaged settings file keeps what can be read of it; a copy cut off by
// the program's end is removed, with a word, by the next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kestrin/index.h"
#include "support/onboarded.h"
#include "support/process.h"
#include "support/wait_for.h"
#include "support/x_program.h"

namespace {

using testing_support::wait_for;

// A folder as inotify names it in /proc/PID/fdinfo: the kernel's device
// number (major << 20 | minor) and the inode.
using Watched = std::pair<unsigned long long, unsigned long long>;

std::optional<Watched> watched_as(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Watched{(static_cast<unsigned long long>(major(st.st_dev)) << 20) | minor(st.st_dev), st.st_ino};
}

// Every folder a process's inotify instances watch.
std::set<Watched> inotify_watches(qint64 pid) {
    std::set<Watched> out;
    const QString fds = QString("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        std::error_code ec;
        if (std::filesystem::read_symlink((fds + "/" + fd).toStdString(), ec) != "anon_inode:inotify")
            continue;
        QFile info(QString("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n')) {
            unsigned long long ino = 0, dev = 0;
            if (std::sscanf(line.constData(), "inotify wd:%*x ino:%llx sdev:%llx", &ino, &dev) == 2)
                out.insert({dev, ino});
        }
    }
    return out;
}

// Whether `path` is `folder`, lies below it or is one of the folders above it.
bool on_the_way(const std::string& path, const std::string& folder) {
    const auto under = [](const std::string& p, const std::string& f) {
        return p == f || f == "/" || (p.starts_with(f) && p[f.size()] == '/');
    };
    return under(path, folder) || under(folder, path);
}

class X11Launch : public testing_support::XProgramTest {
protected:
    void SetUp() override {
        set_up_x(window_manager());
        if (IsSkipped() || HasFatalFailure())
            return;
        testing_support::mark_onboarded(data_dir());
    }

    virtual bool window_manager() const { return false; }

    // Whether a window with exactly this title is mapped.
    static bool window_named(const QString& title) { return !testing_support::visible_window(title).isEmpty(); }

    // Launches the program again with `args`; true when it handed them over and exited.
    bool launch_again(const QStringList& args) {
        QProcess second;
        second.setProcessEnvironment(env_);
        testing_support::die_with_parent(second);
        second.start(TOLVANE_BINARY, args);
        return second.waitForFinished(20000) && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
    }
};

// With openbox, which minimizes windows.
class X11LaunchManaged : public X11Launch {
protected:
    bool window_manager() const override { return true; }
};

TEST_F(X11Launch, SecondLaunchReachesTheFirstProcess) {
    const std::string alpha = dir_.mkdir("alpha-folder"), beta = dir_.mkdir("beta-folder");
    ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(alpha)}));
    ASSERT_TRUE(wait_for([&] { return window_named("alpha-folder"); }));

    EXPECT_TRUE(launch_again({QString::fromStdString(beta)}));
    EXPECT_TRUE(wait_for([&] { return window_named("beta-folder"); }));
    EXPECT_EQ(app_.state(), QProcess::Running);
}

// A settings file with a value of the wrong type that breaks off partway
// keeps the settings before the break: the program starts past the welcome
// guide, says what went back to its default, writes the kept settings and
// keeps the old file beside them.
TEST_F(X11Launch, DamagedSettingsKeepTheRestAndSaySo) {
    const std::string folder = dir_.mkdir("kept-settings");
    const std::string damaged =
        R"({"onboarded": true, "show_path_bar": "yes", "dual_pane": true, "snippets": [{"name": "Sig", "keyw)";
    dir_.write("data/settings.json", damaged);
    ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(folder)}));
    ASSERT_TRUE(wait_for([&] { return window_named("kept-settings"); }));
    EXPECT_TRUE(wait_for([&] { return window_named("Settings Couldn't Be Read"); }));

    const QString data = QString::fromStdString(data_dir());
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(wait_for([&] { return read(data + "/settings.json.bad") == QByteArray::fromStdString(damaged); }));
    QJsonObject saved;
    ASSERT_TRUE(wait_for([&] {
        saved = QJsonDocument::fromJson(read(data + "/settings.json")).object();
        return !saved.isEmpty();
    }));
    EXPECT_EQ(saved.value("onboarded"), QJsonValue(true));
    EXPECT_EQ(saved.value("dual_pane"), QJsonValue(true));
    EXPECT_EQ(saved.value("show_path_bar"), QJsonValue(true));
    EXPECT_FALSE(window_named("Welcome to Tolvane"));
}

// Given a root, the program lists and watches that folder (and the folders
// above it, as the path's parts) and nothing beside it: not a sibling folder,
// nor the rest of the disk.
TEST_F(X11Launch, IndexesAndWatchesOnlyItsRoot) {
    const std::string root = dir_.mkdir("indexed"), shown = dir_.mkdir("indexed/shown");
    const std::string unseen = dir_.mkdir("indexed/unseen");
    dir_.write("indexed/unseen/kept.txt", "x");
    const std::string beside = dir_.mkdir("beside/deeper/deepest");
    dir_.write("beside/deeper/deepest/left-out.txt", "x");
    const std::string index_dir = dir_.mkdir("index");
    env_.insert("TOLVANE_INDEX_ROOT", QString::fromStdString(root));
    env_.insert("TOLVANE_INDEX_DIR", QString::fromStdString(index_dir));
    ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(shown)}));
    ASSERT_TRUE(wait_for([&] { return window_named("shown"); }));

    // The first index is saved once the walk is done.
    std::optional<kestrin::index::Index> index;
    ASSERT_TRUE(wait_for(
        [&] {
            auto loaded = kestrin::index::Index::load(index_dir + "/index.bin");
            if (loaded.ok())
                index.emplace(std::move(*loaded));
            return index.has_value();
        },
        300000))
        << "no index was saved";
    std::vector<std::string> outside;
    bool kept = false;
    std::string path;
    for (uint64_t e = 0; e < index->entries(); ++e) {
        index->path(static_cast<uint32_t>(e), path);
        kept = kept || path == unseen + "/kept.txt";
        if (!on_the_way(path, root) && outside.size() < 10)
            outside.push_back(path);
    }
    EXPECT_TRUE(kept) << "the root's file isn't in the index";
    EXPECT_TRUE(outside.empty()) << "indexed outside " << root << ": " << testing::PrintToString(outside);

    // Its watches: the root's folders (one no window shows) once they are
    // set, none beside it.
    const auto unseen_watch = watched_as(unseen);
    ASSERT_TRUE(unseen_watch);
    std::set<Watched> watches;
    ASSERT_TRUE(wait_for([&] { return (watches = inotify_watches(app_.processId())).contains(*unseen_watch); }))
        << "the root isn't watched";
    for (const std::string& folder : {dir_ / "beside", dir_ / "beside/deeper", beside}) {
        const auto w = watched_as(folder);
        ASSERT_TRUE(w);
        EXPECT_FALSE(watches.contains(*w)) << "watched: " << folder;
    }
}

// The calendar's data-server client libraries (and the thirty-odd below
// them) are a module loaded when the calendar is first asked: a start, which
// never asks, doesn't load and relocate them before its first window.
TEST_F(X11Launch, StartsWithoutTheCalendarLibraries) {
    const std::string folder = dir_.mkdir("gamma-folder");
    ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(folder)}));
    ASSERT_TRUE(wait_for([&] { return window_named("gamma-folder"); }));
    QFile maps(QString("/proc/%1/maps").arg(app_.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libQt6Widgets")) << "the program's libraries are listed";
    for (const char* library : {"libedataserver", "libecal", "libebook", "libtolvane-eds"})
        EXPECT_FALSE(mapped.contains(library)) << library;
}

// A launch without a folder while the only window is minimized brings that
// window back, in front and active, and opens no other.
TEST_F(X11LaunchManaged, ASecondLaunchBringsBackAMinimizedWindow) {
    const std::string folder = dir_.mkdir("delta-folder");
    ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(folder)}));
    const QString id = testing_support::wait_shown_and_focused("delta-folder");
    ASSERT_FALSE(id.isEmpty()) << "the first window didn't show";
    testing_support::xdotool({"windowminimize", id});
    ASSERT_TRUE(wait_for([&] { return !window_named("delta-folder"); })) << "the window wasn't minimized";

    EXPECT_TRUE(launch_again({}));
    EXPECT_TRUE(wait_for([&] { return window_named("delta-folder") && testing_support::active_window() == id; }))
        << "in front: " << testing_support::active_title();
    EXPECT_EQ(testing_support::xdotool({"search", "--onlyvisible", "--pid", QString::number(app_.processId())})
                  .split('\n', Qt::SkipEmptyParts)
                  .size(),
              1);
}

// A launch without a folder brings back the window the user used last,
// whichever of the program's windows that was, after another application's
// window had the focus.
TEST_F(X11LaunchManaged, ASecondLaunchBringsBackTheWindowUsedLast) {
    const QStringList names{"north-folder", "south-folder", "east-folder"};
    std::map<QString, QString> ids;
    for (const QString& name : names) {
        const QString folder = QString::fromStdString(dir_.mkdir(name.toStdString()));
        if (ids.empty())
            ASSERT_NO_FATAL_FAILURE(start({folder}));
        else
            ASSERT_TRUE(launch_again({folder}));
        ids[name] = testing_support::wait_shown_and_focused(name);
        ASSERT_FALSE(ids[name].isEmpty()) << name.toStdString() << " didn't show";
    }
    QProcess other;
    const QString other_id = testing_support::start_plain_window(other, X_WINDOW_HELPER, "other-app");
    ASSERT_FALSE(other_id.isEmpty());
    for (const QString name : {"south-folder", "north-folder", "east-folder", "south-folder"}) {
        SCOPED_TRACE(name.toStdString());
        const QString id = ids[name];
        testing_support::xdotool({"windowactivate", id});
        ASSERT_TRUE(wait_for([&] { return testing_support::active_window() == id; }));
        testing_support::xdotool({"windowactivate", other_id});
        ASSERT_TRUE(wait_for([&] { return testing_support::active_window() == other_id; }));

        EXPECT_TRUE(launch_again({}));
        EXPECT_TRUE(wait_for([&] { return testing_support::active_window() == id; }))
            << "in front: " << testing_support::active_title();
    }
}

// The hidden items of a folder.
QStringList hidden_in(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
        .filter(QRegularExpression("^\\."));
}

// A copy the program was making when it was killed leaves its half-made item
// hidden in the folder; the next start removes that, keeps the original and
// says so.
TEST_F(X11LaunchManaged, TheNextStartRemovesACopyCutOffAndSaysSo) {
    const std::string folder = dir_.mkdir("cut-off");
    const std::string large = folder + "/large.bin";
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::posix_fallocate(fd, 0, off_t{1} << 30), 0);
    ::close(fd);
    // Both panes on the folder: F5 copies the selected item beside itself.
    QFile settings(QString::fromStdString(data_dir()) + "/settings.json");
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    QJsonObject values = QJsonDocument::fromJson(settings.readAll()).object();
    settings.close();
    values["dual_pane"] = true;
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(QJsonDocument(values).toJson());
    settings.close();

    ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(folder)}));
    ASSERT_FALSE(testing_support::wait_shown_and_focused("cut-off").isEmpty());
    testing_support::xdotool({"type", "--delay", "60", "large"});
    testing_support::press_keys({"F5"});
    ASSERT_TRUE(wait_for([&] { return !hidden_in(folder).isEmpty(); })) << "the copy didn't start";
    app_.kill();
    app_.waitForFinished(10000);
    const QStringList left = hidden_in(folder);
    if (left.isEmpty())
        GTEST_SKIP() << "the copy ended before the program did";

    ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(folder)}));
    EXPECT_TRUE(wait_for([&] { return window_named("Unfinished Copy Removed"); }));
    EXPECT_TRUE(wait_for([&] { return hidden_in(folder).isEmpty(); })) << left.join(", ").toStdString();
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden), QStringList{"large.bin"});
}

}  // namespace
