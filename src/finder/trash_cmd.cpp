#include "finder/trash_cmd.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "finder/finder.h"
#include "finder/places.h"
#include "finder/places/trash_can.h"
#include "finder/places/trash_empty.h"
#include "finder/places/virtual_listing.h"
#include "finder/selection.h"
#include "finder/undo.h"
#include "kestrin/fs.h"
#include "kestrin/utf8.h"
#include "native/tl_trash_info.h"
#include "ui/executor.h"

namespace finder::trash_cmd {

namespace {

// The application's name in texts of its own.
constexpr const char* kAppName = "Tolvane";

std::optional<std::string> real_path(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
}

// True when an item of a volume's Trash would go back outside that volume:
// its .trashinfo climbs out with "..", or its origin lies on the volume by
// name but a link on the way leads elsewhere (the deepest folder of the
// origin that exists resolves outside the volume).
bool leaves_volume(const std::string& trashed, const std::optional<std::string>& origin) {
    if (!origin)
        return tl_trash_origin_outside(trashed.c_str()) != 0;
    char* top_text = tl_trash_top(trashed.c_str());
    if (!top_text)
        return false;  // the home trash: absolute paths only
    const std::string top(top_text);
    std::free(top_text);
    if (!at_or_below(*origin, top))
        return false;  // an absolute path elsewhere, as the item was trashed
    std::optional<std::string> probe = parent_of(*origin);
    struct stat st;
    while (probe && ::lstat(probe->c_str(), &st) != 0)
        probe = parent_of(*probe);
    auto real_top = real_path(top);
    auto real_probe = probe ? real_path(*probe) : std::nullopt;
    return !real_top || !real_probe || !at_or_below(*real_probe, *real_top);
}

}  // namespace

Trashed trash_items(const std::vector<std::string>& paths, const Trasher& put, fileops::Progress* progress) {
    Trashed out;
    trash::Batch batch;
    if (progress)
        progress->total.store(paths.size());
    for (const auto& path : paths) {
        if (progress && progress->cancelled.load()) {
            out.error = fileops::stopped_error().text;
            break;
        }
        auto moved = put ? put(path) : batch.put(path);
        if (!moved.ok()) {
            out.error = moved.error().text;
            break;
        }
        out.moved.emplace_back(path, std::move(*moved));
        if (progress)
            progress->done.fetch_add(1);
    }
    return out;
}

std::optional<std::vector<std::string>> next_selection(const std::vector<listing::Entry>& entries,
                                                       const std::vector<std::string>& gone) {
    const std::unordered_set<PathKey> keys = path_keys(gone);
    std::vector<bool> went(entries.size());
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        went[i] = keys.contains(PathKey(entries[i].path));
        if (went[i])
            last = i;
    }
    if (!last)
        return std::nullopt;
    for (std::size_t i = *last + 1; i < entries.size(); ++i) {
        if (!went[i])
            return std::vector<std::string>{entries[i].path};
    }
    for (std::size_t i = *last; i-- > 0;) {
        if (!went[i])
            return std::vector<std::string>{entries[i].path};
    }
    return std::vector<std::string>{};
}

std::string unknown_origin_text(const std::string& path) {
    return std::string(kAppName) + " doesn't know where \u201c" + kestrin::utf8::lossy(last_component(path)) +
           "\u201d came from (it was trashed elsewhere).";
}

std::string outside_volume_text(const std::string& path) {
    return "\u201c" + kestrin::utf8::lossy(last_component(path)) +
           "\u201d can't be put back: the place recorded for it lies outside its volume.";
}

PutBack put_back_items(const std::vector<std::string>& paths, const places::Records& records, const Mover& move,
                       fileops::Progress* progress) {
    PutBack out;
    auto put = [&](const std::string& path) {
        auto origin = places::origin_of(records, path);
        if (leaves_volume(path, origin)) {
            out.notice = outside_volume_text(path);
            return;
        }
        if (!origin) {
            out.notice = unknown_origin_text(path);
            return;
        }
        if (auto parent = parent_of(*origin))
            (void)kestrin::fs::make_dirs(*parent, 0777);  // a failure shows in the move
        auto moved = move ? move(path, *origin) : trash::move(path, *origin);
        if (!moved.ok()) {
            out.notice = moved.error().text;
            return;
        }
        out.moved.emplace_back(path, std::move(*origin));
    };
    if (progress)
        progress->total.store(paths.size());
    for (const auto& path : paths) {
        if (progress && progress->cancelled.load()) {
            out.notice = fileops::stopped_error().text;
            break;
        }
        put(path);
        if (progress)
            progress->done.fetch_add(1);
    }
    return out;
}

}  // namespace finder::trash_cmd

namespace finder {

void Finder::trash(const std::vector<std::string>& paths) {
    if (trash_runner_ && paths.size() > kTrashJobFrom) {
        trash_runner_(paths, trash_cmd::next_selection(items, paths));
        return;
    }
    finish_trash(trash_cmd::trash_items(paths));
}

void Finder::finish_trash(trash_cmd::Trashed done, std::optional<std::vector<std::string>> next) {
    if (done.error)
        show_notice(*done.error);
    places::remember_trashed(done.moved);
    std::vector<std::string> gone;
    for (const auto& [from, to] : done.moved)
        gone.push_back(from);
    // A job's items may have left the listing already (live refresh).
    if (auto after = trash_cmd::next_selection(items, gone))
        select_after = std::move(*after);
    else if (next && !gone.empty())
        select_after = std::move(*next);
    undo::Op op = undo::Op::of(done.moved).named("Move to Trash");

    if (searching || place) {
        const std::unordered_set<PathKey> keys = path_keys(gone);
        auto trashed = [&](const listing::Entry& e) { return keys.contains(PathKey(e.path)); };
        std::erase_if(items, trashed);
        std::erase_if(entries, trashed);
        // A place left empty says so, as one listed empty does.
        if (place && !searching && entries.empty() && !listing_note)
            listing_note = places::empty_message(place->kind);
        std::vector<std::string> pending = std::exchange(select_after, {});
        Q_EMIT items_reset();
        std::optional<std::size_t> pick;
        for (std::size_t i = 0; !pending.empty() && i < items.size(); ++i) {
            if (same_path(items[i].path, pending.front()))
                pick = i;
        }
        select_only(pick);
        record(std::move(op));
        Q_EMIT changed();
        return;
    }
    record(std::move(op));
    std::vector<std::string> folders;
    for (const auto& from : gone) {
        if (auto p = parent_of(from))
            folders.push_back(std::move(*p));
    }
    reload_folders(folders);
}

void Finder::put_back(const std::vector<std::string>& paths) {
    if (put_back_runner_ && paths.size() > kTrashJobFrom) {
        put_back_runner_(paths, trash_cmd::next_selection(items, paths));
        return;
    }
    finish_put_back(trash_cmd::put_back_items(paths, places::trash_records()));
}

void Finder::finish_put_back(trash_cmd::PutBack done, std::optional<std::vector<std::string>> next) {
    if (done.notice)
        show_notice(*done.notice);
    std::vector<std::string> back, folders;
    for (const auto& [in_trash, original] : done.moved) {
        back.push_back(in_trash);
        if (auto p = parent_of(in_trash))
            folders.push_back(std::move(*p));
        if (auto p = parent_of(original))
            folders.push_back(std::move(*p));
    }
    places::forget_trashed(back);
    // A job's items may have left the listing already (the Trash is watched).
    if (auto after = trash_cmd::next_selection(items, back))
        select_when_listed(std::move(*after));
    else if (next && !back.empty())
        select_when_listed(std::move(*next));
    record(undo::Op::of(done.moved).named("Put Back"));
    reload_folders(folders);
}

void Finder::empty_trash() {
    ui::spawn(
        this, [](const ui::StopFlag&) { return places::erase_trash(); },
        [this](std::optional<std::string> error) {
            if (error)
                show_notice(*error);
            if (place && place->kind == places::VirtualKind::Trash)
                show_virtual(places::Virtual(*place));
            else if (in_trash())
                load(cursor_path());
        })
        .detach();
}

void Finder::delete_now(const std::vector<std::string>& paths) {
    std::optional<std::string> error = places::delete_items(paths);
    places::forget_trashed(paths);
    if (error)
        show_notice(*error);
    std::vector<std::string> folders;
    for (const auto& p : paths) {
        if (auto parent = parent_of(p))
            folders.push_back(std::move(*parent));
    }
    reload_folders(folders);
}

}  // namespace finder
