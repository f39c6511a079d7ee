#include "finder/batch_apply.h"

#include <unistd.h>

#include <random>

#include "fileops/fileops.h"
#include "finder/finder.h"
#include "finder/places.h"

namespace finder::rename_items {

namespace {

std::string random_suffix() {
    static thread_local std::mt19937_64 gen(std::random_device{}());
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    for (int i = 0; i < 8; ++i)
        out += digits[gen() % 36];
    return out;
}

std::string in_folder(const std::string& path, const std::string& name) {
    auto dir = parent_of(path);
    return dir ? (dir->back() == '/' ? *dir + name : *dir + "/" + name) : name;
}

}  // namespace

Applied apply(const Plan& plan, const undo::Ports& ports) {
    Applied out;
    std::vector<std::pair<std::string, std::string>> done;
    std::optional<kestrin::Error> failure;
    auto step = [&](const std::string& from, const std::string& to) {
        auto r = fileops::rename_noreplace(from, to);
        if (!r.ok()) {
            failure = r.error();
            return false;
        }
        done.emplace_back(from, to);
        return true;
    };
    if (!plan.chained) {
        for (const auto& [from, to] : plan.moves) {
            if (!step(from, to))
                break;
        }
    } else {
        std::vector<std::string> temps;
        for (std::size_t i = 0; i < plan.moves.size() && !failure; ++i) {
            const std::string& from = plan.moves[i].first;
            // A taken temporary name (a leftover) only means another random one.
            for (int attempt = 0; attempt < 8; ++attempt) {
                const std::string temp = in_folder(from, ".Tolvane-rename-" + std::to_string(::getpid()) + "-" +
                                                             std::to_string(i) + "-" + random_suffix());
                auto r = fileops::rename_noreplace(from, temp);
                if (r.ok()) {
                    done.emplace_back(from, temp);
                    temps.push_back(temp);
                    failure.reset();
                    break;
                }
                failure = r.error();
                if (!fileops::is_taken(r.error()))
                    break;
            }
        }
        for (std::size_t i = 0; i < temps.size() && !failure; ++i) {
            if (!step(temps[i], plan.moves[i].second))
                break;
        }
    }
    if (!failure) {
        out.done = std::move(done);
        return out;
    }
    std::string tail;
    if (!done.empty()) {
        undo::Reverted back = undo::revert(undo::Op::of(done), ports);
        if (back.error)
            tail = " Some items kept their new names: " + *back.error;
    }
    out.notice = "The items couldn't be renamed: " + failure->text + "." + tail;
    return out;
}

}  // namespace finder::rename_items

namespace finder {

void Finder::finish_rename_items(const rename_items::Plan& plan) {
    if (sheet != sheets::Sheet::RenameItems || plan.problem)
        return;
    sheet.reset();
    sheet_paths.clear();
    Q_EMIT focus_requested();
    Q_EMIT changed();
    if (plan.moves.empty())
        return;
    std::vector<std::string> targets, folders;
    for (const auto& m : plan.moves) {
        targets.push_back(m.second);
        if (auto up = parent_of(m.second))
            folders.push_back(*up);
    }
    rename_items::Applied applied = rename_items::apply(plan);
    if (applied.notice) {
        show_notice(*applied.notice);
    } else {
        select_after = targets;
        record(undo::Op::of(applied.done).named("Rename"));
    }
    reload_folders(folders);
}

}  // namespace finder
