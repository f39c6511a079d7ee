// Folder loading and rows: the background listing, the rebuild of items and
// rows from the listing, expanded folders and the selection across rebuilds.
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "finder/finder.h"
#include "finder/rows.h"
#include "native/tl_icons.h"
#include "settings/global.h"

namespace finder {

namespace {

struct Listing {
    kestrin::Result<std::vector<listing::Entry>> result;
    std::optional<std::uint64_t> free;
    double elapsed_ms = 0;
    bool sorted = false;
};

bool folders_on_top_setting() {
    return settings::installed() ? settings::current().folders_on_top : true;
}

bool calculate_sizes_setting() {
    return settings::installed() && settings::current().calculate_sizes;
}

bool last_opened_column() {
    if (!settings::installed())
        return false;
    for (const auto& c : settings::current().columns) {
        if (c.column == settings::Column::DateLastOpened)
            return true;
    }
    return false;
}

std::string error_text(const kestrin::Error& error) {
    if (error.code == kestrin::ErrorCode::PermissionDenied)
        return "You don't have permission to see what's in this folder.";
    if (error.sys_errno != 0)
        return std::string(std::strerror(error.sys_errno)) + " (os error " + std::to_string(error.sys_errno) + ")";
    return error.text;
}

}  // namespace

void Finder::load(std::optional<std::string> keep) {
    std::string path = folder;
    mark_title();
    if (!(listed && same_path(*listed, path))) {
        entries.clear();
        expanded.clear();
        children.clear();
        std::erase_if(select_after,
                      [&](const std::string& p) { return !(at_or_below(p, path) && !same_path(p, path)); });
        listing_note.reset();
        sheet.reset();
        drop_rename();
        preview_info.reset();
        Q_EMIT forget_queued_icons();
        if (!searching && !place) {
            items.clear();
            rows.clear();
            select_only(std::nullopt);
            timing.clear();
            Q_EMIT items_reset();
        }
    }
    bool want_last_opened = sort == listing::SortKey::LastOpened || last_opened_column();
    // Large folders: the listing is put in the tab's order on the worker, so the
    // main thread only filters and hands it over. Size order needs the tab's sizes.
    EntriesOrder order{sort, ascending, folders_on_top_setting()};
    listing_task_ = ui::spawn(
        this,
        [path, want_last_opened, order](const ui::StopFlag&) {
            auto start = std::chrono::steady_clock::now();
            Listing out{listing::list_dir(path), std::nullopt, 0};
            if (want_last_opened && out.result.ok())
                listing::fill_last_opened(*out.result);
            auto took = std::chrono::steady_clock::now() - start;
            out.elapsed_ms = std::max(0.0, std::chrono::duration<double, std::milli>(took).count());
            if (path.find('\0') == std::string::npos) {
                std::uint64_t bytes = tl_available_bytes(path.c_str());
                if (bytes > 0)
                    out.free = bytes;
            }
            if (out.result.ok() && order.sort != listing::SortKey::Size) {
                listing::sort_entries(*out.result, order.sort, order.ascending, {}, order.folders_on_top);
                out.sorted = true;
            }
            return out;
        },
        [this, path, keep, order](Listing out) {
            finish_listing(path, keep, std::move(out.result), out.free, out.elapsed_ms,
                           out.sorted ? std::optional<EntriesOrder>(order) : std::nullopt);
        });
}

void Finder::finish_listing(const std::string& path, std::optional<std::string> keep,
                            kestrin::Result<std::vector<listing::Entry>> result, std::optional<std::uint64_t> free,
                            double elapsed_ms, std::optional<EntriesOrder> order) {
    bool folder_change = !listed || !same_path(*listed, path);
    listed = path;
    free_space = free;
    entries_order_.reset();
    if (result.ok()) {
        entries = std::move(*result);
        entries_order_ = order;
        listing_note.reset();
    } else {
        entries.clear();
        listing_note = error_text(result.error());
    }
    if (!searching && !place) {
        show_listing(keep);
        Q_EMIT items_reset();
        if (cursor) {
            request_scroll(row_of(*cursor), folder_change ? Placement::Middle : Placement::Nearest);
        } else if (folder_change) {
            request_scroll(0, Placement::Top);
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, "listed in %.1f ms", elapsed_ms);
        timing = buf;
    }
    watch_git();
    if (calculate_sizes_setting())
        work_out_sizes();
    sync_watches();
    Q_EMIT changed();
}

void Finder::push_with_children(listing::Entry entry, std::size_t depth, std::vector<listing::Entry>& out,
                                bool folders_on_top) {
    entry.depth = depth;
    bool open = view == settings::ViewKind::List && !expanded.empty() && expanded.count(entry.path);
    std::string path = open ? entry.path : std::string();
    out.push_back(std::move(entry));
    if (!open)
        return;
    auto it = children.find(path);
    if (it == children.end())
        return;
    std::vector<listing::Entry> list;
    list.reserve(it->second.size());
    for (const auto& child : it->second) {
        if (show_hidden || !child.hidden)
            list.push_back(child);
    }
    listing::sort_entries(list, sort, ascending, sizes, folders_on_top);
    for (auto& child : list)
        push_with_children(std::move(child), depth + 1, out, folders_on_top);
}

void Finder::show_listing(std::optional<std::string> keep) {
    bool on_top = folders_on_top_setting();
    std::vector<listing::Entry> work;
    work.reserve(entries.size());
    for (const auto& e : entries) {
        if (show_hidden || !e.hidden)
            work.push_back(e);
    }
    if (!(entries_order_ && *entries_order_ == EntriesOrder{sort, ascending, on_top}))
        listing::sort_entries(work, sort, ascending, sizes, on_top);
    std::vector<listing::Entry> new_items;
    new_items.reserve(work.size());
    std::vector<Line> new_rows;
    bool grouping = group != settings::GroupBy::None && view != settings::ViewKind::Columns;
    if (!grouping) {
        for (auto& e : work)
            push_with_children(std::move(e), 0, new_items, on_top);
    } else {
        CivilDate today = local_today();
        struct Group {
            GroupKey key;
            std::vector<listing::Entry> members;
        };
        std::vector<Group> groups;
        for (auto& e : work) {
            GroupKey key = group_of(e, group, sizes, today);
            auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
            if (it == groups.end()) {
                groups.push_back({std::move(key), {}});
                it = std::prev(groups.end());
            }
            it->members.push_back(std::move(e));
        }
        std::stable_sort(groups.begin(), groups.end(),
                         [](const Group& a, const Group& b) { return group_before(a.key, b.key); });
        for (auto& g : groups) {
            new_rows.push_back(Line{listing::SharedText(g.key.label), 0});
            for (auto& e : g.members) {
                std::size_t first = new_items.size();
                push_with_children(std::move(e), 0, new_items, on_top);
                for (std::size_t i = first; i < new_items.size(); ++i)
                    new_rows.push_back(Line{std::nullopt, i});
            }
        }
    }
    items = std::move(new_items);
    rows = std::move(new_rows);
    keep_selection(std::move(keep));
}

void Finder::keep_selection(std::optional<std::string> keep) {
    // Shown paths compared by components, so "/a/b/" finds the item "/a/b".
    PathSet shown;
    for (const auto& e : items)
        shown.insert(e.path);
    std::vector<std::string> waiting;
    for (const auto& p : select_after) {
        if (shown.contains(p))
            waiting.push_back(p);
    }
    if (!waiting.empty()) {
        cursor.reset();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (compare_paths(items[i].path, waiting.front()) == 0) {
                cursor = i;
                break;
            }
        }
        anchor = waiting.front();
        selection = PathSet(waiting.begin(), waiting.end());
        select_after.clear();
        Q_EMIT selection_changed();
        return;
    }
    std::erase_if(selection, [&](const std::string& p) { return !shown.contains(p); });
    cursor.reset();
    if (keep) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (compare_paths(items[i].path, *keep) == 0) {
                cursor = i;
                selection.insert(items[i].path);
                break;
            }
        }
    }
    if (!cursor && !selection.empty()) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (selection.contains(items[i].path)) {
                cursor = i;
                break;
            }
        }
    }
    Q_EMIT selection_changed();
}

void Finder::sort_found(std::vector<listing::Entry>& list) const {
    if (found_ascending)
        listing::sort_entries(list, found_sort, *found_ascending, sizes, folders_on_top_setting());
}

void Finder::refresh_rows() {
    if (searching || place) {
        if (found_ascending) {
            sort_found(items);
            Q_EMIT items_reset();
        }
        Q_EMIT changed();
        return;
    }
    auto keep = cursor_path();
    show_listing(keep);
    Q_EMIT items_reset();
    if (cursor)
        request_scroll(row_of(*cursor), Placement::Nearest);
    Q_EMIT changed();
}

void Finder::set_expanded(std::size_t index, bool expand) {
    if (index >= items.size() || searching || place || view != settings::ViewKind::List)
        return;
    const auto& item = items[index];
    if (!item.is_dir || listing::is_package(item.path))
        return;
    std::string path = item.path;
    if (expand == static_cast<bool>(expanded.count(path)))
        return;
    if (expand) {
        expanded.insert(path);
        if (!children.count(path)) {
            load_children(path);
            return;
        }
        refresh_rows();
    } else {
        expanded.erase(path);
        refresh_rows();
    }
    sync_watches();
}

void Finder::load_children(const std::string& dir) {
    ui::spawn(
        this, [dir](const ui::StopFlag&) { return listing::list_dir(dir); },
        [this, dir](kestrin::Result<std::vector<listing::Entry>> result) {
            if (!expanded.count(dir))
                return;
            children[dir] = result.ok() ? std::move(*result) : std::vector<listing::Entry>{};
            refresh_rows();
            watch_git();
            if (calculate_sizes_setting())
                work_out_sizes();
            sync_watches();
        })
        .detach();
}

void Finder::select_when_listed(std::vector<std::string> paths) {
    if (searching || place) {
        select_after = std::move(paths);
        return;
    }
    select_after.clear();
    for (auto& p : paths) {
        auto parent = parent_of(p);
        if (!parent)
            continue;
        bool pass = same_path(*parent, folder);
        for (const auto& e : expanded) {
            if (pass)
                break;
            pass = same_path(*parent, e);
        }
        if (pass)
            select_after.push_back(std::move(p));
    }
}

}  // namespace finder
