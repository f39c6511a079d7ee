// The login item as an XDG autostart entry, and event sounds from the
// desktop's sound theme.

#include <canberra.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <string>

#include "kestrin/log.h"
#include "native/desktop_entry.h"
#include "native/tl_status.h"

namespace {

constexpr const char* kAppId = "org.tolvane.Tolvane";

QString autostart_file() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    QString base;
    if (config && *config == '/')
        base = QString::fromLocal8Bit(config);
    else
        base = QString::fromLocal8Bit(std::getenv("HOME") ? std::getenv("HOME") : "/") + "/.config";
    return base + "/autostart/" + kAppId + ".desktop";
}

// A path as an Exec argument: quoted, with the characters the desktop-entry
// format reserves inside quotes escaped.
QString quoted(const QString& path) {
    QString arg = "\"";
    for (QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            arg += '\\';
        arg += c;
    }
    arg += '"';
    // The Exec value is itself a string value, whose backslashes are escaped once more.
    arg.replace("\\", "\\\\");
    return arg.replace("%", "%%");
}

// The desktop's sound theme through libcanberra, one context for the
// process, used on the main thread. Without a sound server, theme or sound of
// that id, libcanberra reports an error and nothing is heard.
void play(const char* id) {
    static ca_context* context = [] {
        ca_context* c = nullptr;
        if (ca_context_create(&c) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Tolvane", CA_PROP_APPLICATION_ID, kAppId, nullptr);
        return c;
    }();
    if (context)
        ca_context_play(context, 0, CA_PROP_EVENT_ID, id, nullptr);
}

}  // namespace

extern "C" {

int tl_login_item_on(void) {
    // Read as any desktop entry: a FIFO or a device under that name is no entry.
    auto text = desktop_entry::read_text(autostart_file().toLocal8Bit().toStdString());
    if (!text.ok())
        return 0;
    bool in_entry = false;
    for (const QString& raw : QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())).split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith('['))
            in_entry = line == "[Desktop Entry]";
        else if (in_entry && (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false"))
            return 0;
    }
    return 1;
}

int tl_login_item_set(int on) {
    if ((tl_login_item_on() != 0) == (on != 0))
        return 1;
    const QString path = autostart_file();
    if (!on) {
        if (!QFile::remove(path)) {
            kestrin::log_line("Open at Login: " + QFile(path).errorString().toStdString());
            return 0;
        }
        return 1;
    }
    const QString program =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QStringLiteral("tolvane");
    const QString dir = path.left(path.lastIndexOf('/'));
    if (!QDir().mkpath(dir)) {
        kestrin::log_line("Open at Login: can't create " + dir.toStdString());
        return 0;
    }
    // Anything but a regular file under the entry's name (a link, a FIFO)
    // gives way to the entry rather than being written through.
    struct stat st {};
    if (::lstat(path.toLocal8Bit().constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        ::unlink(path.toLocal8Bit().constData());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        kestrin::log_line("Open at Login: " + file.errorString().toStdString());
        return 0;
    }
    const QString entry =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Tolvane\nExec=%1\nX-GNOME-Autostart-enabled=true\n")
            .arg(quoted(program));
    file.write(entry.toUtf8());
    if (!file.commit()) {
        kestrin::log_line("Open at Login: " + file.errorString().toStdString());
        return 0;
    }
    return 1;
}

void tl_play_sound(const char* name, int32_t count) {
    if (!name || count <= 0 || !QCoreApplication::instance())
        return;
    const std::string n = name;
    const char* id = n == "Glass"     ? "complete"
                     : n == "Hero"    ? "alarm-clock-elapsed"
                     : n == "Purr"    ? "message"
                     : n == "Shutter" ? "camera-shutter"
                                      : nullptr;
    if (!id)
        return;
    for (int32_t i = 0; i < count; ++i) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [id, delay = i * 1500] {
            // Precise: a coarse timer may fire up to 5 % early.
            QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), [id] { play(id); });
        });
    }
}

std::atomic<int> status_item_shown{0};

int tl_status_item_shown(void) {
    return status_item_shown.load();
}

void tl_status_item_note_shown(int shown) {
    status_item_shown.store(shown ? 1 : 0);
}

}  // extern "C"
