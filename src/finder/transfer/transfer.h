#pragma once
// Copy and move jobs of a file-manager tab, as plain functions: planning a
// request (copy or move per item, items already in place left out, the
// into-itself refusal, "copy" names, name conflicts), the waiting plan that
// asks about each conflict, the job's title, the worker that does the file
// work, and the texts of a job's row and of the conflict prompt.
// finder::transfer::Registry (registry.h) runs these for the tabs.
//
// Guarantees of the worker: nothing is ever replaced by a rename. Keep Both
// picks its free name when it writes, and takes the next one when a name was
// taken meanwhile; Replace makes the new item ready under a hidden name first
// and sends the old one to the Trash only then, and never when the old one
// holds the item brought in; an item without a conflict whose name got taken
// after planning stops the job with the "already exists" error. Merge only
// meets real folders (no links). A failed or stopped copy leaves no half item.
//
// Costs: plan() looks at each path and the destination (a few lstat calls per
// item, main thread is fine); run_job() does blocking file work for a
// background thread. No state, no locks.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fileops/fileops.h"

namespace finder::transfer {

// Transfer modes: 0 moves within one device and copies across, 1 copies, 2 moves.
constexpr std::uint8_t kAutomatic = 0;
constexpr std::uint8_t kCopy = 1;
constexpr std::uint8_t kMove = 2;

// Answer bytes of the conflict prompt: the fileops::Resolve values, and this
// one for "no answer yet" in Conflicts::choices and for "Stop".
constexpr std::uint8_t kStop = 4;

// The items of a request, or the notice that stopped the whole request.
struct Plan {
    std::vector<fileops::Item> items;
    std::optional<std::string> notice;
};

// Plans copying or moving `paths` into the folder `dest`.
Plan plan(const std::vector<std::string>& paths, const std::string& dest, std::uint8_t mode);

// "“name” can't go inside itself."
std::string inside_itself_text(const std::string& path);
// The last component as a name; empty when there is none ("/", "..", "").
std::string last_name(const std::string& path);

using Pairs = std::vector<std::pair<fileops::Item, fileops::Resolve>>;

// A request that waits for answers about its conflicting items.
struct Conflicts {
    std::vector<fileops::Item> items;  // the whole plan, in request order
    std::vector<std::uint8_t> choices;  // answer per item, kStop while unanswered
    std::string folder;
    std::size_t current = 0;  // a conflicting item without an answer
    bool apply_to_all = false;
};

// The waiting plan for `items`; none when no item is a conflict.
std::optional<Conflicts> waiting_plan(std::vector<fileops::Item> items, std::string folder);

// True when the item can be merged: both ends are real folders (not links)
// and the destination is not a package.
bool can_merge(const fileops::Item& item);

// Conflicting items from `current` to the end (the current one included).
std::size_t remaining(const Conflicts& conflicts);

enum class Outcome : std::uint8_t { Waiting, Dropped, Run };

// Answers the current item with `answer` (0 keep both, 1 replace, 2 merge,
// kStop). Waiting: the next conflict is current. Dropped: nothing is
// transferred. Run: `out` holds every item with its answer (keep both for
// items without a conflict).
Outcome resolve(Conflicts& conflicts, std::uint8_t answer, Pairs* out);

// Every item paired with keep both (a plan without conflicts).
Pairs keep_both(const std::vector<fileops::Item>& items);

// "Copying “a.txt” to “Work”", "Moving 3 items to “Work”".
std::string job_title(const Pairs& pairs, const std::string& dest);

// Why a waiting plan whose tab closed transferred nothing: "Nothing was
// copied: “a.txt” was still waiting for an answer when its tab closed."
// ("moved" when every item moves, "copied or moved" for a mix).
std::string dropped_text(const Conflicts& conflicts);

// "Moving “a.txt” back to “src”", "Moving 3 items back": the row of a revert.
std::string undo_title(const std::vector<std::pair<std::string, std::string>>& moves);

// "Moving “a.txt” to the Trash", "Moving 1,200 items to the Trash".
std::string trash_title(const std::vector<std::string>& paths);
// "Putting back “a.txt”", "Putting back 1,200 items".
std::string put_back_title(const std::vector<std::string>& paths);

// What a job did, and the error that stopped it.
struct Finished {
    fileops::Done done;
    std::optional<std::string> error;
    std::optional<std::string> left_out;  // left_out_text of what the copies left out
};

// "“agent.sock” was left out: a socket can't be copied.", "3 sockets were
// left out: sockets can't be copied."
std::string left_out_text(const std::vector<std::string>& sockets);

// The worker: sets progress.total, then handles the items in order and stops
// at the first error (or once progress.cancelled is set, with "Stopped.").
// What was done before stays done and is listed in `done`, merges included;
// sockets the copies left out are told in `left_out`.
Finished run_job(const Pairs& pairs, fileops::Progress& progress);

// "“name” can't be replaced because it contains the item you're moving."
std::string contains_source_text(const std::string& to, bool copy);

// Folders to reload after a job: parents of each move's from and to, then of
// each made path.
std::vector<std::string> folders_to_reload(const fileops::Done& done);

// ---- rows and prompt -------------------------------------------------------

using Clock = std::chrono::steady_clock;

// A running job as its tab shows it.
struct Job {
    std::uint64_t id = 0;
    std::shared_ptr<fileops::Progress> progress;
    std::string title;
    Clock::time_point started;
    bool counts_items = false;  // progress counts items (Move to Trash), not bytes
};

// How long a job runs before its row shows.
constexpr std::chrono::milliseconds kRowDelay{400};
// How often the rows are redrawn while jobs run.
constexpr std::chrono::milliseconds kTick{150};

// True once the job has run for kRowDelay at `now`.
bool row_shown(const Job& job, Clock::time_point now);
// "{done} of {total}" in human sizes, or "{done} of {total} items".
std::string row_text(std::uint64_t done, std::uint64_t total, bool items = false);
// The filled part of the bar: min(done / total, 1), 0 while total is 0.
double row_fraction(std::uint64_t done, std::uint64_t total);

// "An item named “name” already exists in this location."
std::string prompt_title(const fileops::Item& item);
// "Do you want to replace it with the one you're copying?" plus the merge sentence.
std::string prompt_question(const fileops::Item& item, bool merge);
// "Apply to All (n)"
std::string apply_all_label(std::size_t n);

}  // namespace finder::transfer
