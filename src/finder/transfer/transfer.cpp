#include "finder/transfer/transfer.h"

#include <sys/stat.h>

#include <QString>
#include <algorithm>

#include "finder/places.h"
#include "listing/entry.h"
#include "listing/format.h"

namespace finder::transfer {

namespace {

// The path split into its components, without empty and "." ones.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string part = path.substr(i, j - i);
        if (!part.empty() && part != ".")
            out.push_back(std::move(part));
        i = j + 1;
    }
    return out;
}

bool starts_with_components(const std::string& path, const std::string& prefix) {
    auto a = components(path);
    auto b = components(prefix);
    return (path.starts_with('/') == prefix.starts_with('/')) && a.size() >= b.size() &&
           std::equal(b.begin(), b.end(), a.begin());
}

bool same_components(const std::string& a, const std::string& b) {
    return a.starts_with('/') == b.starts_with('/') && components(a) == components(b);
}

std::string join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string shown(const std::string& name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toStdString();
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool real_dir(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Same folder: by components, or the same folder on disk (following links).
bool same_folder(const std::string& a, const std::string& b) {
    if (same_components(a, b))
        return true;
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

kestrin::Status place(const fileops::Item& item, const std::string& to, fileops::Progress& progress,
                      fileops::Done& done) {
    if (item.copy) {
        auto s = fileops::copy_tracked(item.from, to, progress);
        if (s)
            done.made.push_back(to);
        return s;
    }
    bool placed = false;
    auto s = fileops::move_tracked(item.from, to, progress, &placed);
    if (placed)
        done.moves.emplace_back(item.from, to);
    return s;
}

kestrin::Status keep_both_item(const fileops::Item& item, fileops::Progress& progress, fileops::Done& done) {
    auto [stem, ext] = fileops::split(item.from);
    auto folder = fileops::parent(item.to);
    if (!folder)
        return folder.error();
    // The name is picked when written; one taken meanwhile moves on to the next.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string to = fileops::free_name(*folder, stem, ext);
        auto s = place(item, to, progress, done);
        if (s || !fileops::is_taken(s.error()))
            return s;
    }
    return fileops::taken_error(item.to);
}

kestrin::Status replace_item(const fileops::Item& item, fileops::Progress& progress, fileops::Done& done) {
    if (fileops::lies_inside(item.from, item.to))
        return kestrin::Error(kestrin::ErrorCode::Io, contains_source_text(item.to, item.copy));
    auto folder = fileops::parent(item.to);
    if (!folder)
        return folder.error();
    // The new item is made ready first; the old one goes only once it exists.
    std::string staged;
    if (item.copy) {
        auto c = fileops::copy_staged(item.from, item.to, progress);
        if (!c)
            return c.error();
        staged = std::move(*c);
    } else {
        staged = fileops::temp_name_in(*folder);
        if (auto s = fileops::move_tracked(item.from, staged, progress); !s)
            return s;
    }
    // Taking back is not stopped by the job's stop: a move across devices
    // has removed the source, so a stopped take-back would leave the item
    // only under its hidden staging name.
    auto take_back = [&] {
        if (item.copy) {
            (void)fileops::remove_tree(staged);
        } else {
            fileops::Progress unstoppable;
            (void)fileops::move_tracked(staged, item.from, unstoppable);
        }
    };
    auto trashed = fileops::fs().trash(item.to);
    if (!trashed) {
        take_back();
        return trashed.error();
    }
    done.moves.emplace_back(item.to, *trashed);
    if (auto s = fileops::rename_noreplace(staged, item.to); !s) {
        // A new item took the name meanwhile; the old one is safe in the Trash.
        take_back();
        return s;
    }
    (void)fileops::sync_parent(item.to);
    if (item.copy)
        done.made.push_back(item.to);
    else
        done.moves.emplace_back(item.from, item.to);
    return kestrin::Ok{};
}

}  // namespace

std::string last_name(const std::string& path) {
    auto parts = components(path);
    if (parts.empty() || parts.back() == "..")
        return {};
    return parts.back();
}

std::string inside_itself_text(const std::string& path) {
    return "“" + shown(last_name(path)) + "” can't go inside itself.";
}

std::string contains_source_text(const std::string& to, bool copy) {
    return "“" + shown(last_name(to)) + "” can't be replaced because it contains the item you're " +
           (copy ? "copying." : "moving.");
}

Plan plan(const std::vector<std::string>& paths, const std::string& dest, std::uint8_t mode) {
    Plan out;
    for (const std::string& p : paths) {
        bool copy = mode == kCopy;
        if (mode == kAutomatic) {
            struct stat sp, sd;
            copy = !(::lstat(p.c_str(), &sp) == 0 && ::stat(dest.c_str(), &sd) == 0 && sp.st_dev == sd.st_dev);
        }
        auto from_folder = fileops::parent(p);
        if (!copy && from_folder && same_folder(*from_folder, dest))
            continue;
        // Into itself: by components, and for real folders by canonical paths
        // and identities too, so a link or bind mount to the folder is caught.
        if (starts_with_components(dest, p) || (real_dir(p) && fileops::lies_inside(dest, p)))
            return Plan{{}, inside_itself_text(p)};
        std::string name = last_name(p);
        if (name.empty())
            return Plan{{}, std::string("nothing to copy")};
        std::string to = join(dest, name);
        if (!exists(to)) {
            out.items.push_back({p, to, copy, false});
        } else if (fileops::same_file(p, to)) {
            auto [stem, ext] = fileops::split(p);
            out.items.push_back({p, fileops::free_name(dest, stem + " copy", ext), copy, false});
        } else {
            out.items.push_back({p, to, copy, true});
        }
    }
    return out;
}

std::optional<Conflicts> waiting_plan(std::vector<fileops::Item> items, std::string folder) {
    auto first = std::find_if(items.begin(), items.end(), [](const fileops::Item& i) { return i.conflict; });
    if (first == items.end())
        return std::nullopt;
    Conflicts c;
    c.current = static_cast<std::size_t>(first - items.begin());
    c.choices.assign(items.size(), kStop);
    c.items = std::move(items);
    c.folder = std::move(folder);
    return c;
}

bool can_merge(const fileops::Item& item) {
    return real_dir(item.from) && real_dir(item.to) && !listing::is_package(item.to);
}

std::size_t remaining(const Conflicts& conflicts) {
    return static_cast<std::size_t>(std::count_if(conflicts.items.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min(conflicts.current, conflicts.items.size())),
                                                  conflicts.items.end(),
                                                  [](const fileops::Item& i) { return i.conflict; }));
}

Outcome resolve(Conflicts& c, std::uint8_t answer, Pairs* out) {
    if (answer == kStop || answer > 2)
        return Outcome::Dropped;
    if (c.current < c.choices.size())
        c.choices[c.current] = answer;
    if (c.apply_to_all) {
        for (std::size_t i = c.current + 1; i < c.items.size(); ++i) {
            if (!c.items[i].conflict || c.choices[i] != kStop)
                continue;
            if (answer == static_cast<std::uint8_t>(fileops::Resolve::Merge))
                c.choices[i] = static_cast<std::uint8_t>(can_merge(c.items[i]) ? fileops::Resolve::Merge
                                                                               : fileops::Resolve::Replace);
            else
                c.choices[i] = answer;
        }
    }
    for (std::size_t i = c.current + 1; i < c.items.size(); ++i) {
        if (c.items[i].conflict && c.choices[i] == kStop) {
            c.current = i;
            return Outcome::Waiting;
        }
    }
    if (out) {
        out->clear();
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            std::uint8_t b = c.choices[i] == kStop ? 0 : c.choices[i];
            out->emplace_back(c.items[i], static_cast<fileops::Resolve>(b));
        }
    }
    return Outcome::Run;
}

Pairs keep_both(const std::vector<fileops::Item>& items) {
    Pairs out;
    for (const auto& item : items)
        out.emplace_back(item, fileops::Resolve::KeepBoth);
    return out;
}

std::string job_title(const Pairs& pairs, const std::string& dest) {
    bool all_copies = std::all_of(pairs.begin(), pairs.end(), [](const auto& p) { return p.first.copy; });
    std::string label = pairs.size() == 1 ? "“" + shown(last_name(pairs.front().first.from)) + "”"
                                          : listing::thousands(pairs.size()) + " items";
    return std::string(all_copies ? "Copying" : "Moving") + " " + label + " to “" + shown(display_name(dest)) + "”";
}

std::string dropped_text(const Conflicts& conflicts) {
    const auto& items = conflicts.items;
    const bool copies = std::any_of(items.begin(), items.end(), [](const auto& i) { return i.copy; });
    const bool moves = std::any_of(items.begin(), items.end(), [](const auto& i) { return !i.copy; });
    const char* verb = copies && moves ? "copied or moved" : moves ? "moved" : "copied";
    const std::string asked = conflicts.current < items.size() ? last_name(items[conflicts.current].to) : "";
    return std::string("Nothing was ") + verb + ": “" + shown(asked) +
           "” was still waiting for an answer when its tab closed.";
}

std::string undo_title(const std::vector<std::pair<std::string, std::string>>& moves) {
    if (moves.size() != 1)
        return "Moving " + listing::thousands(moves.size()) + " items back";
    const auto& [from, to] = moves.front();
    auto folder = parent_of(to);
    return "Moving “" + shown(last_name(from)) + "” back to “" + shown(display_name(folder ? *folder : to)) + "”";
}

std::string trash_title(const std::vector<std::string>& paths) {
    if (paths.size() == 1)
        return "Moving “" + shown(last_name(paths.front())) + "” to the Trash";
    return "Moving " + listing::thousands(paths.size()) + " items to the Trash";
}

std::string put_back_title(const std::vector<std::string>& paths) {
    if (paths.size() == 1)
        return "Putting back “" + shown(last_name(paths.front())) + "”";
    return "Putting back " + listing::thousands(paths.size()) + " items";
}

Finished run_job(const Pairs& pairs, fileops::Progress& progress) {
    std::uint64_t total = 0;
    std::atomic<bool> never{false};
    for (const auto& [item, answer] : pairs) {
        struct stat st;
        if (::lstat(item.from.c_str(), &st) != 0)
            continue;
        total += S_ISDIR(st.st_mode) ? fileops::folder_size(item.from, never).bytes
                                     : static_cast<std::uint64_t>(st.st_size);
    }
    progress.total.store(total);

    Finished out;
    for (const auto& [item, answer] : pairs) {
        if (progress.cancelled.load()) {
            out.error = fileops::stopped_error().text;
            break;
        }
        kestrin::Status s = kestrin::Ok{};
        if (!item.conflict) {
            s = place(item, item.to, progress, out.done);
        } else if (answer == fileops::Resolve::KeepBoth) {
            s = keep_both_item(item, progress, out.done);
        } else if (answer == fileops::Resolve::Replace) {
            s = replace_item(item, progress, out.done);
        } else {
            out.done.merged = true;
            fileops::MergeLog log;
            s = fileops::merge_into(item.from, item.to, item.copy, progress, &log);
            out.done.moves.insert(out.done.moves.end(), log.moves.begin(), log.moves.end());
            out.done.made.insert(out.done.made.end(), log.made.begin(), log.made.end());
        }
        if (!s) {
            out.error = fileops::failed_item_text(item.from, item.copy ? "copied" : "moved", s.error());
            break;
        }
    }
    if (!progress.left_out.empty())
        out.left_out = left_out_text(progress.left_out);
    return out;
}

std::string left_out_text(const std::vector<std::string>& sockets) {
    if (sockets.size() == 1)
        return "“" + shown(last_name(sockets.front())) + "” was left out: a socket can't be copied.";
    return listing::thousands(sockets.size()) + " sockets were left out: sockets can't be copied.";
}

std::vector<std::string> folders_to_reload(const fileops::Done& done) {
    std::vector<std::string> out;
    auto add = [&](const std::string& path) {
        if (auto p = fileops::parent(path))
            out.push_back(*p);
    };
    for (const auto& [from, to] : done.moves) {
        add(from);
        add(to);
    }
    for (const auto& made : done.made)
        add(made);
    return out;
}

bool row_shown(const Job& job, Clock::time_point now) {
    return now >= job.started && now - job.started >= kRowDelay;
}

std::string row_text(std::uint64_t done, std::uint64_t total, bool items) {
    if (items)
        return listing::thousands(done) + " of " + listing::thousands(total) + (total == 1 ? " item" : " items");
    return listing::human_size(done) + " of " + listing::human_size(total);
}

double row_fraction(std::uint64_t done, std::uint64_t total) {
    if (total == 0)
        return 0.0;
    return std::min(static_cast<double>(done) / static_cast<double>(total), 1.0);
}

std::string prompt_title(const fileops::Item& item) {
    return "An item named “" + shown(last_name(item.to)) + "” already exists in this location.";
}

std::string prompt_question(const fileops::Item& item, bool merge) {
    return std::string("Do you want to replace it with the one you're ") + (item.copy ? "copying" : "moving") + "?" +
           (merge ? " Merge puts what's in both folders together." : "");
}

std::string apply_all_label(std::size_t n) {
    return "Apply to All (" + listing::thousands(n) + ")";
}

}  // namespace finder::transfer
