// Folder loading and rows: the background listing, the rebuild of items and
// rows from the listing, expanded folders and the selection across rebuilds.
#include <sys/stat.h>
#include <tbb/parallel_invoke.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "finder/finder.h"
#include "finder/rows.h"
#include "listing/fresh_memory.h"
#include "listing/sort.h"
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

// A call delivered as a posted event of its own priority.
class LateCall : public QEvent {
public:
    explicit LateCall(std::function<void()> fn) : QEvent(kind()), fn_(std::move(fn)) {}
    static QEvent::Type kind() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    void run() { fn_(); }

private:
    std::function<void()> fn_;
};

class LateCalls : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* e) override {
        if (e->type() != LateCall::kind())
            return QObject::event(e);
        static_cast<LateCall*>(e)->run();
        return true;
    }
};

std::string error_text(const kestrin::Error& error) {
    if (error.code == kestrin::ErrorCode::PermissionDenied)
        return "You don't have permission to see what's in this folder.";
    if (error.sys_errno != 0)
        return std::string(std::strerror(error.sys_errno)) + " (os error " + std::to_string(error.sys_errno) + ")";
    return error.text;
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The nearest folder above `path` that exists, for a folder that can't be listed.
std::optional<std::string> existing_above(const std::string& path) {
    for (auto up = parent_of(path); up; up = parent_of(*up)) {
        if (is_folder(*up))
            return up;
    }
    return std::nullopt;
}

std::mutex free_space_mutex;
FreeSpaceSource free_space_source;  // under free_space_mutex

}  // namespace

std::optional<std::uint64_t> free_space_of(const std::string& path) {
    FreeSpaceSource source;
    {
        std::lock_guard lock(free_space_mutex);
        source = free_space_source;
    }
    if (source)
        return source(path);
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    const std::uint64_t bytes = tl_available_bytes(path.c_str());
    return bytes > 0 ? std::optional<std::uint64_t>(bytes) : std::nullopt;
}

void set_free_space_source(FreeSpaceSource source) {
    std::lock_guard lock(free_space_mutex);
    free_space_source = std::move(source);
}

void Finder::load(std::optional<std::string> keep) {
    std::string path = folder;
    publish_interest();  // changes from now on are sent here
    loading_ = true;
    live_task_ = ui::Task();
    live_folder_.reset();
    live_running_ = live_again_ = live_facts_ = false;
    live_facts_timer_.stop();
    mark_title();
    if (!(listed && same_path(*listed, path))) {
        entries.clear();
        expanded.clear();
        children.clear();
        std::erase_if(select_after,
                      [&](const std::string& p) { return !(at_or_below(p, path) && !same_path(p, path)); });
        listing_note.reset();
        folder_note_.reset();
        unlisted_above_.reset();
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
    facts_pending_ = false;
    facts_gone_.clear();
    facts_held_ = false;
    facts_waiting_.clear();
    ++facts_hold_generation_;
    // A newly opened large folder is shown by name first (grouping needs facts,
    // so a grouped tab waits for them); its facts follow in batches.
    bool grouping = group != settings::GroupBy::None && view != settings::ViewKind::Columns;
    bool names_first = !grouping && !(listed && same_path(*listed, path));
    std::size_t names_first_from = this->names_first_from;
    bool with_hidden = show_hidden;
    std::function<void()> hold = facts_hold;
    std::function<void()> hold_order = order_hold;
    ui::StopFlag stop;
    listing_task_ = ui::Task(stop);
    QPointer<Finder> guard(this);
    auto post = [stop, guard](auto fn) {
        ui::on_main([stop, guard, fn = std::move(fn)]() mutable {
            if (!stop.stopped() && guard)
                fn();
        });
    };
    ui::background([this, path, keep, want_last_opened, order, names_first, names_first_from, with_hidden, hold,
                    hold_order, stop, post] {
        if (stop.stopped())
            return;
        auto start = std::chrono::steady_clock::now();
        auto since_start = [start] {
            auto took = std::chrono::steady_clock::now() - start;
            return std::max(0.0, std::chrono::duration<double, std::milli>(took).count());
        };
        std::optional<std::uint64_t> free = free_space_of(path);
        // Taken before the names: a folder moved away meanwhile is then noticed.
        const std::optional<FolderId> id = folder_id(path);
        auto names = listing::list_names(path);
        if (names.ok() && names_first && names->size() >= names_first_from) {
            // Rows by name now: in the tab's order when it needs no facts,
            // else in name order until the facts are in.
            std::vector<listing::Entry> shown = std::move(*names);
            listing::sort_entries(shown, listing::SortKey::Name,
                                  order.sort == listing::SortKey::Name ? order.ascending : true, {},
                                  order.folders_on_top);
            std::optional<EntriesOrder> first_order;
            if (order.sort == listing::SortKey::Name)
                first_order = order;
            // Stating needs only each item's name and hidden flag: a light copy
            // keeps the rows' handover from waiting on a full one. The rows' own
            // copy is made here, so the main thread only moves it in; the two
            // are made side by side.
            auto named = std::make_shared<std::vector<listing::Named>>();
            std::vector<listing::Entry> made;
            tbb::parallel_invoke([&] { *named = listing::names_of(path, shown); },
                                 [&] { made = listing::copy_entries(shown, with_hidden); });
            double named_ms = since_start();
            post([this, path, keep, free, named_ms, first_order, with_hidden, id, shown = std::move(shown),
                  made = std::move(made)]() mutable {
                shown_id_ = id;
                publish_interest();
                facts_pending_ = true;
                facts_reorder_ = !first_order;
                item_of_entry_.clear();
                std::optional<std::vector<listing::Entry>> rows_made;
                if (with_hidden == show_hidden)
                    rows_made = std::move(made);
                finish_listing(path, keep, std::move(shown), free, named_ms, first_order, std::move(rows_made));
                hold_facts_until_painted();
                // The git lookup copies every item's path: after the first paint.
                when_painted([this] { watch_git(); });
            });
            const std::string in_folder = path.ends_with('/') ? path : path + '/';
            // An order that needs the facts is worked out here from what each
            // batch stated, so the main thread only moves the rows into it.
            bool order_by_facts = !first_order;
            std::vector<listing::SortFacts> facts_for_order;
            if (order_by_facts)
                facts_for_order = listing::touched_vector<listing::SortFacts>(named->size());
            constexpr std::size_t kBatch = 4096;
            for (std::size_t from = 0; from < named->size(); from += kBatch) {
                if (hold)
                    hold();
                if (stop.stopped())
                    return;
                auto batch = listing::state_named(path, *named, from, from + kBatch);
                if (want_last_opened) {
                    std::vector<listing::Entry> stated;
                    for (auto& e : batch) {
                        if (e)
                            stated.push_back(std::move(*e));
                    }
                    listing::fill_last_opened(stated);
                    std::size_t next = 0;
                    for (auto& e : batch) {
                        if (e)
                            e = std::move(stated[next++]);
                    }
                }
                // Items that can't be examined (gone since the names were read)
                // are taken out when the facts are complete.
                std::vector<std::string> gone;
                for (std::size_t n = 0; n < batch.size(); ++n) {
                    if (!batch[n])
                        gone.push_back(in_folder + (*named)[from + n].name);
                    else if (order_by_facts)
                        facts_for_order[from + n] = listing::sort_facts(*batch[n], order.sort);
                }
                order_by_facts = order_by_facts && gone.empty();
                post([this, path, from, batch = std::move(batch), gone = std::move(gone)]() mutable {
                    when_painted([this, path, from, batch = std::move(batch), gone = std::move(gone)]() mutable {
                        apply_facts(path, from, std::move(batch), std::move(gone));
                    });
                });
            }
            std::optional<FactsOrder> sorted;
            if (order_by_facts) {
                if (hold_order)
                    hold_order();
                if (stop.stopped())
                    return;
                sorted = FactsOrder{
                    order, listing::sort_order(facts_for_order, order.sort, order.ascending, order.folders_on_top), {}};
                for (std::size_t k = 0; k < facts_for_order.size(); ++k) {
                    if (facts_for_order[k].is_dir)
                        sorted->folders.push_back(static_cast<std::uint32_t>(k));
                }
            }
            double all_ms = since_start();
            post([this, path, all_ms, sorted = std::move(sorted)]() mutable {
                when_painted([this, path, all_ms, sorted = std::move(sorted)]() mutable {
                    finish_facts(path, all_ms, std::move(sorted));
                });
            });
            return;
        }
        kestrin::Result<std::vector<listing::Entry>> result = std::move(names);
        if (result.ok()) {
            std::vector<std::optional<listing::Entry>> built = listing::state_entries(path, *result, 0, result->size());
            std::vector<listing::Entry> out;
            out.reserve(built.size());
            for (auto& e : built) {
                if (e)
                    out.push_back(std::move(*e));
            }
            if (want_last_opened)
                listing::fill_last_opened(out);
            std::optional<EntriesOrder> sorted;
            if (order.sort != listing::SortKey::Size) {
                listing::sort_entries(out, order.sort, order.ascending, {}, order.folders_on_top);
                sorted = order;
            }
            result = std::move(out);
            double ms = since_start();
            post([this, path, keep, free, ms, sorted, id, result = std::move(result)]() mutable {
                shown_id_ = id;
                publish_interest();
                finish_listing(path, keep, std::move(result), free, ms, sorted);
            });
            return;
        }
        double ms = since_start();
        const bool there = is_folder(path);
        std::optional<std::string> above = existing_above(path);
        post([this, path, keep, free, ms, there, above, result = std::move(result)]() mutable {
            unlisted_above_ = above;
            shown_id_.reset();
            finish_listing(path, keep, std::move(result), free, ms, std::nullopt);
            // What came back before the watch above was set is not reported.
            if (unlisted_above_ && (is_folder(path) != there || existing_above(path) != above))
                load(std::nullopt);
        });
    });
}

void Finder::finish_listing(const std::string& path, std::optional<std::string> keep,
                            kestrin::Result<std::vector<listing::Entry>> result, std::optional<std::uint64_t> free,
                            double elapsed_ms, std::optional<EntriesOrder> order,
                            std::optional<std::vector<listing::Entry>> made) {
    bool folder_change = !listed || !same_path(*listed, path);
    listed = path;
    loading_ = false;
    live_folder_.reset();
    free_space = free;
    entries_order_.reset();
    if (result.ok()) {
        entries = std::move(*result);
        entries_order_ = order;
        listing_note.reset();
        unlisted_above_.reset();
    } else {
        entries.clear();
        listing_note = error_text(result.error());
    }
    folder_note_ = listing_note;
    if (auto asked = std::exchange(asked_item_, std::nullopt); asked && result.ok()) {
        const std::string name = last_component(*asked);
        if (std::none_of(entries.begin(), entries.end(), [&](const listing::Entry& e) {
                return e.name.view() == name || compare_paths(e.path, *asked) == 0;
            }))
            show_notice("The item \u201c" + name + "\u201d can't be found.");
    }
    if (!searching && !place) {
        show_listing(keep, made ? &*made : nullptr);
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
    if (!facts_pending_)
        watch_git();
    if (calculate_sizes_setting())
        work_out_sizes();
    else
        count_items();
    sync_watches();
    Q_EMIT changed();
}

void Finder::read_free_space() {
    if (searching || place || !listed || !same_path(*listed, folder))
        return;
    const std::string path = folder;
    free_space_task_ = ui::spawn(
        this, [path](const ui::StopFlag&) { return free_space_of(path); },
        [this, path](std::optional<std::uint64_t> free) {
            if (searching || place || !same_path(folder, path) || free == free_space)
                return;
            free_space = free;
            Q_EMIT free_space_changed();
        });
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

void Finder::show_listing(std::optional<std::string> keep, std::vector<listing::Entry>* made) {
    bool on_top = folders_on_top_setting();
    // While facts are pending the rows keep their name order; they are sorted
    // once the facts are in.
    bool in_order = entries_order_ && *entries_order_ == EntriesOrder{sort, ascending, on_top};
    if (facts_pending_ && !in_order)
        facts_reorder_ = true;
    bool grouping = group != settings::GroupBy::None && view != settings::ViewKind::Columns;
    std::vector<listing::Entry> new_items;
    std::vector<Line> new_rows;
    if (made && !grouping && expanded.empty() && (in_order || facts_pending_)) {
        // Rows copied off the main thread: entries in their order, nothing nested.
        items = std::move(*made);
        rows.clear();
        if (facts_pending_) {
            // The copy kept the entries' order, leaving out only hidden ones
            // when they are not shown: each item's entry is known without
            // comparing paths.
            item_of_entry_.assign(entries.size(), -1);
            std::int64_t next = 0;
            for (std::size_t k = 0; k < entries.size() && static_cast<std::size_t>(next) < items.size(); ++k) {
                if (show_hidden || !entries[k].hidden)
                    item_of_entry_[k] = next++;
            }
        }
        keep_selection(std::move(keep));
        return;
    }
    std::vector<listing::Entry> work;
    work.reserve(entries.size());
    for (const auto& e : entries) {
        if (show_hidden || !e.hidden)
            work.push_back(e);
    }
    if (!facts_pending_ && !in_order)
        listing::sort_entries(work, sort, ascending, sizes, on_top);
    new_items.reserve(work.size());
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
    if (facts_pending_)
        map_pending_items();
    keep_selection(std::move(keep));
}

void Finder::hold_facts_until_painted() {
    facts_held_ = true;
    if (!late_calls_)
        late_calls_ = new LateCalls(this);
    const std::uint64_t generation = ++facts_hold_generation_;
    QCoreApplication::postEvent(late_calls_, new LateCall([this, generation] { release_facts(generation); }),
                                Qt::LowEventPriority);
}

void Finder::when_painted(std::function<void()> apply) {
    if (facts_held_)
        facts_waiting_.push_back(std::move(apply));
    else
        apply();
}

void Finder::release_facts(std::uint64_t generation) {
    if (generation != facts_hold_generation_ || !facts_held_)
        return;
    // One waiting batch a turn of the event loop, so that keys and paints are
    // served between them; what comes in meanwhile queues behind, in order.
    if (!facts_waiting_.empty()) {
        std::function<void()> apply = std::move(facts_waiting_.front());
        facts_waiting_.pop_front();
        apply();
    }
    if (generation != facts_hold_generation_ || !facts_held_)
        return;  // the batch started another listing
    if (facts_waiting_.empty()) {
        facts_held_ = false;
        return;
    }
    QCoreApplication::postEvent(late_calls_, new LateCall([this, generation] { release_facts(generation); }),
                                Qt::LowEventPriority);
}

void Finder::map_pending_items() {
    // Items keep the entries' relative order while facts are pending (no sort),
    // so one pass pairs them; an item out of that order stays unpaired.
    item_of_entry_.assign(entries.size(), -1);
    std::size_t j = 0;
    for (std::size_t i = 0; i < items.size() && j < entries.size(); ++i) {
        if (items[i].depth != 0)
            continue;
        std::size_t k = j;
        while (k < entries.size() && entries[k].path != items[i].path)
            ++k;
        if (k == entries.size()) {
            facts_reorder_ = true;
            continue;
        }
        item_of_entry_[k] = static_cast<std::int64_t>(i);
        j = k + 1;
    }
}

void Finder::apply_facts(const std::string& path, std::size_t from, std::vector<std::optional<listing::Entry>> batch,
                         std::vector<std::string> gone) {
    if (!facts_pending_ || !listed || !same_path(*listed, path))
        return;
    std::int64_t first = -1, last = -1;
    facts_gone_.insert(facts_gone_.end(), gone.begin(), gone.end());
    for (std::size_t n = 0; n < batch.size(); ++n) {
        std::size_t at = from + n;
        auto& stated = batch[n];
        if (at >= entries.size())
            break;
        // Live changes may have moved entries since the names were shown.
        if (stated && entries[at].path != stated->path) {
            auto it = std::find_if(entries.begin(), entries.end(),
                                   [&](const listing::Entry& e) { return e.path == stated->path; });
            if (it == entries.end())
                continue;
            at = static_cast<std::size_t>(it - entries.begin());
        }
        if (!stated)
            continue;
        listing::Entry& entry = entries[at];
        if (entry.is_dir != stated->is_dir && !(sort == listing::SortKey::Name && !folders_on_top_setting()))
            facts_reorder_ = true;
        stated->depth = entry.depth;
        entry = std::move(*stated);
        std::int64_t item = at < item_of_entry_.size() ? item_of_entry_[at] : -1;
        if (item >= 0 && static_cast<std::size_t>(item) < items.size() && items[item].path == entry.path) {
            items[item] = entry;
            first = first < 0 ? item : std::min(first, item);
            last = std::max(last, item);
        }
    }
    if (first >= 0)
        Q_EMIT items_changed(static_cast<int>(first), static_cast<int>(last));
}

void Finder::finish_facts(const std::string& path, double elapsed_ms, std::optional<FactsOrder> sorted) {
    if (!facts_pending_ || !listed || !same_path(*listed, path))
        return;
    facts_pending_ = false;
    live_folder_.reset();
    if (!facts_gone_.empty()) {
        std::unordered_set<std::string> gone(facts_gone_.begin(), facts_gone_.end());
        std::erase_if(entries, [&](const listing::Entry& e) { return gone.count(e.path) > 0; });
        facts_gone_.clear();
        facts_reorder_ = true;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "listed in %.1f ms", elapsed_ms);
    if (!searching && !place) {
        timing = buf;
        // One re-sort when the order needed the facts; a name order stays put.
        // The worker's order is taken when nothing changed meanwhile.
        if (facts_reorder_ && !(sorted && arrange_items(std::move(*sorted))))
            refresh_rows();
    }
    item_of_entry_.clear();
    if (calculate_sizes_setting())
        work_out_sizes();
    else
        count_items();
    Q_EMIT changed();
}

bool Finder::arrange_items(FactsOrder sorted) {
    const bool grouping = group != settings::GroupBy::None && view != settings::ViewKind::Columns;
    if (sorted.order != EntriesOrder{sort, ascending, folders_on_top_setting()} || grouping || !expanded.empty() ||
        !rows.empty() || sorted.source.size() != entries.size() || item_of_entry_.size() != entries.size())
        return false;
    if (sort == listing::SortKey::Size) {
        for (std::uint32_t k : sorted.folders) {
            if (sizes.contains(entries[k].path))
                return false;
        }
    }
    // The rows hold the shown entries in the entries' order (see
    // item_of_entry_), so the entries' order gives theirs.
    std::vector<std::uint32_t> source;
    source.reserve(items.size());
    std::vector<bool> placed(items.size());
    for (std::uint32_t k : sorted.source) {
        const std::int64_t item = item_of_entry_[k];
        if (item < 0)
            continue;
        if (static_cast<std::size_t>(item) >= items.size() || placed[item])
            return false;
        placed[item] = true;
        source.push_back(static_cast<std::uint32_t>(item));
    }
    if (source.size() != items.size())
        return false;
    auto keep = cursor_path();
    listing::put_in_order(items, std::move(source));
    keep_selection(std::move(keep));
    Q_EMIT items_reset();
    if (cursor)
        request_scroll(row_of(*cursor), Placement::Nearest);
    Q_EMIT changed();
    return true;
}

void Finder::keep_selection(std::optional<std::string> keep) {
    // Shown paths compared by components, so "/a/b/" finds the item "/a/b".
    // Only the paths asked about are looked for: a set of every item's path
    // would cost a large folder more than the rest of its handover. Hashed:
    // a whole folder selected is looked up row by row on every live refresh.
    std::vector<std::string_view> found;
    if (!select_after.empty() || !selection.empty()) {
        std::vector<std::string_view> wanted(select_after.begin(), select_after.end());
        wanted.insert(wanted.end(), selection.begin(), selection.end());
        const PathLookup asked(wanted.begin(), wanted.end());
        for (const auto& e : items) {
            if (asked.contains(e.path))
                found.push_back(e.path);
        }
    }
    const PathLookup shown(found.begin(), found.end());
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
            else
                count_items();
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
