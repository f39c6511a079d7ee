// The tab record: construction, its identity (here, title, drop folder),
// selection basics and the notice banner.
#include "finder/finder.h"

#include <QFileSystemWatcher>
#include <QPointer>
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "archives/archives.h"
#include "finder/places/trash_can.h"
#include "finder/selection.h"
#include "macos/files.h"
#include "settings/global.h"

namespace finder {

namespace {

PreviewPort* g_preview = nullptr;

// Every tab alive, for moves that others must follow (main thread only).
std::vector<Finder*>& live_tabs() {
    static std::vector<Finder*> tabs;
    return tabs;
}

QPointer<Finder>& g_quicklook_tab() {
    static QPointer<Finder> tab;
    return tab;
}

}  // namespace

Finder* quicklook_tab() {
    return g_quicklook_tab().data();
}

void note_quicklook_tab(Finder* tab) {
    g_quicklook_tab() = tab;
}

void set_preview_port(PreviewPort* port) {
    g_preview = port;
}

PreviewPort* preview_port() {
    return g_preview;
}

Finder::Finder(std::string folder_path, std::optional<std::string> select, std::shared_ptr<SearchPort> search_port,
               QObject* parent)
    : QObject(parent), search(std::move(search_port)), folder(resolved_folder(folder_path)) {
    // A tab opened on a path shows the folder as navigate() would.
    select = resolved_item(std::move(select));
    column_root = folder;
    if (settings::installed()) {
        const auto& s = settings::current();
        take_folder_view(false);
        this_mac = s.search_this_mac;
        // Of the settings, only folders_on_top changes the rows of a plain
        // folder; other changes only redraw.
        settings_observer_ = settings::observe([this, on_top = s.folders_on_top]() mutable {
            bool now = settings::current().folders_on_top;
            if (now != on_top && !searching && !place) {
                on_top = now;
                refresh_rows();
                return;
            }
            on_top = now;
            Q_EMIT changed();
        });
    }
    volumes = volume_names();
    record_visit(folder);

    // Before the views hear of it: a rename whose item left the list ends here,
    // not by the focus its hidden field loses, which would commit the text.
    connect(this, &Finder::items_reset, this, [this] { end_rename_of_unlisted(); });
    connect(this, &Finder::items_removed, this, [this] { end_rename_of_unlisted(); });

    batch_timer_.setSingleShot(true);
    connect(&batch_timer_, &QTimer::timeout, this, [this] { flush_changes(); });
    notice_timer_.setSingleShot(true);
    connect(&notice_timer_, &QTimer::timeout, this, [this] { notice_timeout(); });
    live_facts_timer_.setSingleShot(true);
    connect(&live_facts_timer_, &QTimer::timeout, this, [this] {
        if (!refresh_in_place(false) && searching)
            hold_changes({{folder, 0}});  // the facts pass follows the search
    });

    live_tabs().push_back(this);
    asked_item_ = select;
    load(std::move(select));
    watch_disk();
    poll_index_status();
}

Finder::~Finder() {
    std::erase(live_tabs(), this);
    *alive_ = false;
    if (settings_observer_)
        settings::unobserve(settings_observer_);
    sizes_stop->store(true);
    change_token_.reset();  // ends the engine subscription
}

void Finder::follow_moves(const std::vector<std::pair<std::string, std::string>>& moves) {
    if (moves.empty())
        return;
    // Where each item went, by its old path; a move made first wins.
    std::unordered_map<PathKey, const std::string*> went;
    went.reserve(moves.size());
    for (const auto& [from, to] : moves)
        went.try_emplace(PathKey(from), &to);
    // Where a path is after the moves: the nearest folder at or above it that
    // moved takes it along. A tab is not taken into the Trash.
    auto moved = [&](const std::string& path) -> std::optional<std::string> {
        const PathKey key(path);
        std::string_view at = key.str();
        while (at.size() > 1) {
            auto it = went.find(PathKey(at));
            if (it != went.end() && !trash::contains(*it->second))
                return *it->second + key.str().substr(at.size());
            const auto slash = at.rfind('/');
            if (slash == std::string_view::npos || slash == 0)
                break;
            at = at.substr(0, slash);
        }
        return std::nullopt;
    };
    std::vector<QPointer<Finder>> tabs(live_tabs().begin(), live_tabs().end());
    for (const auto& tab : tabs)
        if (tab)
            tab->follow_move(moved, moves);
}

void Finder::follow_move(const std::function<std::optional<std::string>(const std::string&)>& moved,
                         const std::vector<std::pair<std::string, std::string>>& moves) {
    for (auto* list : {&back, &forward})
        for (Loc& loc : *list)
            if (auto now = loc.is_folder() ? moved(loc.folder) : std::nullopt)
                loc.folder = *now;
    if (auto now = moved(column_root))
        column_root = *now;
    auto now = moved(folder);
    if (!now) {
        carry_selection(moves);
        return;
    }
    std::optional<std::string> keep = cursor_path();
    if (keep)
        keep = moved(*keep).value_or(*keep);
    folder = *now;
    if (place) {
        Q_EMIT changed();
        return;
    }
    if (searching)
        search_for(true);
    else
        load(std::move(keep));
    Q_EMIT changed();
}

void Finder::carry_selection(const std::vector<std::pair<std::string, std::string>>& moves) {
    if (place || searching)
        return;
    // A listed item that moved to a place this tab lists stays selected there.
    auto listed_at = [&](const std::string& path) {
        auto up = parent_of(path);
        return up && (same_path(*up, folder) ||
                      std::any_of(expanded.begin(), expanded.end(), [&](const auto& e) { return same_path(*up, e); }));
    };
    std::vector<std::pair<std::string, std::string>> carried;
    for (const auto& [from, to] : moves)
        if (selection.contains(from) && listed_at(from) && listed_at(to))
            carried.emplace_back(from, to);
    if (carried.empty())
        return;
    const std::optional<std::string> at = cursor_path();
    std::vector<std::string> keep;
    std::vector<std::string> folders;
    for (const auto& [from, to] : carried) {
        // Until the folder is listed again the item stands in its row under
        // its new path, as after the tab's own rename.
        if (auto fresh = listing::Entry::from_path(to)) {
            for (auto* list : {&entries, &items})
                for (auto& e : *list)
                    if (same_path(e.path, from))
                        e = *fresh;
        }
        selection.erase(from);
        selection.insert(to);
        if (anchor && same_path(*anchor, from))
            anchor = to;
        // The cursor's item first: it gets the cursor back once listed.
        if (at && same_path(*at, from))
            keep.insert(keep.begin(), to);
        else
            keep.push_back(to);
        carry_expanded(from, to);
        folders.push_back(*parent_of(to));
    }
    for (const auto& p : selection)
        if (std::none_of(keep.begin(), keep.end(), [&](const std::string& k) { return same_path(k, p); }))
            keep.push_back(p);
    select_when_listed(std::move(keep));
    reload_folders(folders);
    Q_EMIT selection_changed();
}

Loc Finder::here() const {
    if (place)
        return Loc::of_place(*place);
    return Loc::of_folder(folder);
}

std::string Finder::title() const {
    if (searching) {
        std::string q = trimmed(query);
        std::string chips = filters.said();
        if (q.empty())
            return chips;
        if (chips.empty())
            return "Searching \u201c" + q + "\u201d";
        return "Searching \u201c" + q + "\u201d: " + chips;
    }
    if (!place) {
        // The unpacked copy of an archive is named after the archive, not its cache key.
        if (auto source = archives::of(folder); source && same_path(source->root, folder)) {
            if (std::string name = last_component(source->archive); !name.empty())
                return name;
        }
        return display_name(folder);
    }
    switch (place->kind) {
        case places::VirtualKind::Recents:
            return "Recents";
        case places::VirtualKind::Tag:
            return place->arg;
        case places::VirtualKind::SavedSearch: {
            std::string name = last_component(place->arg);
            auto dot = name.rfind('.');
            if (dot != std::string::npos && dot > 0)
                name.resize(dot);
            return name.empty() ? std::string("Smart Folder") : name;
        }
        case places::VirtualKind::Network:
            return "Network";
        case places::VirtualKind::Trash:
            return macos::trash_word();
        case places::VirtualKind::AirDrop:
            return "AirDrop";
    }
    return {};
}

bool Finder::in_trash() const {
    if (place && place->kind == places::VirtualKind::Trash)
        return true;
    // The "files" folder of one of this user's Trashes itself; a folder
    // inside it is an ordinary folder (no Empty bar, no Put Back).
    return trash::is_files_folder(folder);
}

bool Finder::in_archive() const {
    return !searching && !place && archives::of(folder).has_value();
}

std::optional<std::string> Finder::drop_folder() const {
    // Nothing new lands anywhere in a Trash, where emptying would take it,
    // nor in a browsed archive's copy, which the cache cleaning removes.
    if (searching || place || in_trash() || trash::contains(folder) || archives::of(folder))
        return std::nullopt;
    return folder;
}

void Finder::take_folder_view(bool keep_columns) {
    if (!settings::installed())
        return;
    auto fv = settings::current().view_for(folder);
    if (!(keep_columns && view == settings::ViewKind::Columns && fv.view == settings::ViewKind::List))
        view = fv.view;
    sort = fv.sort;
    ascending = fv.ascending;
    group = fv.group;
    icon_size = fv.icon_size;
    text_size = fv.text_size;
}

void Finder::changed_all_items() {
    if (!items.empty())
        Q_EMIT items_changed(0, static_cast<int>(items.size()) - 1);
}

void Finder::mark_title() {
    title_dirty = true;
    Q_EMIT title_changed();
}

void Finder::request_scroll(std::size_t row, Placement placement) {
    Q_EMIT scroll_requested(static_cast<int>(row), placement);
}

std::optional<std::string> Finder::cursor_path() const {
    if (cursor && *cursor < items.size())
        return items[*cursor].path;
    return std::nullopt;
}

void Finder::transfer(const std::vector<std::string>& paths, const std::string& dest, int mode, Finder* acting,
                      std::function<void()> ended) {
    if (prompt_waiting())
        return;
    Q_EMIT transfer_requested(paths, dest, mode, acting == this ? nullptr : acting, std::move(ended));
}

void Finder::open_in_tab(const std::string& path) {
    Q_EMIT open_tab_requested(path, pane == 1);
}

}  // namespace finder
