#include "finder/places/gvfs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "finder/places.h"
#include "native/child_process.h"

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

namespace {

// "%20" and the like back to bytes.
std::string unescape(std::string_view s) {
    std::string out;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::optional<Prompt> prompt_in(std::string_view pending) {
    if (!pending.ends_with(": "))
        return std::nullopt;
    const std::size_t nl = pending.rfind('\n');
    std::string_view line = pending.substr(nl == std::string_view::npos ? 0 : nl + 1);
    line.remove_suffix(2);
    std::string fallback;
    if (line.ends_with(']')) {
        if (const std::size_t open = line.rfind(" ["); open != std::string_view::npos) {
            fallback = std::string(line.substr(open + 2, line.size() - open - 3));
            line = line.substr(0, open);
        }
    }
    if (line == "User")
        return Prompt{PromptKind::User, fallback};
    if (line == "Domain")
        return Prompt{PromptKind::Domain, fallback};
    if (line == "Password")
        return Prompt{PromptKind::Password, fallback};
    return Prompt{PromptKind::Other, fallback};
}

namespace {

Asker& asker_slot() {
    static Asker a;
    return a;
}

// Overwrites a secret before it is dropped.
void wipe(std::string& secret) {
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

}  // namespace

const Asker& asker() {
    return asker_slot();
}

void set_asker(Asker a) {
    asker_slot() = std::move(a);
}

void run_mount(const std::string& url, std::function<void(int code, std::string out, std::string err)> done) {
    struct State {
        QByteArray pending;  // output since the last answer
        QByteArray said;     // all output
        std::optional<Credentials> given;
        bool asking = false;
        bool cancelled = false;
        int rounds = 0;
        std::function<void(int, std::string, std::string)> done;
    };
    auto st = std::make_shared<State>();
    st->done = std::move(done);
    auto* process = new QProcess(QCoreApplication::instance());
    // A mount waiting on a server ends with us, however we end.
    process->setChildProcessModifier([parent = ::getpid()] { child_process::die_with(parent, SIGTERM); });
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, process, [process] { process->kill(); });
    auto finish = [process, st](int code, const QByteArray& err) {
        if (!st->done)
            return;
        auto call = std::exchange(st->done, nullptr);
        if (st->given)
            wipe(st->given->password);
        std::string error = err.toStdString();
        if (st->cancelled)
            code = -1, error = "Connecting was cancelled.";
        call(code, st->said.toStdString(), error);
        process->deleteLater();
    };
    // Answers the prompt gio waits at, asking the user first when needed.
    auto handle = std::make_shared<std::function<void()>>();
    *handle = [process, st, limit, url, weak = std::weak_ptr<std::function<void()>>(handle)] {
        auto prompt = prompt_in(std::string_view(st->pending.constData(), static_cast<std::size_t>(st->pending.size())));
        if (!prompt || st->asking)
            return;
        if (prompt->kind == PromptKind::Other) {
            process->closeWriteChannel();  // a question this program can't put: gio gives up
            return;
        }
        if (!st->given) {
            const Asker& ask = asker();
            if (!ask) {
                process->closeWriteChannel();
                return;
            }
            Question q;
            q.url = url;
            const qsizetype last = st->pending.lastIndexOf('\n');
            q.message = QString::fromUtf8(st->pending.left(last < 0 ? 0 : last)).trimmed().toStdString();
            if (prompt->kind == PromptKind::User)
                q.user = prompt->fallback;
            q.again = st->rounds++ > 0;
            st->asking = true;
            limit->stop();  // the user takes their time
            QPointer<QProcess> alive(process);
            ask(q, [alive, st, limit, weak](std::optional<Credentials> given) {
                st->asking = false;
                if (!alive)
                    return;
                limit->start(kLimitMs);
                if (!given) {
                    st->cancelled = true;
                    alive->closeWriteChannel();
                    return;
                }
                st->given = std::move(given);
                if (auto again = weak.lock())
                    (*again)();
            });
            return;
        }
        QByteArray line;
        switch (prompt->kind) {
            case PromptKind::User:
                line = QByteArray::fromStdString(st->given->user.empty() ? prompt->fallback : st->given->user);
                break;
            case PromptKind::Domain:
                line = QByteArray::fromStdString(st->given->domain);
                break;
            default:
                line = QByteArray::fromStdString(st->given->password);
                // A prompt after the password starts a new round: the server refused it.
                wipe(st->given->password);
                st->given.reset();
                break;
        }
        line += '\n';
        st->pending.clear();
        process->write(line);
        line.fill('\0');
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, st, handle] {
        const QByteArray chunk = process->readAllStandardOutput();
        st->pending += chunk;
        st->said += chunk;
        (*handle)();
    });
    QObject::connect(process, &QProcess::finished, process, [process, finish, handle](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit ? code : -1, process->readAllStandardError());
        (void)handle;  // lives as long as the process answers
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(-1, "Connecting to servers needs GVfs.");
    });
    limit->start(kLimitMs);
    const auto argv = mount_argv(url);
    process->start(QString::fromStdString(argv[0]), {QString::fromStdString(argv[1]), QString::fromStdString(argv[2])});
}

std::optional<std::string> mount_name(std::string_view entry) {
    const std::size_t colon = entry.find(':');
    if (colon == 0 || colon == std::string_view::npos || entry.find('/') != std::string_view::npos)
        return std::nullopt;
    const std::string_view type = entry.substr(0, colon);
    std::map<std::string, std::string, std::less<>> keys;
    std::string_view rest = entry.substr(colon + 1);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        if (const std::size_t eq = pair.find('='); eq != std::string_view::npos)
            keys[std::string(pair.substr(0, eq))] = unescape(pair.substr(eq + 1));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    auto key = [&](std::string_view k) -> std::string {
        auto it = keys.find(k);
        return it == keys.end() ? std::string() : it->second;
    };
    std::string host = key("host").empty() ? key("server") : key("host");
    if (type == "smb-share" && !key("share").empty() && !host.empty())
        return key("share") + " on " + host;
    if (!host.empty())
        return host;
    return unescape(entry);
}

std::optional<std::string> cloud_name(std::string_view entry) {
    if (!mount_name(entry))
        return std::nullopt;
    const std::string_view type = entry.substr(0, entry.find(':'));
    if (type == "google-drive")
        return "Google Drive";
    if (type == "onedrive")
        return "OneDrive";
    return std::nullopt;
}

std::vector<std::string> mount_entries(const std::string& root) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(root.c_str());
    if (!dir)
        return out;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && mount_name(name))
            out.push_back(name);
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

bool is_mount_folder(const std::string& path, const std::string& root) {
    auto parent = parent_of(path);
    return parent && same_path(*parent, root) && mount_name(last_component(path)).has_value();
}

std::vector<std::string> unmount_argv(const std::string& folder) {
    return {"gio", "mount", "-u", folder};
}

std::optional<std::string> unmount(const std::string& folder) {
    const auto argv = unmount_argv(folder);
    const QString program = QStandardPaths::findExecutable(QString::fromStdString(argv.front()));
    if (program.isEmpty())
        return missing().empty() ? std::string("gio isn\u2019t installed.") : missing();
    QStringList args;
    for (std::size_t i = 1; i < argv.size(); ++i)
        args << QString::fromStdString(argv[i]);
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted(kLimitMs))
        return std::string("gio couldn\u2019t be started.");
    if (!process.waitForFinished(kLimitMs)) {
        process.kill();
        process.waitForFinished(kLimitMs);
        return std::string("The server didn\u2019t answer.");
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return std::nullopt;
    return error_text(process.readAllStandardError());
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
    run_mount(url, [url, done](int code, const std::string&, const std::string& err) {
        // A location mounted before answers with an error that says so.
        if (code != 0 && err.find("already mounted") == std::string::npos) {
            done(Mounted{std::nullopt, error_text(QByteArray::fromStdString(err))});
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
