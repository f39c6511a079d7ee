#pragma once
// The undo history of a tab. An operation (Op) is recorded as the moves it
// made (from, to) and the items it created. Reverting sends the created items
// to the Trash, moves the moved items back newest first, then trashes the
// created folders that held moved items once they are empty; it yields the
// operation that redoes it, so undo and redo are one mechanism over two lists.
//
// Safety: every moved and created item carries the (device, inode) identity
// it had when recorded, a folder also a fingerprint of its entries and a file
// one of its size and modification time.
// Before anything is touched, every step is checked in order: each item is
// still the one the operation left there, a folder going to the Trash holds
// what it held then or nothing (never items put there since), a file going
// there is as it was (never edits made since), and each place an item
// goes back to is free (an earlier step of the same revert may free it).
// Moves never replace anything. An operation whose revert fails or is refused
// leaves the history (what its done steps did stays done), so the next undo
// reaches the operation before it. Items leaving the
// Trash lose their .trashinfo (trash::move); items going back to a Trash go
// through it (trash::put), so they get a new .trashinfo and maybe a new name.
//
// Costs: revert does its file work synchronously on the calling thread (a
// move back across devices copies, so the tab hands such an operation to its
// job runner: see Finder::set_undo_runner). History is main-thread only, no I/O.
//
//   undo::Op op;                          // a rename made by the tab
//   op.add_move("/d/old", "/d/new");      // notes the identity of /d/new now
//   tab.record(std::move(op));
//   tab.undo(false);                      // /d/new goes back to /d/old

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fileops/fileops.h"
#include "kestrin/result.h"

namespace finder::undo {

// One moved item: where it was, where the operation put it, and which file it
// was there.
struct Move {
    std::string from;
    std::string to;
    std::optional<fileops::Identity> id;
    std::optional<std::int64_t> contents = std::nullopt;  // fingerprint of a folder's entries or a file's data at `to`

    bool operator==(const Move&) const = default;
};

// One item the operation created, and which file it was.
struct Made {
    std::string path;
    std::optional<fileops::Identity> id;
    std::optional<std::int64_t> contents = std::nullopt;  // fingerprint of a folder's entries or a file's data

    bool operator==(const Made&) const = default;
};

struct Op {
    std::vector<Move> moves;  // in the order performed
    std::vector<Made> made;
    // The command's name as menus show it ("Move", "New Folder"); empty: unnamed.
    std::string what = {};
    // What it acted on, as the Edit menu names it (“report.pdf”, 3 Items);
    // History::record fills it in when empty.
    std::string subject = {};

    // Adds a move or a made item with the identity found at `to` / `path` now.
    void add_move(std::string from, std::string to);
    void add_made(std::string path);
    // An Op of (from, to) pairs and made paths, identities taken now.
    static Op of(const std::vector<std::pair<std::string, std::string>>& moves,
                 const std::vector<std::string>& made = {});

    bool empty() const { return moves.empty() && made.empty(); }
    // Where the items are now: every `to` in order, then every made path.
    std::vector<std::string> results() const;
    // The subject worked out from the items: the name of the one item the
    // user acted on (a move's old name, a made item's name), else "N Items".
    // Operations that make items from others (a copy, a duplicate) name the
    // originals in `subject` instead.
    std::string derived_subject() const;
    // The Edit menu's text: "Undo Move of “report.pdf”" ("Redo …"), or just
    // "Undo" / "Redo" for an unnamed operation.
    std::string label(bool redo) const;
    // Names the operation; returns it for chaining.
    Op&& named(std::string name) &&;

    bool operator==(const Op&) const = default;
};

// How the Edit menu names what an operation acted on: “report.pdf” for one
// path, "3 Items" for more, empty for none.
std::string subject_of(const std::vector<std::string>& paths);

// The two file changes a revert makes, replaceable in tests.
struct Ports {
    // Moves the item to the Trash; its path there, or the error.
    std::function<kestrin::Result<std::string>(const std::string&)> trash;
    // Moves without replacing anything (never called with a destination in a
    // Trash); an item leaving the Trash loses its .trashinfo.
    std::function<kestrin::Status(const std::string& from, const std::string& to)> move;
    // True once the revert should stop before its next step; unset: never.
    std::function<bool()> stopped = {};

    // trash::put and trash::move; the second form counts moved bytes in
    // `progress` and stops at its cancel flag.
    static Ports system();
    static Ports system(fileops::Progress& progress);
};

// What a revert did.
struct Reverted {
    Op redo;                           // redoes the steps that were done
    std::optional<std::string> error;  // the notice text of the step that stopped it
    std::optional<Op> rest;            // when stopped: the steps not taken, still to undo (redo)
};

// Reverts one operation on disk (see the header comment). A check that fails
// before anything moved gives the error with an empty `redo`. `redo` only
// words the refusals ("Can't redo …"). The result keeps the operation's name
// and subject.
Reverted revert(Op op, const Ports& ports = Ports::system(), bool redo = false);

// True when reverting moves an item back to another device (a copy of its
// data rather than a rename). A few lstat calls.
bool crosses_devices(const Op& op);
// The bytes a revert moves back (links not followed).
std::uint64_t bytes_moved_back(const Op& op, const std::atomic<bool>& cancel);

// The refusal when an item's old place is taken again; `what` names the
// operation ("Can't undo the move: …"), empty for an unnamed one.
std::string back_in_place_text(const std::string& from, const std::string& what = {}, bool redo = false);

// The history of one tab: operations to undo (newest last, at most kLimit)
// and to redo (newest last).
class History {
public:
    static constexpr std::size_t kLimit = 100;

    // Adds a finished operation; empty ones are dropped and change nothing.
    // Otherwise the redo list is cleared and the oldest entry leaves past kLimit.
    void record(Op op);

    // What one undo (redo = false) or redo did, for the tab to show.
    struct Step {
        std::vector<std::string> reload;                           // parents of every from, to and made path
        std::vector<std::pair<std::string, std::string>> trashed;  // (former, in the Trash) to remember
        std::vector<std::string> select;                           // where the done part's items are now
        std::vector<std::pair<std::string, std::string>> moved;    // (where it was, where it is) of each item moved
        std::optional<std::string> error;
    };
    // Reverts the newest entry of the undo (or redo) list. On success the
    // operation that redoes it goes to the other list; on an error or a
    // refusal the entry is gone from both lists, and the error is the step's.
    // A revert stopped midway leaves both halves: what it did to the other
    // list, the steps not taken where the entry was.
    // None when the list is empty.
    std::optional<Step> step(bool redo, const Ports& ports = Ports::system());

    // The same in two halves, for a revert that runs elsewhere: take() removes
    // the newest entry of the list, settle() books what its revert did.
    const Op* next(bool redo) const;
    std::optional<Op> take(bool redo);
    Step settle(bool redo, const Op& taken, Reverted done);
    // Puts a taken entry back unchanged (a revert stopped before it did anything).
    void restore(bool redo, Op op);

    const std::deque<Op>& undo_list() const { return undo_; }
    const std::deque<Op>& redo_list() const { return redo_; }

private:
    std::deque<Op> undo_;
    std::deque<Op> redo_;
};

}  // namespace finder::undo
