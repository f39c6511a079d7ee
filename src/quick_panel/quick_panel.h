#pragma once
// quick_panel::QuickPanel: the launcher panel's controller and state, one per
// open panel. Model code (QtCore): the panel view draws the public fields and
// forwards the user's input to the methods below; every effect outside the
// panel (clipboard, opening things, closing the window, pasting) goes through
// Ports, which the application installs and tests replace.
//
// Everything here runs on the UI thread. The result producer and fetches run
// on the worker pool; only owned data crosses threads, and a superseded
// query's output never reaches the panel (the query task is replaced, which
// stops it, and each answer is checked against the stop flag on arrival).
//
// View → controller:
//   type(text)            the search field's text changed
//   enter(secondary)      Enter (secondary: Ctrl held)
//   step(±1)              Up / Down
//   key(k)                other keys before the field sees them; true = handled
//   tab()                 accept the ghost completion
//   escape()              the Escape ladder
//   choose(row, alt)      click on a row or emoji cell (alt: Ctrl held)
//   perform(act)          click on an entry of the ⌘K list
//   back()                the back arrow outside the normal mode
//   hover_row / hover_cell / hover_action
// Controller → view: the signals changed() (redraw) and query_replaced()
// (the controller set the field's text: show `query`).

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dev/repo.h"
#include "listing/entry.h"
#include "quick_panel/act.h"
#include "quick_panel/extra.h"
#include "quick_panel/fill.h"
#include "quick_panel/item.h"
#include "quick_panel/results.h"
#include "ui/executor.h"

namespace search {
class Search;
}

namespace quick_panel {

class QuickPanel;

// The file-manager tab the launcher was opened over. `navigate` shows a folder
// in that tab (selecting `select` when given), gives the tab the keyboard
// focus, brings its window and the application to the front and answers
// true; false when the tab or its window is gone.
struct Origin {
    std::function<bool(const std::string& folder, const std::optional<std::string>& select)> navigate;
    // The folder the tab shows; none once the tab is gone.
    std::function<std::optional<std::string>()> folder;
};

// A key press the panel may take before the search field: the key's name
// ("k", "left", "right", ...) and the modifiers. `command` is the in-panel
// command modifier (Ctrl on Linux).
struct Key {
    std::string name;
    bool command = false;
    bool control = false;  // a second modifier besides `command` (unused on Linux: always false)
    bool alt = false;
    bool shift = false;
};

// The text a snippet pastes and the Left presses that put the caret at its mark.
struct Resolved {
    std::string text;
    std::size_t lefts = 0;
};

struct Ports {
    // --- queries
    // The app's search handle; null when the search engine did not start.
    std::function<std::shared_ptr<search::Search>()> search;
    // The result producer (quick_panel::results in the application).
    std::function<Output(std::string query, Mode mode, const search::Search* search, Extra extra,
                         const ui::StopFlag& stop)>
        produce;
    // Folds full-width forms to ASCII before the producer sees the query; none: as typed.
    std::function<std::string(std::string_view)> fold;
    // Resolves a waiting row's fetch into the rows that replace it (worker
    // thread). None: waiting rows stay as they are.
    std::function<Items(const Fetch&)> fetch;
    // How long the first showing of new rows waits for their fetched rows.
    std::chrono::milliseconds fetch_wait{150};
    // Completes an answer card still waiting (a translation or a forecast) on
    // a worker thread: the card that replaces it; none leaves it waiting.
    // Only the first waiting card of a query's rows is completed, after
    // `card_pause` without a newer query. Unset: waiting cards stay as they are.
    std::function<std::optional<Card>(const Pending&)> finish_card;
    std::chrono::milliseconds card_pause{350};
    // Lays the rows out into lines (the view's layout). None: no lines.
    std::function<Lines(const Items&, const Sections&)> lay_out;
    // The greyed completion of the typed query in the normal mode; none: none.
    std::function<std::optional<std::string>(std::string_view query)> ghost_hint;
    // What Tab appends to the field for the current state; none: nothing.
    std::function<std::optional<std::string>(const QuickPanel&)> ghost;
    // Called on the main thread when a panel first searches: the reader of the
    // sidebar favourites' paths, which runs once per panel on a worker thread
    // (it looks at the mounts and the user folders). Saved searches are left
    // out by the panel.
    std::function<std::function<std::vector<std::string>()>()> favorites;
    // Programs/desktop entries of the running applications.
    std::function<std::set<std::string>()> running_apps;
    // Seed of each query's random answers; none: taken from the clock.
    std::function<std::uint64_t()> seed;

    // --- effects of choosing rows
    // Closes the panel window; with hand_back the previously active window gets
    // the focus again. The panel object must outlive the call (deleteLater):
    // choosing a row goes on after closing.
    std::function<void(bool hand_back)> close;
    // Runs fn after the current UI update (queued on the main thread).
    std::function<void(std::function<void()>)> defer;
    std::function<bool(const std::string& text)> copy_text;
    std::function<bool(const std::string& path)> copy_image;
    std::function<bool(const std::string& text)> copy_secret;  // concealed, cleared after 90 s
    std::function<bool(const std::vector<std::string>& paths)> copy_files;
    // The clipboard's plain text; none when it holds none.
    std::function<std::optional<std::string>()> clipboard_text;
    // Whether an emoji of the table can be drawn here; none: every one.
    std::function<bool(std::string_view glyph)> emoji_drawable;
    // Opens a web address with the desktop's handler.
    std::function<void(const std::string& address)> open_url;
    // Opens a file with its default application; calls `failed` (later, on
    // the main thread) when that didn't happen. The port tells the user why.
    std::function<void(const std::string& path, std::function<void()> failed)> open_path;
    // Starts the application of a desktop entry file; false when it didn't
    // start (the port tells the user why).
    std::function<bool(const std::string& desktop_file)> launch_app;
    // Shows a folder (selecting an item) in a new file-manager window, then
    // brings the application to the front.
    std::function<void(const std::string& folder, const std::optional<std::string>& select)> open_window;
    // The quick actions the ⌘K list offers for a file row (the rotations
    // left out), and running one on the file; its outcome comes as a notice,
    // and `show` shows the first file it made in a file window.
    std::function<std::vector<Action>(const listing::Entry&)> quick_actions;
    std::function<void(Act action, const std::string& path, std::function<void(const std::string& made)> show)>
        quick_action;
    // Whether the application of a desktop entry may be uninstalled, and
    // opening the uninstaller on it; unset: no "Uninstall…" entry.
    std::function<bool(const std::string& desktop_file)> uninstallable;
    std::function<void(const std::string& desktop_file)> uninstall;
    // Whether this program may send keystrokes to other windows (X11: yes).
    std::function<bool()> trusted;
    // Pastes into the window that had the focus: the text with `lefts` Left
    // presses afterwards, or (none) what the clipboard holds.
    std::function<void(std::optional<Resolved> text)> paste;
    // The app-wide notice card: title, detail, optional action address.
    std::function<void(const std::string& title, const std::string& detail, const std::optional<std::string>& action)>
        note;
    // The text selected in the previously active window; none when none.
    std::function<std::optional<std::string>()> selected_text;
    // Expands a snippet's placeholders; none: the text as it is.
    std::function<Resolved(const std::string& text)> resolve_snippet;
    // Runs a command the runner performs (not one the panel handles itself);
    // false when it couldn't and said why.
    std::function<bool(const commands::Run& run)> run_command;
    // Moves a clipboard-history clip to the top after it was chosen.
    std::function<void(std::uint64_t id)> touch_clip;
    // Tells the clipboard history that what was just copied (a chosen clip or
    // emoji) is no new copy to record.
    std::function<void()> seen_copy;
    // Records a use of a path in the frecency store.
    std::function<void(const std::string& path)> record_use;
    // Whether a chosen path is kept in the Recent list and its use recorded;
    // unset: every path is.
    std::function<bool(const std::string& path)> lasting;
    // Clipboard-history rows: pin or unpin a clip, remove it from the history.
    std::function<void(std::uint64_t id, bool pinned)> pin_clip;
    std::function<void(std::uint64_t id)> remove_clip;
    // Screenshot rows: open the capture in the editor, pin it on the screen.
    std::function<void(const std::string& path)> edit_shot;
    std::function<void(const std::string& path)> pin_shot;
    // Copies a capture into the save folder: true and the copy's path, or
    // false and the error's text in `out`.
    std::function<bool(const std::string& path, std::string& out)> save_shot;
    // The save folder's name for the "Save to" entry.
    std::function<std::string()> save_folder_name;
    // Deletes a capture for good; only files of the capture folder.
    std::function<bool(const std::string& path)> delete_shot;

    // --- file and application rows
    // Shows the item preview on a file, this application in front.
    std::function<void(const std::string& path)> quick_look;
    // Whether a file is a picture the desktop can show.
    std::function<bool(const std::string& path)> is_image;
    // Makes a picture the desktop picture; none on success, else the error's text.
    std::function<std::optional<std::string>(const std::string& path)> set_wallpaper;
    // Attaches a file to a new mail message; false when the system can't.
    // Blocks while the mail program answers: never on the main thread.
    std::function<bool(const std::string& path)> email;
    // The name of the reachable paired device files can be sent to, as last
    // read (never blocks); none when there is none.
    std::function<std::optional<std::string>()> nearby_device;
    // Sends a file to that device; false when it didn't take it. Blocks:
    // never on the main thread.
    std::function<bool(const std::string& path)> send_nearby;
    // Moves a file to the Trash, remembering it for Put Back and for undo;
    // none on success, else the error's text.
    std::function<std::optional<std::string>(const std::string& path)> trash;
    // Puts back what the newest trash from the launcher moved; none when it
    // went back (or there was nothing), else the error's text.
    std::function<std::optional<std::string>()> undo_trash;
    // Whether the newest trash from the launcher went on a file window's
    // undo list (so that window's Ctrl+Z puts it back too); unset: no.
    std::function<bool()> trash_undo_in_window;
    // The process id of the running application of a desktop entry; none
    // when it is not running.
    std::function<std::optional<std::int32_t>(const std::string& desktop_file)> running_pid;
    // "Trash", or "Rubbish" in British English; unset: "Trash".
    std::function<std::string()> trash_word;
};

class QuickPanel : public QObject {
    Q_OBJECT

public:
    QuickPanel(Ports ports, Mode mode, std::optional<Origin> origin = std::nullopt, QObject* parent = nullptr);
    ~QuickPanel() override;

    // ---- state the view draws (read-only for the view unless said)
    std::optional<std::string> front_app;           // name of the application in front at opening
    std::optional<listing::Entry> front_app_entry;  // its entry, for the footer icon
    std::optional<dev::Repo> repo;                  // repository of the folder the panel was opened over
    std::string query;                              // the search field's text
    Items items;
    Sections sections;
    Lines lines;
    // Scroll position of the list: the first visible line and the offset into
    // it. The view writes it when the user scrolls; reveal() moves it.
    struct Scroll {
        std::size_t line = 0;
        float offset = 0;
        bool operator==(const Scroll&) const = default;
    } list;
    std::set<std::string> running;      // running applications when the rows were made
    std::optional<std::string> notice;  // shown instead of / above the rows
    std::optional<std::string> hint;    // greyed completion of the query
    std::string last_query;
    std::optional<std::string> selected_text;  // text handed over from another application
    std::optional<Origin> origin;
    std::optional<std::size_t> actions_at;  // ⌘K list open, its highlighted entry
    std::optional<std::size_t> confirming;  // row whose command awaits a second Enter
    std::optional<std::string> question;    // what the confirming row asks, when it says it itself
    std::size_t selected = 0;
    Mode mode = Mode::Normal;

    // ---- queries
    void type(std::string text);
    void find();

    // ---- keys and selection
    // Whether the rows shown are those of the text typed last (an Enter
    // waits until they are).
    bool rows_caught_up() const { return !producing_ || asked_ == shown_; }
    void enter(bool secondary);
    void step(int n);
    void cell_step(int n);
    void reveal();
    void set_mode(Mode mode);
    void tab();
    void escape();
    bool key(const Key& key);
    void back() { set_mode(Mode::Normal); }
    void hover_row(std::size_t row);
    void hover_cell(std::size_t row);
    void hover_action(std::size_t index);

    // ---- choosing rows
    void choose(std::size_t row, bool alternate);
    // Opens a file, folder or application entry, or reveals it.
    void go(listing::Entry entry, bool reveal);
    // ⌘K list of the selected row and its actions.
    std::vector<Action> actions() const;
    void perform(Act act);
    // The process id of the running application of a desktop entry, or none.
    std::optional<std::int32_t> running_pid(const std::string& desktop_file) const;

    // Sets the query text (the field follows through query_replaced) and runs find.
    void replace_query(std::string text);
    // The panel went away (the window closed): stops its work.
    void drop();

    // The viewport height reveal() scrolls within: 440, less where the
    // screen leaves the panel less room (the view sets it).
    static constexpr float kViewport = 440;
    float viewport = kViewport;

Q_SIGNALS:
    void changed();
    void query_replaced();

private:
    void arrive(const ui::StopFlag& stop, Output out, std::set<std::string> running_set);
    void apply(Output out, std::set<std::string> running_set);
    void apply_late(Fetched fetched);
    void finish_cards(const ui::StopFlag& stop);
    void relayout();
    void deliver(bool alternate, bool copied);
    void run_command(const commands::Command& command, std::size_t row, bool alternate);
    void copy_card(const Card& card);
    void close(bool hand_back);
    // While the notice says the file index is still being built: once a
    // second, the notice follows the count, and the query runs again as
    // soon as the index can answer.
    void wait_for_index();
    void defer(std::function<void()> fn);
    void go_entry(listing::Entry entry, bool reveal, bool app);
    // Puts a chosen path first in the Recent list unless it does not last;
    // whether it did, and where it stood before.
    struct Remembered {
        bool kept = false;
        std::optional<std::size_t> was_at;
    };
    Remembered remember(const std::string& path);
    // The absolute image path of a capture clip row.
    static std::optional<std::string> shot_path(const Item& item);
    // The first time: turns the selected row into `text`, a question the
    // next Enter (or the same act) confirms, and answers false; the second
    // time answers true.
    bool asked(Act act, std::string text);
    std::string trash_name() const;
    // The process the quit acts of the selected row go to: a running
    // application row's, or a quit command row's.
    std::optional<std::int32_t> quit_target(const Item& item) const;

    std::optional<Act> confirm_act_;          // what the open question confirms
    std::optional<std::string> trashed_at_;  // the query when the launcher last trashed something
    std::set<std::string> trashed_;          // paths this panel moved to the Trash
    std::optional<std::string> last_trashed_;  // the newest of them, while Ctrl+Z may put it back
    void drop_trashed();

    Ports ports_;
    ui::Task task_;
    bool producing_ = false;             // the rows of `asked_` are still being made
    std::string asked_, shown_;          // the text of the rows asked for last, and of those shown
    std::optional<bool> enter_waiting_;  // an Enter (secondary or not) for the rows asked for
    QTimer index_wait_;
    // The rows asked for again because the index became ready: a row the
    // user chose (moved to, or asked a question on) stays chosen.
    bool refreshing_ = false;
    bool row_chosen_ = false;  // the selection was moved since the rows came
    // The favorites searched, read once per panel by the first query's worker:
    // reading them looks at the mounts and user folders.
    struct Favorites;
    std::shared_ptr<Favorites> favorites_;
};

}  // namespace quick_panel
