#include "style/appearance_ui.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include "native/child_process.h"
#include "native/tl_style.h"
#include "style/appearance.h"

namespace style {
namespace {

constexpr int kPortalTimeoutMs = 300;
constexpr int kGsettingsTimeoutMs = 1000;
constexpr int kDarkBelowLightness = 128;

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
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, "Read");
    call << QString(kAppearanceNamespace) << QString(kColorScheme);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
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

bool palette_dark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < kDarkBelowLightness;
}

bool system_dark() {
    if (auto dark = portal_dark())
        return *dark;
    if (auto dark = gsettings_dark())
        return *dark;
    return palette_dark();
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
}

AppearanceWatcher::~AppearanceWatcher() {
    for (auto* monitor : findChildren<QProcess*>()) {
        monitor->kill();
        monitor->waitForFinished(1000);
    }
}

bool AppearanceWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        recheck();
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
    if (*dark == dark_)
        return;
    dark_ = *dark;
    Q_EMIT changed(dark_ ? Appearance::Dark : Appearance::Light);
}

void AppearanceWatcher::recheck() {
    const bool dark = system_dark();
    if (dark == dark_)
        return;
    dark_ = dark;
    Q_EMIT changed(dark_ ? Appearance::Dark : Appearance::Light);
}

}  // namespace style
