// The document of the front window, from the accessibility tree (AT-SPI2 over
// D-Bus): applications that expose their documents there (Firefox, LibreOffice
// and other GTK and Qt programs with a Document object) name its URL.

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QUrl>
#include <QUuid>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "native/tl_x11.h"

namespace {

constexpr int kTimeLimitMs = 1500;
constexpr int kMostObjects = 400;
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr uint32_t kStateActive = 1u << 1;  // ATSPI_STATE_ACTIVE

using Object = std::pair<QString, QString>;  // bus name, object path

// The accessibility bus: $AT_SPI_BUS_ADDRESS, else the one the session's
// org.a11y.Bus hands out.
QString bus_address(const QDeadlineTimer& deadline) {
    const QString env = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!env.isEmpty())
        return env;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return {};
    const QDBusMessage reply =
        session.call(QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
                     QDBus::Block, static_cast<int>(deadline.remainingTime()));
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
}

class Tree {
public:
    Tree(QDBusConnection bus, const QDeadlineTimer& deadline) : bus_(std::move(bus)), deadline_(deadline) {}

    std::optional<QVariant> call(const Object& o, const char* interface, const char* method,
                                 const QVariantList& args = {}) {
        if (deadline_.hasExpired())
            return std::nullopt;
        QDBusMessage m = QDBusMessage::createMethodCall(o.first, o.second, interface, method);
        m.setArguments(args);
        const QDBusMessage reply = bus_.call(m, QDBus::Block, static_cast<int>(deadline_.remainingTime()));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().front();
    }

    std::vector<Object> children(const Object& o) {
        std::vector<Object> out;
        const auto v = call(o, "org.a11y.atspi.Accessible", "GetChildren");
        if (!v || !v->canConvert<QDBusArgument>())
            return out;
        const QDBusArgument arg = v->value<QDBusArgument>();
        if (arg.currentType() != QDBusArgument::ArrayType)
            return out;
        arg.beginArray();
        while (!arg.atEnd()) {
            QString name;
            QDBusObjectPath path;
            arg.beginStructure();
            arg >> name >> path;
            arg.endStructure();
            out.emplace_back(name, path.path());
        }
        arg.endArray();
        return out;
    }

    bool active(const Object& o) {
        const auto v = call(o, "org.a11y.atspi.Accessible", "GetState");
        if (!v || !v->canConvert<QDBusArgument>())
            return false;
        QList<uint> states;
        v->value<QDBusArgument>() >> states;
        return !states.isEmpty() && (states.front() & kStateActive);
    }

    bool is_document(const Object& o) {
        const auto v = call(o, "org.a11y.atspi.Accessible", "GetInterfaces");
        return v && v->toStringList().contains("org.a11y.atspi.Document");
    }

    int pid_of(const QString& bus_name) {
        const QDBusReply<uint> reply = bus_.interface()->servicePid(bus_name);
        return reply.isValid() ? static_cast<int>(reply.value()) : -1;
    }

private:
    QDBusConnection bus_;
    QDeadlineTimer deadline_;
};

std::optional<QString> document_url(int pid) {
    const QDeadlineTimer deadline(kTimeLimitMs);
    const QString address = bus_address(deadline);
    if (address.isEmpty())
        return std::nullopt;
    const QString name = "tolvane-a11y-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<QString> url;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (bus.isConnected()) {
            Tree tree(bus, deadline);
            // The registry lists the applications; the one of that process...
            for (const Object& app : tree.children({"org.a11y.atspi.Registry", kRootPath})) {
                if (tree.pid_of(app.first) != pid)
                    continue;
                // ...its active window...
                for (const Object& window : tree.children(app)) {
                    if (!tree.active(window))
                        continue;
                    // ...and the nearest object in it that is a document.
                    std::deque<Object> queue{window};
                    for (int seen = 0; !queue.empty() && seen < kMostObjects && !url; ++seen) {
                        const Object o = queue.front();
                        queue.pop_front();
                        if (tree.is_document(o)) {
                            const auto v = tree.call(o, "org.a11y.atspi.Document", "GetAttributeValue",
                                                     {QStringLiteral("DocURL")});
                            if (v && !v->toString().isEmpty())
                                url = v->toString();
                        }
                        for (Object& child : tree.children(o))
                            queue.push_back(std::move(child));
                    }
                    break;
                }
                break;
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return url;
}

}  // namespace

extern "C" {

char* tl_front_document(void) {
    const int32_t pid = tl_front_pid();
    if (pid <= 0 || pid == ::getpid())
        return nullptr;
    const auto url = document_url(pid);
    if (!url)
        return nullptr;
    // A file URL of this machine (no host, or localhost) gives its path as
    // bytes; one naming another host, or whose path holds a NUL, gives none.
    // Any other text stands as it is.
    QByteArray out = url->toUtf8();
    if (url->startsWith("file://")) {
        const QUrl u(*url);
        const bool here = u.isValid() && (u.host().isEmpty() || u.host() == QLatin1String("localhost"));
        out = here ? QByteArray::fromPercentEncoding(u.path(QUrl::FullyEncoded).toUtf8()) : QByteArray();
        if (out.contains('\0') || !out.startsWith('/'))
            out.clear();
    }
    if (out.isEmpty())
        return nullptr;
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(out.size()) + 1));
    std::memcpy(text, out.constData(), static_cast<size_t>(out.size()) + 1);
    return text;
}

}  // extern "C"
