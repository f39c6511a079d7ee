#include "apps/installed.h"

#include <QCoreApplication>
#include <QThread>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "apps/names.h"
#include "kestrin/log.h"
#include "native/desktop_entry.h"

namespace apps {
namespace {

namespace fs = std::filesystem;

// How long changes are gathered before a rebuild.
constexpr int kSettleMs = 150;
// Without working watches, how old a list may get before a call rebuilds it.
constexpr std::int64_t kStaleSeconds = 30;

std::int64_t steady_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == sep) {
            cur += sep;
            ++i;
        } else if (text[i] == sep) {
            if (!cur.empty())
                out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += text[i];
        }
    }
    if (!cur.empty())
        out.push_back(std::move(cur));
    return out;
}

bool shown_here(const desktop_entry::Entry& e, const std::vector<std::string>& desktops) {
    if (auto only = e.get("OnlyShowIn")) {
        bool hit = false;
        for (const auto& d : split(*only, ';'))
            hit = hit || std::find(desktops.begin(), desktops.end(), d) != desktops.end();
        if (!hit)
            return false;
    }
    if (auto never = e.get("NotShowIn")) {
        for (const auto& d : split(*never, ';'))
            if (std::find(desktops.begin(), desktops.end(), d) != desktops.end())
                return false;
    }
    return true;
}

void add_unique(std::vector<std::string>& list, std::string dir) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!dir.empty() && std::find(list.begin(), list.end(), dir) == list.end())
        list.push_back(std::move(dir));
}

bool on_main_thread() {
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

List empty_list() {
    static const List empty = std::make_shared<const std::vector<App>>();
    return empty;
}

}  // namespace

Folders session_folders() {
    Folders f;
    for (auto& d : desktop_entry::data_dirs())
        add_unique(f.data_dirs, d);
    if (!f.data_dirs.empty()) {
        // Flatpak and snap exports, for sessions whose XDG_DATA_DIRS lacks them.
        const std::string& own = f.data_dirs.front();
        add_unique(f.data_dirs, fs::path(own).append("flatpak/exports/share").string());
    }
    add_unique(f.data_dirs, "/var/lib/flatpak/exports/share");
    add_unique(f.data_dirs, "/var/lib/snapd/desktop");
    f.locale = desktop_entry::message_locale();
    if (const char* d = std::getenv("XDG_CURRENT_DESKTOP"))
        f.desktops = split(d, ':');
    return f;
}

std::optional<App> read_app(const std::string& path, const std::string& id, const Folders& folders) {
    auto entry = desktop_entry::read(path);
    if (!entry.ok()) {
        kestrin::log_line("installed applications: skipped " + entry.error().text);
        return std::nullopt;
    }
    const auto& e = *entry;
    if (e.get("Type") != "Application" || e.flag("Hidden") || e.flag("NoDisplay"))
        return std::nullopt;
    if (!shown_here(e, folders.desktops))
        return std::nullopt;
    if (auto try_exec = e.get("TryExec"); try_exec && !try_exec->empty() && !desktop_entry::program_exists(*try_exec))
        return std::nullopt;
    App app;
    app.id = id;
    app.path = path;
    const std::string stem = id.size() > 8 && id.ends_with(".desktop") ? id.substr(0, id.size() - 8) : id;
    std::vector<std::string> names;
    if (auto local = e.localized("Name", folders.locale); local && !local->empty())
        names.push_back(*local);
    if (auto plain = e.get("Name"); plain && !plain->empty())
        names.push_back(*plain);
    names.push_back(stem);
    app.name = names.front();
    for (const auto& n : names) {
        Alias a{fold(n), {}};
        if (std::any_of(app.aliases.begin(), app.aliases.end(), [&](const Alias& b) { return b.folded == a.folded; }))
            continue;
        a.initials = initials(a.folded);
        app.aliases.push_back(std::move(a));
    }
    app.lower = fold(stem);
    app.icon = e.get("Icon").value_or("");
    app.wm_class = e.get("StartupWMClass").value_or("");
    if (auto exec = e.get("Exec")) {
        if (auto words = desktop_entry::split_exec(*exec); words.ok() && !words->empty())
            app.program = words->front();
    }
    return app;
}

std::vector<App> scan(const Folders& folders) {
    std::vector<App> out;
    std::set<std::string> seen;
    for (std::size_t d = 0; d < folders.data_dirs.size(); ++d) {
        const std::string root = folders.data_dirs[d] + "/applications";
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
        std::vector<std::pair<std::string, std::string>> found;  // id, path
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string p = it->path().string();
            if (!p.ends_with(".desktop") || it->is_directory(ec))
                continue;
            std::string id = p.substr(root.size() + 1);
            std::replace(id.begin(), id.end(), '/', '-');
            found.emplace_back(std::move(id), p);
        }
        std::sort(found.begin(), found.end());
        for (auto& [id, p] : found) {
            if (!seen.insert(id).second)
                continue;  // an earlier folder has this id, also when it hid it
            if (auto app = read_app(p, id, folders)) {
                app->user = d == 0;
                out.push_back(std::move(*app));
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const App& a, const App& b) { return a.lower < b.lower; });
    out.erase(std::unique(out.begin(), out.end(), [](const App& a, const App& b) { return a.lower == b.lower; }),
              out.end());
    return out;
}

Installed::Installed(Folders folders, bool watch) : folders_(std::move(folders)) {
    if (!watch)
        return;
    if (!wake_.valid())
        return;
    // Watches are set before the first scan, so no change falls between them.
    inotify_fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    watching_ = inotify_fd_ >= 0 && watch_folders(inotify_fd_);
    thread_ = std::thread([this] { run(); });
}

Installed::~Installed() {
    stop();
}

void Installed::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    ready_.notify_all();
    wake_.wake();
    if (thread_.joinable())
        thread_.join();
}

List Installed::list() {
    std::unique_lock lock(mutex_);
    if (!list_ && thread_.joinable()) {
        // The first scan runs on the watcher thread: the main thread goes on
        // with an empty list, other threads wait for it.
        if (on_main_thread())
            return empty_list();
        ready_.wait(lock, [&] { return list_ || stop_; });
        return list_ ? list_ : empty_list();
    }
    if (list_) {
        if (watching_ || steady_seconds() - built_at_ < kStaleSeconds)
            return list_;
        if (wake_.valid() && thread_.joinable()) {
            // Stale without working watches: rebuilt in the background.
            wake_.wake();
            return list_;
        }
    }
    lock.unlock();
    rebuild();
    lock.lock();
    return list_;
}

void Installed::refresh() {
    if (!wake_.valid() || !thread_.joinable()) {
        // No watcher thread: the next list() rebuilds.
        std::lock_guard lock(mutex_);
        built_at_ = steady_seconds() - kStaleSeconds;
        return;
    }
    wake_.wake();
}

void Installed::rebuild() {
    std::lock_guard build(build_mutex_);
    auto fresh = std::make_shared<const std::vector<App>>(scan(folders_));
    {
        std::lock_guard lock(mutex_);
        list_ = std::move(fresh);
        built_at_ = steady_seconds();
        ++generation_;
    }
    ready_.notify_all();
}

bool Installed::watch_folders(int fd) {
    // Adding a watch again for a watched folder only gives its id back, so
    // folders stay watched through a rebuild.
    bool all = true;
    constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                       IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    auto add = [&](const std::string& dir, uint32_t mask) {
        const int wd = ::inotify_add_watch(fd, dir.c_str(), mask);
        if (wd >= 0)
            watches_[wd] = dir;
        else if (errno == ENOSPC || errno == ENOMEM)
            all = false;
        return wd >= 0;
    };
    for (const auto& data : folders_.data_dirs) {
        // The data folder itself only for an "applications" folder coming or going.
        add(data, IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
        const std::string root = data + "/applications";
        if (!add(root, kFolderEvents))
            continue;
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                add(it->path().string(), kFolderEvents);
    }
    return all;
}

void Installed::run() {
    const int fd = inotify_fd_;
    auto set_watching = [&](bool on) {
        std::lock_guard lock(mutex_);
        watching_ = on;
    };
    // Changes are gathered until kSettleMs after the first one, however
    // many follow, so a steady stream can't hold a rebuild off.
    // The first list is built at once.
    bool dirty = true;
    std::chrono::steady_clock::time_point due = std::chrono::steady_clock::now();
    auto mark = [&] {
        if (!dirty)
            due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
        dirty = true;
    };
    alignas(inotify_event) char buf[16384];
    while (!stop_) {
        pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {fd, POLLIN, 0}};
        int timeout = -1;
        if (dirty) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        const int ready = ::poll(fds, fd >= 0 ? 2 : 1, timeout);
        if (stop_)
            break;
        if (dirty && std::chrono::steady_clock::now() >= due) {
            dirty = false;
            if (fd >= 0)
                set_watching(watch_folders(fd));
            rebuild();
            continue;
        }
        if (ready < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            wake_.drain();
            mark();
        }
        if (fd >= 0 && (fds[1].revents & POLLIN)) {
            for (;;) {
                const ssize_t len = ::read(fd, buf, sizeof buf);
                if (len <= 0)
                    break;
                for (char* p = buf; p < buf + len;) {
                    auto* ev = reinterpret_cast<inotify_event*>(p);
                    p += sizeof(inotify_event) + ev->len;
                    if (ev->mask & IN_Q_OVERFLOW) {
                        mark();
                        continue;
                    }
                    auto w = watches_.find(ev->wd);
                    if (w == watches_.end())
                        continue;
                    if (ev->mask & IN_IGNORED) {
                        watches_.erase(w);
                        mark();
                        continue;
                    }
                    const bool data_folder = std::find(folders_.data_dirs.begin(), folders_.data_dirs.end(),
                                                       w->second) != folders_.data_dirs.end();
                    if (data_folder && !(ev->len && std::string_view(ev->name) == "applications"))
                        continue;
                    mark();
                }
            }
        }
    }
    if (fd >= 0)
        ::close(fd);
}

Installed& shared() {
    static Installed installed(session_folders());
    // The watcher thread must not outlive the objects a rebuild reads: it
    // ends with the application object, not among the static destructors.
    static const bool stops = [] {
        if (QCoreApplication::instance())
            qAddPostRoutine([] { shared().stop(); });
        return true;
    }();
    (void)stops;
    return installed;
}

List installed() {
    return shared().list();
}

}  // namespace apps
