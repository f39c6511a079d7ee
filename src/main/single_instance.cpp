#include "main/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace startup {

AppService::AppService(std::function<void(std::vector<std::string>)> open, std::function<void()> activate,
                       QObject* parent)
    : QObject(parent), open_(std::move(open)), activate_(std::move(activate)) {}

void AppService::Activate(const QVariantMap&) {
    if (activate_)
        activate_();
}

void AppService::Open(const QStringList& uris, const QVariantMap&) {
    std::vector<std::string> batch;
    for (const QString& uri : uris)
        batch.push_back(uri.toStdString());
    if (open_)
        open_(std::move(batch));
}

void AppService::ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap&) {
    if (name != "quick-open" || !quick_open_)
        return;
    QVariant text = parameter.isEmpty() ? QVariant() : parameter.front();
    if (text.userType() == qMetaTypeId<QDBusVariant>())
        text = text.value<QDBusVariant>().variant();
    quick_open_(text.toString().toStdString());
}

ClaimResult claim_or_forward(QDBusConnection bus, AppService* service, const std::vector<std::string>& uris,
                             const QString& app_id, const QString& path, const std::optional<std::string>& quick_open) {
    if (!bus.isConnected())
        return {Instance::Alone, bus.lastError().message().toStdString()};
    if (!bus.registerObject(path, service, QDBusConnection::ExportAllSlots))
        return {Instance::Alone, "couldn't export " + path.toStdString()};
    // The bus itself answers this, never another program; should it not
    // answer at once, the program runs on its own rather than wait.
    constexpr int kClaimTimeoutMs = 1000;
    constexpr uint kDoNotQueue = 4;
    auto request = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName");
    request << app_id << kDoNotQueue;
    const QDBusMessage reply = bus.call(request, QDBus::Block, kClaimTimeoutMs);
    constexpr uint kPrimaryOwner = 1;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().constFirst().toUInt() == kPrimaryOwner)
        return {Instance::First, {}};
    bus.unregisterObject(path);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {Instance::Alone, reply.errorMessage().toStdString()};

    QDBusMessage call;
    if (quick_open) {
        call = QDBusMessage::createMethodCall(app_id, path, "org.freedesktop.Application", "ActivateAction");
        QVariantList parameter;
        if (!quick_open->empty())
            parameter << QVariant::fromValue(QDBusVariant(QString::fromStdString(*quick_open)));
        call << QString("quick-open") << parameter << QVariantMap();
    } else if (uris.empty()) {
        call = QDBusMessage::createMethodCall(app_id, path, "org.freedesktop.Application", "Activate");
        call << QVariantMap();
    } else {
        QStringList list;
        for (const auto& uri : uris)
            list << QString::fromStdString(uri);
        call = QDBusMessage::createMethodCall(app_id, path, "org.freedesktop.Application", "Open");
        call << list << QVariantMap();
    }
    constexpr int kTimeoutMs = 10000;
    QDBusMessage answer = bus.call(call, QDBus::Block, kTimeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage)
        return {Instance::Failed, answer.errorMessage().toStdString()};
    return {Instance::Forwarded, {}};
}

}  // namespace startup
