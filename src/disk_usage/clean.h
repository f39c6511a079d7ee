#pragma once
// The cleanup pages' state and operations: the found lists and their scans,
// the ticks, the Trash card, the duplicate search, moving ticked items to
// the Trash and emptying it.
//
// Safeguards: only the ticked lines of the page on screen move, and the
// notice counts what really moved; an item the user unticked is never
// ticked again by a rescan; a duplicate set always keeps one copy, and each
// copy is checked again (size, modification and status change times, device,
// inode) just before it moves, and moves only while another copy of its set
// that stays is still as it was found; a move runs to its end once started and records each
// item for Put Back as it goes; emptying names every Trash folder it will
// erase and disarms after a few seconds.
//
// Main thread only (a QObject); scans, moves and measurements of the Trash
// run on the background pool. The Trash is measured again only when it may
// have changed: this process changed a Trash (trash::changes), a watch on the
// Trash folders or the engine reported a change there, or this window moved
// or erased something.

#include <sys/types.h>

#include <QtCore/QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cleanup/cleanup.h"
#include "cleanup/duplicates.h"
#include "ui/executor.h"

class QFileSystemWatcher;
class QTimer;

namespace search {
struct Change;
}

namespace disk_usage::clean {

enum class List : std::uint8_t {
    Installers = 0,
    OldDownloads = 1,
    Backups = 2,
    Caches = 3,
    Space = 4,
    Large = 5,
    Copies = 6,
    Disks = 7,
};
List of_kind(cleanup::Kind kind);
bool is_kind(List list);

struct Line {
    enum Kind : std::uint8_t { Item, Header, Copy } kind = Item;
    std::size_t group = 0;  // the item's index for Item
    std::size_t file = 0;
    friend bool operator==(const Line&, const Line&) = default;
};

struct TrashFolder {
    std::string path;  // the Trash folder (holding "files" and "info")
    std::uint64_t bytes = 0;
};

class Clean : public QObject {
    Q_OBJECT
public:
    struct Ports {
        cleanup::Index index;
        bool searching = true;  // false: the application runs with search off
        std::function<std::pair<std::string, std::string>()> roots = cleanup::roots;
        std::function<std::int64_t()> now;
        std::function<cleanup::Opened()> opened = cleanup::recently_opened;
        // Moves one item to the Trash and records it for Put Back; the new path or the error text.
        std::function<std::pair<std::optional<std::string>, std::string>(const std::string&)> trash;
        std::function<std::vector<std::string>()> trash_folders;
        std::function<std::optional<std::string>()> erase;
    };

    explicit Clean(Ports ports, QObject* parent = nullptr);
    ~Clean() override;

    void open_list(List list);
    void find(List list);
    void find_trash();
    void find_copies();
    // Rescans the open page, keeping what the user unticked unticked.
    void again();

    std::vector<Line> lines() const;
    const cleanup::Found* found_of(const Line& line) const;
    // (count, bytes to free) of the ticked lines of the open page.
    std::pair<std::uint64_t, std::uint64_t> ticked_summary() const;
    std::optional<std::uint64_t> freeable() const;
    bool all_ticked() const;

    void toggle(const std::string& path);
    void tick_all();
    void keep_oldest(std::optional<std::size_t> group);

    // What "Move to Trash" would move now: the open page's ticked lines,
    // less the last copy of any duplicate set.
    std::vector<std::string> to_move() const;
    // Moves to_move() to the Trash (the view has asked first). Nothing while a move runs.
    void trash_ticked();
    // First call arms, the second (within a few seconds) empties every Trash folder.
    void empty_trash();
    // Following items that left their place since they were found (another
    // window or program moved or deleted them) takes two steps: the worker
    // looks at each listed item (still_there), then drop_gone takes the gone
    // ones out of the lists with their ticks. Nothing while a move runs.
    struct Listed {
        std::string path;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    // Every listed item (one on two lists twice); none while a move runs.
    std::vector<Listed> listed() const;
    void drop_gone(const std::vector<std::string>& gone);
    // Measures the Trash again if it has been measured and may have changed since.
    void follow_trash();
    // Something may have changed the Trash: it is measured again shortly
    // (once it has been measured), or at the next follow_trash.
    void trash_touched();
    // Hands the engine's changes on: a change in a Trash folder measured last
    // calls trash_touched on the main thread. Any thread.
    std::function<void(const std::vector<search::Change>&)> trash_listener();
    bool busy() const { return moving_; }
    // Whether a list (Copies for the duplicates) waits for the file index to
    // be built: its search found no index and runs again once there is one.
    bool waiting(List list) const;

    List page = List::Disks;
    std::map<List, std::pair<std::vector<cleanup::Found>, std::chrono::milliseconds>> found;
    std::set<List> finding;
    std::set<std::string> ticked;
    std::set<std::string> unticked;  // ticks the user took away
    enum class TrashState { Unmeasured, Unreadable, Measured } trash_state = TrashState::Unmeasured;
    std::uint64_t trash_bytes = 0;
    std::vector<TrashFolder> trash_folders;
    std::optional<std::vector<cleanup::Copies>> copies;
    std::chrono::milliseconds copies_took{0};
    std::shared_ptr<cleanup::CopyProgress> copy_progress;
    std::optional<std::string> notice;
    bool empty_armed = false;
    std::uint64_t trash_measurements = 0;  // measurements of the Trash started

Q_SIGNALS:
    void changed();
    // Items left the disk (moved or erased): the analyser rescans.
    void moved();
    // A watch or the engine saw the Trash change: what it took may have been listed.
    void trash_changed();

private:
    void tick_found(List list);
    // Takes the `gone` items out of every list and duplicate set (and the
    // `altered` ones out of the sets) with their ticks; the space they
    // freed, each item counted once.
    std::uint64_t drop(const std::set<std::string>& gone, const std::set<std::string>& altered);
    // Watches the "files" folder of each Trash folder measured last.
    void watch_trash();
    // A search found no index while it is being built: the list shows as
    // being looked for and is searched again once the index is ready.
    bool index_loading() const;
    void wait_for_index(List list);
    void index_polled();
    void finish_move(std::vector<std::pair<std::string, std::pair<std::optional<std::string>, std::string>>> results);

    Ports ports_;
    std::vector<ui::Task> tasks_;
    ui::Task copies_task_;
    ui::Task trash_task_;  // the newest measurement of the Trash; a newer one replaces it
    bool trash_asked_ = false;      // a measurement of the Trash has started
    bool trash_stale_ = false;      // the Trash may have changed since the last measurement started
    std::uint64_t trash_seen_ = 0;  // trash::changes() when it started
    QTimer* trash_settle_ = nullptr;
    QFileSystemWatcher* trash_watch_ = nullptr;  // each measured Trash folder's "files"
    // The Trash folders measured last, for the engine's thread.
    struct Watched {
        std::mutex mutex;
        std::vector<std::string> folders;
        std::atomic<bool> posted{false};
    };
    std::shared_ptr<Watched> watched_ = std::make_shared<Watched>();
    std::unique_ptr<QTimer> disarm_;
    QTimer* ticker_ = nullptr;
    std::set<List> waiting_;        // searched again once the index is ready
    QTimer* index_poll_ = nullptr;  // runs only while a list waits for the index
    bool moving_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "1 item" / "3 items", with another noun as given.
std::string counted(std::uint64_t n, const std::string& noun);

// Whether a listed item is still at its path (the same file when its device
// and inode are known). Blocks on the file system; any thread.
bool still_there(const Clean::Listed& item);

}  // namespace disk_usage::clean
