#include "disk_usage/disk_usage.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QtCore/QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "finder/places/trash_can.h"
#include "finder/places/trash_empty.h"
#include "finder/places/trash_records.h"
#include "listing/format.h"
#include "macos/files.h"
#include "search/search.h"

namespace disk_usage {

namespace {

using usage::components;

using Clock = std::chrono::steady_clock;

bool same_path(std::string_view a, std::string_view b) {
    return components(a) == components(b) && (a.empty() || a.front() == '/') == (b.empty() || b.front() == '/');
}

bool path_less(const std::string& a, const std::string& b) {
    return components(a) < components(b);
}

// Unescapes the octal escapes (\040 and the like) of a mountinfo field.
std::string unescaped(std::string_view field) {
    auto digit = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && digit(field[i + 1]) && digit(field[i + 2]) &&
            digit(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v == '/' ? std::string(v) : fallback;
}

}  // namespace

std::vector<std::string> mount_points(std::string_view mountinfo) {
    static const std::set<std::string, std::less<>> kSkipped = {"squashfs", "overlay", "tmpfs", "devtmpfs",
                                                                "ramfs",    "nsfs",    "autofs"};
    std::set<std::string> seen;
    std::vector<std::string> out;
    std::istringstream in{std::string(mountinfo)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, devno, root, point, word, type, source;
        if (!(fields >> id >> parent >> devno >> root >> point))
            continue;
        while (fields >> word && word != "-") {
        }
        if (!(fields >> type >> source))
            continue;
        std::string where = unescaped(point);
        if (where == "/")
            continue;
        if (source.rfind("/dev/", 0) != 0 || kSkipped.count(type) || type.rfind("fuse.", 0) == 0)
            continue;
        if (seen.insert(where).second)
            out.push_back(where);
    }
    std::sort(out.begin(), out.end(), path_less);
    out.insert(out.begin(), "/");
    return out;
}

std::vector<Volume> volumes() {
    std::string text;
    {
        std::ifstream in("/proc/self/mountinfo");
        std::stringstream buf;
        buf << in.rdbuf();
        text = buf.str();
    }
    struct stat root_st {};
    const bool root_known = ::lstat("/", &root_st) == 0;
    std::vector<Volume> out;
    for (const auto& point : mount_points(text)) {
        if (point.find('\0') != std::string::npos)
            continue;
        if (point != "/") {
            struct stat st {};
            if (::lstat(point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                continue;
            if (root_known && st.st_dev == root_st.st_dev)
                continue;
        }
        struct statvfs vfs {};
        if (::statvfs(point.c_str(), &vfs) != 0)
            continue;
        Volume v;
        v.name = usage::display_name(point);
        v.path = point;
        v.total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
        v.free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        v.used = static_cast<std::uint64_t>(vfs.f_blocks > vfs.f_bfree ? vfs.f_blocks - vfs.f_bfree : 0) * vfs.f_frsize;
        out.push_back(std::move(v));
    }
    return out;
}

std::string scanned_text(std::chrono::nanoseconds took) {
    using namespace std::chrono;
    if (took < seconds(1)) {
        auto ms = std::max<std::int64_t>(duration_cast<milliseconds>(took).count(), 1);
        return "Scanned in " + std::to_string(ms) + " ms";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(duration_cast<duration<float>>(took).count()));
    return std::string("Scanned in ") + buf;
}

std::vector<Crumb> crumbs(const std::string& root, const std::string& path) {
    std::vector<Crumb> out{{usage::display_name(root), root}};
    if (!at_or_below(path, root))
        return out;
    auto all = components(path);
    const std::size_t skip = components(root).size();
    std::string so_far = root;
    for (std::size_t i = skip; i < all.size(); ++i) {
        if (so_far.empty() || so_far.back() != '/')
            so_far += '/';
        so_far += all[i];
        out.push_back({usage::display_name(so_far), so_far});
    }
    return out;
}

std::optional<std::string> parent_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path == "/")
        return std::nullopt;
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

const usage::Node* node(const usage::Node* tree, std::string_view path) {
    if (!tree || !at_or_below(path, tree->path))
        return nullptr;
    auto all = components(path);
    const std::size_t skip = components(tree->path).size();
    const usage::Node* n = tree;
    for (std::size_t i = skip; i < all.size(); ++i) {
        const usage::Node* next = nullptr;
        for (const auto& c : n->children) {
            auto last = components(c.path);
            if (!last.empty() && last.back() == all[i]) {
                next = &c;
                break;
            }
        }
        if (!next)
            return nullptr;
        n = next;
    }
    return n;
}

std::optional<std::string> kept_folder(const std::string& path, const std::vector<Volume>& volumes,
                                       const std::vector<std::string>& trash_folders) {
    const std::string home = env_or("HOME", "/");
    std::vector<std::string> kept = {"/",
                                     home,
                                     home + "/.local",
                                     env_or("XDG_CONFIG_HOME", home + "/.config"),
                                     env_or("XDG_DATA_HOME", home + "/.local/share"),
                                     env_or("XDG_CACHE_HOME", home + "/.cache"),
                                     env_or("XDG_STATE_HOME", home + "/.local/state")};
    for (const auto& v : volumes)
        kept.push_back(v.path);
    const std::string name = usage::display_name(path);
    for (const auto& k : kept)
        if (same_path(path, k))
            return "\u201c" + name + "\u201d is a folder the system needs";
    for (const auto& t : trash_folders)
        if (at_or_below(t, path))
            return "\u201c" + name + "\u201d holds a " + macos::trash_word();
    return std::nullopt;
}

std::pair<std::optional<std::string>, std::string> to_trash(const std::string& item) {
    auto moved = trash::put(item);
    if (!moved)
        return {std::nullopt, moved.error().text};
    finder::places::remember_trashed({{item, moved.value()}});
    return {moved.value(), {}};
}

DiskUsage::DiskUsage(Ports ports, QObject* parent) : QObject(parent), ports_(std::move(ports)) {
    if (!ports_.trash)
        ports_.trash = to_trash;
    if (!ports_.trash_folders)
        ports_.trash_folders = finder::places::trash_folders;
    if (!ports_.erase)
        ports_.erase = finder::places::erase_trash;
    clean::Clean::Ports cp;
    cp.index = ports_.index ? *ports_.index : cleanup::Index::of(ports_.search);
    cp.searching = ports_.search != nullptr || ports_.index.has_value();
    cp.roots = ports_.roots;
    cp.trash = ports_.trash;
    cp.trash_folders = ports_.trash_folders;
    cp.erase = ports_.erase;
    clean = std::make_unique<clean::Clean>(std::move(cp));
    connect(clean.get(), &clean::Clean::changed, this, [this] { Q_EMIT changed(); });
    connect(clean.get(), &clean::Clean::moved, this,
            [this] { ui::after(this, std::chrono::milliseconds(600), [this] { refresh(); }); });
    connect(clean.get(), &clean::Clean::trash_changed, this, [this] { follow_items(true); });
    if (ports_.search)
        engine_changes_ = ports_.search->on_change(clean->trash_listener());
    if (ports_.volumes)
        volumes = ports_.volumes();
}

DiskUsage::~DiskUsage() {
    drop_scan(true);
}

void DiskUsage::drop_scan(bool cancel) {
    if (scan_ && cancel)
        scan_->progress->cancel.store(true);
    scan_.reset();
}

void DiskUsage::show(const std::string& folder) {
    drop_scan(true);
    const Volume* best = nullptr;
    for (const auto& v : volumes)
        if (at_or_below(folder, v.path) && (!best || components(v.path).size() > components(best->path).size()))
            best = &v;
    if (best)
        root = best->path;
    path = folder;
    hover.reset();

    // Always walked: the file-name index holds lengths, not the space files
    // take, and counts a hard-linked file at each of its names.
    walk(folder, Clock::now());
    Q_EMIT changed();
}

void DiskUsage::walk(const std::string& folder, Clock::time_point started) {
    auto progress = std::make_shared<usage::Progress>();
    Scan scan{progress, std::make_unique<QTimer>()};
    scan.ticker->setInterval(200);
    connect(scan.ticker.get(), &QTimer::timeout, this, [this] { Q_EMIT changed(); });
    scan.ticker->start();
    drop_scan(true);
    scan_ = std::move(scan);
    task_ = ui::spawn(
        this, [progress, folder](const ui::StopFlag&) {
            return usage::walk(folder, *progress, {.count = usage::Count::Disk});
        },
        [this, folder, started, progress](std::optional<usage::Node> tree) {
            unreadable = progress->unreadable.load();
            apply(folder, std::move(tree), scanned_text(Clock::now() - started));
        });
    Q_EMIT changed();
}

void DiskUsage::apply(const std::string& folder, std::optional<usage::Node> result, std::string summary) {
    drop_scan(false);
    if (same_path(folder, path)) {
        tree = result ? std::make_shared<const usage::Node>(std::move(*result)) : nullptr;
        slices = tree ? slices::of_tree(*tree, dark) : std::vector<Slice>{};
        status = std::move(summary);
        hit = {};
    }
    Q_EMIT changed();
}

void DiskUsage::go_up() {
    if (same_path(path, root))
        return;
    if (auto parent = parent_of(path))
        show(*parent);
}

void DiskUsage::follow() {
    clean->follow_trash();
    follow_items(true);
}

void DiskUsage::follow_items(bool chart) {
    struct Looked {
        std::vector<std::string> gone;
        bool chart_gone = false;
    };
    std::vector<std::string> shown;
    if (chart)
        for (const auto& s : slices)
            shown.push_back(s.path);
    follow_task_ = ui::spawn(
        this,
        [listed = clean->listed(), shown = std::move(shown)](const ui::StopFlag& stop) {
            Looked out;
            for (const auto& item : listed) {
                if (stop.stopped())
                    break;
                if (!clean::still_there(item))
                    out.gone.push_back(item.path);
            }
            struct stat st {};
            out.chart_gone = std::any_of(shown.begin(), shown.end(),
                                         [&](const std::string& p) { return ::lstat(p.c_str(), &st) != 0; });
            return out;
        },
        [this](Looked looked) {
            clean->drop_gone(looked.gone);
            if (looked.chart_gone || std::any_of(looked.gone.begin(), looked.gone.end(),
                                                 [&](const std::string& p) { return at_or_below(p, path); }))
                refresh();
        });
}

void DiskUsage::refresh() {
    if (ports_.volumes)
        volumes = ports_.volumes();
    show(path);
}

void DiskUsage::point_at_chart(float x, float y) {
    const Hit h = hit_test(chart_bounds, slices, x, y);
    if (h.kind == Hit::Slice) {
        const std::string& p = slices[h.index].path;
        if (hit == h && hover == p)
            return;
        hit = h;
        hover = p;
    } else {
        if (hit.kind == h.kind && !hover)
            return;
        hit = h;
        hover.reset();
    }
    Q_EMIT changed();
}

void DiskUsage::point_at_row(const std::string& row) {
    if (hover == row)
        return;
    hover = row;
    hit = {Hit::Miss, 0};
    Q_EMIT changed();
}

void DiskUsage::click_chart(float x, float y) {
    const Hit h = hit_test(chart_bounds, slices, x, y);
    if (h.kind == Hit::Centre) {
        go_up();
    } else if (h.kind == Hit::Slice) {
        const usage::Node* n = node(tree.get(), slices[h.index].path);
        if (n && n->is_folder)
            show(slices[h.index].path);
    }
}

void DiskUsage::click_row(const std::string& row) {
    const usage::Node* n = node(tree.get(), row);
    if (n && n->is_folder)
        show(row);
}

void DiskUsage::set_dark(bool d) {
    dark = d;
    if (tree)
        slices = slices::of_tree(*tree, dark);
    Q_EMIT changed();
}

void DiskUsage::show_in_folder(const std::string& item) const {
    auto parent = parent_of(item);
    if (parent && ports_.open_window)
        ports_.open_window(*parent, item);
}

void DiskUsage::trash(const std::string& item) {
    const std::string word = macos::trash_word();
    std::vector<std::string> trashes;
    if (ports_.trash_folders)
        trashes = ports_.trash_folders();
    if (auto why = kept_folder(item, volumes, trashes)) {
        status = "Couldn't move it to the " + word + ": " + *why;
        Q_EMIT changed();
        return;
    }
    auto [moved, error] = ports_.trash(item);
    if (!moved) {
        status = "Couldn't move it to the " + word + ": " + error;
        Q_EMIT changed();
        return;
    }
    // The cleanup lists and the Trash's figure follow at once; the chart a little later.
    clean->trash_touched();
    clean->follow_trash();
    follow_items(false);
    ui::after(this, std::chrono::milliseconds(600), [this] { refresh(); });
}

std::optional<std::string> DiskUsage::slice_at(float x, float y) const {
    const Hit h = hit_test(chart_bounds, slices, x, y);
    if (h.kind != Hit::Slice)
        return std::nullopt;
    return slices[h.index].path;
}

const usage::Node* DiskUsage::label_node() const {
    if (hover && hit.kind != Hit::Centre)
        if (const usage::Node* n = node(tree.get(), *hover))
            return n;
    return tree.get();
}

bool DiskUsage::at_volume_root() const {
    return same_path(path, root);
}

std::uint64_t DiskUsage::scanned_items() const {
    return scan_ ? scan_->progress->items.load(std::memory_order_relaxed) : 0;
}

std::string DiskUsage::status_line() const {
    if (scan_)
        return "Scanning\u2026 " + listing::thousands(scanned_items()) + " items";
    std::string out = status;
    if (unreadable > 0 && !status.empty() && status.rfind("Scanned", 0) == 0)
        out += unreadable == 1 ? " \u00b7 1 folder couldn't be read"
                               : " \u00b7 " + listing::thousands(unreadable) + " folders couldn't be read";
    if (tree && at_volume_root()) {
        for (const auto& v : volumes) {
            if (!same_path(v.path, root))
                continue;
            if (v.used > tree->bytes)
                out += " \u00b7 " + listing::human_size(v.used - tree->bytes) +
                       " not counted: file-system overhead, other users' or unreadable folders";
        }
    }
    return out;
}

}  // namespace disk_usage
