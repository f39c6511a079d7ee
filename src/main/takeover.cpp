#include "main/takeover.h"

#include <sys/stat.h>

#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

#include "main/urls.h"

namespace takeover {

namespace {

constexpr int kToolMs = 10000;

std::vector<std::string> local_paths(const QStringList& uris) {
    std::vector<std::string> paths;
    for (const QString& uri : uris) {
        std::string text = uri.toStdString();
        // Some callers send plain paths.
        if (!text.empty() && text.front() == '/')
            text = startup::file_url(text);
        if (auto path = startup::file_url_path(text))
            paths.push_back(*path);
    }
    return paths;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// xdg-mime with these arguments: its trimmed output, none when it can't run
// in time or fails.
std::optional<std::string> xdg_mime(const QStringList& args) {
    QProcess tool;
    tool.start("xdg-mime", args);
    if (!tool.waitForStarted(kToolMs))
        return std::nullopt;
    if (!tool.waitForFinished(kToolMs)) {
        tool.kill();
        tool.waitForFinished(kToolMs);
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed().toStdString();
}

}  // namespace

FileManagerService::FileManagerService(Actions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)) {}

void FileManagerService::ShowFolders(const QStringList& uris, const QString&) {
    if (!actions_.open_window)
        return;
    for (const auto& path : local_paths(uris)) {
        if (is_folder(path)) {
            actions_.open_window(path, std::nullopt);
            continue;
        }
        // Not a folder: as an opened URL, its folder with it selected.
        for (const auto& request :
             startup::url_requests({startup::file_url(path)}, [](const std::string&) { return false; }))
            actions_.open_window(request.folder, request.item);
    }
}

void FileManagerService::ShowItems(const QStringList& uris, const QString&) {
    if (!actions_.open_window)
        return;
    for (std::string path : local_paths(uris)) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const size_t slash = path.rfind('/');
        if (path == "/" || slash == std::string::npos) {
            actions_.open_window("/", std::nullopt);
            continue;
        }
        actions_.open_window(slash == 0 ? "/" : path.substr(0, slash), path);
    }
}

void FileManagerService::ShowItemProperties(const QStringList& uris, const QString&) {
    const auto paths = local_paths(uris);
    if (actions_.show_info && !paths.empty())
        actions_.show_info(paths);
}

Takeover::Takeover(QDBusConnection bus, Actions actions) : bus_(std::move(bus)), service_(std::move(actions)) {}

Takeover::~Takeover() {
    follow(false);
}

bool Takeover::follow(bool on) {
    if (on == on_)
        return true;
    if (!bus_.isConnected() || !bus_.interface())
        return false;
    if (on) {
        if (!bus_.registerObject(kObjectPath, &service_, QDBusConnection::ExportAllSlots))
            return false;
        const auto reply = bus_.interface()->registerService(kServiceName, QDBusConnectionInterface::QueueService,
                                                             QDBusConnectionInterface::AllowReplacement);
        if (!reply.isValid()) {
            bus_.unregisterObject(kObjectPath);
            return false;
        }
        on_ = true;
        return true;
    }
    bus_.interface()->unregisterService(kServiceName);
    bus_.unregisterObject(kObjectPath);
    on_ = false;
    return true;
}

std::optional<std::string> default_viewer() {
    auto id = xdg_mime({"query", "default", "inode/directory"});
    if (!id || id->empty())
        return std::nullopt;
    return id;
}

bool is_default() {
    return default_viewer() == std::string(kDesktopId);
}

std::optional<std::string> make_default(const std::string& memory) {
    const auto previous = default_viewer();
    if (previous == std::string(kDesktopId))
        return std::nullopt;
    // Remember what to give back before changing anything.
    QSaveFile file(QString::fromStdString(memory));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(previous.value_or(""))) < 0 ||
        !file.commit())
        return "The current folder viewer couldn't be remembered.";
    // xdg-mime passes over a handler whose desktop file it can't find.
    if (!xdg_mime({"default", kDesktopId, "inode/directory"}) || !is_default()) {
        if (previous)
            xdg_mime({"default", QString::fromStdString(*previous), "inode/directory"});
        return "Tolvane couldn't be made the default folder viewer.";
    }
    return std::nullopt;
}

std::optional<std::string> restore_default(const std::string& memory) {
    QFile file(QString::fromStdString(memory));
    if (!file.open(QIODevice::ReadOnly))
        return "There's no earlier folder viewer to go back to.";
    const QString previous = QString::fromUtf8(file.readAll()).trimmed();
    file.close();
    // A desktop id is a file name: nothing else is handed to xdg-mime.
    if (previous.isEmpty() || previous.contains('/') || !previous.endsWith(".desktop") || previous.startsWith('-'))
        return "There's no earlier folder viewer to go back to.";
    if (!xdg_mime({"default", previous, "inode/directory"}))
        return "The earlier folder viewer couldn't be restored.";
    QFile::remove(QString::fromStdString(memory));
    return std::nullopt;
}

}  // namespace takeover
