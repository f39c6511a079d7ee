#pragma once
// One instance per user session: the first process owns the application id
// on the session bus and serves org.freedesktop.Application there; a later
// launch hands its folder (as a file URL) or its URLs to it and exits.
//
//   Open(as uris, a{sv})      one batch of opened URLs
//   Activate(a{sv})           a launch without a folder: the reopen event
//   ActivateAction(s, av, a{sv})  accepted and ignored
//
// Without a session bus the process runs alone. Main thread only.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <string>
#include <vector>

namespace startup {

inline constexpr const char* kAppId = "org.tolvane.Tolvane";
inline constexpr const char* kObjectPath = "/org/tolvane/Tolvane";

class AppService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    AppService(std::function<void(std::vector<std::string>)> open, std::function<void()> activate,
               QObject* parent = nullptr);

public Q_SLOTS:
    void Activate(const QVariantMap& platform_data);
    void Open(const QStringList& uris, const QVariantMap& platform_data);
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platform_data);

private:
    std::function<void(std::vector<std::string>)> open_;
    std::function<void()> activate_;
};

enum class Instance {
    First,      // this process owns the id and serves it
    Forwarded,  // another process owns it and took the request: exit
    Alone,      // no session bus: run without the service
    Failed,     // another process owns it but didn't answer
};

struct ClaimResult {
    Instance instance;
    std::string error;  // for Failed and Alone
};

// Claims `app_id` for `service` (exported at `path`), or hands `uris` (empty:
// an activation) to the process that owns it.
ClaimResult claim_or_forward(QDBusConnection bus, AppService* service, const std::vector<std::string>& uris,
                             const QString& app_id = kAppId, const QString& path = kObjectPath);

}  // namespace startup
