// Git status of rows: repositories are found once per watch, then the tab
// polls the git service's latest snapshots (every 0.3 s for ten passes, then
// every 1.5 s) and re-applies its map only when it changed.
#include <sys/stat.h>

#include <unordered_map>

#include "finder/finder.h"
#include "kestrin/git.h"

namespace finder {

namespace {

using StatusTable = std::map<std::string, std::uint8_t>;

struct RepoView {
    std::string root;
    std::shared_ptr<const kestrin::git::Snap> snap;
    std::unordered_map<std::string, std::uint8_t> rollup;  // folder (relative, "" = root) -> OR of codes below
};

void add_rollup(RepoView& view, const std::string& rel, std::uint8_t code) {
    if (code & kestrin::git::kIgnored)
        return;
    std::string_view p = rel;
    while (true) {
        auto slash = p.rfind('/');
        if (slash == std::string_view::npos) {
            view.rollup[""] |= code;
            return;
        }
        p = p.substr(0, slash);
        view.rollup[std::string(p)] |= code;
    }
}

StatusTable status_of(kestrin::git::Git& git, const std::vector<std::string>& paths) {
    StatusTable out;
    std::unordered_map<std::string, RepoView> repos;
    for (const auto& path : paths) {
        auto repo = git.repo(path + "/.");
        if (!repo)
            continue;
        auto [it, fresh] = repos.try_emplace(repo->root());
        RepoView& view = it->second;
        if (fresh) {
            view.root = repo->root();
            view.snap = repo->snap(std::chrono::milliseconds(0));
            if (view.snap) {
                for (const auto& [rel, code] : view.snap->files)
                    add_rollup(view, rel, code);
                for (const auto& [rel, code] : view.snap->folders)
                    add_rollup(view, rel, code);
            }
        }
        if (!view.snap)
            continue;
        std::string rel;
        if (path != view.root) {
            std::string prefix = view.root == "/" ? "/" : view.root + "/";
            if (path.compare(0, prefix.size(), prefix) != 0)
                continue;
            rel = path.substr(prefix.size());
        }
        std::uint8_t code = rel.empty() ? 0 : view.snap->status(rel);
        if (code == 0) {
            auto r = view.rollup.find(rel);
            code = r == view.rollup.end() ? 0 : r->second;
        }
        if (code != 0 && !(code & kestrin::git::kIgnored))
            out[path] = code;
    }
    return out;
}

}  // namespace

void Finder::for_each_shown(const std::function<void(const listing::Entry&)>& fn) const {
    for (const auto& e : entries)
        fn(e);
    for (const auto& dir : expanded) {
        auto it = children.find(dir);
        if (it != children.end()) {
            for (const auto& e : it->second)
                fn(e);
        }
    }
    for (const auto& [dir, list] : columns) {
        for (const auto& e : list)
            fn(e);
    }
}

void Finder::watch_git() {
    auto service = search ? search->git() : nullptr;
    if (!service)
        return;
    ++git_generation_;
    if (searching || place) {
        git.clear();
        git_task_ = ui::Task();
        return;
    }
    // The folders that may hold a repository of their own. Every shown path is
    // taken only once a repository is found: most folders are in none, and a
    // large one's copy would hold the main thread for nothing.
    std::vector<std::string> roots;
    std::vector<std::string> where{folder};
    for_each_shown([&](const listing::Entry& e) {
        if (e.is_dir && !listing::is_package(e.path))
            roots.push_back(e.path);
    });
    for (const auto& column : columns)
        where.push_back(column.first);
    std::uint64_t generation = git_generation_;
    git_task_ = ui::spawn(
        this,
        [service, where, roots](const ui::StopFlag&) {
            bool found = false;
            for (const auto& p : where)
                found = service->load(p + "/.") != nullptr || found;
            for (const auto& r : roots) {
                struct stat st {};
                if (::lstat((r + "/.git").c_str(), &st) == 0)
                    found = service->load(r + "/.") != nullptr || found;
            }
            return found;
        },
        [this, generation](bool found) {
            if (generation != git_generation_)
                return;
            if (!found) {
                // Nothing to draw again when no row had a mark: a live pass
                // in a folder outside any repository ends here.
                if (git.empty())
                    return;
                git.clear();
                changed_all_items();
                Q_EMIT changed();
                return;
            }
            std::vector<std::string> all;
            for_each_shown([&](const listing::Entry& e) { all.push_back(e.path); });
            git_pass(std::move(all), 0, nullptr);
        });
}

void Finder::git_pass(std::vector<std::string> paths, int pass, std::shared_ptr<StatusTable> last) {
    auto service = search ? search->git() : nullptr;
    if (!service)
        return;
    std::uint64_t generation = git_generation_;
    git_task_ = ui::spawn(
        this, [service, paths](const ui::StopFlag&) { return status_of(*service, paths); },
        [this, paths, pass, last, generation](StatusTable now) mutable {
            if (generation != git_generation_)
                return;
            if (!last || *last != now) {
                git = now;
                last = std::make_shared<StatusTable>(std::move(now));
                changed_all_items();
                Q_EMIT changed();
            }
            auto delay = std::chrono::milliseconds(pass < 10 ? 300 : 1500);
            ui::after(this, delay, [this, paths = std::move(paths), pass, last, generation]() mutable {
                if (generation == git_generation_)
                    git_pass(std::move(paths), pass + 1, std::move(last));
            });
        });
}

}  // namespace finder
