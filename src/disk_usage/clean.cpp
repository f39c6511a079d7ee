#include "disk_usage/clean.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QtCore/QFile>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <algorithm>

#include "finder/places/trash_can.h"
#include "listing/format.h"
#include "macos/files.h"
#include "search/search.h"
#include "usage/usage.h"

namespace disk_usage::clean {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDisarm = std::chrono::seconds(5);
// How long the Trash stays quiet before a reported change is measured: a move
// of many items reports each of them.
constexpr auto kSettle = std::chrono::milliseconds(250);

std::chrono::milliseconds since(Clock::time_point t) {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t),
                    std::chrono::milliseconds(0));
}

std::string last_name(const std::string& path) {
    return usage::display_name(path);
}

// Whether the item at its path is still the one that was measured.
bool unchanged(const cleanup::Found& f, bool exact) {
    struct stat st {};
    if (::lstat(f.path.c_str(), &st) != 0)
        return false;
    if (f.dev != 0 && (st.st_dev != f.dev || st.st_ino != f.ino))
        return false;
    if (!exact)
        return true;
    if (f.stamp != 0 && cleanup::stamp_of(st) != f.stamp)
        return false;
    return static_cast<std::int64_t>(st.st_mtime) == f.modified &&
           usage::counted_size(static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_blocks)) ==
               f.bytes;
}

// Why an item was left where it is: it is no longer what the list says.
constexpr const char* kChanged = "it changed since it was found";
// Or it is the last copy of its set still as it was found.
constexpr const char* kLastCopy = "no other copy of it is left as it was";

// How often a list that waits for the index looks whether it is ready.
constexpr auto kIndexPoll = std::chrono::seconds(1);

// The index as the rules ask it, setting `missed` when it has no answer
// (none is loaded yet). Used on one thread at a time.
cleanup::Index noting_misses(const cleanup::Index& index, bool& missed) {
    cleanup::Index out = index;
    out.files_at_least = [&missed, inner = index.files_at_least](const std::string& folder, std::uint64_t minimum) {
        auto files = inner ? inner(folder, minimum) : std::nullopt;
        missed = missed || !files;
        return files;
    };
    return out;
}

}  // namespace

List of_kind(cleanup::Kind kind) {
    return static_cast<List>(static_cast<std::uint8_t>(kind));
}

bool is_kind(List list) {
    return static_cast<std::uint8_t>(list) <= 3;
}

std::string counted(std::uint64_t n, const std::string& noun) {
    return n == 1 ? "1 " + noun : listing::thousands(n) + " " + noun + "s";
}

bool still_there(const Clean::Listed& item) {
    struct stat st {};
    if (::lstat(item.path.c_str(), &st) != 0)
        return false;
    return item.dev == 0 || (st.st_dev == item.dev && st.st_ino == item.ino);
}

Clean::Clean(Ports ports, QObject* parent) : QObject(parent), ports_(std::move(ports)) {
    if (!ports_.now)
        ports_.now = [] {
            return std::max<std::int64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count(),
                0);
        };
    disarm_ = std::make_unique<QTimer>();
    disarm_->setSingleShot(true);
    connect(disarm_.get(), &QTimer::timeout, this, [this] {
        if (empty_armed) {
            empty_armed = false;
            Q_EMIT changed();
        }
    });
    ticker_ = new QTimer(this);
    ticker_->setInterval(250);
    connect(ticker_, &QTimer::timeout, this, [this] { Q_EMIT changed(); });
    trash_settle_ = new QTimer(this);
    trash_settle_->setSingleShot(true);
    connect(trash_settle_, &QTimer::timeout, this, [this] {
        if (trash_stale_ && trash_asked_) {
            find_trash();
            Q_EMIT trash_changed();
        }
    });
    index_poll_ = new QTimer(this);
    index_poll_->setInterval(kIndexPoll);
    connect(index_poll_, &QTimer::timeout, this, [this] { index_polled(); });
    trash_watch_ = new QFileSystemWatcher(this);
    connect(trash_watch_, &QFileSystemWatcher::directoryChanged, this, [this] { trash_touched(); });
}

Clean::~Clean() {
    *alive_ = false;
    if (copy_progress)
        copy_progress->cancelled = true;
}

void Clean::open_list(List list) {
    page = list;
    notice.reset();
    empty_armed = false;
    if (list == List::Space) {
        for (List l : {List::Large, List::Installers, List::OldDownloads, List::Backups, List::Caches})
            if (!found.count(l) && !finding.count(l))
                find(l);
        find_trash();
    } else if (list == List::Large || is_kind(list)) {
        if (!found.count(list) && !finding.count(list))
            find(list);
    } else if (list == List::Copies) {
        if (!copies && !copy_progress)
            find_copies();
    }
    Q_EMIT changed();
}

void Clean::find(List list) {
    waiting_.erase(list);
    finding.insert(list);
    const auto started = Clock::now();
    auto index = ports_.index;
    auto roots = ports_.roots;
    auto now = ports_.now();
    auto opened = ports_.opened;
    tasks_.push_back(ui::spawn(
        this,
        [list, index, roots, now, opened](const ui::StopFlag&) {
            auto [root, home] = roots();
            const auto recent = opened ? opened() : cleanup::Opened{};
            bool missed = false;
            const cleanup::Index asked = noting_misses(index, missed);
            auto items = list == List::Large
                             ? cleanup::large(asked, root, recent)
                             : cleanup::category(static_cast<cleanup::Kind>(list), asked, home, now, recent);
            return std::make_pair(std::move(items), missed);
        },
        [this, list, started](std::pair<std::vector<cleanup::Found>, bool> result) {
            if (result.second && index_loading()) {
                wait_for_index(list);
                return;
            }
            auto& items = result.first;
            finding.erase(list);
            found[list] = {std::move(items), since(started)};
            if (list == List::Installers || list == List::Caches)
                tick_found(list);
            Q_EMIT changed();
        }));
}

bool Clean::index_loading() const {
    return ports_.index.loading && ports_.index.loading();
}

bool Clean::waiting(List list) const {
    return waiting_.count(list) != 0;
}

void Clean::wait_for_index(List list) {
    waiting_.insert(list);
    if (!index_poll_->isActive())
        index_poll_->start();
    Q_EMIT changed();
}

void Clean::index_polled() {
    if (index_loading())
        return;
    index_poll_->stop();
    for (List list : std::exchange(waiting_, {})) {
        if (list == List::Copies)
            find_copies();
        else
            find(list);
    }
}

void Clean::tick_found(List list) {
    for (const auto& f : found[list].first)
        if (!unticked.count(f.path))
            ticked.insert(f.path);
}

void Clean::find_trash() {
    trash_asked_ = true;
    trash_stale_ = false;
    trash_seen_ = trash::changes();
    ++trash_measurements;
    auto folders = ports_.trash_folders;
    trash_task_ = ui::spawn(
        this,
        [folders](const ui::StopFlag&) {
            std::optional<std::vector<TrashFolder>> out{std::in_place};
            for (const auto& folder : folders ? folders() : std::vector<std::string>{}) {
                const std::string files = folder + "/files";
                DIR* dir = ::opendir(files.c_str());
                if (!dir) {
                    struct stat st {};
                    if (::lstat(files.c_str(), &st) == 0) {
                        out.reset();  // there, but not readable
                        return out;
                    }
                    continue;
                }
                ::closedir(dir);
                usage::Progress progress;
                auto tree = usage::walk(files, progress);
                out->push_back({folder, tree ? tree->bytes : 0});
            }
            return out;
        },
        [this](std::optional<std::vector<TrashFolder>> measured) {
            if (!measured) {
                trash_state = TrashState::Unreadable;
                trash_bytes = 0;
                trash_folders.clear();
            } else {
                trash_state = TrashState::Measured;
                trash_folders = std::move(*measured);
                trash_bytes = 0;
                for (const auto& f : trash_folders)
                    trash_bytes += f.bytes;
            }
            watch_trash();
            if (empty_armed)
                empty_armed = false;  // the figure changed under the armed button
            Q_EMIT changed();
        });
}

void Clean::find_copies() {
    if (!ports_.searching)
        return;
    if (copy_progress)
        copy_progress->cancelled = true;
    auto progress = std::make_shared<cleanup::CopyProgress>();
    copy_progress = progress;
    copies.reset();
    waiting_.erase(List::Copies);
    const auto started = Clock::now();
    auto index = ports_.index;
    auto roots = ports_.roots;
    ticker_->start();
    copies_task_ = ui::spawn(
        this,
        [index, roots, progress](const ui::StopFlag&) {
            bool missed = false;
            auto found =
                cleanup::duplicates(noting_misses(index, missed), roots().second, cleanup::home_folder(), *progress);
            return std::make_pair(std::move(found), missed);
        },
        [this, started, progress](std::pair<std::optional<std::vector<cleanup::Copies>>, bool> outcome) {
            if (copy_progress != progress)
                return;
            copy_progress.reset();
            ticker_->stop();
            if (outcome.second && index_loading()) {
                wait_for_index(List::Copies);
                return;
            }
            auto& result = outcome.first;
            if (result) {
                copies = std::move(*result);
                copies_took = since(started);
            }
            Q_EMIT changed();
        });
}

void Clean::again() {
    // Only this page's ticks go; the other lists keep theirs.
    for (const auto& line : lines())
        if (const cleanup::Found* f = found_of(line))
            ticked.erase(f->path);
    notice.reset();
    if (page == List::Copies) {
        find_copies();
    } else if (page == List::Large || is_kind(page)) {
        found.erase(page);
        find(page);
    }
    Q_EMIT changed();
}

std::vector<Line> Clean::lines() const {
    std::vector<Line> out;
    if (page == List::Copies) {
        if (!copies)
            return out;
        for (std::size_t g = 0; g < copies->size(); ++g) {
            out.push_back({Line::Header, g, 0});
            for (std::size_t f = 0; f < (*copies)[g].files.size(); ++f)
                out.push_back({Line::Copy, g, f});
        }
    } else if (page == List::Large || is_kind(page)) {
        auto it = found.find(page);
        if (it == found.end())
            return out;
        for (std::size_t i = 0; i < it->second.first.size(); ++i)
            out.push_back({Line::Item, i, 0});
    }
    return out;
}

const cleanup::Found* Clean::found_of(const Line& line) const {
    if (line.kind == Line::Copy) {
        if (!copies || line.group >= copies->size() || line.file >= (*copies)[line.group].files.size())
            return nullptr;
        return &(*copies)[line.group].files[line.file];
    }
    if (line.kind == Line::Item) {
        auto it = found.find(page);
        if (it == found.end() || line.group >= it->second.first.size())
            return nullptr;
        return &it->second.first[line.group];
    }
    return nullptr;
}

std::pair<std::uint64_t, std::uint64_t> Clean::ticked_summary() const {
    std::set<std::string> counted_paths;
    std::uint64_t bytes = 0;
    for (const auto& line : lines()) {
        const cleanup::Found* f = found_of(line);
        if (f && ticked.count(f->path) && counted_paths.insert(f->path).second)
            bytes += f->frees;
    }
    return {counted_paths.size(), bytes};
}

std::optional<std::uint64_t> Clean::freeable() const {
    std::uint64_t sum = 0;
    for (auto kind : cleanup::kKinds) {
        auto it = found.find(of_kind(kind));
        if (it == found.end())
            return std::nullopt;
        for (const auto& f : it->second.first)
            sum += f.frees;
    }
    if (trash_state == TrashState::Measured)
        sum += trash_bytes;
    if (copies)
        for (const auto& c : *copies)
            sum += c.freeable;
    return sum;
}

bool Clean::all_ticked() const {
    auto rows = lines();
    bool any = false;
    for (const auto& line : rows) {
        if (const cleanup::Found* f = found_of(line)) {
            any = true;
            if (!ticked.count(f->path))
                return false;
        }
    }
    return any;
}

void Clean::toggle(const std::string& path) {
    if (ticked.erase(path)) {
        unticked.insert(path);
    } else {
        ticked.insert(path);
        unticked.erase(path);
    }
    notice.reset();
    Q_EMIT changed();
}

void Clean::tick_all() {
    const bool all = all_ticked();
    for (const auto& line : lines()) {
        if (const cleanup::Found* f = found_of(line)) {
            if (all) {
                ticked.erase(f->path);
                unticked.insert(f->path);
            } else {
                ticked.insert(f->path);
                unticked.erase(f->path);
            }
        }
    }
    notice.reset();
    Q_EMIT changed();
}

void Clean::keep_oldest(std::optional<std::size_t> group) {
    if (!copies)
        return;
    auto choose = [&](const cleanup::Copies& c) {
        ticked.erase(c.files.front().path);
        for (std::size_t i = 1; i < c.files.size(); ++i) {
            ticked.insert(c.files[i].path);
            unticked.erase(c.files[i].path);
        }
    };
    if (group) {
        if (*group < copies->size())
            choose((*copies)[*group]);
    } else {
        for (const auto& c : *copies)
            if (c.freeable >= c.size / 10)
                choose(c);
    }
    Q_EMIT changed();
}

std::vector<std::string> Clean::to_move() const {
    std::vector<std::string> out;
    std::set<std::string> taken;
    if (page == List::Copies) {
        if (!copies)
            return out;
        for (const auto& c : *copies) {
            std::vector<std::string> group;
            for (const auto& f : c.files)
                if (ticked.count(f.path))
                    group.push_back(f.path);
            if (group.size() == c.files.size())
                group.erase(std::find(group.begin(), group.end(), c.files.front().path));  // one copy stays
            for (auto& p : group)
                if (taken.insert(p).second)
                    out.push_back(std::move(p));
        }
        return out;
    }
    for (const auto& line : lines())
        if (const cleanup::Found* f = found_of(line); f && ticked.count(f->path) && taken.insert(f->path).second)
            out.push_back(f->path);
    return out;
}

void Clean::trash_ticked() {
    if (moving_)
        return;
    // Each item, with the duplicate set it belongs to (none off the Duplicates page).
    std::vector<std::pair<cleanup::Found, std::optional<std::size_t>>> items;
    bool exact = page == List::Copies;
    const auto paths = to_move();
    for (const auto& line : lines())
        if (const cleanup::Found* f = found_of(line);
            f && std::find(paths.begin(), paths.end(), f->path) != paths.end() &&
            std::none_of(items.begin(), items.end(), [&](const auto& i) { return i.first.path == f->path; }))
            items.emplace_back(*f, line.kind == Line::Copy ? std::optional<std::size_t>(line.group) : std::nullopt);
    if (items.empty())
        return;
    // The copies of each set that stay where they are. A copy goes only
    // while one of them is still there as it was found: the last copy of a
    // content never goes, even when the others changed or went meanwhile.
    std::vector<std::vector<cleanup::Found>> staying;
    if (copies) {
        staying.resize(copies->size());
        for (std::size_t g = 0; g < copies->size(); ++g)
            for (const auto& f : (*copies)[g].files)
                if (std::find(paths.begin(), paths.end(), f.path) == paths.end())
                    staying[g].push_back(f);
    }
    moving_ = true;
    notice.reset();
    Q_EMIT changed();
    auto trash = ports_.trash;
    QPointer<Clean> self(this);
    // A move is never cancelled half-way: each item is recorded as it goes.
    ui::background([self, items, staying, exact, trash] {
        std::vector<std::pair<std::string, std::pair<std::optional<std::string>, std::string>>> results;
        std::vector<std::optional<bool>> kept(staying.size());  // whether a copy of the set stays intact
        for (const auto& [item, set] : items) {
            if (!unchanged(item, exact)) {
                results.push_back({item.path, {std::nullopt, kChanged}});
                continue;
            }
            if (set && *set < staying.size()) {
                auto& intact = kept[*set];
                if (!intact)
                    intact = std::any_of(staying[*set].begin(), staying[*set].end(),
                                         [](const cleanup::Found& f) { return unchanged(f, true); });
                if (!*intact) {
                    intact = true;  // this one stays instead
                    results.push_back({item.path, {std::nullopt, kLastCopy}});
                    continue;
                }
            }
            results.push_back({item.path, trash(item.path)});
        }
        ui::on_main([self, results = std::move(results)]() mutable {
            if (self)
                self->finish_move(std::move(results));
        });
    });
}

std::uint64_t Clean::drop(const std::set<std::string>& gone, const std::set<std::string>& altered) {
    std::uint64_t bytes = 0;
    std::set<std::string> counted_once;
    for (auto& [list, entry] : found) {
        auto& items = entry.first;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const cleanup::Found& f) {
                                       if (!gone.count(f.path))
                                           return false;
                                       if (counted_once.insert(f.path).second)
                                           bytes += f.frees;
                                       return true;
                                   }),
                    items.end());
    }
    if (copies) {
        for (auto& c : *copies) {
            c.files.erase(std::remove_if(c.files.begin(), c.files.end(),
                                         [&](const cleanup::Found& f) {
                                             // A copy that changed is no copy any more.
                                             if (altered.count(f.path))
                                                 return true;
                                             if (!gone.count(f.path))
                                                 return false;
                                             if (counted_once.insert(f.path).second)
                                                 bytes += f.frees;
                                             return true;
                                         }),
                          c.files.end());
            c.freeable = 0;
            for (std::size_t i = 1; i < c.files.size(); ++i)
                c.freeable += c.files[i].frees;
        }
        copies->erase(
            std::remove_if(copies->begin(), copies->end(), [](const cleanup::Copies& c) { return c.files.size() < 2; }),
            copies->end());
    }
    for (const auto& p : gone)
        ticked.erase(p);
    for (const auto& p : altered)
        ticked.erase(p);
    return bytes;
}

void Clean::finish_move(
    std::vector<std::pair<std::string, std::pair<std::optional<std::string>, std::string>>> results) {
    moving_ = false;
    std::set<std::string> gone;
    std::set<std::string> altered;
    std::optional<std::pair<std::string, std::string>> failed;
    for (const auto& [path, outcome] : results) {
        if (outcome.first)
            gone.insert(path);
        else if (!failed)
            failed = std::make_pair(path, outcome.second);
        if (!outcome.first && outcome.second == kChanged)
            altered.insert(path);
        if (!outcome.first && outcome.second == kLastCopy) {
            ticked.erase(path);
            unticked.insert(path);
        }
    }
    const std::uint64_t bytes = drop(gone, altered);
    const std::string word = macos::trash_word();
    std::string text;
    if (!gone.empty())
        text = "Moved " + counted(gone.size(), "item") + " (" + listing::human_size(bytes) + ") to the " + word;
    if (failed) {
        if (!text.empty())
            text += " \u00b7 ";
        text += "Couldn't move \u201c" + last_name(failed->first) + "\u201d: " + failed->second;
    }
    notice = text.empty() ? std::nullopt : std::optional<std::string>(text);
    // What moved now lies in the Trash.
    if (!gone.empty() && trash_state != TrashState::Unmeasured)
        find_trash();
    Q_EMIT changed();
    if (!gone.empty())
        Q_EMIT moved();
}

std::vector<Clean::Listed> Clean::listed() const {
    // Copied as they are (an item on two lists is looked at twice): this runs
    // on the main thread, the looking on the worker.
    std::vector<Listed> out;
    if (moving_)
        return out;
    std::size_t count = 0;
    for (const auto& [list, entry] : found)
        count += entry.first.size();
    if (copies)
        for (const auto& c : *copies)
            count += c.files.size();
    out.reserve(count);
    auto add = [&](const cleanup::Found& f) { out.push_back({f.path, f.dev, f.ino}); };
    for (const auto& [list, entry] : found)
        std::for_each(entry.first.begin(), entry.first.end(), add);
    if (copies)
        for (const auto& c : *copies)
            std::for_each(c.files.begin(), c.files.end(), add);
    return out;
}

void Clean::drop_gone(const std::vector<std::string>& gone) {
    // A move under way drops what it moved itself and counts it.
    if (moving_ || gone.empty())
        return;
    drop({gone.begin(), gone.end()}, {});
    Q_EMIT changed();
}

void Clean::follow_trash() {
    if (trash_asked_ && (trash_stale_ || trash::changes() != trash_seen_))
        find_trash();
}

void Clean::trash_touched() {
    trash_stale_ = true;
    trash_settle_->start(kSettle);
}

void Clean::watch_trash() {
    std::vector<std::string> folders;
    QStringList dirs;
    for (const auto& f : trash_folders) {
        folders.push_back(f.path);
        dirs.push_back(QFile::decodeName((f.path + "/files").c_str()));
    }
    if (trash_watch_->directories() != dirs) {
        if (!trash_watch_->directories().isEmpty())
            trash_watch_->removePaths(trash_watch_->directories());
        if (!dirs.isEmpty())
            trash_watch_->addPaths(dirs);
    }
    std::lock_guard lock(watched_->mutex);
    watched_->folders = std::move(folders);
}

std::function<void(const std::vector<search::Change>&)> Clean::trash_listener() {
    return [watched = watched_, self = QPointer<Clean>(this)](const std::vector<search::Change>& changes) {
        bool hit = false;
        {
            std::lock_guard lock(watched->mutex);
            for (const auto& c : changes)
                for (const auto& folder : watched->folders)
                    hit = hit || search::at_or_below(c.path, folder) ||
                          (c.kind == 1 && search::at_or_below(folder, c.path));
        }
        if (!hit || watched->posted.exchange(true))
            return;
        ui::on_main([watched, self] {
            watched->posted = false;
            if (self)
                self->trash_touched();
        });
    };
}

void Clean::empty_trash() {
    if (moving_)
        return;
    if (!empty_armed) {
        empty_armed = true;
        disarm_->start(kDisarm);
        Q_EMIT changed();
        return;
    }
    empty_armed = false;
    disarm_->stop();
    moving_ = true;
    Q_EMIT changed();
    auto erase = ports_.erase;
    QPointer<Clean> self(this);
    ui::background([self, erase] {
        std::optional<std::string> error = erase ? erase() : std::optional<std::string>("not available");
        ui::on_main([self, error] {
            if (!self)
                return;
            self->moving_ = false;
            self->notice = error ? *error : "The " + std::string(macos::trash_word()) + " was emptied";
            self->find_trash();
            Q_EMIT self->changed();
            Q_EMIT self->moved();
        });
    });
}

}  // namespace disk_usage::clean
