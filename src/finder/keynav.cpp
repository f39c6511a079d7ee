// Keyboard navigation of a tab: End, expand and collapse all, the tag
// shortcuts, type-to-select and Space for the preview.

#include "finder/keynav.h"

#include <QString>
#include <algorithm>

#include "finder/finder.h"
#include "finder/menu/operations.h"
#include "macos/files.h"
#include "settings/global.h"

namespace finder {

namespace keys {

std::string lower(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

bool selectable_text(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (s.trimmed().isEmpty())
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return false;
    }
    return true;
}

std::optional<std::size_t> type_match(const std::vector<std::string>& lowered_names, std::string_view typed) {
    for (std::size_t i = 0; i < lowered_names.size(); ++i)
        if (std::string_view(lowered_names[i]).starts_with(typed))
            return i;
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < lowered_names.size(); ++i) {
        const std::string_view name = lowered_names[i];
        if (name > typed && (!best || name < std::string_view(lowered_names[*best])))
            best = i;
    }
    return best;
}

std::string extend_prefix(std::string typed, std::optional<std::chrono::steady_clock::time_point> last,
                          std::chrono::steady_clock::time_point now, std::string_view key_text) {
    if (!last || now - *last > kTypeWindow)
        typed.clear();
    return typed + lower(key_text);
}

std::map<std::string, std::vector<listing::Entry>> list_trees(const std::vector<std::string>& targets,
                                                              std::size_t cap) {
    std::map<std::string, std::vector<listing::Entry>> out;
    std::vector<std::string> stack(targets.begin(), targets.end());
    while (!stack.empty()) {
        std::string dir = std::move(stack.back());
        stack.pop_back();
        if (out.size() >= cap)
            break;
        auto listed = listing::list_dir(dir);
        std::vector<listing::Entry> entries = listed.ok() ? std::move(*listed) : std::vector<listing::Entry>{};
        for (const auto& e : entries)
            if (e.is_dir && !e.hidden && !listing::is_package(e.path))
                stack.push_back(e.path);
        out[dir] = std::move(entries);
    }
    return out;
}

std::optional<TagChange> tag_change(const std::vector<listing::Entry>& selected, std::size_t index) {
    if (selected.empty() || index >= kTagShortcuts.size())
        return std::nullopt;
    TagChange change;
    change.name = std::string(kTagShortcuts[index].name);
    const bool all_have = std::all_of(selected.begin(), selected.end(), [&](const listing::Entry& e) {
        return std::any_of(e.tags.begin(), e.tags.end(),
                           [&](const listing::EntryTag& t) { return t.name.str() == change.name; });
    });
    change.add = !all_have;
    for (const auto& e : selected)
        change.paths.push_back(e.path);
    return change;
}

}  // namespace keys

void Finder::select_end() {
    if (items.empty())
        return;
    const std::size_t last = items.size() - 1;
    select_only(last);
    scroll_to(last);
    Q_EMIT changed();
}

void Finder::expand_all(bool expand) {
    if (searching || place || view != settings::ViewKind::List)
        return;
    std::vector<std::string> targets;
    for (const auto& e : selected_entries())
        if (e.is_dir && !listing::is_package(e.path))
            targets.push_back(e.path);
    if (targets.empty())
        return;
    if (!expand) {
        std::erase_if(expanded, [&](const std::string& p) {
            return std::any_of(targets.begin(), targets.end(), [&](const std::string& t) { return at_or_below(p, t); });
        });
        refresh_rows();
        sync_watches();
        return;
    }
    ui::spawn(
        this, [targets](const ui::StopFlag&) { return keys::list_trees(targets); },
        [this](std::map<std::string, std::vector<listing::Entry>> trees) {
            for (auto& [dir, entries] : trees) {
                expanded.insert(dir);
                children[dir] = std::move(entries);
            }
            refresh_rows();
            watch_git();
            sync_watches();
        })
        .detach();
}

void Finder::tag_shortcut(std::size_t index) {
    if (auto change = keys::tag_change(selected_entries(), index))
        set_tag(change->paths, change->name, change->add);
}

void Finder::set_tag(const std::vector<std::string>& paths, const std::string& name, bool add) {
    for (const auto& path : paths) {
        std::vector<std::string> before;
        for (const auto& t : macos::tags(path))
            before.push_back(t.name);
        if (auto error = macos::set_tags(path, menu::edited_tags(before, name, add))) {
            show_notice(*error);
            return;
        }
    }
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (std::none_of(paths.begin(), paths.end(), [&](const std::string& p) { return same_path(p, items[i].path); }))
            continue;
        items[i].tags.clear();
        for (const auto& t : macos::tags(items[i].path))
            items[i].tags.push_back({listing::SharedText(t.name), t.color});
        Q_EMIT items_changed(static_cast<int>(i), static_cast<int>(i));
    }
    // Search results and places keep their rows: an item that lost the tag a
    // place lists stays until the place is listed again.
    if (searching || place)
        return;
    for (const auto& p : paths)
        if (auto parent = parent_of(p))
            folders.push_back(*parent);
    reload_folders(folders);
}

bool Finder::key_down(const keys::KeyPress& key, std::chrono::steady_clock::time_point now) {
    if (key.command || key.control || key.option || key.function)
        return false;
    if (key.space) {
        toggle_preview();
        return true;
    }
    if (!keys::selectable_text(key.text))
        return false;
    if (settings::current().typing_searches) {
        query = key.text;
        Q_EMIT query_reset();
        Q_EMIT search_focus_requested();
        search_for(false);
        return true;
    }
    typed = keys::extend_prefix(std::move(typed), typed_at, now, key.text);
    typed_at = now;
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const auto& e : items)
        names.push_back(keys::lower(last_component(e.path)));
    auto match = keys::type_match(names, typed);
    if (!match)
        return true;
    select_only(*match);
    scroll_to(*match);
    Q_EMIT changed();
    return true;
}

}  // namespace finder
