#include "style/appearance_ui.h"

#include <sys/stat.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QProcess>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <functional>
#include <memory>

#include "native/child_process.h"
#include "native/tl_style.h"
#include "style/appearance.h"

namespace style {
namespace {

constexpr int kPortalTimeoutMs = 300;
constexpr int kGsettingsTimeoutMs = 1000;
constexpr int kDarkBelowLightness = 128;
constexpr int kGtkPollMs = 2000;

const char* const kPortalService = "org.freedesktop.portal.Desktop";
const char* const kPortalPath = "/org/freedesktop/portal/desktop";
const char* const kPortalSettings = "org.freedesktop.portal.Settings";
const char* const kAppearanceNamespace = "org.freedesktop.appearance";
const char* const kColorScheme = "color-scheme";

// Read() wraps the value in one or two variants.
QVariant unwrap(QVariant v) {
    for (int i = 0; i < 3 && v.canConvert<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}

QDBusMessage portal_read();

std::optional<bool> dark_from_variant(const QVariant& value) {
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    return ok ? dark_from_portal(scheme) : std::nullopt;
}

}  // namespace

std::optional<bool> portal_dark() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusMessage reply = bus.call(portal_read(), QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return dark_from_variant(reply.arguments().constFirst());
}

std::optional<bool> gsettings_dark() {
    QProcess gsettings;
    gsettings.start("gsettings", {"get", "org.gnome.desktop.interface", "color-scheme"}, QIODevice::ReadOnly);
    if (!gsettings.waitForFinished(kGsettingsTimeoutMs)) {
        gsettings.kill();
        gsettings.waitForFinished();
        return std::nullopt;
    }
    if (gsettings.exitStatus() != QProcess::NormalExit || gsettings.exitCode() != 0)
        return std::nullopt;
    return dark_from_gsettings(gsettings.readAllStandardOutput().toStdString());
}

namespace {

QString config_home() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    return config.startsWith('/') ? config : QDir::homePath() + "/.config";
}

QStringList gtk_settings_files() {
    const QString config = config_home();
    return {config + "/gtk-4.0/settings.ini", config + "/gtk-3.0/settings.ini"};
}

// What changes when a settings.ini is written or replaced: each file's
// modification time, size and inode.
QString gtk_settings_stamp() {
    QString out;
    for (const QString& path : gtk_settings_files()) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            out += QString("%1.%2:%3:%4;")
                       .arg(st.st_mtim.tv_sec)
                       .arg(st.st_mtim.tv_nsec)
                       .arg(st.st_size)
                       .arg(st.st_ino);
        else
            out += ";";
    }
    return out;
}

}  // namespace

std::optional<bool> gtk_settings_dark() {
    for (const QString& path : gtk_settings_files()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (auto dark = dark_from_gtk_settings(file.read(64 * 1024).toStdString()))
            return dark;
    }
    return std::nullopt;
}

namespace {

std::optional<bool> palette_before_own;

bool application_palette_dark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < kDarkBelowLightness;
}

}  // namespace

bool palette_dark() {
    return palette_before_own.value_or(application_palette_dark());
}

void own_palette_follows() {
    if (!palette_before_own)
        palette_before_own = application_palette_dark();
}

namespace {

// The last answer a source gave, for every window of the application; kept
// only while a watcher keeps it up to date.
std::optional<bool> known_dark;
int watchers = 0;

QDBusMessage portal_read() {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, "Read");
    call << QString(kAppearanceNamespace) << QString(kColorScheme);
    return call;
}

// GNOME's setting through a gsettings child, without waiting for it: `done`
// gets its answer, or none when it fails or takes longer than its time.
void ask_gsettings(QObject* context, std::function<void(std::optional<bool>)> done) {
    if (QStandardPaths::findExecutable("gsettings").isEmpty())
        return done(std::nullopt);
    auto* gsettings = new QProcess(context);
    auto answered = std::make_shared<bool>(false);
    auto finish = [gsettings, answered, done](std::optional<bool> dark) {
        if (std::exchange(*answered, true))
            return;
        gsettings->disconnect();
        if (gsettings->state() != QProcess::NotRunning)
            gsettings->kill();
        gsettings->deleteLater();
        done(dark);
    };
    QObject::connect(gsettings, &QProcess::finished, gsettings, [gsettings, finish](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            return finish(std::nullopt);
        finish(dark_from_gsettings(gsettings->readAllStandardOutput().toStdString()));
    });
    QObject::connect(gsettings, &QProcess::errorOccurred, gsettings, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(std::nullopt);
    });
    QTimer::singleShot(kGsettingsTimeoutMs, gsettings, [finish] { finish(std::nullopt); });
    gsettings->start("gsettings", {"get", "org.gnome.desktop.interface", "color-scheme"}, QIODevice::ReadOnly);
}

}  // namespace

void ask_system_dark(QObject* context, std::function<void(bool dark, DarkSource source)> done) {
    QPointer<QObject> guard(context);
    auto after_portal = [guard, done](std::optional<bool> dark) {
        if (!guard)
            return;
        if (dark) {
            known_dark = *dark;
            return done(*dark, DarkSource::Portal);
        }
        ask_gsettings(guard, [guard, done](std::optional<bool> dark) {
            if (!guard)
                return;
            if (dark) {
                known_dark = *dark;
                return done(*dark, DarkSource::Gsettings);
            }
            // A small local file: read in place.
            if (auto dark = gtk_settings_dark()) {
                known_dark = *dark;
                return done(*dark, DarkSource::Gtk);
            }
            known_dark.reset();
            done(palette_dark(), DarkSource::Palette);
        });
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return after_portal(std::nullopt);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(portal_read(), kPortalTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [after_portal](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return after_portal(std::nullopt);
        after_portal(dark_from_variant(reply.arguments().constFirst()));
    });
}

bool system_dark() {
    return known_dark.value_or(palette_dark());
}

Appearance system_appearance() {
    return system_dark() ? Appearance::Dark : Appearance::Light;
}

SystemColors system_colors(bool dark) {
    float rgba[kSystemColorCount * 4] = {};
    tl_system_colors(dark ? 1 : 0, rgba);
    SystemColors out;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = Rgba{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
    return out;
}

Palette window_palette(Appearance appearance) {
    return Palette::for_window(appearance, system_colors(is_dark(appearance)));
}

AppearanceWatcher::AppearanceWatcher(QObject* parent) : QObject(parent), dark_(system_dark()) {
    ++watchers;
    recheck();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(kPortalService, kPortalPath, kPortalSettings, "SettingChanged", this,
                    SLOT(on_setting_changed(QString, QString, QDBusVariant)));
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    // Without a portal the desktop's choice lives in GSettings: its monitor
    // prints a line whenever the key changes.
    if (!QStandardPaths::findExecutable("gsettings").isEmpty()) {
        auto* monitor = new QProcess(this);
        connect(monitor, &QProcess::readyReadStandardOutput, this, [this, monitor] {
            monitor->readAllStandardOutput();
            recheck();
        });
        // It ends with us, however we end.
        monitor->setChildProcessModifier([parent = ::getpid()] { child_process::die_with(parent, SIGTERM); });
        monitor->start("gsettings", {"monitor", "org.gnome.desktop.interface", "color-scheme"}, QIODevice::ReadOnly);
    }
    watch_gtk_settings();
}

// The settings.ini files and their folders: settings tools replace the file,
// which ends a watch on the file alone. Where no watch can be added (the
// user's inotify watches are used up) the files are looked at every few
// seconds instead.
void AppearanceWatcher::watch_gtk_settings() {
    auto* watcher = new QFileSystemWatcher(this);
    auto* poll = new QTimer(this);
    auto rewatch = [watcher, poll] {
        QStringList paths{config_home()};
        for (const QString& file : gtk_settings_files())
            paths << QFileInfo(file).path() << file;
        for (const QString& path : paths) {
            if (QFileInfo::exists(path) && !watcher->files().contains(path) &&
                !watcher->directories().contains(path) && !watcher->addPath(path) && !poll->isActive())
                poll->start(kGtkPollMs);
        }
    };
    rewatch();
    auto changed = [this, rewatch] {
        rewatch();
        recheck();
    };
    connect(watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    auto seen = std::make_shared<QString>(gtk_settings_stamp());
    connect(poll, &QTimer::timeout, this, [this, seen] {
        QString now = gtk_settings_stamp();
        if (now == *seen)
            return;
        *seen = std::move(now);
        recheck();
    });
}

AppearanceWatcher::~AppearanceWatcher() {
    if (--watchers == 0)
        known_dark.reset();
    for (auto* monitor : findChildren<QProcess*>()) {
        monitor->kill();
        monitor->waitForFinished(1000);
    }
}

bool AppearanceWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        // The palette decides only while neither the portal nor GNOME does.
        if (source_ == DarkSource::Palette)
            set_dark(palette_dark());
    }
    return QObject::eventFilter(watched, event);
}

void AppearanceWatcher::on_setting_changed(const QString& name_space, const QString& key, const QDBusVariant& value) {
    if (name_space != kAppearanceNamespace || key != kColorScheme)
        return;
    std::optional<bool> dark = dark_from_variant(QVariant::fromValue(value));
    if (!dark) {
        recheck();
        return;
    }
    known_dark = *dark;
    source_ = DarkSource::Portal;
    ++asked_;
    set_dark(*dark);
}

void AppearanceWatcher::recheck() {
    ask_system_dark(this, [this, asked = ++asked_](bool dark, DarkSource source) {
        if (asked != asked_)
            return;  // a newer question or the portal's signal answered since
        source_ = source;
        set_dark(dark);
    });
}

void AppearanceWatcher::set_dark(bool dark) {
    if (dark == dark_)
        return;
    dark_ = dark;
    Q_EMIT changed(dark_ ? Appearance::Dark : Appearance::Light);
}

}  // namespace style
