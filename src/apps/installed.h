#pragma once
// Installed applications: the desktop entries of the XDG data folders
// (<dir>/applications, earlier folders first; flatpak and snap exports when
// they are not listed), one record per desktop-file id.
//
// The shared list is immutable and handed out by reference count. A watcher
// thread keeps it current: inotify on the application folders triggers a
// rebuild off the caller's thread (short changes are gathered for 150 ms);
// where watches can't be set (no inotify, too many watches, queue overflow)
// a list older than 30 seconds is rebuilt in the background on the next
// call. The first list is built on the watcher thread as well: until it is
// there, the application's main thread gets an empty list and other threads
// wait for it. Entry files are read with desktop_entry::read (regular files
// of bounded size only); one that can't be read is skipped with a log line.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "native/wake_fd.h"

namespace apps {

// A name folded for comparison with its initials.
struct Alias {
    std::string folded;
    std::string initials;
    bool operator==(const Alias&) const = default;
};

struct App {
    std::string name;            // shown name: the localised Name, else the id's stem
    std::string path;            // the .desktop file
    std::string lower;           // the desktop-file id without ".desktop", lowercased: sort key and tie-break
    std::vector<Alias> aliases;  // localised Name, Name, the id's stem; distinct folded texts, never empty
    std::string id;              // desktop-file id ("org.gnome.Nautilus.desktop")
    std::string icon;            // the Icon key as written
    std::string wm_class;        // StartupWMClass
    std::string program;         // the Exec line's program as written (may be a bare name)
    bool user = false;           // lies in the user's own data folder (XDG_DATA_HOME)
};

using List = std::shared_ptr<const std::vector<App>>;

struct Folders {
    std::vector<std::string> data_dirs;  // in priority order; the first is the user's own
    std::string locale;                  // for Name[xx] ("de_DE.UTF-8")
    std::vector<std::string> desktops;   // XDG_CURRENT_DESKTOP, split at ':'
};

// The session's folders: desktop_entry::data_dirs() plus flatpak and snap
// exports, the message locale and the current desktops.
Folders session_folders();

// Reads the applications of `folders` now (no cache). Entries that are
// hidden, not shown (NoDisplay, OnlyShowIn/NotShowIn), not applications, or
// whose TryExec program is missing are left out; a hidden entry still masks
// the same id in later folders. Sorted by `lower`, one entry per `lower`.
std::vector<App> scan(const Folders& folders);

// The record of one desktop entry file read under `id`; none when it is not
// a shown application.
std::optional<App> read_app(const std::string& path, const std::string& id, const Folders& folders);

class Installed {
public:
    explicit Installed(Folders folders, bool watch = true);
    ~Installed();
    // Ends the watcher thread (also done by the destructor).
    void stop();
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

    // The current list; never null. Before the first scan has ended: empty
    // on the main thread, waited for elsewhere. Without a watcher thread the
    // first call scans on the caller's thread.
    List list();
    // Counts rebuilds; changes after every new list.
    std::uint64_t generation() const { return generation_.load(); }
    // Asks for a rebuild in the background.
    void refresh();

private:
    void run();
    void rebuild();
    bool watch_folders(int fd);

    const Folders folders_;
    mutable std::mutex mutex_;
    List list_;
    std::int64_t built_at_ = 0;  // steady seconds
    bool watching_ = false;
    std::atomic<std::uint64_t> generation_{0};
    std::mutex build_mutex_;  // one scan at a time

    tl_internal::WakeFd wake_;  // refresh and stop
    int inotify_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::condition_variable ready_;  // the first list is there, or stopping
    std::map<int, std::string> watches_;
    std::thread thread_;
};

// The process-wide list over the session's folders.
Installed& shared();
List installed();

}  // namespace apps
