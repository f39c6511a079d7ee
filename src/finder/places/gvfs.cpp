#include "finder/places/gvfs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <cstdlib>

namespace finder::gvfs {

namespace {

constexpr int kLimitMs = 60'000;

// Where distributions install the GVfs daemon.
constexpr const char* kDaemons[] = {"/usr/libexec/gvfsd", "/usr/lib/gvfs/gvfsd"};

bool exists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0;
}

// Runs the program of `argv` with no input; `done` gets the exit code (-1
// when it couldn't start or ran too long), standard output and error.
void run(const std::vector<std::string>& argv,
         std::function<void(int code, const QByteArray& out, const QByteArray& err)> done) {
    auto* process = new QProcess(QCoreApplication::instance());
    process->setStandardInputFile(QProcess::nullDevice());
    QStringList args;
    for (std::size_t i = 1; i < argv.size(); ++i)
        args << QString::fromStdString(argv[i]);
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, process, [process] { process->kill(); });
    QObject::connect(process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus status) {
        done(status == QProcess::NormalExit ? code : -1, process->readAllStandardOutput(),
             process->readAllStandardError());
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        done(-1, {}, process->errorString().toUtf8());
        process->deleteLater();
    });
    limit->start(kLimitMs);
    process->start(QString::fromStdString(argv.front()), args);
}

std::string error_text(const QByteArray& err) {
    QString text = QString::fromUtf8(err).trimmed();
    // "gio: smb://x/: Failed to mount …": the URL is already in the notice.
    if (text.startsWith("gio: ")) {
        const qsizetype colon = text.indexOf(": ", 5);
        if (colon > 0)
            text = text.mid(colon + 2);
    }
    return text.isEmpty() ? std::string("The server couldn\u2019t be connected to.") : text.toStdString();
}

Mounter& current() {
    static Mounter m = gio_mount;
    return m;
}

}  // namespace

std::vector<std::string> mount_argv(const std::string& url) {
    return {"gio", "mount", url};
}

std::vector<std::string> info_argv(const std::string& url) {
    return {"gio", "info", url};
}

std::optional<std::string> local_path_in(std::string_view info_output) {
    constexpr std::string_view kKey = "local path: ";
    size_t start = 0;
    while (start < info_output.size()) {
        size_t end = info_output.find('\n', start);
        if (end == std::string_view::npos)
            end = info_output.size();
        std::string_view line = info_output.substr(start, end - start);
        if (line.starts_with(kKey) && line.size() > kKey.size() && line[kKey.size()] == '/')
            return std::string(line.substr(kKey.size()));
        start = end + 1;
    }
    return std::nullopt;
}

std::string fuse_root() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/gvfs";
    return "/run/user/" + std::to_string(::getuid()) + "/gvfs";
}

std::string missing() {
    const bool daemon = exists(kDaemons[0]) || exists(kDaemons[1]);
    if (!daemon || QStandardPaths::findExecutable("gio").isEmpty())
        return "GVfs isn\u2019t installed, so servers on the network can\u2019t be opened.";
    return {};
}

void gio_mount(const std::string& url, Done done) {
    if (std::string why = missing(); !why.empty()) {
        done(Mounted{std::nullopt, why});
        return;
    }
    run(mount_argv(url), [url, done](int code, const QByteArray&, const QByteArray& err) {
        // A location mounted before answers with an error that says so.
        if (code != 0 && !err.contains("already mounted")) {
            done(Mounted{std::nullopt, error_text(err)});
            return;
        }
        run(info_argv(url), [done](int, const QByteArray& out, const QByteArray&) {
            auto folder = local_path_in(std::string_view(out.constData(), static_cast<size_t>(out.size())));
            done(Mounted{folder ? folder : std::optional<std::string>(fuse_root()), std::nullopt});
        });
    });
}

const Mounter& mounter() {
    return current();
}

void set_mounter(Mounter mounter) {
    current() = mounter ? std::move(mounter) : Mounter(gio_mount);
}

}  // namespace finder::gvfs
