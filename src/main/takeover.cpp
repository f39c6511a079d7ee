#include "main/takeover.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

#include "kestrin/log.h"
#include "main/show_plan.h"

namespace takeover {

namespace {

constexpr int kToolMs = 10000;

std::vector<std::string> texts(const QStringList& uris) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(uris.size()));
    for (const QString& uri : uris)
        out.push_back(uri.toStdString());
    return out;
}

// One line for what a request left out.
void log_limits(const char* method, std::size_t left_out, std::size_t too_long) {
    if (too_long)
        kestrin::log_line(std::string("FileManager1.") + method + ": refused " + std::to_string(too_long) +
                          " path(s) longer than " + std::to_string(kMaxPath) + " bytes");
    if (left_out)
        kestrin::log_line(std::string("FileManager1.") + method + ": left out " + std::to_string(left_out) +
                          " item(s) past the first " + std::to_string(kMaxWindows) + " windows");
}

void open_all(const Actions& actions, const Plan& plan) {
    for (const auto& window : plan.windows)
        actions.open_window(window.folder, window.items);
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
    const Plan plan = plan_folders(texts(uris), probe_disk);
    log_limits("ShowFolders", plan.left_out, plan.too_long);
    open_all(actions_, plan);
}

void FileManagerService::ShowItems(const QStringList& uris, const QString&) {
    if (!actions_.open_window)
        return;
    const Plan plan = plan_items(texts(uris), probe_disk);
    log_limits("ShowItems", plan.left_out, plan.too_long);
    open_all(actions_, plan);
}

void FileManagerService::ShowItemProperties(const QStringList& uris, const QString&) {
    if (!actions_.show_info)
        return;
    const Targets targets = plan_properties(texts(uris));
    log_limits("ShowItemProperties", targets.left_out, targets.too_long);
    if (!targets.paths.empty())
        actions_.show_info(targets.paths);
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
