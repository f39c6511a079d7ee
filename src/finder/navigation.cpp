// Navigation and history: navigate, go_to, back and forward, virtual places,
// Escape, and cursor movement.
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "archives/archives.h"
#include "finder/finder.h"
#include "finder/places/network.h"
#include "finder/places/saved_search.h"
#include "finder/places/sending.h"
#include "finder/places/trash_empty.h"
#include "finder/places/virtual_listing.h"
#include "settings/global.h"

namespace finder {

void Finder::navigate(const std::string& path, std::optional<std::string> select) {
    if (prompt_waiting())
        return;
    std::string target = resolved_folder(path);
    select = resolved_item(std::move(select));
    asked_item_ = select;
    if (!searching && !place && same_path(target, folder)) {
        // Shown already: listed again, for the item as it is on disk now.
        if (select) {
            select_after = {*select};
            load(std::move(select));
        }
        return;
    }
    Loc now = here();
    bool same_folder = now.is_folder() && same_path(now.folder, target);
    if (!same_folder) {
        back.push_back(std::move(now));
        forward.clear();
    }
    go_to(Loc::of_folder(target), std::move(select));
}

void Finder::record_visit(const std::string& path) {
    if (search && !archives::in_cache(path))
        search->visit(path, std::max<std::int64_t>(0, std::time(nullptr)));
}

void Finder::go_to(const Loc& loc, std::optional<std::string> select) {
    if (prompt_waiting())
        return;
    clear_query();
    held_changes_.clear();  // the place is listed anew
    held_keys_.clear();
    if (!loc.is_folder()) {
        show_virtual(*loc.place);
        Q_EMIT changed();
        return;
    }
    const std::string& path = loc.folder;
    record_visit(path);
    place.reset();
    folder = path;
    column_root = path;
    if (settings::installed())
        take_folder_view(true);
    // A browsed archive's copy is only kept for a while: it is not a folder to
    // go back to later.
    if (settings::installed() && !archives::in_cache(folder)) {
        std::string recent = folder;
        settings::update([recent](settings::Settings& s) {
            auto& list = s.recent_folders;
            list.erase(
                std::remove_if(list.begin(), list.end(), [&](const std::string& p) { return same_path(p, recent); }),
                list.end());
            list.insert(list.begin(), recent);
            if (list.size() > 10)
                list.resize(10);
        });
    }
    load(std::move(select));
    Q_EMIT changed();
}

void Finder::go_back() {
    if (prompt_waiting())
        return;
    asked_item_.reset();
    if (back.empty())
        return;
    Loc target = std::move(back.back());
    back.pop_back();
    Loc now = here();
    std::optional<std::string> select;
    if (now.is_folder())
        select = now.folder;
    forward.push_back(std::move(now));
    go_to(target, std::move(select));
}

void Finder::go_forward() {
    if (prompt_waiting())
        return;
    asked_item_.reset();
    if (forward.empty())
        return;
    Loc target = std::move(forward.back());
    forward.pop_back();
    back.push_back(here());
    go_to(target);
}

void Finder::go_virtual(const places::Virtual& target) {
    if (prompt_waiting())
        return;
    asked_item_.reset();
    if (place && *place == target)
        return;
    back.push_back(here());
    forward.clear();
    go_to(Loc::of_place(target));
    Q_EMIT focus_requested();
}

namespace {

// A tab that shows the Trash lists it again when something goes in or comes
// out: a Move to Trash or an undo in another tab, Put Back, another program.
// The watch goes once the tab shows something else.
void follow_trash(Finder& tab) {
    auto* watch = tab.findChild<QFileSystemWatcher*>("trash-watch", Qt::FindDirectChildrenOnly);
    if (!watch) {
        watch = new QFileSystemWatcher(&tab);
        watch->setObjectName("trash-watch");
        // At most one listing anew every 100 ms while changes keep coming (a
        // job moving many items in or out), not only once they stop.
        auto* again = new QTimer(watch);
        again->setSingleShot(true);
        again->setInterval(100);
        QObject::connect(watch, &QFileSystemWatcher::directoryChanged, again, [again] {
            if (!again->isActive())
                again->start();
        });
        QPointer<Finder> weak(&tab);
        QObject::connect(again, &QTimer::timeout, watch, [weak, watch] {
            if (!weak)
                return;
            if (!weak->place || weak->place->kind != places::VirtualKind::Trash) {
                watch->deleteLater();
                return;
            }
            follow_trash(*weak);  // a Trash folder made since is watched itself
            weak->list_place_again();
        });
    }
    // Each Trash's "files" folder; one not made yet is watched from the
    // nearest folder above it that is there, until it is.
    // The home Trash is listed only once it is there: it is watched before.
    std::vector<std::string> trashes = places::trash_folders();
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string home_trash =
        data && *data == '/' ? std::string(data) + "/Trash" : std::string(home ? home : "") + "/.local/share/Trash";
    if (std::none_of(trashes.begin(), trashes.end(), [&](const std::string& t) { return same_path(t, home_trash); }))
        trashes.push_back(home_trash);
    QStringList wanted;
    for (const auto& trash : trashes) {
        std::optional<std::string> dir = trash + "/files";
        while (dir && !QFileInfo(QFile::decodeName(QByteArray::fromStdString(*dir))).isDir())
            dir = parent_of(*dir);
        const QString path = QFile::decodeName(QByteArray::fromStdString(dir.value_or("/")));
        if (!wanted.contains(path))
            wanted << path;
    }
    QStringList drop, add;
    for (const QString& path : watch->directories())
        if (!wanted.contains(path))
            drop << path;
    for (const QString& path : wanted)
        if (!watch->directories().contains(path))
            add << path;
    if (!drop.isEmpty())
        watch->removePaths(drop);
    if (!add.isEmpty())
        watch->addPaths(add);
}

}  // namespace

void Finder::show_virtual(const places::Virtual& target) {
    place = target;
    entries.clear();
    items.clear();
    rows.clear();
    expanded.clear();
    children.clear();
    select_only(std::nullopt);
    listing_note.reset();
    git.clear();
    git_task_ = ui::Task();
    mark_title();
    if (target.kind == places::VirtualKind::AirDrop) {
        timing.clear();
        airdrop_device.reset();
        // The page offers sending once a device is known to be reachable.
        listing_task_ = ui::spawn(
            this, [](const ui::StopFlag&) { return sending::sender().devices(); },
            [this](std::vector<sending::Device> devices) {
                if (!place || place->kind != places::VirtualKind::AirDrop || devices.empty())
                    return;
                airdrop_device = devices.front().name;
                Q_EMIT changed();
            });
        Q_EMIT items_reset();
        Q_EMIT changed();
        return;
    }
    if (target.kind == places::VirtualKind::Trash)
        follow_trash(*this);
    timing = std::string(kLookingNote);
    relist_task_ = ui::Task();
    relisting_ = relist_again_ = false;
    listing_task_ = list_place(target, false);
    Q_EMIT items_reset();
}

void Finder::list_place_again() {
    if (!place || place->kind == places::VirtualKind::AirDrop)
        return;
    if (relisting_) {
        relist_again_ = true;
        return;
    }
    relisting_ = true;
    // What was selected stays selected where it is still there.
    select_when_listed(select_after.empty() ? selection_paths() : select_after);
    relist_task_ = list_place(*place, true);
}

ui::Task Finder::list_place(const places::Virtual& target, bool again) {
    places::ListingSources sources;
    sources.engine = search ? search->engine() : nullptr;
    const char* home = std::getenv("HOME");
    sources.home = home && *home ? home : "/";
    sources.now = std::max<std::int64_t>(0, std::time(nullptr));
    auto started = std::chrono::steady_clock::now();
    return ui::spawn(
        this,
        [target, sources](const ui::StopFlag& stop) {
            return places::list_place(target, sources, [&stop] { return stop.stopped(); });
        },
        [this, target, started, again](std::vector<listing::Entry> list) {
            if (again)
                relisting_ = false;
            // A result for a place no longer shown is dropped.
            if (!place || place->kind != target.kind)
                return;
            if (target.kind == places::VirtualKind::Tag && place->arg != target.arg)
                return;
            if (target.kind == places::VirtualKind::SavedSearch && !same_path(place->arg, target.arg))
                return;
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            listing_note.reset();
            if (list.empty()) {
                listing_note = places::empty_message(target.kind);
                if (target.kind == places::VirtualKind::Network) {
                    if (std::string why = places::network_note(); !why.empty())
                        *listing_note += "\n" + why;
                }
            }
            sort_found(list);
            entries = std::move(list);
            if (searching) {  // the search's results stay shown; the place is in for later
                Q_EMIT changed();
            } else {
                timing = places::found_note(ms);
                items = entries;
                Q_EMIT forget_queued_icons();
                keep_selection(std::nullopt);
                Q_EMIT items_reset();
                Q_EMIT changed();
            }
            if (again && std::exchange(relist_again_, false))
                list_place_again();
        });
}

void Finder::save_search() {
    std::optional<std::string> scope;
    if (!this_mac)
        scope = folder;
    if (auto notice_text = places::save_search(query, filters, std::move(scope)))
        show_notice(*notice_text);
}

void Finder::escape() {
    PreviewPort* port = preview_port();
    if (port && port->visible()) {
        toggle_preview();
        return;
    }
    if (renaming) {
        finish_rename(false);
        return;
    }
    if (sheet) {
        sheet.reset();
        Q_EMIT focus_requested();
        Q_EMIT changed();
        return;
    }
    if (tips_open) {
        tips_open = false;
        Q_EMIT changed();
        return;
    }
    auto keep = cursor_path();
    bool was_searching = searching;
    clear_query();
    if (was_searching)
        show_after_search(std::move(keep));
    Q_EMIT focus_requested();
    Q_EMIT changed();
}

void Finder::column_into(const std::string& dir, std::optional<std::string> select) {
    if (prompt_waiting())
        return;
    if (listed && same_path(*listed, folder))
        columns[folder] = items;
    if (!at_or_below(dir, column_root))
        column_root = dir;
    if (listed && same_path(*listed, dir)) {
        std::optional<std::size_t> index;
        for (std::size_t i = 0; select && i < items.size(); ++i) {
            if (same_path(items[i].path, *select)) {
                index = i;
                break;
            }
        }
        select_only(index);
    }
    folder = dir;
    place.reset();
    load(std::move(select));
    Q_EMIT changed();
}

std::optional<std::vector<listing::Entry>> Finder::column_entries(const std::string& dir) {
    for (const auto& [key, list] : columns) {
        if (same_path(key, dir))
            return list;
    }
    columns[dir] = {};
    bool hidden = show_hidden;
    bool on_top = settings::installed() ? settings::current().folders_on_top : true;
    auto key = sort;
    bool up = ascending;
    ui::spawn(
        this,
        [dir, hidden, on_top, key, up](const ui::StopFlag&) {
            auto result = listing::list_dir(dir);
            std::vector<listing::Entry> list;
            if (result.ok()) {
                for (auto& e : *result) {
                    if (hidden || !e.hidden)
                        list.push_back(std::move(e));
                }
            }
            listing::sort_entries(list, key, up, {}, on_top);
            return list;
        },
        [this, dir](std::vector<listing::Entry> list) {
            columns[dir] = std::move(list);
            watch_git();
            Q_EMIT changed();
        })
        .detach();
    return std::nullopt;
}

std::size_t Finder::row_of(std::size_t index) const {
    if (view != settings::ViewKind::Icons) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (!rows[r].is_header() && rows[r].item == index)
                return r;
        }
        return index;
    }
    if (index < grid_rows.size())
        return grid_rows[index];
    return index / std::max<std::size_t>(1, grid_columns);
}

void Finder::scroll_to(std::size_t index) {
    request_scroll(row_of(index), Placement::Nearest);
}

void Finder::select_by(long step) {
    if (items.empty())
        return;
    std::size_t n = items.size();
    std::size_t next;
    if (cursor) {
        long v = static_cast<long>(*cursor) + step;
        v = std::clamp<long>(v, 0, static_cast<long>(n) - 1);
        next = static_cast<std::size_t>(v);
    } else {
        next = step >= 1 ? 0 : n - 1;
    }
    select_only(next);
    scroll_to(next);
    Q_EMIT changed();
}

void Finder::select_side(bool right) {
    if (view == settings::ViewKind::List) {
        if (!cursor || *cursor >= items.size())
            return;
        const auto& item = items[*cursor];
        if (right || expanded.count(item.path)) {
            set_expanded(*cursor, right);
            return;
        }
        if (item.depth == 0)
            return;
        for (std::size_t i = *cursor; i-- > 0;) {
            if (items[i].depth < item.depth) {
                select_only(i);
                scroll_to(i);
                Q_EMIT changed();
                return;
            }
        }
        return;
    }
    if (view == settings::ViewKind::Columns) {
        if (searching || place)
            return;
        if (!right) {
            auto up = parent_of(folder);
            if (!up)
                return;
            if (same_path(column_root, folder))
                column_root = *up;
            column_into(*up, folder);
            return;
        }
        if (!cursor || *cursor >= items.size())
            return;
        const auto& item = items[*cursor];
        if (!item.is_dir || listing::is_package(item.path))
            return;
        std::string dir = item.path;
        auto listing = column_entries(dir);
        std::optional<std::string> first;
        if (listing && !listing->empty())
            first = listing->front().path;
        column_into(dir, first);
        return;
    }
    select_by(right ? 1 : -1);
}

}  // namespace finder
