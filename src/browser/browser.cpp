#include "browser/browser.h"

#include <algorithm>
#include <atomic>

#include "browser/registry.h"
#include "finder/menu/operations.h"
#include "finder/transfer/registry.h"
#include "listing/entry.h"
#include "settings/global.h"

namespace browser {

namespace {

std::uint64_t next_id() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

}  // namespace

Browser::Browser(const std::string& folder, std::optional<std::string> select, bool split, QObject* parent)
    : QObject(parent), id_(next_id()) {
    frame_timer_.setSingleShot(true);
    connect(&frame_timer_, &QTimer::timeout, this, [this] {
        auto frame = frame_to_save(pending_frame_, screen_scale());
        if (settings::installed())
            settings::update([frame](settings::Settings& s) { s.window_frame = frame; });
        Q_EMIT frame_saved();
    });
    left_.tabs.push_back(make_tab(folder, std::move(select)));
    left_.active = 0;
    if (split)
        set_split(true);
    activate(false, 0);
}

Browser::~Browser() = default;

finder::Finder* Browser::make_tab(const std::string& folder, std::optional<std::string> select) {
    auto* tab = new finder::Finder(folder, std::move(select), shared(), this);
    finder::transfer::Registry::instance().attach(tab);
    connect(tab, &finder::Finder::open_tab_requested, this,
            [this](const std::string& path, bool right) { open_tab(right, path); });
    connect(tab, &finder::Finder::title_changed, this, [this, tab] {
        if (tab == current())
            Q_EMIT title_changed();
    });
    return tab;
}

Pane* Browser::pane(bool right) {
    if (!right)
        return &left_;
    return right_ ? &*right_ : nullptr;
}

finder::Finder* Browser::active_tab(bool right) const {
    const Pane* p = right ? (right_ ? &*right_ : nullptr) : &left_;
    if (!p || p->tabs.empty())
        return nullptr;
    return p->tabs[std::min(p->active, p->tabs.size() - 1)];
}

std::string Browser::title() const {
    finder::Finder* tab = current();
    return tab ? tab->title() : std::string("Tolvane");
}

std::vector<std::string> Browser::key_contexts() const {
    if (split())
        return {"Browser", "split"};
    return {"Browser"};
}

bool Browser::contains(const Pane& p, const finder::Finder* tab) const {
    return std::find(p.tabs.begin(), p.tabs.end(), tab) != p.tabs.end();
}

void Browser::note_focus(finder::Finder* tab) {
    const finder::Finder* before = current();
    focus_ = tab;
    // The window's title follows the pane that has the focus.
    if (current() != before)
        Q_EMIT title_changed();
}

bool Browser::focused() const {
    return split() && focus_ && focus_ == active_tab(true);
}

std::optional<std::pair<finder::Finder*, finder::Finder*>> Browser::panes() const {
    if (!split())
        return std::nullopt;
    if (focused())
        return std::make_pair(active_tab(true), active_tab(false));
    return std::make_pair(active_tab(false), active_tab(true));
}

finder::Finder* Browser::current() const {
    return active_tab(focused());
}

void Browser::focus_step(finder::Finder* tab) {
    if (!tab)
        return;
    focus_ = tab;
    tab->title_dirty = true;
    Q_EMIT tab->title_changed();
    Q_EMIT focus_requested(tab);
}

void Browser::activate(bool right, std::size_t index) {
    Pane* p = pane(right);
    if (!p)
        return;
    p->active = std::min(index, p->tabs.size() - 1);
    focus_step(p->tabs[p->active]);
    Q_EMIT tabs_changed();
}

void Browser::open_tab(bool right, const std::string& folder) {
    Pane* p = pane(right);
    if (!p)
        return;
    finder::Finder* tab = make_tab(folder, std::nullopt);
    tab->pane = split() ? (right ? 1 : 0) : 2;
    std::size_t at = std::min(p->active + 1, p->tabs.size());
    p->tabs.insert(p->tabs.begin() + static_cast<std::ptrdiff_t>(at), tab);
    activate(right, at);
}

void Browser::drop_tab(finder::Finder* tab) {
    if (focus_ == tab)
        focus_ = nullptr;
    tab->disconnect(this);
    tab->deleteLater();
}

bool Browser::close_tab(bool right, std::size_t index, bool force) {
    Pane* p = pane(right);
    if (!p || index >= p->tabs.size())
        return false;
    finder::Finder* tab = p->tabs[index];
    if (!force && tab->has_running_jobs()) {
        Q_EMIT close_blocked(right, static_cast<int>(index));
        return false;
    }
    if (p->tabs.size() > 1) {
        std::size_t a = p->active;
        p->tabs.erase(p->tabs.begin() + static_cast<std::ptrdiff_t>(index));
        std::size_t n = p->tabs.size();
        std::size_t next = (index < a || a >= n) ? (a == 0 ? 0 : a - 1) : a;
        drop_tab(tab);
        activate(right, std::min(next, n - 1));
        return true;
    }
    if (right) {
        toggle_split(force);
        return !split();
    }
    Q_EMIT close_requested();
    return true;
}

bool Browser::has_running_jobs() const {
    for (auto* tab : left_.tabs) {
        if (tab->has_running_jobs())
            return true;
    }
    if (right_) {
        for (auto* tab : right_->tabs) {
            if (tab->has_running_jobs())
                return true;
        }
    }
    return false;
}

void Browser::set_split(bool on, bool force) {
    if (!on && right_) {
        // A right-pane tab with running jobs keeps the split on.
        for (auto* tab : right_->tabs) {
            if (!force && tab->has_running_jobs()) {
                Q_EMIT close_blocked(true, static_cast<int>(right_->active));
                return;
            }
        }
        bool focus_right = focus_ && contains(*right_, focus_);
        // The pane's undo history outlives it: turned on again, the pane
        // still undoes what was done in it.
        if (finder::Finder* shown = active_tab(true))
            right_history_ = std::move(shown->history);
        Pane gone = std::move(*right_);
        right_.reset();
        if (focus_right)
            focus_step(active_tab(false));
        for (auto* tab : gone.tabs)
            drop_tab(tab);
    } else if (on && !right_) {
        finder::Finder* source = active_tab(false);
        Pane p;
        p.tabs.push_back(make_tab(source ? source->folder : std::string("/"), std::nullopt));
        if (right_history_) {
            p.tabs.back()->history = std::move(*right_history_);
            right_history_.reset();
        }
        right_ = std::move(p);
    }
    place_tabs();
    Q_EMIT tabs_changed();
}

void Browser::toggle_split(bool force) {
    bool want = !split();
    set_split(want, force);
    if (split() != want)
        return;
    if (settings::installed())
        settings::update([want](settings::Settings& s) { s.dual_pane = want; });
}

void Browser::place_tabs() {
    for (auto* tab : left_.tabs) {
        tab->pane = split() ? 0 : 2;
        Q_EMIT tab->changed();
    }
    if (right_) {
        for (auto* tab : right_->tabs) {
            tab->pane = 1;
            Q_EMIT tab->changed();
        }
    }
}

void Browser::send_to_other(int mode) {
    auto pair = panes();
    if (!pair)
        return;
    auto [here, other] = *pair;
    auto dest = other->drop_folder();
    auto paths = here->selection_paths();
    if (paths.empty()) {
        here->show_notice("Select what to copy or move first.");
        return;
    }
    if (!dest) {
        here->show_notice("The other pane isn't showing a folder to put them in.");
        return;
    }
    if (mode == 2 && finder::menu::in_archive(paths)) {
        here->show_notice(std::string(finder::menu::archive_items_text));
        return;
    }
    here->transfer(paths, *dest, mode);
}

bool Browser::selection_moves() const {
    auto pair = panes();
    return !pair || !pair->first || !finder::menu::in_archive(pair->first->selection_paths());
}

void Browser::show_in_other(bool to_left, const std::string& folder) {
    if (!split())
        toggle_split();
    if (!to_left && !split())
        return;
    finder::Finder* tab = active_tab(!to_left);
    if (!tab)
        return;
    tab->navigate(folder);
    focus_step(tab);
}

void Browser::new_tab() {
    bool right = focused();
    if (auto* tab = active_tab(right))
        open_tab(right, tab->folder);
}

void Browser::close_current() {
    bool right = focused();
    Pane* p = pane(right);
    if (p)
        close_tab(right, p->active);
}

std::string Browser::close_title() const {
    const bool right = focused();
    const Pane& p = right ? *right_ : left_;
    if (p.tabs.size() > 1)
        return "Close Tab";
    return right ? "Close Pane" : "Close Window";
}

void Browser::next_tab() {
    bool right = focused();
    Pane* p = pane(right);
    if (p)
        activate(right, (p->active + 1) % p->tabs.size());
}

void Browser::prev_tab() {
    bool right = focused();
    Pane* p = pane(right);
    if (p)
        activate(right, (p->active + p->tabs.size() - 1) % p->tabs.size());
}

void Browser::switch_pane() {
    if (!split())
        return;
    focus_step(active_tab(!focused()));
}

void Browser::swap_panes() {
    if (!split())
        return;
    std::swap(left_, *right_);
    place_tabs();
    Q_EMIT tabs_changed();
}

void Browser::open_in_other_pane() {
    bool right = focused();
    finder::Finder* tab = active_tab(right);
    if (!tab)
        return;
    auto chosen = tab->selected_entries();
    std::string target = tab->folder;
    if (chosen.size() == 1 && chosen.front().is_dir && !listing::is_package(chosen.front().path))
        target = chosen.front().path;
    show_in_other(right, target);
}

bool Browser::run_action(std::string_view name) {
    if (name == "browser::NewTab")
        new_tab();
    else if (name == "browser::CloseTab")
        close_current();
    else if (name == "browser::NextTab")
        next_tab();
    else if (name == "browser::PrevTab")
        prev_tab();
    else if (name == "browser::ToggleDualPane")
        toggle_split();
    else if (name == "browser::SwitchPane")
        switch_pane();
    else if (name == "browser::SwapPanes")
        swap_panes();
    else if (name == "browser::OpenInOtherPane")
        open_in_other_pane();
    else if (name == "browser::CopyToOtherPane")
        send_to_other(1);
    else if (name == "browser::MoveToOtherPane")
        send_to_other(2);
    else
        return false;
    return true;
}

void Browser::track_frame(std::array<float, 4> bounds) {
    pending_frame_ = bounds;
    frame_timer_.start(1000);
}

}  // namespace browser
