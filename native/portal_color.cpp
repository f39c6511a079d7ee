#include "native/portal_color.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tl_internal {
namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// "#RRGGBB" of a colour given as three components from 0 to 1.
std::string hex_of(double r, double g, double b) {
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(r), byte(g), byte(b));
    return text;
}

}  // namespace

// Waits for the portal's answer on the request object; deletes itself after
// answering once.
class ColorRequest : public QObject {
    Q_OBJECT

public:
    ColorRequest(QDBusConnection bus, QString path, std::function<void(std::optional<std::string>)> done)
        : bus_(std::move(bus)), path_(std::move(path)), done_(std::move(done)) {}

    bool listen() {
        return bus_.connect(kPortal, path_, "org.freedesktop.portal.Request", "Response", this,
                            SLOT(response(uint, QVariantMap)));
    }

    void finish(std::optional<std::string> color) {
        if (!done_)
            return;
        bus_.disconnect(kPortal, path_, "org.freedesktop.portal.Request", "Response", this,
                        SLOT(response(uint, QVariantMap)));
        auto done = std::move(done_);
        done_ = nullptr;
        deleteLater();
        done(std::move(color));
    }

public Q_SLOTS:
    void response(uint code, const QVariantMap& results) {
        if (code != 0 || !results.contains("color"))
            return finish(std::nullopt);
        const QDBusArgument arg = results.value("color").value<QDBusArgument>();
        double r = 0, g = 0, b = 0;
        arg.beginStructure();
        arg >> r >> g >> b;
        arg.endStructure();
        finish(hex_of(r, g, b));
    }

private:
    QDBusConnection bus_;
    QString path_;
    std::function<void(std::optional<std::string>)> done_;
};

void portal_pick_color(std::function<void(std::optional<std::string>)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        (!bus.interface()->isServiceRegistered(kPortal) &&
         !bus.interface()->activatableServiceNames().value().contains(kPortal))) {
        done(std::nullopt);
        return;
    }
    // The request's object path is known before the call, so the answer
    // can't come before we listen for it.
    static int counter = 0;
    const QString token = QStringLiteral("tolvane%1").arg(++counter);
    QString sender = bus.baseService().mid(1);
    sender.replace('.', '_');
    const QString path = kPortalPath + "/request/" + sender + "/" + token;
    auto* request = new ColorRequest(bus, path, std::move(done));
    if (!request->listen())
        return request->finish(std::nullopt);

    auto message =
        QDBusMessage::createMethodCall(kPortal, kPortalPath, "org.freedesktop.portal.Screenshot", "PickColor");
    message << QString() << QVariantMap{{"handle_token", token}};
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), request);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            request->finish(std::nullopt);
    });
}

}  // namespace tl_internal

#include "portal_color.moc"
