// Discovery of repositories, the folder cache, the queue to the worker and the
// bookkeeping of engine change notifications.

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "kestrin/git.h"
#include "kestrin/git/internal/common.h"
#include "kestrin/git/internal/sealed.h"
#include "kestrin/log.h"

namespace kestrin::git {
namespace {

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Component-wise path equality, so "/usr//bin/" names "/usr/bin".
std::string normal_dir(std::string_view dir) {
    std::string out;
    size_t i = 0;
    while (i < dir.size()) {
        while (i < dir.size() && dir[i] == '/')
            ++i;
        size_t j = dir.find('/', i);
        if (j == std::string_view::npos)
            j = dir.size();
        if (j > i) {
            out += '/';
            out.append(dir.substr(i, j - i));
        }
        i = j;
    }
    return out.empty() ? "/" : out;
}

// `path` with "." and ".." resolved by name, as the engine names folders.
std::string lexical(const std::string& path) {
    std::string out = std::filesystem::path(path).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// Whether a change of the folder `rel` inside a git folder ("" for the git
// folder itself) can change a status read: the index and HEAD lie directly in
// it, then the refs and info/exclude.
bool metadata_folder(std::string_view rel) {
    return rel.empty() || rel == "info" || rel.starts_with("refs");
}

}  // namespace

uint64_t git_clock_now() {
    static const auto epoch = std::chrono::steady_clock::now();
    auto now = std::chrono::steady_clock::now();
    if (now < epoch)
        return 1;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - epoch).count()) + 1;
}

uint32_t unix_seconds(std::chrono::system_clock::time_point t) {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    if (s < 0)
        return 0;
    if (s > 0xFFFF'FFFFLL)
        return 0xFFFF'FFFFu;
    return static_cast<uint32_t>(s);
}

std::optional<std::string> find_git(std::optional<std::string_view> path_env,
                                    std::span<const std::string_view> extra_dirs) {
    std::vector<std::string> dirs;
    if (path_env) {
        std::string_view rest = *path_env;
        for (;;) {
            size_t colon = rest.find(':');
            std::string_view entry = rest.substr(0, colon);
            if (entry.starts_with('/'))
                dirs.push_back(normal_dir(entry));
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (std::string_view d : extra_dirs)
        dirs.push_back(normal_dir(d));
    for (const std::string& d : dirs) {
        std::string candidate = d == "/" ? "/git" : d + "/git";
        if (is_executable_file(candidate))
            return candidate;
    }
    return std::nullopt;
}

// ---- Repo --------------------------------------------------------------------

Repo::Repo(std::string root, std::shared_ptr<const GitClock> clock) : root_(std::move(root)), clock_(std::move(clock)) {
    used_at.store((*clock_)(), std::memory_order_relaxed);
    std::string git_dir, common_dir;
    if (internal::git_dirs(root_, git_dir, common_dir)) {
        git_dir = lexical(git_dir);
        common_dir = lexical(common_dir);
        std::string_view rel;
        for (const std::string& d : {git_dir, common_dir}) {
            bool inside = internal::relative_to(root_, d, rel);
            if (!inside && std::find(outer_git_dirs_.begin(), outer_git_dirs_.end(), d) == outer_git_dirs_.end())
                outer_git_dirs_.push_back(d);
        }
    }
}

std::shared_ptr<const Snap> Repo::snap(std::chrono::milliseconds wait) {
    used_at.store((*clock_)(), std::memory_order_relaxed);
    if (wait.count() > 0) {
        std::unique_lock lock(ready_mutex_);
        ready_cv_.wait_for(lock, wait, [&] { return ready_; });
    }
    return latest();
}

std::shared_ptr<const Snap> Repo::latest() const {
    std::shared_lock lock(latest_mutex_);
    return latest_;
}

bool Repo::ready() const {
    std::lock_guard lock(ready_mutex_);
    return ready_;
}

void Repo::publish(std::shared_ptr<const Snap> snap) {
    std::unique_lock lock(latest_mutex_);
    latest_.swap(snap);
    // The previous snapshot is released after the lock, in `snap`'s destructor.
}

bool Repo::set_ready() {
    bool old;
    {
        std::lock_guard lock(ready_mutex_);
        old = std::exchange(ready_, true);
    }
    ready_cv_.notify_all();
    return old;
}

Pending Repo::pending() const {
    std::lock_guard lock(pending_mutex_);
    return pending_;
}

Pending Repo::take_pending() {
    std::lock_guard lock(pending_mutex_);
    return std::exchange(pending_, Pending{});
}

// ---- Git -----------------------------------------------------------------------

Git::Git(Options opts)
    : home_(std::move(opts.home)),
      timeout_(opts.timeout),
      cache_limit_(opts.cache_limit),
      slow_read_(opts.slow_read),
      clock_(std::make_shared<const GitClock>(opts.clock ? std::move(opts.clock) : GitClock(git_clock_now))),
      wall_clock_(opts.wall_clock ? std::move(opts.wall_clock)
                                  : WallClock([] { return std::chrono::system_clock::now(); })) {
    if (opts.git) {
        if (!opts.git->empty())
            git_ = *opts.git;
    } else {
        const char* path = std::getenv("PATH");
        git_ = find_git(path ? std::optional<std::string_view>(path) : std::nullopt, kSystemGitDirs);
    }
}

std::shared_ptr<Git> Git::create(Options opts) {
    bool start = opts.start_worker;
    std::shared_ptr<Git> git(new Git(std::move(opts)));
    auto [tx, rx] = make_channel<RepoPtr>();
    git->queue_ = std::move(tx);
    if (start) {
        try {
            git->worker_ = std::thread([g = git.get(), rx = std::move(rx)]() mutable {
                ::pthread_setname_np(::pthread_self(), "kestrin-git");
                g->worker(std::move(rx));
            });
        } catch (const std::exception&) {
            log_line("spawn");
            std::abort();
        }
    }
    return git;
}

Git::~Git() {
    stopping_.store(true);
    {
        std::lock_guard lock(queue_mutex_);
        queue_ = Sender<RepoPtr>();
    }
    if (worker_.joinable())
        worker_.join();
}

bool Git::has_git_entry(const std::string& dir) const {
    if (dir.find('\0') != std::string::npos)
        return false;
    struct stat st {};
    return ::lstat((dir + "/.git").c_str(), &st) == 0;
}

RepoPtr Git::repo(std::string_view item) {
    if (!git_)
        return nullptr;
    size_t slash = item.rfind('/');
    std::string dir(slash == std::string_view::npos ? std::string_view() : item.substr(0, slash));

    std::lock_guard lock(cache_mutex_);
    std::vector<std::string> visited;
    RepoPtr result;
    for (;;) {
        if (auto it = cache_.find(dir); it != cache_.end()) {
            result = it->second;
            break;
        }
        visited.push_back(dir);
        if (dir.size() > 1 && dir != home_ && has_git_entry(dir)) {
            std::lock_guard repos_lock(repos_mutex_);
            for (const RepoPtr& r : repos_) {
                if (r->root() == dir) {
                    result = r;
                    break;
                }
            }
            if (!result) {
                result = std::make_shared<Repo>(dir, clock_);
                repos_.push_back(result);
            }
            break;
        }
        size_t s = dir.rfind('/');
        if (s == std::string::npos || dir.size() <= 1)
            break;
        dir.resize(s == 0 ? 1 : s);
    }
    if (cache_.size() > cache_limit_)
        cache_.clear();
    for (std::string& v : visited)
        cache_.insert_or_assign(std::move(v), result);
    return result;
}

RepoPtr Git::load(std::string_view item) {
    RepoPtr r = repo(item);
    if (!r)
        return nullptr;
    r->used_at.store(now(), std::memory_order_relaxed);
    if (!r->latest())
        kick(r);
    return r;
}

void Git::kick(const RepoPtr& r) {
    if (r->queued.exchange(true))
        return;
    std::lock_guard lock(queue_mutex_);
    queue_.send(r);  // a stopped worker drops it
}

void Git::changed(std::span<const Change> changes) {
    {
        std::lock_guard lock(cache_mutex_);
        if (!changes.empty() && !cache_.empty()) {
            for (const Change& c : changes) {
                auto it = cache_.find(c.folder);
                if (it == cache_.end())
                    continue;
                bool was_root = it->second && it->second->root() == c.folder;
                bool has_git = c.folder.size() > 1 && c.folder != home_ && has_git_entry(c.folder);
                if (was_root != has_git) {
                    cache_.clear();
                    break;
                }
            }
        }
    }
    std::vector<RepoPtr> repos;
    {
        std::lock_guard lock(repos_mutex_);
        repos = repos_;
    }

    std::vector<RepoPtr> touched;
    auto touch = [&](const RepoPtr& r) {
        for (const RepoPtr& t : touched)
            if (t == r)
                return;
        touched.push_back(r);
    };
    for (const Change& c : changes) {
        std::vector<std::pair<RepoPtr, std::string_view>> targets;
        if (c.subtree) {
            for (const RepoPtr& r : repos) {
                const std::string& root = r->root();
                if (c.folder == "/" ||
                    (root.size() > c.folder.size() && root.starts_with(c.folder) && root[c.folder.size()] == '/'))
                    targets.emplace_back(r, std::string_view());
            }
        }
        RepoPtr best;
        std::string_view best_rel;
        for (const RepoPtr& r : repos) {
            std::string_view rel;
            if (!internal::relative_to(r->root(), c.folder, rel))
                continue;
            if (!best || r->root().size() > best->root().size()) {
                best = r;
                best_rel = rel;
            }
        }
        if (best)
            targets.emplace_back(best, best_rel);

        // A linked work tree or a submodule keeps its index and HEAD elsewhere.
        for (const RepoPtr& r : repos) {
            for (const std::string& d : r->outer_git_dirs()) {
                std::string_view rel;
                if (internal::relative_to(d, c.folder, rel) && metadata_folder(rel)) {
                    std::lock_guard lock(r->pending_mutex_);
                    r->pending_.full = true;
                    touch(r);
                    break;
                }
            }
        }

        for (const auto& [r, rel] : targets) {
            std::lock_guard lock(r->pending_mutex_);
            if (rel == ".git" || (rel.starts_with(".git/") && metadata_folder(rel.substr(5)))) {
                r->pending_.full = true;
            } else if (rel.starts_with(".git/")) {
                continue;
            } else {
                r->pending_.paths[std::string(rel)] |= c.subtree;
            }
            touch(r);
        }
    }
    for (const RepoPtr& r : touched) {
        r->changed_at.store(now(), std::memory_order_relaxed);
        kick(r);
    }
}

float Git::history(std::string_view item, uint32_t now_s) {
    RepoPtr r = repo(item);
    if (!r)
        return 0.0f;
    std::shared_ptr<const Snap> s = r->snap(std::chrono::milliseconds(0));
    if (!s)
        return 0.0f;
    std::string_view rel;
    if (!internal::relative_to(r->root(), item, rel))
        return 0.0f;
    if (s->history.empty())
        return 0.0f;
    auto it = s->history.find(internal::key(rel));
    if (it == s->history.end())
        return 0.0f;
    uint32_t age = now_s > s->history_at ? now_s - s->history_at : 0;
    return it->second * decay(age);
}

size_t Git::known_repos() const {
    std::lock_guard lock(repos_mutex_);
    return repos_.size();
}

size_t Git::cached_folders() const {
    std::lock_guard lock(cache_mutex_);
    return cache_.size();
}

}  // namespace kestrin::git
