#pragma once
// finder::Finder: one tab of a file-manager window, as a model. It owns what
// the tab shows (folder or virtual place, history, the listing and the rows
// built from it, the selection, folder sizes, git status, search state) and
// the handles of its background work. Views draw from its public fields and
// signals and send user actions back through its methods.
//
// Threads: every field and method is main-thread only. Listings, folder walks,
// searches and git passes run on the background pool (ui::spawn) on copies;
// their results come back in queued calls and are dropped when the tab is
// gone or the work was superseded (a task field replaced).
//
// Field names: one name per field, used by every part of the application:
// `place`/`folder` (not "location"), `entries` (the raw listing), `listed`,
// `listing_note`, `timing`, `sort`/`ascending`, `found_sort`/`found_ascending`,
// `group`, `sizes`, `git`, `selection`, `select_after`, `columns` (column-view
// listings), `undo` lives with the file operations.
//
// Indices: item indices always refer to `items`; `rows` is filled only while
// grouping is on (then a row is a header or an item line). Notifications:
//   items_reset()            items and rows were rebuilt (indices are new)
//   items_changed(a, b)      data of items a..b (inclusive, a <= b) changed in place
//   items_about_to_be_inserted(a, b), items_inserted(a, b)
//                            items a..b are being / were inserted (indices after
//                            the insertion); the rest keep their order
//   items_about_to_be_removed(a, b), items_removed(a, b)
//                            items a..b are being / were removed (indices before
//                            the removal); the rest keep their order
//   index_status_changed()   index_status reads differently
//   free_space_changed()     free_space was read again and differs
//   selection_changed()      selection, cursor or anchor changed
//   title_changed()          title() may read differently (title_dirty set)
//   changed()                any other shown state (note, timing, status, view)
//   scroll_requested(row, p) bring a row into view (see Placement)
// finder::ItemsModel (items_model.h) turns these into a Qt list model.
// Costs: a folder of n items is listed off the main thread, then sorted once
// (n log n) and handed over in one batch; re-sorting and regrouping never
// touch the disk.

#include <QMetaMethod>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fileops/fileops.h"
#include "finder/batch_rename.h"
#include "finder/interest.h"
#include "finder/keynav.h"
#include "finder/menu/command.h"
#include "finder/notices.h"
#include "finder/places.h"
#include "finder/search_port.h"
#include "finder/selection.h"
#include "finder/trash_cmd.h"
#include "finder/undo.h"
#include "listing/entry.h"
#include "listing/sort.h"
#include "listing/sort_key.h"
#include "settings/enums.h"
#include "ui/executor.h"

class QFileSystemWatcher;

namespace fileops {
struct Progress;
}

namespace finder {

struct LiveFolder;
struct LivePass;

// Where a row should stand when it is brought into view. Nothing moves when
// the row is already fully visible; Nearest puts it at the top edge when it
// lay above the visible part, at the bottom edge when below.
enum class Placement : std::uint8_t { Top, Middle, Bottom, Nearest };

// The tab's `timing` while a place is being listed.
inline constexpr std::string_view kLookingNote = "Looking\u2026";

// The system's item preview panel (Quick Look's place), installed by the
// application; without one the preview never opens.
class PreviewPort {
public:
    virtual ~PreviewPort() = default;
    virtual bool visible() const = 0;
    virtual void show(const std::vector<std::string>& paths, std::size_t index) = 0;
    virtual void close() = 0;
};
void set_preview_port(PreviewPort* port);
PreviewPort* preview_port();

class Finder;
class SelfWatch;

// The tab whose items the preview shows (the last one to open it); null once
// it is gone. The preview steps through that tab's items with Left and Right.
Finder* quicklook_tab();
void note_quicklook_tab(Finder* tab);

// An inline rename in progress: the item's path and the text of its one-line
// input. The view keeps `text` current as the user types; `select_end` is
// where the first preselection ends (in characters of `text`).
struct Renaming {
    std::string path;
    QString text;
    int select_end = 0;  // -1: nothing selected, the cursor at the end
};

// Where the preselection of a rename ends in `name` (in UTF-16 characters of
// the name as text): before the last "." of a file or package name when that
// "." is not the first character, else at the end.
int rename_select_end(const std::string& name, bool is_dir, bool package);

// Bytes and entries below a folder, walked on disk without following links;
// unreadable parts are skipped. Checks `stop` before each folder and returns
// the totals so far once it is set. Any thread.
std::pair<std::uint64_t, std::uint64_t> folder_size(const std::string& dir, const std::atomic<bool>& stop);

// The bytes free to the user on the volume of `path`; none when unknown
// (also for a path with a NUL byte). Any thread.
std::optional<std::uint64_t> free_space_of(const std::string& path);
// Replaces how free space is read (unset: statvfs). Tests only.
using FreeSpaceSource = std::function<std::optional<std::uint64_t>(const std::string& path)>;
void set_free_space_source(FreeSpaceSource source);

class Finder : public QObject {
    Q_OBJECT

public:
    // Builds the tab on `folder` (used as given) and starts its first listing;
    // `select` is made the cursor once listed. `search` is the application's
    // search engine seam, or null when the engine is off.
    Finder(std::string folder, std::optional<std::string> select, std::shared_ptr<SearchPort> search,
           QObject* parent = nullptr);
    ~Finder() override;
    Finder(const Finder&) = delete;
    Finder& operator=(const Finder&) = delete;

    // ---- State (main thread) -------------------------------------------------
    std::shared_ptr<SearchPort> search;
    std::string folder;                                           // the shown folder; kept while a place is shown
    std::optional<places::Virtual> place;                         // a virtual place shown instead of `folder`
    std::vector<Loc> back;                                        // newest last
    std::vector<Loc> forward;                                     // newest last
    std::vector<listing::Entry> entries;                          // raw listing of `folder`, hidden items included
    std::optional<std::string> listed;                            // folder of the last listing applied
    std::set<std::string> expanded;                               // folders expanded in the list view
    std::map<std::string, std::vector<listing::Entry>> children;  // listings of expanded folders
    std::vector<listing::Entry> items;                            // shown items in display order
    std::vector<Line> rows;                                       // rows while grouped; empty otherwise
    std::vector<std::size_t> grid_rows;                           // icon view: row of each item (set by the view)
    std::size_t grid_columns = 1;                                 // icon view: items per row (set by the view)
    float content_width = 0;  // width of the tab's main column at the last layout (set by the view)
    float area_width = 0;     // width of the file area at the last layout (set by the view)
    std::optional<std::size_t> cursor;
    PathSet selection;  // selected paths, compared by components
    std::optional<std::string> anchor;
    std::string typed;                                              // type-to-select prefix, lower-case
    std::optional<std::chrono::steady_clock::time_point> typed_at;  // when the last key added to `typed`
    std::vector<std::string> select_after;                          // paths to select when the next listing is shown
    std::string column_root;
    std::map<std::string, std::vector<listing::Entry>> columns;  // column-view listings
    listing::FolderSizes sizes;                                  // computed folder sizes
    listing::FolderSizes item_counts;  // items directly in shown folders without a size (no dot names)
    std::shared_ptr<std::atomic<bool>> sizes_stop = std::make_shared<std::atomic<bool>>(false);
    std::set<std::string> stale_sizes;
    std::map<std::string, std::uint8_t> git;  // git status bits of shown items
    std::optional<sheets::Sheet> sheet;
    std::vector<std::string> sheet_paths;       // the items the open sheet acts on (Delete Now, Rename Items)
    std::optional<Renaming> renaming;           // the inline rename in progress
    std::optional<std::string> pending_rename;  // rename this item once it is shown
    // The extension question of an inline rename (path, typed name) while the
    // ChangeExtension sheet asks it.
    std::optional<std::pair<std::string, std::string>> extension_question;
    std::optional<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> preview_info;
    std::vector<std::string> volumes;
    std::optional<std::string> listing_note;  // shown instead of the items
    std::optional<std::string> notice;        // one-line notice banner (text of notice_timing)
    Notice notice_timing;                     // when the notice clears; tests give it their clock
    undo::History history;                    // file operations to undo and redo
    std::string timing;                       // status text ("listed in 1.2 ms", search counts)
    // A newly opened folder of at least this many items is shown by name first
    // and its items' facts are filled in afterwards (see facts_pending).
    std::size_t names_first_from = 1024;
    // Called on a worker before each batch of facts is stated (tests hold it).
    std::function<void()> facts_hold;
    // Called on a worker before it orders the rows by the facts it stated
    // (tests hold it).
    std::function<void()> order_hold;
    std::string index_status;  // text about the search engine
    std::uint64_t change_notices = 0;  // batches of the engine's changes that reached this tab
    std::uint64_t above_notices = 0;   // reports of the tab's watch on the folders above the shown one
    // The folders the tab watches itself, sorted: the shown ones the engine
    // does not follow.
    std::vector<std::string> own_watches() const;
    // The folder rows the tab watches itself, sorted: the newest ones (at
    // most kRowWatches) that nothing else follows, so their counts and sizes
    // follow what comes into them.
    std::vector<std::string> row_watches() const;
    static constexpr std::size_t kRowWatches = 32;
    std::optional<std::uint64_t> free_space;
    settings::ViewKind view = settings::ViewKind::List;
    listing::SortKey sort = listing::SortKey::Name;
    bool ascending = true;
    settings::GroupBy group = settings::GroupBy::None;
    float icon_size = 64;
    float text_size = 13;
    listing::SortKey found_sort = listing::SortKey::Name;
    std::optional<bool> found_ascending;  // none: results keep their arrival order
    bool searching = false;
    std::string query;      // the search field's text
    bool this_mac = false;  // search scope: everywhere, else `folder`
    bool by_contents = false;
    filters::Filters filters;
    bool tips_open = false;
    bool show_hidden = false;
    std::vector<std::string> quicklook_paths;
    bool quicklook_opening = false;
    bool title_dirty = true;
    std::uint8_t pane = 2;  // 0 left of two, 1 right of two, 2 only pane

    // ---- Tab record ------------------------------------------------------------
    Loc here() const;
    std::string title() const;
    // True while the rows of a newly opened large folder are shown by name and
    // their facts (size, dates, kind of links) are still being filled in.
    bool facts_pending() const { return facts_pending_; }
    // A copy of `folder` when a plain folder is shown (not search results, a
    // place, the Trash or a browsed archive's copy), else none: new items,
    // pastes and drops go there.
    std::optional<std::string> drop_folder() const;

    // Running copy or move jobs: the job code installs the query; closing a
    // tab with running jobs asks first (see browser::Browser::close_tab).
    void set_jobs_query(std::function<bool()> query_fn) { jobs_query_ = std::move(query_fn); }
    bool has_running_jobs() const { return jobs_query_ && jobs_query_(); }
    // A copy or move waiting for the conflict prompt's answer: the job code
    // installs the query. While one waits the tab stays on its folder and its
    // commands, copies, moves and undo are refused (the prompt blocks the tab).
    void set_prompt_query(std::function<bool()> query_fn) { prompt_query_ = std::move(query_fn); }
    bool prompt_waiting() const { return prompt_query_ && prompt_query_(); }
    // Whether a file-job handler listens to transfer_requested: drop targets
    // that copy or move accept nothing without one.
    bool takes_transfers() const { return isSignalConnected(QMetaMethod::fromSignal(&Finder::transfer_requested)); }

    // ---- Navigation and history ------------------------------------------------
    // Shows the folder with `select` selected once listed (also when the
    // folder is shown already); an item to select that isn't there is said in
    // the notice.
    void navigate(const std::string& path, std::optional<std::string> select = std::nullopt);
    void go_to(const Loc& loc, std::optional<std::string> select = std::nullopt);
    void go_back();
    void go_forward();
    void go_virtual(const places::Virtual& place);
    void escape();
    void select_by(long step);
    void select_side(bool right);
    void scroll_to(std::size_t index);
    void open_in_tab(const std::string& path);
    // The row of an item in the current view (the row rule).
    std::size_t row_of(std::size_t index) const;

    // ---- Selection (selection.cpp) ---------------------------------------------
    // Exactly that item selected, with cursor and anchor on it; none (or an
    // index past the end) clears selection, cursor and anchor. No scrolling.
    void select_only(std::optional<std::size_t> index);
    // Selects exactly the range from the anchor's item (else the cursor, else
    // `index`) to `index` and puts the cursor there; the anchor stays. Nothing
    // for an index past the end. No scrolling.
    void extend_to(std::size_t index);
    // Shift-Down/Up: from the cursor by `delta` items (grid rows in the Icons
    // view), clamped; starts the anchor at the cursor item when there is none;
    // without a cursor it is the plain move select_by. Scrolls to the target.
    void extend_by(long delta);
    // The selected shown items (paths), in display order.
    std::vector<listing::Entry> selected_entries() const;
    std::vector<std::string> selection_paths() const;
    // How many of them there are: paths kept from rows not shown (a failed
    // search's empty list) don't count.
    std::size_t selected_count() const;

    // ---- Keyboard navigation (keynav.cpp) ----------------------------------------
    // Selects the last item and scrolls to it; nothing with no items.
    void select_end();
    // List view, plain folder: expands the selected folders and their trees
    // (at most 400 folders listed, in the background), or collapses them and
    // everything expanded below them.
    void expand_all(bool expand);
    // Ctrl-1..7: adds standard tag `index` (keys::kTagShortcuts) to every
    // selected item, or removes it when all carry it already.
    void tag_shortcut(std::size_t index);
    // Adds or removes the tag `name` on the items, shows their new tags and
    // reloads their folders (search results and places keep their rows: only
    // the tags change); the first refusal shows as the notice.
    void set_tag(const std::vector<std::string>& paths, const std::string& name, bool add);
    // A key press no binding took, while the tab has the keyboard focus:
    // Space toggles the preview, a printable text selects by name (or starts
    // a search when typing_searches is on). True when the key was used.
    bool key_down(const keys::KeyPress& key, std::chrono::steady_clock::time_point now);

    // ---- Listing and rows --------------------------------------------------------
    void load(std::optional<std::string> keep = std::nullopt);
    // `made`: the rows of a new listing already copied off the main thread
    // (entries without the hidden ones when they are not shown), taken when
    // nothing else shapes the rows.
    void show_listing(std::optional<std::string> keep, std::vector<listing::Entry>* made = nullptr);
    void refresh_rows();
    void set_expanded(std::size_t index, bool expand);
    void load_children(const std::string& dir);
    void keep_selection(std::optional<std::string> keep);
    void select_when_listed(std::vector<std::string> paths);
    void show_virtual(const places::Virtual& place);
    // Lists the shown place anew, its rows staying until the new ones are in;
    // asked while a listing anew runs, one more follows it.
    void list_place_again();
    // Saves the search as a Smart Folder (the scope bar's Save); the outcome
    // shows as the notice. Nothing when the text is empty and no chip is set.
    void save_search();
    // True when the Trash is shown or `folder` lies in a Trash.
    bool in_trash() const;
    // True when the shown folder lies in a browsed archive's copy.
    bool in_archive() const;

    // ---- Column view ----------------------------------------------------------------
    // Makes `dir` the current column with `select` chosen in it: the column
    // being left keeps its items in `columns`, the strip's root follows when
    // `dir` lies outside it, and the folder is listed again.
    void column_into(const std::string& dir, std::optional<std::string> select);
    // A copy of a column's cached listing (empty while it is being listed);
    // none when it was not cached, in which case its listing starts.
    std::optional<std::vector<listing::Entry>> column_entries(const std::string& dir);

    // ---- Sort, view, preview --------------------------------------------------------
    void set_sort(listing::SortKey key);
    void set_view(settings::ViewKind mode);
    void set_group(settings::GroupBy by);
    void save_folder_view();
    std::vector<std::string> quicklook_items() const;
    void toggle_preview();

    // ---- Folder sizes and git ------------------------------------------------------
    void work_out_sizes();
    void update_sizes(const std::vector<std::string>& folders);
    // Counts the items of shown folders not counted yet, on the pool.
    void count_items();
    void watch_git();
    // The shown folders: folder entries of `entries`, then of each expanded listing.
    std::vector<std::string> shown_folders() const;

    // ---- Live refresh ------------------------------------------------------------
    // Applies one batch of disk changes (path, kind 1 = subtree). A batch
    // with a change at or above the shown folder that finds the folder gone
    // from its path first looks for where it went (find_moved_folder).
    void apply_changes(const std::vector<SearchPort::Change>& batch);

    // ---- Search --------------------------------------------------------------------
    // The user typed in the search field.
    void set_query(const std::string& text);
    void search_for(bool refresh);
    void show_found(std::vector<listing::Entry> found);
    void refresh_found(std::vector<listing::Entry> found, const std::string& noun);
    void clear_query();

    // ---- Inline rename -------------------------------------------------------------
    // Opens the rename field on the shown item at `path`: it becomes the only
    // selection and is scrolled into view; the field starts with its full
    // name, the stem preselected. A rename already open is dropped without
    // renaming. Nothing when no shown item has that path.
    void start_rename(const std::string& path);
    // Closes the rename field and gives the focus back to the tab. With
    // `commit`, a trimmed name that is not empty and differs from the old one
    // is renamed on disk (rename_to), unless a file's extension changes while
    // warn_extension_change is on: then the ChangeExtension sheet asks first
    // (extension_question). Nothing when no rename is open.
    void finish_rename(bool commit);
    // Starts the rename asked for in `pending_rename` once that item is shown;
    // true when it did.
    bool take_pending_rename();

    // ---- Notices and file operations ---------------------------------------------
    // Shows `text` as the notice for 6 s (notices.h); a new one restarts the time.
    void show_notice(const std::string& text);
    // Takes the notice away at once (a later step that worked).
    void clear_notice();
    // The notice timer's end: clears the notice when its time is up.
    void notice_timeout();
    // Brings the tab up to date after files changed in `folders`: re-runs the
    // search, re-lists a place, or reloads the shown folder (keeping the
    // cursor's item) and expanded folders among them; forgets their cached
    // column listings, sizes and item counts, and the kept listings of
    // collapsed folders among them. Repeated folders count once.
    void reload_folders(const std::vector<std::string>& folders);
    // Reads the free space of the shown folder's volume again (off the main
    // thread); free_space_changed when it differs. Nothing while search
    // results or a place are shown.
    void read_free_space();
    // A folder shown in the list went from `from` to `to`: folders expanded
    // at or below it stay expanded under their new paths (listed again).
    void carry_expanded(const std::string& from, const std::string& to);
    // Adds a finished file operation to `history` (undo.h); every tab that
    // shows a folder it moved follows it (follow_moves).
    void record(undo::Op op);
    // Items went from the first path of each pair to the second: each tab
    // showing one of them, or a folder inside one, shows it where it is now,
    // and its back and forward lists follow too. Moves into a Trash are not
    // followed.
    static void follow_moves(const std::vector<std::pair<std::string, std::string>>& moves);
    // Sends the files to the reachable device (places/sending.h) off the UI
    // thread; when none takes them, the notice says sending isn't available.
    void send_airdrop(std::vector<std::string> paths);
    // "Who Can Send to Me…": opens KDE Connect's settings (who is paired and
    // may send here); without KDE Connect the notice says sending isn't
    // available.
    void airdrop_settings();
    // The device the AirDrop page sends to, once one was found reachable.
    std::optional<std::string> airdrop_device;
    // Connects to a file server through GVfs (gvfs::mounter) and shows its
    // folder; a failure shows as the notice naming `name`.
    void connect_server(const std::string& address, const std::string& name);
    // Undoes the newest operation (redo = false) or redoes the newest undone
    // one; failures show as the notice. One that moves items back across
    // devices (it copies) or acts on more than kTrashJobFrom items goes to
    // the undo runner when one is set; nothing happens while such a revert
    // runs (`undoing`).
    void undo(bool redo);
    // Books what a revert did: notice, Put Back records, selection, reloads.
    void apply_undo_step(undo::History::Step step);
    // The job code's runner of slow reverts: takes the newest entry of the
    // undo (or redo) list and settles it with apply_undo_step later.
    void set_undo_runner(std::function<void(bool redo)> runner) { undo_runner_ = std::move(runner); }
    bool undoing = false;  // a revert runs on the undo runner
    // Moves the items to the Trash one by one, stopping at the first failure;
    // records them for Put Back and as one undo step, moves the cursor on to
    // the item after them, then reloads (or, for results and places, drops
    // the trashed entries in place). More than kTrashJobFrom items go to the
    // trash runner when one is set: a job with a row and a stop button,
    // which hands what it moved to finish_trash.
    void trash(const std::vector<std::string>& paths);
    static constexpr std::size_t kTrashJobFrom = 100;
    // Books items moved to the Trash (see trash); the cursor goes to `next`
    // when none of the moved items is listed any more.
    void finish_trash(trash_cmd::Trashed done, std::optional<std::vector<std::string>> next = std::nullopt);
    // The job code's runner of big Move to Trash (and Put Back) requests:
    // `next` is where the cursor goes when the listing no longer shows the
    // items.
    using TrashRunner =
        std::function<void(std::vector<std::string> paths, std::optional<std::vector<std::string>> next)>;
    void set_trash_runner(TrashRunner runner) { trash_runner_ = std::move(runner); }
    // Puts trashed items back where they came from, going on after a
    // failure; forgets their Put Back records, records one undo step, moves
    // the cursor on to the item after them and reloads. More than
    // kTrashJobFrom items go to the put back runner when one is set (a job
    // like a big Move to Trash), which hands what moved to finish_put_back.
    void put_back(const std::vector<std::string>& paths);
    // Books items put back (see put_back); the cursor goes to `next` when
    // none of them is listed any more.
    void finish_put_back(trash_cmd::PutBack done, std::optional<std::vector<std::string>> next = std::nullopt);
    void set_put_back_runner(TrashRunner runner) { put_back_runner_ = std::move(runner); }
    // Empties the Trash on the background pool; then shows a failure as the
    // notice and lists the Trash again when the tab shows it.
    void empty_trash();
    // Deletes the items at once (no undo), drops their Put Back records and
    // reloads their folders; the last failure shows as the notice.
    void delete_now(const std::vector<std::string>& paths);
    // Copies (mode 1) or moves (mode 2) items into a folder as a job of this
    // tab: hands the request to the file operations (transfer_requested).
    // `acting` is the tab the user did it in (a drag's source tab, when it
    // is another): the undo record goes there, where the next Ctrl+Z acts.
    // `ended` runs once the job has ended, and only when one started (not
    // after a refusal, nor after a conflict question the user stopped).
    void transfer(const std::vector<std::string>& paths, const std::string& dest, int mode, Finder* acting = nullptr,
                  std::function<void()> ended = {});

    // ---- Commands (finder/menu) ---------------------------------------------------
    // Carries out one command of a menu or an action (menu/command.h).
    void run(menu::Command command);
    // Runs a file operation on the background pool; on the main thread
    // afterwards, unless the tab is gone: a failure shows as the notice, what
    // was done is recorded for undo, its folders reload and its results are
    // selected (with `rename_result`, the last result is selected and renamed).
    void in_background(std::function<menu::Outcome()> operation, bool rename_result);
    // The completion of in_background.
    void finish_in_background(menu::Outcome out, bool rename_result);
    // The same for a named command (`what`: "Compress", "Extract",
    // "Duplicate", "Make Alias", "New Folder", "Quick Action"), whose operation
    // stops at the cancel flag of the progress record it gets: through the
    // command runner when the job code installed one (quitting then asks
    // about it and stops it), else on the background pool.
    // What the work gives back finishes on the tab, or gives the command's
    // error when the tab is gone.
    using CommandWork = std::function<std::function<std::optional<std::string>()>(fileops::Progress&)>;
    void in_background(std::string what, std::function<menu::Outcome(fileops::Progress&)> operation,
                       bool rename_result = false);
    void set_command_runner(std::function<void(std::string what, CommandWork work)> runner) {
        command_runner_ = std::move(runner);
    }
    // Applies the Rename Items sheet's plan (batch_apply.h) and closes the
    // sheet; nothing while the plan has a problem or no such sheet is open.
    void finish_rename_items(const rename_items::Plan& plan);
    // Leaves a browsed archive for its folder and extracts it there.
    void extract_beside(const std::string& archive);
    // Gives the item at `path` the file name `name` in its folder, never
    // replacing another item; records undo, reloads, selects the new name.
    void rename_to(const std::string& path, const std::string& name);
    // Opens items: folders in the tab, archives by browsing, other files with
    // their default application (programs and desktop entries only after a check).
    void open_entries(std::vector<listing::Entry> entries);
    // Ejects the volume mounted at `path` on the background pool.
    void eject(const std::string& path);
    // Reads the volumes again; tells the views when they changed, and lists
    // again what the tab shows on a volume that came or went.
    void refresh_volumes();
    // Sorts the loose files of the shown folder into category folders.
    void tidy_up();

    // ---- Spring-loaded folders (spring.cpp) ------------------------------------------
    // Items of this application dragged over a folder's drop target for
    // kSpringTime open that folder: by navigating, or in the column view as
    // the column after its parent. A folder already shown never springs.
    static constexpr std::chrono::milliseconds kSpringTime{900};
    enum class SpringMode { None, Navigate, Column };
    struct Spring {
        std::string folder;
        std::chrono::steady_clock::time_point since;
        SpringMode mode = SpringMode::Navigate;
    };
    std::optional<Spring> spring;  // the armed folder, while a drag hovers it
    // How hovering `target` would open it now (None: it shows already).
    SpringMode spring_mode(const std::string& target) const;
    // A drag of items moved inside (or left) the drop target of `target`:
    // arms the spring and its timer, keeps it, or disarms it. Drop targets
    // also call it with inside = false when the drag drops or leaves them.
    void spring_over(const std::string& target, bool inside);
    // The timer of the spring armed at `since` ran out: opens the folder when
    // that spring is still armed; otherwise nothing.
    void spring_fired(const std::string& target, std::chrono::steady_clock::time_point since);

    // ---- View Options (view_options.cpp) -----------------------------------------
    // One press of the icon or text size stepper; both sizes end in their
    // ranges; saved for the folder.
    void step_size(bool icon, bool up);
    // The zoom keys: +1 or -1 steps the size the shown view draws its items
    // with, 0 puts it back to the default view's; saved for the folder.
    void zoom(int step);
    // Shows or hides a list column (settings columns); switching Date Last
    // Opened lists a plain folder again when none of its items has that date.
    void toggle_column(settings::Column column);
    // Flips calculate_sizes; switched on, the folder sizes are worked out.
    void flip_calculate_sizes();
    // The tab's presentation becomes the default of every folder (remembered
    // folder views are forgotten); says so in the notice.
    void use_as_defaults();

    // ---- Go to Folder and Connect to Server (go_connect_tab.cpp) ----------------
    // Closes the sheet and goes to the typed place (the folder, or a file's
    // folder with the file selected; a missing path falls back to its first
    // completion), or shows "The folder “…” can't be found.". Blank text does
    // nothing. The disk is read off the main thread.
    void go_to_typed(const std::string& text);
    // Closes the sheet, remembers the server first among the recent servers
    // (without a password) and mounts it through the mounter; once mounted,
    // its local folder is shown. Addresses shorter than 4 bytes do nothing.
    void connect_server(const std::string& address);

Q_SIGNALS:
    void items_reset();
    void items_changed(int first, int last);
    void items_about_to_be_inserted(int first, int last);
    void items_inserted(int first, int last);
    void items_about_to_be_removed(int first, int last);
    void items_removed(int first, int last);
    void index_status_changed();
    void free_space_changed();
    void selection_changed();
    void title_changed();
    void changed();
    void scroll_requested(int row, finder::Placement placement);
    void focus_requested();
    void search_focus_requested();
    void query_reset();  // the model changed `query`; the field shows it again
    void forget_queued_icons();
    void volumes_changed();
    void renaming_changed();  // a rename field opened, closed or moved to another item
    // The item at `path` was renamed on disk to `name` (one file name).
    void rename_committed(const std::string& path, const std::string& name);
    void open_tab_requested(const std::string& path, bool right);
    void transfer_requested(const std::vector<std::string>& paths, const std::string& dest, int mode,
                            finder::Finder* acting, std::function<void()> ended);

private:
    // The order `entries` already has (sorted off the main thread); show_listing
    // skips its sort when the tab asks for the same order.
    struct EntriesOrder {
        listing::SortKey sort;
        bool ascending;
        bool folders_on_top;
        bool operator==(const EntriesOrder&) const = default;
    };
    // The rows' order worked out with the facts of a names-first listing on
    // its worker: the order asked for, the index in `entries` of the entry at
    // each place, and which of them are folders (their computed sizes were
    // not known there).
    struct FactsOrder {
        EntriesOrder order;
        std::vector<std::uint32_t> source;
        std::vector<std::uint32_t> folders;
    };

    void mark_title();
    // Tells the search engine that `path` was opened now, for its ranking;
    // not for what lies in the archive cache, which is only kept for a while.
    void record_visit(const std::string& path);
    // Takes both item sizes, saves them for the folder and redraws the items.
    void set_sizes(float icon, float text);
    // items_changed over every item (nothing when there are none).
    void changed_all_items();
    // Drops an open rename without renaming (the listing it belongs to went).
    void drop_rename();
    // Ends an open rename whose item is no longer listed, without renaming,
    // and says what became of the item.
    void end_rename_of_unlisted();
    // This tab's part of follow_moves.
    // `moved` gives where a path is now, none when it didn't move; `moves`
    // are the items that moved, as (from, to).
    void follow_move(const std::function<std::optional<std::string>(const std::string&)>& moved,
                     const std::vector<std::pair<std::string, std::string>>& moves);
    // Selected items moved within what the tab lists (a rename made
    // elsewhere) stay selected under their new paths.
    void carry_selection(const std::vector<std::pair<std::string, std::string>>& moves);
    // Takes the view settings saved for `folder` (or the default view).
    void take_folder_view(bool keep_columns);
    void request_scroll(std::size_t row, Placement placement);
    void push_with_children(listing::Entry entry, std::size_t depth, std::vector<listing::Entry>& out,
                            bool folders_on_top);
    void sort_found(std::vector<listing::Entry>& list) const;
    std::optional<std::string> cursor_path() const;
    void finish_listing(const std::string& path, std::optional<std::string> keep,
                        kestrin::Result<std::vector<listing::Entry>> result, std::optional<std::uint64_t> free,
                        double elapsed_ms, std::optional<EntriesOrder> order,
                        std::optional<std::vector<listing::Entry>> made = std::nullopt);
    void watch_disk();
    // Names-first listings: a batch of stated items of entries[from...] (none
    // for an item gone), and the end of the facts.
    void apply_facts(const std::string& path, std::size_t from, std::vector<std::optional<listing::Entry>> batch,
                     std::vector<std::string> gone);
    void finish_facts(const std::string& path, double elapsed_ms, std::optional<FactsOrder> sorted);
    // Puts the pending rows in the order `sorted` when it still fits them: the
    // same order asked, the same entries, nothing grouped or nested; false
    // (nothing changed) otherwise.
    bool arrange_items(FactsOrder sorted);
    // Items index of each entry while facts are pending (-1: not shown or moved).
    void map_pending_items();
    // Fact batches of a names-first listing wait until the rows by name have
    // been painted: a view's repaint is a low-priority event, so batches posted
    // meanwhile would run ahead of it. A low-priority event posted after the
    // rows changed comes after that repaint and lets them through.
    void hold_facts_until_painted();
    void when_painted(std::function<void()> apply);
    void release_facts(std::uint64_t generation);
    void poll_index_status();
    void status_tick();
    // Watches the shown folders on disk that the engine does not follow (all
    // of them while it is off or before its index is ready); none: no watcher.
    void sync_watches();
    // Watches the newest folder rows of the shown folder and its expanded
    // folders (the engine does not follow a folder made once it is out of
    // watches, nor any before its index is ready): those that came while
    // shown first, then by modification time, kRowWatches of them at most;
    // of those, the ones neither the engine nor sync_watches follows.
    void watch_rows();
    // The folders on disk the tab shows: the folder, the expanded ones and,
    // in the column view, the other columns.
    std::vector<std::string> shown_on_disk() const;
    // What the engine's changes are matched against before they are sent here.
    ChangeInterest::Shown shown_for_changes() const;
    void publish_interest();
    void queue_changes(std::vector<SearchPort::Change> changes);
    void flush_changes();
    // Whether the batch touches the shown folder or a folder above it and the
    // folder listed last is no longer at its path.
    bool moved_away(const std::vector<SearchPort::Change>& batch) const;
    // Looks, off the main thread, in the folders the batch changed (and in
    // `changed`) for the folder `from` with identity `id` (or the folder above
    // it that moved) and follows it there; where it isn't found the batch is
    // applied as for a folder deleted.
    void find_moved_folder(std::vector<SearchPort::Change> batch, const std::string& from, const FolderId& id,
                           std::vector<std::string> changed);
    void moved_folder_found(const std::string& from, const FolderId& id, const std::vector<std::string>& changed,
                            std::optional<std::pair<std::string, std::string>> found);
    void end_looking();
    // apply_changes once the shown folder is known to be where it was.
    void apply_listing_changes(const std::vector<SearchPort::Change>& batch);
    void hold_changes(const std::vector<SearchPort::Change>& batch);
    // Shows the folder (or place) again after a search, brought up to date
    // with the changes held meanwhile.
    void show_after_search(std::optional<std::string> keep);
    // Leaving a search made without the engine shows the folder's items again.
    void drop_search_off_note();
    // The shown folder changed on disk: its rows are brought up to date in
    // place (live_rows.cpp); false when they must be listed anew instead.
    // `facts`: state every item again now rather than at the next facts pass.
    bool refresh_in_place(bool facts);
    // Whether the rows are the shown folder's entries alone, as listed.
    bool rows_in_place() const;
    void start_live_pass();
    void apply_live_pass(LivePass pass);
    // The pass's changes as rows inserted, removed or updated one by one.
    void update_live_rows(LivePass& pass);
    // The pass's changes applied to the entries, the rows shown anew.
    void show_live_rows(LivePass& pass, const std::optional<std::string>& keep);
    // Inserts one entry among the items at its place in the tab's order.
    void insert_item(listing::Entry entry);
    void remove_item(std::size_t index);
    void store_size(const std::string& dir, std::uint64_t bytes);
    void walk_sizes(std::vector<std::string> list, std::shared_ptr<std::atomic<bool>> stop);
    // Starts listing a virtual place; `again` for a listing anew of the shown one.
    ui::Task list_place(const places::Virtual& target, bool again);
    // Every listed entry: the folder's, its expanded folders' and the columns'.
    void for_each_shown(const std::function<void(const listing::Entry&)>& fn) const;
    void git_pass(std::vector<std::string> paths, int pass, std::shared_ptr<std::map<std::string, std::uint8_t>> last);
    void apply_search_result(kestrin::Result<Outcome> result, bool refresh,
                             std::chrono::steady_clock::time_point started);
    // After a quiet re-run: the status says whether its grep was stopped by its budget.
    void note_stop(const Outcome& out);

    std::optional<EntriesOrder> entries_order_;
    bool loading_ = false;  // a listing of the shown folder is on its way
    // In-place refresh: what the last pass saw of the shown folder (none until
    // the first change after a listing), the pass running, and whether another
    // was asked for meanwhile (with its facts).
    std::shared_ptr<LiveFolder> live_folder_;
    ui::Task live_task_;
    bool live_running_ = false;
    bool live_again_ = false;
    bool live_facts_ = false;
    QTimer live_facts_timer_;  // the next facts pass of a folder changing all the time
    bool facts_pending_ = false;
    bool facts_reorder_ = false;  // the pending facts may change the rows' order
    std::vector<std::int64_t> item_of_entry_;
    std::vector<std::string> facts_gone_;  // paths found gone while stating
    bool facts_held_ = false;
    std::deque<std::function<void()>> facts_waiting_;
    std::uint64_t facts_hold_generation_ = 0;
    QObject* late_calls_ = nullptr;  // receives the low-priority release
    std::function<bool()> jobs_query_;
    std::function<void(bool)> undo_runner_;
    TrashRunner trash_runner_;
    TrashRunner put_back_runner_;
    std::function<void(std::string, CommandWork)> command_runner_;
    std::function<bool()> prompt_query_;
    ui::Task listing_task_;
    ui::Task relist_task_;  // a listing anew of the shown place
    bool relisting_ = false;
    bool relist_again_ = false;
    ui::Task search_task_;
    ui::Task refresh_task_;
    ui::Task git_task_;
    ui::Task size_update_task_;
    ui::Task free_space_task_;
    std::uint64_t git_generation_ = 0;
    std::uint64_t search_generation_ = 0;
    std::uint64_t settings_observer_ = 0;
    std::shared_ptr<void> change_token_;
    std::shared_ptr<ChangeInterest> interest_;  // read by the engine's thread
    QFileSystemWatcher* watcher_ = nullptr;     // the tab's own watch; null while it watches nothing
    // The tab's watch on the folders above the shown one that the engine does
    // not follow: a rename or move there is the shown folder moving too. It
    // sees only those folders (and the one below each on the way to the shown
    // folder) renamed, moved or deleted, not what changes in them.
    SelfWatch* above_watch_ = nullptr;
    // The tab's watch on the folder rows picked by watch_rows.
    QFileSystemWatcher* rows_watcher_ = nullptr;
    // The folder whose rows watch_rows saw last, the folders whose rows it
    // saw, and the order in which rows came into them since (rows listed
    // with their folder are not in it).
    std::string rows_of_;
    std::unordered_set<std::string> rows_listed_;
    std::unordered_map<std::string, std::uint64_t> rows_came_;
    std::uint64_t rows_counter_ = 0;
    bool engine_ready_ = false;                 // the engine's index is ready: it reports changes
    std::map<std::string, bool> follows_;       // whether the engine follows each shown folder
    QTimer batch_timer_;
    QTimer status_timer_;
    QTimer notice_timer_;
    std::vector<SearchPort::Change> pending_changes_;
    // Changes to the listing that came while search results were shown; they
    // are applied when the listing is shown again (each path and kind once).
    std::vector<SearchPort::Change> held_changes_;
    std::unordered_set<std::string> held_keys_;
    // The note of the folder's own listing (its error, or none): a search
    // writes its errors over `listing_note`, and leaving it shows this again.
    std::optional<std::string> folder_note_;
    // The item a navigation (or the window's opening) asked to select: the
    // next listing says so when it isn't there.
    std::optional<std::string> asked_item_;
    // While the shown folder can't be listed: its nearest existing ancestor,
    // whose own changes (the folder made or moved back in) list it again.
    std::optional<std::string> unlisted_above_;
    // Which folder `folder` named when it was listed last; none while it
    // can't be listed.
    std::optional<FolderId> shown_id_;
    // While a moved shown folder is looked for: the changes that came since
    // (applied once it is found or given up).
    std::optional<std::vector<SearchPort::Change>> finding_moved_;
    // A shown folder that went missing a moment ago, still looked for in
    // each batch until lost_timer_ ends: its path, identity and the folders
    // changed when it went.
    struct LostFolder {
        std::string from;
        FolderId id;
        std::vector<std::string> changed;
    };
    std::optional<LostFolder> lost_;
    QTimer lost_timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace finder
