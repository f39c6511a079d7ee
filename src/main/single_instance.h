#pragma once
// One instance per user session: the first process owns the application id
// on the session bus and serves org.freedesktop.Application there; a later
// launch hands its folder (as a file URL) or its URLs to it and exits.
//
//   Open(as uris, a{sv})      one batch of opened URLs
//   Activate(a{sv})           a launch without a folder: the reopen event
//   ActivateAction(s, av, a{sv})  "quick-open" with an optional text: the
//                                 launcher panel; other actions are ignored
//
// Without a session bus the process runs alone. Main thread only.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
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
    // What ActivateAction("quick-open", [text]) calls with the text ("" without one).
    void set_quick_open(std::function<void(std::string)> quick_open) { quick_open_ = std::move(quick_open); }

public Q_SLOTS:
    void Activate(const QVariantMap& platform_data);
    void Open(const QStringList& uris, const QVariantMap& platform_data);
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platform_data);

private:
    std::function<void(std::vector<std::string>)> open_;
    std::function<void()> activate_;
    std::function<void(std::string)> quick_open_;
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
// an activation) to the process that owns it; with `quick_open` the
// "quick-open" action with that text instead.
ClaimResult claim_or_forward(QDBusConnection bus, AppService* service, const std::vector<std::string>& uris,
                             const QString& app_id = kAppId, const QString& path = kObjectPath,
                             const std::optional<std::string>& quick_open = std::nullopt);

}  // namespace startup
