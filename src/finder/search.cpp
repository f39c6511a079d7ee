// In-window search: the search state of a tab, the engine and content tasks
// and how their results replace the shown items.
#include <cstdio>

#include "finder/finder.h"

namespace finder {

namespace {

// Shown in place of the items while a name search is asked for without the
// engine; the items under it are still the folder's.
constexpr const char* kSearchOff = "kestrin failed to start; see the terminal";

std::string count_text(std::size_t n, const std::string& noun) {
    if (n == 1)
        return "1 " + noun;
    return std::to_string(n) + " " + noun + "s";
}

// The status words for a grep that searched only part of its scope.
std::string searched_only_text(const Outcome& out) {
    if (!out.searched_only)
        return {};
    return " \u00b7 contents searched only in " + *out.searched_only;
}

// The status words for a grep that its time budget stopped before the end.
std::string stopped_text(const Outcome& out) {
    if (!out.stopped_after)
        return {};
    char buf[96];
    std::snprintf(buf, sizeof buf, " \u00b7 Search stopped after %g s: results are incomplete.",
                  std::chrono::duration<double>(*out.stopped_after).count());
    return buf;
}

// `timing` with the stop words of an earlier run replaced by those of `out`.
std::string with_stop_note(const std::string& timing, const Outcome& out) {
    std::string kept = timing;
    if (auto at = kept.find(" \u00b7 Search stopped after "); at != std::string::npos)
        kept.erase(at);
    return kept + stopped_text(out);
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::max(0.0, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

bool same_results(const std::vector<listing::Entry>& a, const std::vector<listing::Entry>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_path(a[i].path, b[i].path) || a[i].size != b[i].size || a[i].modified != b[i].modified)
            return false;
    }
    return true;
}

}  // namespace

void Finder::set_query(const std::string& text) {
    query = text;
    search_for(false);
}

void Finder::search_for(bool refresh) {
    publish_interest();
    std::string text = trimmed(query);
    if (!refresh) {
        refresh_task_ = ui::Task();
        ++search_generation_;
    }
    if (text.empty() && !filters.any()) {
        search_task_ = ui::Task();
        refresh_task_ = ui::Task();
        if (searching) {
            found_ascending.reset();
            searching = false;
            mark_title();  // read at once: the title must name the folder again
            show_after_search(cursor_path());
        }
        drop_search_off_note();
        timing.clear();
        Q_EMIT changed();
        return;
    }
    auto started = std::chrono::steady_clock::now();
    std::optional<std::string> scope;
    if (!this_mac)
        scope = folder;
    auto port = search;
    const bool with_hidden = show_hidden;
    if (by_contents) {
        std::string terms = filters.terms(filters::seconds_since_midnight());
        auto task = ui::spawn(
            this,
            [port, text, terms, scope, with_hidden](const ui::StopFlag&) {
                return port ? port->content_search(text, terms, scope, 1000, with_hidden) : Outcome{};
            },
            [this, refresh, started](Outcome out) {
                if (refresh) {
                    refresh_found(std::move(out.found), "result");
                    note_stop(out);
                    return;
                }
                char buf[64];
                std::snprintf(buf, sizeof buf, " \u00b7 content search %.0f ms", ms_since(started));
                timing = count_text(out.found.size(), "result") + buf + searched_only_text(out) + stopped_text(out);
                show_found(std::move(out.found));
            });
        (refresh ? refresh_task_ : search_task_) = std::move(task);
        return;
    }
    if (!port) {
        listing_note = kSearchOff;
        Q_EMIT changed();
        return;
    }
    if (!refresh)
        port->keep_warm(std::chrono::milliseconds(800));
    std::string q = text;
    std::string terms = filters.terms(filters::seconds_since_midnight());
    if (!terms.empty())
        q = q.empty() ? terms : q + " " + terms;
    auto task = ui::spawn(
        this, [port, q, scope, with_hidden](const ui::StopFlag&) { return port->search(q, scope, with_hidden); },
        [this, refresh, started](kestrin::Result<Outcome> result) {
            apply_search_result(std::move(result), refresh, started);
        });
    (refresh ? refresh_task_ : search_task_) = std::move(task);
}

void Finder::apply_search_result(kestrin::Result<Outcome> result, bool refresh,
                                 std::chrono::steady_clock::time_point started) {
    if (result.ok()) {
        Outcome out = std::move(*result);
        std::string noun = out.contents ? "file" : "result";
        if (refresh) {
            refresh_found(std::move(out.found), noun);
            note_stop(out);
            return;
        }
        double took = std::chrono::duration<double, std::milli>(out.took).count();
        char buf[128];
        std::snprintf(buf, sizeof buf, " \u00b7 kestrin %.2f ms \u00b7 keystroke to list %.2f ms", took,
                      ms_since(started));
        timing = count_text(out.found.size(), noun) + buf + searched_only_text(out) + stopped_text(out);
        show_found(std::move(out.found));
        return;
    }
    if (refresh)
        return;
    searching = true;
    mark_title();
    items.clear();
    rows.clear();
    timing.clear();
    listing_note = result.error().text;
    Q_EMIT items_reset();
    Q_EMIT changed();
    if (search && !search->status().ready) {
        std::uint64_t generation = search_generation_;
        ui::after(this, std::chrono::milliseconds(500), [this, generation] {
            if (generation == search_generation_)
                search_for(false);
        });
    }
}

void Finder::note_stop(const Outcome& out) {
    if (!searching || timing.empty())
        return;
    std::string noted = with_stop_note(timing, out);
    if (noted == timing)
        return;
    timing = std::move(noted);
    Q_EMIT changed();
}

void Finder::show_found(std::vector<listing::Entry> found) {
    searching = true;
    mark_title();
    listing_note.reset();
    Q_EMIT forget_queued_icons();
    items = std::move(found);
    rows.clear();
    sort_found(items);
    select_only(items.empty() ? std::nullopt : std::optional<std::size_t>(0));
    Q_EMIT items_reset();
    request_scroll(0, Placement::Top);
    Q_EMIT changed();
}

void Finder::refresh_found(std::vector<listing::Entry> found, const std::string& noun) {
    if (!searching)
        return;
    sort_found(found);
    if (same_results(found, items))
        return;
    auto dot = timing.find(" \u00b7 ");
    if (dot != std::string::npos)
        timing = count_text(found.size(), noun) + timing.substr(dot);
    items = std::move(found);
    keep_selection(std::nullopt);
    Q_EMIT items_reset();
    Q_EMIT changed();
}

void Finder::show_after_search(std::optional<std::string> keep) {
    std::vector<SearchPort::Change> held = std::exchange(held_changes_, {});
    held_keys_.clear();
    if (place) {
        show_virtual(*place);
        return;
    }
    listing_note = folder_note_;
    show_listing(std::move(keep));
    watch_rows();  // the search's rows were not watched
    Q_EMIT items_reset();
    if (!held.empty())
        apply_changes(held);
}

void Finder::clear_query() {
    bool had_text = !query.empty();
    query.clear();
    filters.clear();
    searching = false;
    search_task_ = ui::Task();
    refresh_task_ = ui::Task();
    ++search_generation_;
    found_ascending.reset();
    timing.clear();
    drop_search_off_note();
    mark_title();
    if (had_text)
        Q_EMIT query_reset();
}

void Finder::drop_search_off_note() {
    if (listing_note == kSearchOff)
        listing_note.reset();
}

}  // namespace finder
