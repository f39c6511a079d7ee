// Sort keys, view modes, the per-folder view record and the preview panel.
#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

#include "finder/finder.h"
#include "listing/sort.h"
#include "settings/global.h"

namespace finder {

namespace {

bool first_direction(listing::SortKey key) {
    return key == listing::SortKey::Name || key == listing::SortKey::Kind;
}

}  // namespace

void Finder::set_sort(listing::SortKey key) {
    if (searching || place) {
        if (found_ascending && key == found_sort)
            found_ascending = !*found_ascending;
        else
            found_ascending = first_direction(key);
        found_sort = key;
        auto keep = cursor_path();
        refresh_rows();
        keep_selection(keep);
        return;
    }
    if (key == sort)
        ascending = !ascending;
    else
        ascending = first_direction(key);
    sort = key;
    save_folder_view();
    // The column view's other columns were sorted when they were listed.
    const bool on_top = settings::installed() ? settings::current().folders_on_top : true;
    for (auto& [dir, list] : columns)
        listing::sort_entries(list, sort, ascending, {}, on_top);
    bool has_dates =
        std::any_of(entries.begin(), entries.end(), [](const listing::Entry& e) { return e.last_opened != 0; });
    if (key != listing::SortKey::LastOpened || has_dates) {
        refresh_rows();
        return;
    }
    auto keep = cursor_path();
    listed.reset();
    load(keep);
}

void Finder::set_view(settings::ViewKind mode) {
    if (mode == view)
        return;
    view = mode;
    column_root = folder;
    Q_EMIT forget_queued_icons();
    save_folder_view();
    auto keep = cursor_path();
    if (!searching && !place) {
        show_listing(keep);
        Q_EMIT items_reset();
    }
    if (cursor)
        request_scroll(row_of(*cursor), Placement::Middle);
    else
        request_scroll(0, Placement::Top);
    Q_EMIT changed();
}

void Finder::set_group(settings::GroupBy by) {
    if (by == group)
        return;
    group = by;
    save_folder_view();
    refresh_rows();
}

void Finder::save_folder_view() {
    if (place || !settings::installed())
        return;
    settings::FolderView record{view, sort, ascending, group, icon_size, text_size};
    std::string key = folder;
    settings::update([key, record](settings::Settings& s) {
        if (s.folder_views.size() > 2000)
            s.folder_views.clear();
        // Replace an entry naming the same folder under another spelling.
        std::erase_if(s.folder_views, [&](const auto& kv) { return same_path(kv.first, key); });
        s.folder_views[key] = record;
    });
}

std::vector<std::string> Finder::quicklook_items() const {
    auto list = selection_paths();
    if (cursor && *cursor < items.size()) {
        auto it = std::find(list.begin(), list.end(), items[*cursor].path);
        if (it != list.end())
            std::rotate(list.begin(), it, list.end());
    }
    return list;
}

void Finder::toggle_preview() {
    PreviewPort* port = preview_port();
    if (port && port->visible()) {
        quicklook_paths.clear();
        QMetaObject::invokeMethod(
            this,
            [] {
                if (auto* p = preview_port())
                    p->close();
            },
            Qt::QueuedConnection);
        return;
    }
    auto list = quicklook_items();
    if (list.empty()) {
        Q_EMIT changed();
        return;
    }
    quicklook_paths = list;
    quicklook_opening = true;
    note_quicklook_tab(this);
    // The panel opens even when the tab goes first; a path holding a NUL byte
    // can't be handed over, and the panel stays shut.
    const bool sound =
        std::none_of(list.begin(), list.end(), [](const std::string& p) { return p.find('\0') != std::string::npos; });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [tab = QPointer<Finder>(this), list, sound] {
            if (auto* p = preview_port(); p && sound)
                p->show(list, 0);
            if (tab)
                tab->quicklook_opening = false;
        },
        Qt::QueuedConnection);
    Q_EMIT changed();
}

}  // namespace finder
