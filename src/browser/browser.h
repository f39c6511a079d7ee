#pragma once
// browser::Browser: one file-manager window as a model. It holds the window's
// tabs (finder::Finder) in one pane, or in two panes side by side (the
// split), and runs the window's actions: open, close, activate and place
// tabs, turn the split on and off, swap the panes, copy or move the selection
// to the other pane. The window widget draws the active tab of each pane and
// reports where the keyboard focus is (note_focus); the model never touches
// widgets.
//
// Invariants: the left pane is never empty; the right pane exists exactly
// while split and is never empty; each active index is within its pane; each
// tab's `pane` is 2 when single, 0 (left) or 1 (right) when split.
//
// Notifications:
//   tabs_changed()            tabs, active indices or the split changed
//   title_changed()           title() may read differently
//   focus_requested(tab)      give the keyboard focus to this tab
//   close_requested()         the window should close (left pane's last tab closed)
//   close_blocked(right, i)   the tab has running jobs: ask the user, then
//                             call close_tab(right, i, true)
//   frame_saved()             the window frame went to the settings
// Closed tabs are removed from the panes at once and deleted from the event
// loop (deleteLater), which ends their watches, subscriptions and tasks.
//
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "finder/finder.h"

namespace browser {

struct Pane {
    std::vector<finder::Finder*> tabs;  // owned by the Browser (its QObject children)
    std::size_t active = 0;
};

class Browser : public QObject {
    Q_OBJECT

public:
    // A window on `folder` with `select` chosen once listed; opens split when
    // `split` is set (both panes on the folder, the focus in the left pane).
    Browser(const std::string& folder, std::optional<std::string> select, bool split, QObject* parent = nullptr);
    ~Browser() override;

    std::uint64_t id() const { return id_; }
    const Pane& left() const { return left_; }
    const std::optional<Pane>& right() const { return right_; }
    bool split() const { return right_.has_value(); }
    // The active tab of a pane (null for the right pane of a single window).
    finder::Finder* active_tab(bool right) const;
    // The primary tab: the left pane's active tab.
    finder::Finder* primary() const { return active_tab(false); }
    // The window's title: the title of the focused pane's active tab.
    std::string title() const;
    // Key contexts of the window: "Browser", plus "split" while split.
    std::vector<std::string> key_contexts() const;

    // The view reports that the keyboard focus entered this tab (null: none).
    void note_focus(finder::Finder* tab);
    // True when the right pane holds the focus.
    bool focused() const;
    // (focused pane's active tab, other pane's active tab); none when single.
    std::optional<std::pair<finder::Finder*, finder::Finder*>> panes() const;
    // The active tab of the focused pane.
    finder::Finder* current() const;

    finder::Finder* make_tab(const std::string& folder, std::optional<std::string> select);
    void activate(bool right, std::size_t index);
    void open_tab(bool right, const std::string& folder);
    // Closes one tab. A tab with running jobs is not closed unless `force`:
    // close_blocked is sent instead and false returned.
    bool close_tab(bool right, std::size_t index, bool force = false);
    // Turning the split off drops the right pane's tabs, keeping the undo
    // history of its active tab for the pane's next opening; while one of
    // them has running jobs it is refused (close_blocked for the right pane's
    // active tab) unless `force`.
    void set_split(bool on, bool force = false);
    void toggle_split(bool force = false);
    // True when any tab of the window has running jobs (ask before closing the window).
    bool has_running_jobs() const;
    void place_tabs();
    // Copies (mode 1) or moves (mode 2) the focused pane's selection into the
    // other pane's folder; a browsed archive's items are only copied.
    void send_to_other(int mode);
    // Whether the focused pane's selection may move out (none of it lies in a
    // browsed archive's copy).
    bool selection_moves() const;
    void show_in_other(bool to_left, const std::string& folder);

    // The window's actions by name ("browser::NewTab" ...); false for names
    // that are not window actions.
    bool run_action(std::string_view name);
    void new_tab();
    void close_current();
    // What close_current closes, as the File menu names it: "Close Tab"
    // while the focused pane holds other tabs, "Close Pane" for the right
    // pane's last tab, "Close Window" for the left pane's.
    std::string close_title() const;
    void next_tab();
    void prev_tab();
    void switch_pane();
    void swap_panes();
    void open_in_other_pane();

    // The window moved or was resized: the frame is saved 1 s after the last
    // change (a newer change restarts the wait).
    void track_frame(std::array<float, 4> bounds);

Q_SIGNALS:
    void tabs_changed();
    void title_changed();
    void focus_requested(finder::Finder* tab);
    void close_requested();
    void close_blocked(bool right, int index);
    void frame_saved();

private:
    Pane* pane(bool right);
    void focus_step(finder::Finder* tab);
    void drop_tab(finder::Finder* tab);
    bool contains(const Pane& p, const finder::Finder* tab) const;

    std::uint64_t id_;
    Pane left_;
    std::optional<Pane> right_;
    std::optional<finder::undo::History> right_history_;  // of the right pane while it is off
    QPointer<finder::Finder> focus_;
    QTimer frame_timer_;
    std::array<float, 4> pending_frame_{};
};

}  // namespace browser
