// In-place refresh of the shown folder. A change reported for it lists its
// names again off the main thread and compares them with what the last pass
// saw; items already shown have their facts read again at most once per
// kFactsEvery (a file written all the time settles its size and date that
// often), new items at once. The main thread then inserts, removes or updates
// just those rows; a row whose shown texts stay the same is updated without
// a repaint. A burst too large for that (new rows each move the rows after
// them) updates the entries through maps of their paths and shows the rows
// anew, sorted once. Grouped rows, expanded folders, the column view and a
// listing still on its way are listed anew instead.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "finder/finder.h"
#include "listing/format.h"
#include "listing/sort.h"
#include "settings/global.h"

namespace finder {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kFactsEvery{1000};

bool folders_on_top() {
    return settings::installed() ? settings::current().folders_on_top : true;
}

bool calculate_sizes() {
    return settings::installed() && settings::current().calculate_sizes;
}

bool wants_last_opened(listing::SortKey sort) {
    if (sort == listing::SortKey::LastOpened)
        return true;
    if (!settings::installed())
        return false;
    const auto& columns = settings::current().columns;
    return std::any_of(columns.begin(), columns.end(),
                       [](const auto& c) { return c.column == settings::Column::DateLastOpened; });
}

bool same_facts(const listing::Entry& a, const listing::Entry& b) {
    return a.size == b.size && a.modified == b.modified && a.created == b.created && a.added == b.added &&
           a.last_opened == b.last_opened && a.is_dir == b.is_dir && a.hidden == b.hidden &&
           a.is_alias == b.is_alias && a.extension_hidden == b.extension_hidden && a.tags == b.tags &&
           a.cloud == b.cloud && a.name == b.name;
}

// Whether a row reads the same with either entry: sizes and dates as shown.
bool same_shown(const listing::Entry& a, const listing::Entry& b) {
    auto dates_same = [](std::int64_t x, std::int64_t y) {
        return x == y || listing::date_label(x) == listing::date_label(y);
    };
    return a.is_dir == b.is_dir && a.hidden == b.hidden && a.is_alias == b.is_alias &&
           a.extension_hidden == b.extension_hidden && a.tags == b.tags && a.cloud == b.cloud && a.name == b.name &&
           (a.is_dir || a.size == b.size || listing::human_size(a.size) == listing::human_size(b.size)) &&
           dates_same(a.modified, b.modified) && dates_same(a.created, b.created) &&
           dates_same(a.added, b.added) && dates_same(a.last_opened, b.last_opened);
}

struct Order {
    listing::SortKey sort;
    bool ascending;
    bool on_top;
    const listing::FolderSizes* sizes;
};

// True when `a` stands before `b` in the tab's order (the one sort_entries
// gives; equal keys keep their places).
bool before(const listing::Entry& a, const listing::Entry& b, const Order& order) {
    return listing::sorts_before(a, b, order.sort, order.ascending, *order.sizes, order.on_top);
}

// Rows inserted or removed one at a time each move the rows after them: a
// pass whose changes would move more rows than this in all shows the folder's
// rows anew in one go instead.
constexpr std::size_t kRowMovesOneByOne = 4'000'000;

}  // namespace

// The shown folder as the last pass saw it. Owned by the pass that runs.
struct LiveFolder {
    std::string folder;
    std::unordered_map<std::string, listing::Entry> by_path;
    Clock::time_point stated{};  // when every item's facts were last read
};

// What one pass found changed since the one before.
struct LivePass {
    std::shared_ptr<LiveFolder> seen;
    bool failed = false;      // the folder could not be read
    bool stated_all = false;  // the facts of every item were read
    std::vector<listing::Entry> added;
    std::vector<std::string> removed;
    std::vector<listing::Entry> changed;
};

namespace {

LivePass live_pass(const std::string& folder, std::shared_ptr<LiveFolder> seen, std::vector<listing::Entry> base,
                   bool facts, bool last_opened) {
    LivePass pass;
    if (!seen) {
        seen = std::make_shared<LiveFolder>();
        seen->folder = folder;
        seen->by_path.reserve(base.size());
        for (auto& e : base)
            seen->by_path.emplace(e.path, std::move(e));
    }
    auto names = listing::list_names(folder);
    if (!names.ok()) {
        pass.failed = true;
        return pass;
    }
    const Clock::time_point now = Clock::now();
    pass.stated_all = facts || now - seen->stated >= kFactsEvery;
    std::vector<listing::Entry> fresh, kept;
    std::unordered_set<std::string> present;
    present.reserve(names->size());
    for (auto& n : *names) {
        present.insert(n.path);
        if (!seen->by_path.contains(n.path))
            fresh.push_back(std::move(n));
        else if (pass.stated_all)
            kept.push_back(std::move(n));
    }
    for (auto it = seen->by_path.begin(); it != seen->by_path.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        pass.removed.push_back(it->first);
        it = seen->by_path.erase(it);
    }
    auto state = [&](const std::vector<listing::Entry>& list) {
        std::vector<std::optional<listing::Entry>> out = listing::state_entries(folder, list, 0, list.size());
        if (last_opened) {
            std::vector<listing::Entry> stated;
            for (auto& e : out)
                if (e)
                    stated.push_back(std::move(*e));
            listing::fill_last_opened(stated);
            std::size_t next = 0;
            for (auto& e : out)
                if (e)
                    e = std::move(stated[next++]);
        }
        return out;
    };
    if (!fresh.empty()) {
        auto stated = state(fresh);
        for (auto& e : stated) {
            if (!e)
                continue;  // gone again already
            seen->by_path.emplace(e->path, e->clone());
            pass.added.push_back(std::move(*e));
        }
    }
    if (pass.stated_all) {
        auto stated = state(kept);
        for (std::size_t n = 0; n < stated.size(); ++n) {
            auto it = seen->by_path.find(kept[n].path);
            if (it == seen->by_path.end())
                continue;
            if (!stated[n]) {
                pass.removed.push_back(it->first);
                seen->by_path.erase(it);
                continue;
            }
            if (same_facts(it->second, *stated[n]))
                continue;
            it->second = stated[n]->clone();
            pass.changed.push_back(std::move(*stated[n]));
        }
        seen->stated = now;
    }
    pass.seen = std::move(seen);
    return pass;
}

}  // namespace

bool Finder::rows_in_place() const {
    return !searching && !place && listed && same_path(*listed, folder) && !loading_ && !facts_pending_ &&
           !listing_note && group == settings::GroupBy::None && view != settings::ViewKind::Columns &&
           expanded.empty() && rows.empty();
}

bool Finder::refresh_in_place(bool facts) {
    if (!rows_in_place())
        return false;
    live_facts_ = live_facts_ || facts;
    if (live_running_) {
        live_again_ = true;
        return true;
    }
    start_live_pass();
    return true;
}

void Finder::start_live_pass() {
    live_running_ = true;
    live_again_ = false;
    live_facts_timer_.stop();
    const bool facts = std::exchange(live_facts_, false);
    std::shared_ptr<LiveFolder> seen = std::move(live_folder_);
    if (seen && !same_path(seen->folder, folder))
        seen.reset();
    std::vector<listing::Entry> base;
    if (!seen)
        base = entries;  // the first pass after a listing starts from it
    live_task_ = ui::spawn(
        this,
        [dir = folder, seen, base = std::move(base), facts, last_opened = wants_last_opened(sort)](
            const ui::StopFlag&) mutable { return live_pass(dir, std::move(seen), std::move(base), facts, last_opened); },
        [this](LivePass pass) { apply_live_pass(std::move(pass)); });
}

void Finder::insert_item(listing::Entry entry) {
    entry.depth = 0;
    const Order order{sort, ascending, folders_on_top(), &sizes};
    auto at = std::partition_point(items.begin(), items.end(),
                                   [&](const listing::Entry& item) { return !before(entry, item, order); });
    const int row = static_cast<int>(at - items.begin());
    Q_EMIT items_about_to_be_inserted(row, row);
    items.insert(at, std::move(entry));
    if (cursor && *cursor >= static_cast<std::size_t>(row))
        ++*cursor;
    Q_EMIT items_inserted(row, row);
}

void Finder::remove_item(std::size_t index) {
    const int row = static_cast<int>(index);
    Q_EMIT items_about_to_be_removed(row, row);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    if (cursor && *cursor == index)
        cursor.reset();
    else if (cursor && *cursor > index)
        --*cursor;
    Q_EMIT items_removed(row, row);
}

void Finder::apply_live_pass(LivePass pass) {
    live_running_ = false;
    if (pass.failed || !pass.seen || !rows_in_place()) {
        load(cursor_path());
        return;
    }
    const std::optional<std::string> before_cursor = cursor_path();
    const std::size_t before_selected = selection.size();
    live_folder_ = std::move(pass.seen);
    // A new folder's size or count is worked out like those of the listing.
    const bool folder_added =
        std::any_of(pass.added.begin(), pass.added.end(), [](const listing::Entry& e) { return e.is_dir; });
    const bool any_change = !pass.added.empty() || !pass.removed.empty() || !pass.changed.empty();
    const std::size_t changes = pass.added.size() + pass.removed.size() + pass.changed.size();
    if (changes > 1 && changes * items.size() > kRowMovesOneByOne)
        show_live_rows(pass, before_cursor);
    else
        update_live_rows(pass);
    if (selection.size() != before_selected || cursor_path() != before_cursor)
        Q_EMIT selection_changed();
    if (folder_added) {
        if (calculate_sizes())
            work_out_sizes();
        else
            count_items();
    }
    if (any_change)
        watch_git();
    if (!pass.stated_all && !live_facts_timer_.isActive()) {
        auto due = live_folder_->stated + kFactsEvery - Clock::now();
        live_facts_timer_.start(std::max(std::chrono::ceil<std::chrono::milliseconds>(due), std::chrono::milliseconds(1)));
    }
    if (live_again_)
        start_live_pass();
}

void Finder::update_live_rows(LivePass& pass) {
    auto item_index = [&](const std::string& path) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].path == path)
                return i;
        return std::nullopt;
    };
    auto entry_of = [&](const std::string& path) {
        return std::find_if(entries.begin(), entries.end(), [&](const listing::Entry& e) { return e.path == path; });
    };
    for (const auto& path : pass.removed) {
        if (auto it = entry_of(path); it != entries.end())
            entries.erase(it);
        if (auto i = item_index(path))
            remove_item(*i);
        selection.erase(path);
    }
    const Order order{sort, ascending, folders_on_top(), &sizes};
    for (auto& e : pass.changed) {
        auto it = entry_of(e.path);
        if (it == entries.end())
            continue;
        e.depth = 0;
        *it = e.clone();
        const bool shown = show_hidden || !e.hidden;
        auto i = item_index(e.path);
        if (!i) {
            if (shown)
                insert_item(std::move(e));
            continue;
        }
        if (!shown) {
            remove_item(*i);
            selection.erase(e.path);
            continue;
        }
        const bool repaint = !same_shown(items[*i], e);
        items[*i] = std::move(e);
        const bool in_order = (*i == 0 || !before(items[*i], items[*i - 1], order)) &&
                              (*i + 1 == items.size() || !before(items[*i + 1], items[*i], order));
        if (!in_order) {
            listing::Entry moved = items[*i].clone();
            const std::string path = moved.path;
            const bool had_cursor = cursor && *cursor == *i;
            remove_item(*i);
            insert_item(std::move(moved));
            if (had_cursor)
                cursor = item_index(path);
        } else if (repaint) {
            Q_EMIT items_changed(static_cast<int>(*i), static_cast<int>(*i));
        }
    }
    for (auto& e : pass.added) {
        if (entry_of(e.path) != entries.end())
            continue;
        entries.push_back(e.clone());
        entries_order_.reset();  // new entries stand at the end of the listing
        if (show_hidden || !e.hidden)
            insert_item(std::move(e));
    }
    if (!cursor && !selection.empty()) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (selection.contains(items[i].path)) {
                cursor = i;
                break;
            }
        }
    }
}

void Finder::show_live_rows(LivePass& pass, const std::optional<std::string>& keep) {
    std::unordered_set<std::string_view> removed(pass.removed.begin(), pass.removed.end());
    std::unordered_map<std::string_view, std::size_t> changed;
    changed.reserve(pass.changed.size());
    for (std::size_t n = 0; n < pass.changed.size(); ++n)
        changed.emplace(pass.changed[n].path, n);
    std::erase_if(entries, [&](const listing::Entry& e) { return removed.contains(e.path); });
    std::unordered_set<std::string_view> listed;
    listed.reserve(entries.size());
    for (auto& e : entries) {
        if (auto it = changed.find(e.path); it != changed.end()) {
            e = pass.changed[it->second].clone();
            e.depth = 0;
        }
        listed.insert(e.path);
    }
    std::vector<listing::Entry> added;
    for (auto& e : pass.added) {
        if (listed.contains(e.path))
            continue;
        e.depth = 0;
        added.push_back(e.clone());
    }
    if (!added.empty()) {
        entries.reserve(entries.size() + added.size());
        std::move(added.begin(), added.end(), std::back_inserter(entries));
        entries_order_.reset();  // new entries stand at the end of the listing
    }
    for (const auto& path : pass.removed)
        selection.erase(path);
    show_listing(keep);
    Q_EMIT items_reset();
    if (cursor)
        request_scroll(row_of(*cursor), Placement::Nearest);
}

}  // namespace finder
