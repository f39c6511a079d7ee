// Live refresh and the status line. Disk changes come from the search engine
// for the folders it follows, and from the tab's own watch on the shown,
// expanded and column folders it does not follow (all of them while the
// engine is off or its first index is built); either way they are gathered
// for 100 ms (1 s while search results are shown) and applied as one batch.
// The folders shown as rows have their counts and sizes shown: the newest few
// of them that nothing else follows are watched too.
// The index status is polled once a second only while the first index is
// built; after that it follows the engine's changes. Volumes follow the mount
// table and the GVfs folder as they change.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "finder/finder.h"
#include "finder/interest.h"
#include "finder/places/gvfs.h"
#include "finder/places/trash_can.h"
#include "listing/entry.h"
#include "listing/format.h"
#include "ui/channel.h"

namespace finder {

namespace {

// Keeps the engine subscription and the receiving end of its channel together.
struct Subscription {
    std::shared_ptr<void> token;
    std::optional<ui::Receiver<std::vector<SearchPort::Change>>> receiver;
};

bool hits(const SearchPort::Change& change, const std::string& dir) {
    return same_path(change.path, dir) || (change.kind == 1 && at_or_below(dir, change.path));
}

// The folders above `dir`, nearest first.
std::vector<std::string> folders_above(const std::string& dir) {
    std::vector<std::string> out;
    for (auto at = parent_of(dir); at; at = parent_of(*at))
        out.push_back(*at);
    return out;
}

// Where the folder at `folder` (identity `id`) went, looked for in the folders
// that changed: the item that moved is the folder itself or a folder above it,
// a child of a changed folder on the way; the folder is found below a
// subfolder of a changed folder under the same path as before. Gives (old
// path, new path) of the item that moved.
std::optional<std::pair<std::string, std::string>> find_moved(const std::string& folder, const FolderId& id,
                                                              const std::vector<std::string>& changed) {
    std::vector<std::string> tops;  // candidates for the item that moved
    for (const std::string& dir : changed) {
        if (!at_or_below(folder, dir) || !folder.starts_with(dir))
            continue;
        std::string top = folder;
        if (!same_path(folder, dir)) {
            const std::size_t from = dir.ends_with('/') ? dir.size() : dir.size() + 1;
            top = folder.substr(0, folder.find('/', from));
        }
        if (std::find(tops.begin(), tops.end(), top) == tops.end())
            tops.push_back(top);
    }
    for (const std::string& dir : changed) {
        QDirIterator it(QFile::decodeName(QByteArray::fromStdString(dir)),
                        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        while (it.hasNext()) {
            const std::string sub = QFile::encodeName(it.next()).toStdString();
            for (const std::string& top : tops) {
                if (same_path(sub, top))
                    continue;
                const std::string now = sub + folder.substr(top.size());
                if (folder_id(now) == id)
                    return std::make_pair(top, sub);
            }
        }
    }
    return std::nullopt;
}

// Tells the tabs when a volume may have come or gone: the mount table reports
// a change through POLLPRI on /proc/self/mountinfo, the GVfs folder through
// inotify (its parent while it doesn't exist). Main thread; lives as long as
// the application.
class VolumeWatch {
public:
    static VolumeWatch& get() {
        static auto* watch = new VolumeWatch;
        return *watch;
    }
    void add(Finder* tab) {
        std::erase_if(tabs_, [](const QPointer<Finder>& t) { return t.isNull(); });
        tabs_.emplace_back(tab);
        if (gvfs_)
            watch_gvfs();  // the GVfs folder follows XDG_RUNTIME_DIR
    }

private:
    VolumeWatch() {
        QObject* app = QCoreApplication::instance();
        if (!app)
            return;
        int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            auto* mounts = new QSocketNotifier(fd, QSocketNotifier::Exception, app);
            QObject::connect(mounts, &QSocketNotifier::activated, app, [this] { tell(); });
        }
        gvfs_ = new QFileSystemWatcher(app);
        QObject::connect(gvfs_, &QFileSystemWatcher::directoryChanged, app, [this] {
            watch_gvfs();
            tell();
        });
        watch_gvfs();
    }
    void watch_gvfs() {
        const QString root = QFile::decodeName(QByteArray::fromStdString(gvfs::fuse_root()));
        const QString parent = root.section('/', 0, -2);
        const QString want = QFileInfo(root).isDir() ? root : parent;
        const QStringList have = gvfs_->directories();
        if (have == QStringList{want})
            return;
        if (!have.isEmpty())
            gvfs_->removePaths(have);
        if (!want.isEmpty())
            gvfs_->addPath(want);
    }
    void tell() {
        for (const QPointer<Finder>& tab : tabs_)
            if (tab)
                tab->refresh_volumes();
    }
    QFileSystemWatcher* gvfs_ = nullptr;
    std::vector<QPointer<Finder>> tabs_;
};

}  // namespace

// Watches folders for their own rename, move or deletion alone: unlike a
// QFileSystemWatcher it is not told of what changes in them. Each folder goes
// with the folders to report when that happens; its watch ends then (a later
// set() watches what is at its path again).
class SelfWatch : public QObject {
public:
    SelfWatch(QObject* parent, std::function<void(std::vector<std::string>)> gone)
        : QObject(parent), gone_(std::move(gone)) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0)
            return;
        auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { read(); });
    }
    ~SelfWatch() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SelfWatch(const SelfWatch&) = delete;
    SelfWatch& operator=(const SelfWatch&) = delete;

    // Watches exactly the folders of `wanted` (those that can be watched).
    void set(std::map<std::string, std::vector<std::string>> wanted) {
        if (fd_ < 0)
            return;
        for (auto it = watches_.begin(); it != watches_.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            const int wd = it->second.wd;
            it = watches_.erase(it);
            drop(wd);
        }
        for (auto& [dir, reports] : wanted) {
            auto it = watches_.find(dir);
            if (it == watches_.end()) {
                const int wd = ::inotify_add_watch(fd_, dir.c_str(), IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW);
                if (wd < 0)
                    continue;
                it = watches_.emplace(dir, Watch{wd, {}}).first;
            }
            it->second.reports = std::move(reports);
        }
    }

private:
    struct Watch {
        int wd;
        std::vector<std::string> reports;
    };

    // Ends watch `wd` unless another path names the same folder.
    void drop(int wd) {
        if (std::none_of(watches_.begin(), watches_.end(), [&](const auto& w) { return w.second.wd == wd; }))
            ::inotify_rm_watch(fd_, wd);
    }

    void read() {
        std::vector<std::string> reports;
        auto take = [&](const Watch& w) {
            for (const std::string& dir : w.reports)
                if (std::find(reports.begin(), reports.end(), dir) == reports.end())
                    reports.push_back(dir);
        };
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                if (ev->mask & IN_Q_OVERFLOW) {
                    for (const auto& [dir, w] : watches_)
                        take(w);
                    continue;
                }
                if (!(ev->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED)))
                    continue;
                const bool gone = !(ev->mask & IN_IGNORED);  // else ended by the kernel or here
                for (auto it = watches_.begin(); it != watches_.end();) {
                    if (it->second.wd != ev->wd) {
                        ++it;
                        continue;
                    }
                    if (gone)
                        take(it->second);
                    it = watches_.erase(it);
                }
                if (ev->mask & IN_MOVE_SELF)
                    ::inotify_rm_watch(fd_, ev->wd);  // it would follow the folder to its new place
            }
        }
        if (!reports.empty())
            gone_(std::move(reports));
    }

    int fd_ = -1;
    std::map<std::string, Watch> watches_;
    std::function<void(std::vector<std::string>)> gone_;
};

std::optional<FolderId> folder_id(const std::string& path) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) != 0)
        return std::nullopt;
    FolderId out;
    out.id = {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
    if (st.stx_mask & STATX_BTIME)
        out.born_ns = st.stx_btime.tv_sec * 1'000'000'000LL + st.stx_btime.tv_nsec;
    return out;
}

void Finder::refresh_volumes() {
    // What the engine follows may have changed with the mount table.
    follows_.clear();
    sync_watches();
    watch_rows();
    auto names = volume_names();
    if (names == volumes)
        return;
    // A volume that came or went changed its whole tree: what the tab shows
    // on it is listed again (the engine reports nothing for a drive it does
    // not index).
    const auto shown = shown_for_changes();
    std::vector<SearchPort::Change> moved;
    auto note_missing = [&](const std::vector<std::string>& from, const std::vector<std::string>& in) {
        for (const auto& point : from) {
            const bool on_it =
                shown.everything || std::any_of(shown.roots.begin(), shown.roots.end(),
                                                [&](const auto& root) { return at_or_below(root, point); });
            if (on_it && std::find(in.begin(), in.end(), point) == in.end())
                moved.push_back({point, 1});
        }
    };
    note_missing(names, volumes);
    note_missing(volumes, names);
    volumes = std::move(names);
    if (!moved.empty())
        queue_changes(std::move(moved));
    Q_EMIT volumes_changed();
    Q_EMIT changed();
}

void ChangeInterest::set(Shown shown) {
    std::lock_guard lock(mutex_);
    shown_ = std::move(shown);
}

std::vector<SearchPort::Change> ChangeInterest::keep(std::vector<SearchPort::Change> changes) {
    std::lock_guard lock(mutex_);
    if (shown_.everything)
        return changes;
    const auto now = std::chrono::steady_clock::now();
    while (!dropped_.empty() && (dropped_.size() > 512 || now - dropped_.front().first > kMoveGap))
        dropped_.pop_front();
    auto above = [&](const SearchPort::Change& c) {
        return std::any_of(shown_.above.begin(), shown_.above.end(),
                           [&](const std::string& dir) { return same_path(c.path, dir); });
    };
    if (shown_.looking ||
        (shown_.id && std::any_of(changes.begin(), changes.end(), above) && folder_id(shown_.folder) != shown_.id)) {
        for (auto& [when, c] : dropped_)
            changes.push_back(std::move(c));
        dropped_.clear();
        return changes;
    }
    std::vector<SearchPort::Change> kept;
    for (auto& c : changes) {
        const bool wanted =
            std::any_of(shown_.roots.begin(), shown_.roots.end(),
                        [&](const std::string& root) {
                            return at_or_below(c.path, root) || (c.kind == 1 && at_or_below(root, c.path));
                        }) ||
            std::any_of(shown_.folders.begin(), shown_.folders.end(),
                        [&](const std::string& dir) { return hits(c, dir); });
        if (wanted)
            kept.push_back(std::move(c));
        else if (!shown_.above.empty())
            dropped_.emplace_back(now, std::move(c));
    }
    return kept;
}

ChangeInterest::Shown Finder::shown_for_changes() const {
    ChangeInterest::Shown shown;
    const bool finding = searching || !query.empty();
    if (finding && (this_mac || place)) {
        shown.everything = true;
        return shown;
    }
    if (place && !finding)
        return shown;  // a virtual place is not refreshed by disk changes
    shown.roots.push_back(folder);
    if (!column_root.empty())
        shown.roots.push_back(column_root);
    for (const auto& [dir, list] : columns)
        shown.roots.push_back(dir);
    for (const auto& dir : expanded)
        shown.roots.push_back(dir);
    if (unlisted_above_)
        shown.folders.push_back(*unlisted_above_);
    if (!place && shown_id_) {
        shown.above = folders_above(folder);
        shown.folder = folder;
        shown.id = shown_id_;
    }
    shown.looking = lost_.has_value();
    return shown;
}

void Finder::publish_interest() {
    if (interest_)
        interest_->set(shown_for_changes());
}

void Finder::watch_disk() {
    lost_timer_.setSingleShot(true);
    connect(&lost_timer_, &QTimer::timeout, this, &Finder::end_looking);
    // What is shown changes with the view, the listings and (in the column
    // view) the selected folder.
    connect(this, &Finder::changed, this, &Finder::sync_watches);
    connect(this, &Finder::selection_changed, this, &Finder::sync_watches);
    if (!search) {
        index_status = "kestrin unavailable";
        sync_watches();
        return;
    }
    // The engine reports changes once its index is there; until then (a first
    // build lists the whole disk) every shown folder is watched here as well.
    engine_ready_ = search->status().ready;
    auto [tx, rx] = ui::channel<std::vector<SearchPort::Change>>();
    auto sub = std::make_shared<Subscription>();
    sub->receiver.emplace(std::move(rx));
    sub->receiver->listen(this, [this](std::vector<SearchPort::Change> changes) {
        ++change_notices;
        queue_changes(std::move(changes));
    });
    interest_ = std::make_shared<ChangeInterest>();
    sync_watches();  // from the start, so nothing made during the first listing is missed
    sub->token = search->on_change(
        [tx = std::move(tx), interest = interest_](std::vector<SearchPort::Change> changes) mutable {
            changes = interest->keep(std::move(changes));
            if (!changes.empty())
                tx.send(std::move(changes));
        });
    change_token_ = sub;
}

std::vector<std::string> Finder::shown_on_disk() const {
    std::vector<std::string> out;
    auto add = [&](const std::string& dir) {
        if (std::none_of(out.begin(), out.end(), [&](const std::string& d) { return same_path(d, dir); }))
            out.push_back(dir);
    };
    if (!place) {
        add(folder);
        // A folder that can't be listed: the folder above it, whose changes
        // may bring it back.
        if (unlisted_above_)
            add(*unlisted_above_);
        if (view == settings::ViewKind::Columns) {
            // The columns from the root of the strip down to the folder, and
            // the one of a single selected folder.
            for (auto at = parent_of(folder); at && !column_root.empty() && at_or_below(*at, column_root);
                 at = parent_of(*at)) {
                add(*at);
                if (same_path(*at, column_root))
                    break;
            }
            if (selection.size() == 1 && cursor && *cursor < items.size() && items[*cursor].is_dir &&
                !listing::is_package(items[*cursor].path))
                add(items[*cursor].path);
        }
    }
    for (const auto& dir : expanded)
        add(dir);
    return out;
}

namespace {

std::vector<std::string> watched_by(const QFileSystemWatcher* watcher) {
    std::vector<std::string> out;
    if (watcher) {
        for (const QString& dir : watcher->directories())
            out.push_back(QFile::encodeName(dir).toStdString());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Makes `watcher` watch exactly `dirs`; a watcher is made (reporting each
// changed folder to `tab`) or dropped as needed.
void watch_exactly(QFileSystemWatcher*& watcher, const std::vector<std::string>& dirs, Finder* tab,
                   std::function<void(const std::string&)> changed) {
    if (dirs.empty()) {
        if (watcher) {
            watcher->deleteLater();
            watcher = nullptr;
        }
        return;
    }
    if (!watcher) {
        watcher = new QFileSystemWatcher(tab);
        QObject::connect(
            watcher, &QFileSystemWatcher::directoryChanged, tab,
            [changed = std::move(changed)](const QString& dir) { changed(QFile::encodeName(dir).toStdString()); });
    }
    QStringList wanted;
    for (const auto& dir : dirs)
        wanted << QFile::decodeName(QByteArray::fromStdString(dir));
    QStringList current = watcher->directories();
    QStringList drop;
    for (const auto& d : current) {
        if (!wanted.contains(d))
            drop << d;
    }
    if (!drop.isEmpty())
        watcher->removePaths(drop);
    QStringList add;
    for (const auto& d : wanted) {
        if (!current.contains(d))
            add << d;
    }
    if (!add.isEmpty())
        watcher->addPaths(add);
}

}  // namespace

std::vector<std::string> Finder::own_watches() const {
    return watched_by(watcher_);
}

std::vector<std::string> Finder::row_watches() const {
    return watched_by(rows_watcher_);
}

void Finder::sync_watches() {
    publish_interest();
    std::vector<std::string> dirs = shown_on_disk();
    std::vector<std::string> above;
    if (!place)
        above = folders_above(folder);
    if (search && engine_ready_) {
        // The answers are kept for the folders shown, until the mounts change.
        std::map<std::string, bool> known;
        auto followed = [&](const std::string& dir) {
            auto it = follows_.find(dir);
            const bool yes = it != follows_.end() ? it->second : search->follows(dir);
            known.emplace(dir, yes);
            return yes;
        };
        std::erase_if(dirs, followed);
        std::erase_if(above, followed);
        follows_ = std::move(known);
    }
    auto report = [this](const std::string& dir) { queue_changes({SearchPort::Change{dir, 0}}); };
    watch_exactly(watcher_, dirs, this, report);
    // Each folder above watched here changes when it or the folder on the way
    // below it is renamed, moved or deleted; nothing else there matters.
    std::map<std::string, std::vector<std::string>> gone_reports;
    if (!above.empty()) {
        auto is_above = [&](const std::string& dir) {
            return std::find(above.begin(), above.end(), dir) != above.end();
        };
        std::vector<std::string> way = folders_above(folder);
        way.insert(way.begin(), folder);
        for (std::size_t i = 0; i < way.size(); ++i) {
            std::vector<std::string> reports;
            if (i > 0 && is_above(way[i]))
                reports.push_back(way[i]);
            if (i + 1 < way.size() && is_above(way[i + 1]))
                reports.push_back(way[i + 1]);
            if (!reports.empty())
                gone_reports.emplace(way[i], std::move(reports));
        }
    }
    if (gone_reports.empty()) {
        if (above_watch_)
            above_watch_->deleteLater();
        above_watch_ = nullptr;
    } else {
        if (!above_watch_) {
            above_watch_ = new SelfWatch(this, [this](std::vector<std::string> dirs) {
                ++above_notices;
                std::vector<SearchPort::Change> changes;
                for (auto& dir : dirs)
                    changes.push_back({std::move(dir), 0});
                queue_changes(std::move(changes));
            });
        }
        above_watch_->set(std::move(gone_reports));
    }
    // The rows of a folder left (or of none shown) are no longer watched.
    if (rows_watcher_ && (place || searching || !same_path(rows_of_, folder)))
        watch_rows();
}

void Finder::watch_rows() {
    std::vector<std::string> watch;
    if (place || searching || !listed || !same_path(*listed, folder)) {
        rows_of_.clear();
        rows_listed_.clear();
        rows_came_.clear();
    } else {
        if (!same_path(rows_of_, folder)) {
            rows_of_ = folder;
            rows_listed_.clear();
            rows_came_.clear();
        }
        struct Row {
            std::uint64_t came;  // 0: listed with its folder
            std::int64_t modified;
            const std::string* path;
        };
        std::vector<Row> rows;
        std::unordered_set<std::string> listed_now;
        std::unordered_map<std::string, std::uint64_t> came_now;
        const std::vector<std::string> on_disk = shown_on_disk();
        auto take = [&](const std::string& parent, const std::vector<listing::Entry>& list) {
            listed_now.insert(parent);
            const bool seen = rows_listed_.count(parent) > 0;
            for (const auto& e : list) {
                if (!e.is_dir || (e.hidden && !show_hidden) ||
                    std::any_of(on_disk.begin(), on_disk.end(), [&](const auto& d) { return same_path(d, e.path); }))
                    continue;
                std::uint64_t came = 0;
                if (auto it = rows_came_.find(e.path); it != rows_came_.end())
                    came = it->second;
                else if (seen)
                    came = ++rows_counter_;
                if (came)
                    came_now.emplace(e.path, came);
                rows.push_back({came, e.modified, &e.path});
            }
        };
        take(folder, entries);
        for (const auto& dir : expanded) {
            if (auto it = children.find(dir); it != children.end())
                take(dir, it->second);
        }
        rows_listed_ = std::move(listed_now);
        rows_came_ = std::move(came_now);
        const auto newer = [](const Row& a, const Row& b) {
            return a.came != b.came ? a.came > b.came : a.modified > b.modified;
        };
        const std::size_t n = std::min(rows.size(), kRowWatches);
        std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n), rows.end(), newer);
        const bool ask = search && engine_ready_;
        for (std::size_t i = 0; i < n; ++i) {
            if (!ask || !search->follows(*rows[i].path))
                watch.push_back(*rows[i].path);
        }
    }
    auto report = [this](const std::string& dir) { queue_changes({SearchPort::Change{dir, 0}}); };
    watch_exactly(rows_watcher_, watch, this, report);
}

void Finder::queue_changes(std::vector<SearchPort::Change> changes) {
    for (auto& c : changes)
        pending_changes_.push_back(std::move(c));
    if (!pending_changes_.empty() && !batch_timer_.isActive())
        batch_timer_.start(searching ? 1000 : 100);
}

void Finder::flush_changes() {
    auto batch = std::move(pending_changes_);
    pending_changes_.clear();
    if (!batch.empty())
        apply_changes(batch);
    if (!status_timer_.isActive())
        status_tick();
}

void Finder::hold_changes(const std::vector<SearchPort::Change>& batch) {
    std::vector<std::string> roots{folder};
    if (!column_root.empty())
        roots.push_back(column_root);
    for (const auto& [dir, list] : columns)
        roots.push_back(dir);
    roots.insert(roots.end(), expanded.begin(), expanded.end());
    for (const auto& c : batch) {
        const bool touches = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
            return at_or_below(c.path, root) || (c.kind == 1 && at_or_below(root, c.path));
        });
        if (touches && held_keys_.insert(std::to_string(c.kind) + c.path).second)
            held_changes_.push_back(c);
    }
}

bool Finder::moved_away(const std::vector<SearchPort::Change>& batch) const {
    if (place || !shown_id_ || !listed || !same_path(*listed, folder))
        return false;
    const bool near = std::any_of(batch.begin(), batch.end(),
                                  [&](const SearchPort::Change& c) { return at_or_below(folder, c.path); });
    return near && folder_id(folder) != shown_id_;
}

void Finder::find_moved_folder(std::vector<SearchPort::Change> batch, const std::string& from, const FolderId& id,
                               std::vector<std::string> changed) {
    std::unordered_set<std::string> have(changed.begin(), changed.end());
    for (const auto& c : batch)
        if (have.insert(c.path).second)
            changed.push_back(c.path);
    finding_moved_ = std::move(batch);
    QPointer<Finder> guard(this);
    ui::background([guard, from, id, changed = std::move(changed)] {
        auto found = find_moved(from, id, changed);
        ui::on_main([guard, from, id, changed, found = std::move(found)] {
            if (guard)
                guard->moved_folder_found(from, id, changed, found);
        });
    });
}

void Finder::moved_folder_found(const std::string& from, const FolderId& id, const std::vector<std::string>& changed,
                                std::optional<std::pair<std::string, std::string>> found) {
    auto batch = std::move(*finding_moved_);
    finding_moved_.reset();
    if (!same_path(folder, from)) {
        apply_changes(batch);  // followed already (another tab found it first) or left
        return;
    }
    if (found && !trash::contains(found->second)) {
        end_looking();
        follow_moves({*found});
        return;
    }
    if (!lost_) {
        // Gone from the places watched: as for a folder deleted, the tab keeps
        // its path and lists the folder again when it comes back. For a moment
        // every change is looked at, in case the other half of a move was late.
        lost_ = LostFolder{from, id, changed};
        lost_timer_.start(kMoveGap);
        shown_id_.reset();
        publish_interest();
        if (!searching && std::none_of(batch.begin(), batch.end(), [&](const auto& c) { return hits(c, folder); }))
            batch.push_back({folder, 0});
    }
    apply_listing_changes(batch);
}

void Finder::end_looking() {
    lost_timer_.stop();
    if (lost_) {
        lost_.reset();
        publish_interest();
    }
}

void Finder::apply_changes(const std::vector<SearchPort::Change>& batch) {
    if (finding_moved_) {
        finding_moved_->insert(finding_moved_->end(), batch.begin(), batch.end());
        return;
    }
    if (lost_ && same_path(folder, lost_->from)) {
        find_moved_folder(batch, lost_->from, lost_->id, lost_->changed);
        return;
    }
    if (moved_away(batch)) {
        find_moved_folder(batch, folder, *shown_id_, {});
        return;
    }
    apply_listing_changes(batch);
}

void Finder::apply_listing_changes(const std::vector<SearchPort::Change>& batch) {
    if (searching) {
        bool rerun = false;
        if (by_contents) {
            for (const auto& item : items) {
                auto parent = parent_of(item.path);
                if (!parent)
                    continue;
                for (const auto& c : batch) {
                    if (hits(c, *parent)) {
                        rerun = true;
                        break;
                    }
                }
                if (rerun)
                    break;
            }
        } else if (this_mac) {
            rerun = true;
        } else {
            for (const auto& c : batch) {
                if (at_or_below(c.path, folder)) {
                    rerun = true;
                    break;
                }
            }
        }
        if (rerun)
            search_for(true);
        if (!place)
            hold_changes(batch);
        return;
    }
    if (place)
        return;
    bool folder_hit = false, whole = false;
    for (const auto& c : batch) {
        if (hits(c, folder) || (unlisted_above_ && hits(c, *unlisted_above_))) {
            folder_hit = true;
            whole = whole || c.kind == 1;
        }
    }
    if (folder_hit && unlisted_above_)
        load(std::nullopt);
    else if (folder_hit && !refresh_in_place(whole))
        load(cursor_path());
    else if (folder_hit)
        read_free_space();  // a listing reads it; rows refreshed in place don't
    std::vector<std::string> relist;
    for (const auto& dir : expanded) {
        for (const auto& c : batch) {
            if (hits(c, dir)) {
                relist.push_back(dir);
                break;
            }
        }
    }
    for (const auto& dir : relist)
        load_children(dir);
    // A collapsed folder's kept listing is not watched: it goes when its
    // folder changes, so the next expansion lists the folder afresh.
    std::erase_if(children, [&](const auto& kv) {
        if (expanded.count(kv.first))
            return false;
        return std::any_of(batch.begin(), batch.end(), [&](const auto& c) { return hits(c, kv.first); });
    });
    std::erase_if(columns, [&](const auto& kv) {
        for (const auto& c : batch) {
            if (hits(c, kv.first))
                return true;
        }
        return false;
    });
    std::vector<std::string> shown = shown_folders();
    // A change in a counted folder (or above it, for a whole subtree) makes
    // its count stale.
    const std::size_t counted = item_counts.size();
    std::erase_if(item_counts, [&](const auto& kv) {
        return std::any_of(batch.begin(), batch.end(), [&](const auto& c) { return hits(c, kv.first); });
    });
    if (item_counts.size() != counted)
        count_items();
    std::vector<std::string> stale_shown;
    for (auto it = sizes.begin(); it != sizes.end();) {
        bool stale = false;
        for (const auto& c : batch) {
            if (at_or_below(c.path, it->first)) {
                stale = true;
                break;
            }
        }
        if (!stale) {
            ++it;
            continue;
        }
        bool is_shown = std::any_of(shown.begin(), shown.end(), [&](const std::string& s) { return s == it->first; });
        if (is_shown) {
            stale_shown.push_back(it->first);
            ++it;
        } else {
            it = sizes.erase(it);
        }
    }
    if (!stale_shown.empty())
        update_sizes(stale_shown);
}

void Finder::poll_index_status() {
    VolumeWatch::get().add(this);
    status_timer_.setInterval(1000);
    connect(&status_timer_, &QTimer::timeout, this, [this] { status_tick(); });
    if (search)
        status_timer_.start();
    QMetaObject::invokeMethod(
        this,
        [this] {
            status_tick();
            refresh_volumes();
        },
        Qt::QueuedConnection);
}

void Finder::status_tick() {
    bool redraw = false;
    if (search) {
        auto st = search->status();
        std::string text;
        if (!st.ready) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "indexing: %.1fM entries so far (the first run lists the whole disk, ~25s)",
                          static_cast<double>(st.listed) / 1'000'000.0);
            text = buf;
        } else {
            text = listing::thousands(st.entries) + " entries indexed";
            status_timer_.stop();  // from now on each batch of changes refreshes it
            if (!engine_ready_) {
                engine_ready_ = true;
                sync_watches();  // the folders the engine follows are no longer watched here
                watch_rows();
            }
        }
        if (text != index_status) {
            index_status = std::move(text);
            redraw = true;
        }
    }
    if (redraw)
        Q_EMIT index_status_changed();
}

std::vector<std::string> Finder::shown_folders() const {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        if (e.is_dir)
            out.push_back(e.path);
    }
    for (const auto& dir : expanded) {
        auto it = children.find(dir);
        if (it == children.end())
            continue;
        for (const auto& e : it->second) {
            if (e.is_dir)
                out.push_back(e.path);
        }
    }
    return out;
}

}  // namespace finder
