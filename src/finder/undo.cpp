#include "finder/undo.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "finder/finder.h"
#include "finder/places.h"
#include "finder/places/trash_can.h"
#include "finder/places/trash_records.h"
#include "kestrin/utf8.h"
#include "listing/format.h"

namespace finder::undo {

namespace {

// The path with repeated separators, "." components and a trailing separator
// dropped, as a key of the revert's plan.
std::string key_of(std::string_view path) {
    std::string out;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return out.empty() ? "/" : out;
}

std::string os_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// "the move", "the new folder", "the move to Trash": the operation as the
// refusals name it.
std::string noun_of(const std::string& what) {
    std::string out = what;
    for (char& c : out)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (auto at = out.find("trash"); at != std::string::npos)
        out[at] = 'T';
    return out;
}

// "Can't undo the move: “x” was moved since."
std::string refusal(const std::string& what, bool redo, const std::string& path, const std::string& why) {
    std::string head = redo ? "Can't redo" : "Can't undo";
    if (!what.empty())
        head += " the " + noun_of(what);
    return head + ": \u201c" + kestrin::utf8::lossy(last_component(path)) + "\u201d " + why;
}

// Is the folder empty apart from ".DS_Store"? False when it can't be read.
bool holds_nothing(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool empty = true;
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == ".." || name == ".DS_Store")
            continue;
        empty = false;
        break;
    }
    if (errno != 0)
        empty = false;
    ::closedir(dir);
    return empty;
}

// A fingerprint of what an item holds: for a folder the time its list of
// entries last changed (ns) and how many it holds (timestamps may not tick
// between two quick changes), for a file the time its data last changed and
// its size; none for anything else.
std::optional<std::int64_t> contents_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
        return std::nullopt;
    std::uint64_t count = static_cast<std::uint64_t>(st.st_size);
    if (S_ISDIR(st.st_mode)) {
        count = 0;
        if (DIR* dir = ::opendir(path.c_str())) {
            while (::readdir(dir))
                ++count;
            ::closedir(dir);
        }
    }
    const auto stamp = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                       static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    return static_cast<std::int64_t>(stamp * 1021u + count);
}

// What the revert will find at each path, while the steps are checked in the
// order they will run: an entry overrides the disk (none: made free).
class Plan {
public:
    // The identity at `path` once the earlier steps are done; none when free.
    std::optional<fileops::Identity> at(const std::string& path, int& err) const {
        err = 0;
        if (auto it = overlay_.find(key_of(path)); it != overlay_.end())
            return it->second;
        auto id = fileops::identity_of(path);
        if (!id)
            err = errno ? errno : ENOENT;
        return id;
    }
    void set(const std::string& path, std::optional<fileops::Identity> id) { overlay_[key_of(path)] = id; }

private:
    std::map<std::string, std::optional<fileops::Identity>> overlay_;
};

// Checks every step before any is taken; the first refusal's text, if any.
// Holders need no check: they are trashed only when found empty and unchanged.
std::optional<std::string> check(const Op& op, const std::vector<std::size_t>& plain, bool redo) {
    Plan plan;
    int err = 0;
    auto why_gone = [&](const std::string& path) -> std::optional<std::string> {
        if (err == ENOENT)
            return refusal(op.what, redo, path, "was moved or deleted since.");
        return os_text(err);
    };
    // A folder goes to the Trash only holding what it held when recorded, or
    // nothing: never with items put there since. A file goes only as it was:
    // never with what another program wrote to it since.
    auto why_filled = [&](const std::string& path, std::optional<std::int64_t> then) -> std::optional<std::string> {
        if (!then || contents_of(path) == then || holds_nothing(path))
            return std::nullopt;
        struct stat st {};
        const bool folder = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return refusal(op.what, redo, path, folder ? "holds items put there since." : "was changed since.");
    };
    for (std::size_t i : plain) {
        const Made& m = op.made[i];
        auto id = plan.at(m.path, err);
        if (!id)
            return why_gone(m.path);
        if (m.id && *m.id != *id)
            return refusal(op.what, redo, m.path, "was changed or replaced since.");
        if (auto filled = why_filled(m.path, m.contents))
            return filled;
        plan.set(m.path, std::nullopt);
    }
    for (std::size_t i = op.moves.size(); i-- > 0;) {
        const Move& mv = op.moves[i];
        auto id = plan.at(mv.to, err);
        if (!id)
            return why_gone(mv.to);
        if (mv.id && *mv.id != *id)
            return refusal(op.what, redo, mv.to, "was changed or replaced since.");
        plan.set(mv.to, std::nullopt);
        if (trash::contains(mv.from)) {
            if (auto filled = why_filled(mv.to, mv.contents))
                return filled;
            continue;  // back into a Trash: it picks a free name there
        }
        if (plan.at(mv.from, err))
            return back_in_place_text(mv.from, op.what, redo);
        plan.set(mv.from, id);
    }
    return std::nullopt;
}

}  // namespace

void Op::add_move(std::string from, std::string to) {
    auto id = fileops::identity_of(to);
    auto contents = contents_of(to);
    moves.push_back(Move{std::move(from), std::move(to), id, contents});
}

void Op::add_made(std::string path) {
    auto id = fileops::identity_of(path);
    auto contents = contents_of(path);
    made.push_back(Made{std::move(path), id, contents});
}

Op Op::of(const std::vector<std::pair<std::string, std::string>>& pairs, const std::vector<std::string>& made_paths) {
    Op op;
    for (const auto& [from, to] : pairs)
        op.add_move(from, to);
    for (const auto& path : made_paths)
        op.add_made(path);
    return op;
}

std::vector<std::string> Op::results() const {
    std::vector<std::string> out;
    for (const auto& m : moves)
        out.push_back(m.to);
    for (const auto& m : made)
        out.push_back(m.path);
    return out;
}

namespace {

// The items the user acted on: made items, and moved items that no made
// item holds (a new folder's contents belong to the folder).
std::vector<std::string> acted_names(const Op& op) {
    std::vector<std::string> names;
    for (const auto& m : op.made)
        names.push_back(last_component(m.path));
    for (const auto& mv : op.moves) {
        bool held = false;
        for (const auto& m : op.made)
            held = held || at_or_below(mv.to, m.path);
        if (!held)
            names.push_back(last_component(mv.from));
    }
    return names;
}

// The subject of a part of `whole` (a stopped revert's halves): the whole's
// while the part acts on as many items, else the part's own.
std::string part_subject(const Op& whole, const Op& part) {
    if (acted_names(part).size() == acted_names(whole).size())
        return whole.subject.empty() ? whole.derived_subject() : whole.subject;
    return part.derived_subject();
}

}  // namespace

std::string subject_of(const std::vector<std::string>& paths) {
    if (paths.empty())
        return {};
    if (paths.size() == 1)
        return "\u201c" + kestrin::utf8::lossy(last_component(paths.front())) + "\u201d";
    return listing::thousands(paths.size()) + " Items";
}

std::string Op::derived_subject() const {
    return subject_of(acted_names(*this));
}

std::string Op::label(bool redo) const {
    std::string text = redo ? "Redo" : "Undo";
    if (what.empty())
        return text;
    text += " " + what;
    const std::string about = subject.empty() ? derived_subject() : subject;
    if (!about.empty())
        text += " of " + about;
    return text;
}

Op&& Op::named(std::string name) && {
    what = std::move(name);
    return std::move(*this);
}

Ports Ports::system() {
    auto batch = std::make_shared<trash::Batch>();
    return Ports{[batch](const std::string& path) { return batch->put(path); },
                 [](const std::string& from, const std::string& to) { return trash::move(from, to); }};
}

Ports Ports::system(fileops::Progress& progress) {
    auto batch = std::make_shared<trash::Batch>();
    return Ports{
        [batch](const std::string& path) { return batch->put(path); },
        [&progress](const std::string& from, const std::string& to) { return trash::move(from, to, progress); },
        [&progress] { return progress.cancelled.load(); }};
}

bool crosses_devices(const Op& op) {
    for (const auto& mv : op.moves) {
        if (trash::contains(mv.from))
            continue;  // back into a Trash: always a rename on the item's own device
        auto parent = parent_of(mv.from);
        struct stat item {
        }, folder{};
        if (!parent || ::lstat(mv.to.c_str(), &item) != 0 || ::stat(parent->c_str(), &folder) != 0)
            continue;  // the revert's own checks refuse it
        if (item.st_dev != folder.st_dev)
            return true;
    }
    return false;
}

std::uint64_t bytes_moved_back(const Op& op, const std::atomic<bool>& cancel) {
    std::uint64_t total = 0;
    for (const auto& mv : op.moves) {
        struct stat st {};
        if (trash::contains(mv.from) || ::lstat(mv.to.c_str(), &st) != 0)
            continue;
        total +=
            S_ISDIR(st.st_mode) ? fileops::folder_size(mv.to, cancel).bytes : static_cast<std::uint64_t>(st.st_size);
    }
    return total;
}

std::string back_in_place_text(const std::string& from, const std::string& what, bool redo) {
    return refusal(what, redo, from, "is back in its place already.");
}

Reverted revert(Op op, const Ports& ports, bool redo) {
    Reverted out;
    out.redo.what = op.what;
    out.redo.subject = op.subject.empty() ? op.derived_subject() : op.subject;
    // Holders: made paths that some move's destination lies in (equal counts).
    std::vector<std::size_t> plain, holders;
    for (std::size_t i = 0; i < op.made.size(); ++i) {
        bool holds = false;
        for (const auto& mv : op.moves)
            holds = holds || at_or_below(mv.to, op.made[i].path);
        (holds ? holders : plain).push_back(i);
    }
    if (auto refused = check(op, plain, redo)) {
        out.error = std::move(refused);
        return out;
    }
    auto add_redo = [&](std::string from, std::string to) {
        auto id = fileops::identity_of(to);
        auto contents = contents_of(to);
        out.redo.moves.push_back(Move{std::move(from), std::move(to), id, contents});
    };

    // Stopped before step `made_from` of the plain made items (none left:
    // plain.size()) with the moves [0, moves_to) not yet taken.
    auto stop_here = [&](std::size_t made_from, std::size_t moves_to) {
        if (!ports.stopped || !ports.stopped())
            return false;
        Op rest;
        rest.what = op.what;
        rest.subject = op.subject;
        for (std::size_t n = made_from; n < plain.size(); ++n)
            rest.made.push_back(op.made[plain[n]]);
        for (std::size_t h : holders)
            rest.made.push_back(op.made[h]);
        rest.moves.assign(op.moves.begin(), op.moves.begin() + static_cast<std::ptrdiff_t>(moves_to));
        // Each half names the items it still holds.
        rest.subject = part_subject(op, rest);
        out.redo.subject = part_subject(op, out.redo);
        out.rest = std::move(rest);
        out.error = fileops::stopped_error().text;
        return true;
    };

    for (std::size_t n = 0; n < plain.size(); ++n) {
        if (stop_here(n, op.moves.size()))
            return out;
        const Made& m = op.made[plain[n]];
        auto moved = ports.trash(m.path);
        if (!moved.ok()) {
            out.error = moved.error().text;
            return out;
        }
        add_redo(m.path, *moved);
    }

    for (std::size_t i = op.moves.size(); i-- > 0;) {
        if (stop_here(plain.size(), i + 1))
            return out;
        const Move& mv = op.moves[i];
        // An item that came out of a Trash goes back through it, so that it
        // gets a .trashinfo again (and maybe another name there).
        std::string back_to = mv.from;
        kestrin::Status moved = kestrin::Ok{};
        if (trash::contains(mv.from)) {
            auto put = ports.trash(mv.to);
            if (put.ok())
                back_to = std::move(*put);
            else
                moved = put.error();
        } else {
            moved = ports.move(mv.to, mv.from);
        }
        // A move stopped while it copied across devices left the item whole
        // where it was: it stays to undo with the moves before it.
        if (!moved.ok() && moved.error().code == kestrin::ErrorCode::Cancelled && stop_here(plain.size(), i + 1))
            return out;
        if (!moved.ok()) {
            out.error =
                fileops::is_taken(moved.error()) ? back_in_place_text(mv.from, op.what, redo) : moved.error().text;
            return out;
        }
        add_redo(mv.to, std::move(back_to));
    }

    for (std::size_t h : holders) {
        const Made& m = op.made[h];
        if (m.id && fileops::identity_of(m.path) != m.id)
            continue;
        if (!holds_nothing(m.path))
            continue;
        auto moved = ports.trash(m.path);
        if (!moved.ok()) {
            out.error = moved.error().text;
            return out;
        }
        add_redo(m.path, *moved);
    }
    return out;
}

void History::record(Op op) {
    if (op.empty())
        return;
    if (op.subject.empty())
        op.subject = op.derived_subject();
    undo_.push_back(std::move(op));
    redo_.clear();
    while (undo_.size() > kLimit)
        undo_.pop_front();
}

const Op* History::next(bool redo) const {
    const std::deque<Op>& source = redo ? redo_ : undo_;
    return source.empty() ? nullptr : &source.back();
}

std::optional<Op> History::take(bool redo) {
    std::deque<Op>& source = redo ? redo_ : undo_;
    if (source.empty())
        return std::nullopt;
    Op op = std::move(source.back());
    source.pop_back();
    return op;
}

void History::restore(bool redo, Op op) {
    (redo ? redo_ : undo_).push_back(std::move(op));
}

History::Step History::settle(bool redo, const Op& taken, Reverted done) {
    std::deque<Op>& target = redo ? undo_ : redo_;
    Step step;
    auto add_parent = [&](const std::string& path) {
        if (auto p = parent_of(path))
            step.reload.push_back(std::move(*p));
    };
    for (const auto& mv : taken.moves) {
        add_parent(mv.from);
        add_parent(mv.to);
    }
    for (const auto& m : taken.made)
        add_parent(m.path);

    step.error = std::move(done.error);
    for (const auto& mv : done.redo.moves) {
        if (trash::contains(mv.to))
            step.trashed.emplace_back(mv.from, mv.to);
        step.moved.emplace_back(mv.from, mv.to);
    }
    step.select = done.redo.results();
    // A failed or refused revert drops the entry: kept, it would refuse every
    // later undo and hide the older entries behind it. A stopped one keeps
    // both halves.
    if (done.rest) {
        if (!done.redo.empty())
            target.push_back(std::move(done.redo));
        if (!done.rest->empty())
            (redo ? redo_ : undo_).push_back(std::move(*done.rest));
    } else if (!step.error) {
        target.push_back(std::move(done.redo));
    }
    return step;
}

std::optional<History::Step> History::step(bool redo, const Ports& ports) {
    auto op = take(redo);
    if (!op)
        return std::nullopt;
    Reverted done = revert(*op, ports, redo);
    return settle(redo, *op, std::move(done));
}

}  // namespace finder::undo

namespace finder {

void Finder::record(undo::Op op) {
    std::vector<std::pair<std::string, std::string>> moves;
    for (const auto& mv : op.moves)
        moves.emplace_back(mv.from, mv.to);
    history.record(std::move(op));
    follow_moves(moves);
}

void Finder::undo(bool redo) {
    if (undoing || prompt_waiting())
        return;  // a revert still runs on the job runner, or a conflict prompt waits
    const undo::Op* next = history.next(redo);
    if (!next)
        return;
    // Many items, or items copied back across devices: a job with a row.
    if (undo_runner_ && (next->moves.size() + next->made.size() > kTrashJobFrom || undo::crosses_devices(*next))) {
        undo_runner_(redo);
        return;
    }
    auto step = history.step(redo);
    if (step)
        apply_undo_step(std::move(*step));
}

void Finder::apply_undo_step(undo::History::Step step) {
    // A step that worked takes away the notice of one refused before it.
    if (step.error)
        show_notice(*step.error);
    else
        clear_notice();
    if (!step.error || !step.trashed.empty())
        places::remember_trashed(step.trashed);
    // A folder expanded in the list stays expanded where it went, as it does
    // after the rename or move itself.
    for (const auto& [from, to] : step.moved)
        carry_expanded(from, to);
    follow_moves(step.moved);
    if (!step.select.empty() || !step.error)
        select_when_listed(std::move(step.select));
    reload_folders(step.reload);
}

}  // namespace finder
