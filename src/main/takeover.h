#pragma once
// Taking over folder windows. While the setting take_finder_windows is on, the
// application owns org.freedesktop.FileManager1 on the session bus, the
// interface through which other applications ask the desktop's file manager to
// show folders and items:
//
//   ShowFolders(as uris, s startup_id)         a window on each folder
//   ShowItems(as uris, s startup_id)           one window per folder, its items selected
//   ShowItemProperties(as uris, s startup_id)  Get Info on the items
//
// Only local file URLs (and plain absolute paths) are acted on; what each
// request opens is planned by show_plan.h: one window per folder, at most
// kMaxWindows windows (or Get Info targets) per request, paths longer than
// kMaxPath refused, a missing folder shown as its nearest existing ancestor.
// What is left out is said in the log. Another file manager
// that owns the name keeps it unless it allows replacement; the request then
// waits in the bus's queue and takes the name when that one lets it go.
//
// The default folder viewer is the desktop's handler of inode/directory,
// read and set with xdg-mime (child processes with argument lists and a time
// limit). Making this application the default remembers the handler it
// replaced, so that giving the choice back restores it.
//
// Main thread only.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace takeover {

inline constexpr const char* kServiceName = "org.freedesktop.FileManager1";
inline constexpr const char* kObjectPath = "/org/freedesktop/FileManager1";
inline constexpr const char* kDesktopId = "org.tolvane.Tolvane.desktop";

// What the service does with a request.
struct Actions {
    // A window on `folder`, selecting `items` (none: nothing selected).
    std::function<void(const std::string& folder, const std::vector<std::string>& items)> open_window;
    // Get Info on these paths.
    std::function<void(const std::vector<std::string>& paths)> show_info;
};

class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FileManagerService(Actions actions, QObject* parent = nullptr);

public Q_SLOTS:
    void ShowFolders(const QStringList& uris, const QString& startup_id);
    void ShowItems(const QStringList& uris, const QString& startup_id);
    void ShowItemProperties(const QStringList& uris, const QString& startup_id);

private:
    Actions actions_;
};

// Owns the service name while switched on.
class Takeover {
public:
    Takeover(QDBusConnection bus, Actions actions);
    ~Takeover();
    // Claims (on) or gives back (off) the name; false when the bus refused.
    bool follow(bool on);
    bool on() const { return on_; }

private:
    QDBusConnection bus_;
    FileManagerService service_;
    bool on_ = false;
};

// The desktop id of the default folder viewer, none when unset or xdg-mime
// can't tell.
std::optional<std::string> default_viewer();
// Whether this application is the default folder viewer.
bool is_default();
// Makes this application the default folder viewer and remembers the viewer
// it replaced in `memory` (a file). Null on success, else what went wrong.
std::optional<std::string> make_default(const std::string& memory);
// Gives the choice back to the remembered viewer (and forgets it). Null on
// success, else what went wrong.
std::optional<std::string> restore_default(const std::string& memory);

}  // namespace takeover
