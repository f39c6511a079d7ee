#pragma once
// The Disk Usage window's state and its analyser: the mounted volumes, the
// shown folder and its usage tree, the ring chart's slices, the pointer's
// hover, the running scan and the item commands. The view (window_ui.h)
// draws from it and calls its operations; every change emits changed().
//
// A folder is walked on the disk with a live item count, counting the space
// its files and folders take there (as du does: sparse files what is
// written, a hard-linked file once). A newer show() cancels the running
// scan; its result is dropped.
//
// Main thread only (a QObject); the scan runs on the background pool.

#include <QtCore/QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk_usage/clean.h"
#include "disk_usage/slices.h"
#include "ui/executor.h"
#include "usage/usage.h"

class QTimer;

namespace search {
class Search;
}

namespace disk_usage {

struct Volume {
    std::string name;
    std::string path;  // mount point
    std::uint64_t total = 0;
    std::uint64_t free = 0;  // available to the user
    std::uint64_t used = 0;  // taken by files and the file system (blocks kept back for root not included)
    friend bool operator==(const Volume&, const Volume&) = default;
};

// The mount points worth listing from /proc/self/mountinfo text: "/" first,
// then file systems on block devices (no pseudo, snap or overlay file
// systems), by path component by component, each once.
std::vector<std::string> mount_points(std::string_view mountinfo);
// The volumes of this system: mount points that are folders on their own
// device and whose statistics can be read.
std::vector<Volume> volumes();

// "Scanned in 400 ms", "Scanned in 2.5 s".
std::string scanned_text(std::chrono::nanoseconds took);

struct Crumb {
    std::string label;
    std::string path;
};
// The volume's crumb, then one per component of `path` below `root`.
std::vector<Crumb> crumbs(const std::string& root, const std::string& path);
// The parent folder; none for "/" or a path without a slash.
std::optional<std::string> parent_of(std::string_view path);
// The node of `path` in the tree, by components from the root.
const usage::Node* node(const usage::Node* tree, std::string_view path);

// Why a right-click Move to Trash refuses `path`: a volume root, the home
// folder, an XDG base folder, or a folder holding a Trash. None: allowed.
std::optional<std::string> kept_folder(const std::string& path, const std::vector<Volume>& volumes,
                                       const std::vector<std::string>& trash_folders);

// Moves an item to the freedesktop Trash and records it for Put Back; the
// new path, or none and the error text.
std::pair<std::optional<std::string>, std::string> to_trash(const std::string& item);

class DiskUsage : public QObject {
    Q_OBJECT
public:
    struct Ports {
        std::shared_ptr<const search::Search> search;  // for the cleanup lists; null: none
        std::function<std::vector<Volume>()> volumes = disk_usage::volumes;
        // A new file-manager window on a folder, selecting an item.
        std::function<void(const std::string& folder, const std::string& item)> open_window;
        // Moves to the Trash; the new path or the error text.
        std::function<std::pair<std::optional<std::string>, std::string>(const std::string&)> trash = to_trash;
        // The Trash folders of this user (a folder holding one is never trashed).
        std::function<std::vector<std::string>()> trash_folders;
        // Empties every Trash folder; none or the error text.
        std::function<std::optional<std::string>()> erase;
        // The cleanup rules' view of the index; built over `search` when unset.
        std::optional<cleanup::Index> index;
        std::function<std::pair<std::string, std::string>()> roots = cleanup::roots;
    };

    explicit DiskUsage(Ports ports, QObject* parent = nullptr);
    ~DiskUsage() override;

    // Makes `folder` the shown folder and scans it.
    void show(const std::string& folder);
    // The parent of the shown folder, unless it is the volume's root.
    void go_up();
    // Reads the volumes again and rescans the shown folder.
    void refresh();
    // Catches up with items that left the disk by another hand (the
    // uninstaller, a file-manager window, another program): the cleanup
    // lists drop them, and the shown folder is scanned again when one of
    // them lay in it or an item the chart shows has gone. The items are
    // looked at on the worker (a newer follow replaces a running one) and
    // the result applied here; the Trash is measured again only when it may
    // have changed (Clean::follow_trash).
    void follow();
    // The pointer over the chart at (x, y); over a row of the folder list.
    void point_at_chart(float x, float y);
    void point_at_row(const std::string& path);
    // A click on the chart: the centre goes up, a folder slice is shown.
    void click_chart(float x, float y);
    // A click on a row of the folder list: a folder is shown.
    void click_row(const std::string& path);
    // The appearance changed: the slices take the other lightness.
    void set_dark(bool dark);

    // Item commands.
    void show_in_folder(const std::string& path) const;
    // Moves the item to the Trash with a Put Back record and rescans 600 ms
    // later; a refusal or failure lands in `status`.
    void trash(const std::string& path);

    // The path of the slice under (x, y), if any.
    std::optional<std::string> slice_at(float x, float y) const;
    // The node the chart's centre describes.
    const usage::Node* label_node() const;
    // The status line.
    std::string status_line() const;
    // Items examined by the running walk (0 without one).
    std::uint64_t scanned_items() const;
    bool scanning() const { return static_cast<bool>(scan_); }
    bool at_volume_root() const;

    std::vector<Volume> volumes;
    std::string root = "/";
    std::string path = "/";
    std::shared_ptr<const usage::Node> tree;
    std::vector<Slice> slices;
    std::string status;
    std::optional<std::string> hover;
    Hit hit;
    Bounds chart_bounds;
    bool dark = false;
    std::uint64_t unreadable = 0;  // folders the last walk could not read
    std::unique_ptr<clean::Clean> clean;

Q_SIGNALS:
    void changed();

private:
    struct Scan {
        std::shared_ptr<usage::Progress> progress;
        std::unique_ptr<QTimer> ticker;
    };
    void drop_scan(bool cancel);
    void walk(const std::string& folder, std::chrono::steady_clock::time_point started);
    void apply(const std::string& folder, std::optional<usage::Node> tree, std::string summary);
    // The cleanup lists follow; with `chart`, the chart too.
    void follow_items(bool chart);

    Ports ports_;
    std::optional<Scan> scan_;
    ui::Task task_;
    ui::Task follow_task_;
    std::shared_ptr<void> engine_changes_;  // the engine's changes reach the Trash's figure
};

}  // namespace disk_usage
