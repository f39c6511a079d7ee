// The "kestrin-git" thread: waits for queued repositories, lets bursts of
// changes settle, refreshes each repository completely or only where it
// changed, publishes the snapshot and forgets repositories nobody uses.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "kestrin/fs.h"
#include "kestrin/git.h"
#include "kestrin/git/internal/common.h"
#include "kestrin/git/internal/sealed.h"
#include "kestrin/utf8.h"

namespace kestrin::git {
namespace {

using namespace std::chrono_literals;

constexpr auto kShortWait = 100ms;  // queue wait while repositories wait to settle
constexpr auto kLongWait = 300s;    // queue wait while repositories are known (idle sweep)
constexpr auto kNoLimit = std::chrono::hours(24 * 365);
constexpr uint64_t kSettleMs = 99;             // due once the clock is more than this past the last change
constexpr int64_t kFreshIgnoreS = 5;           // a .gitignore younger than this widens its folder's change
constexpr size_t kFullReadLimit = 2000;        // more folders or files to read again than this: read everything
constexpr uint64_t kIdleMs = 1'200'000;        // forget repositories unused for 20 minutes

constexpr std::string_view kLiteral = ":(literal)";
constexpr std::string_view kGlob = ":(glob)";

std::string glob_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '*' || c == '?' || c == '[' || c == '\\' || c == ']')
            out += '\\';
        out += c;
    }
    return out;
}

std::string_view parent_of(std::string_view e) {
    size_t slash = e.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : e.substr(0, slash);
}

// Pathspecs for the direct entries of the root folder, ".git" left out.
void root_entries(const std::string& root, std::vector<std::string>& specs) {
    DIR* dir = ::opendir(root.c_str());
    if (!dir)
        return;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == ".." || name == ".git")
            continue;
        bool is_dir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            is_dir = ::lstat((root + "/" + std::string(name)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        specs.push_back(is_dir ? std::string(kGlob) + glob_escape(name) : std::string(kLiteral) + std::string(name));
    }
    ::closedir(dir);
}

Snap untrusted_snap() {
    Snap s;
    s.untrusted = true;
    return s;
}

}  // namespace

void Git::worker(Receiver<RepoPtr> rx) {
    std::vector<RepoPtr> waiting;
    for (;;) {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kNoLimit);
        if (!waiting.empty()) {
            wait = kShortWait;
        } else {
            std::lock_guard lock(repos_mutex_);
            if (!repos_.empty())
                wait = kLongWait;
        }
        RepoPtr item;
        Recv got = rx.recv_for(wait, item);
        if (got == Recv::Closed)
            return;
        if (got == Recv::Value)
            waiting.push_back(std::move(item));
        while (rx.try_recv(item) == Recv::Value)
            waiting.push_back(std::move(item));
        waiting.erase(std::unique(waiting.begin(), waiting.end()), waiting.end());

        uint64_t t = now();
        while (!waiting.empty()) {
            RepoPtr due = take_due(waiting, t);
            if (!due || stopping_.load())
                break;
            refresh(due);
        }
        sweep_idle(now());
    }
}

RepoPtr Git::take_due(std::vector<RepoPtr>& waiting, uint64_t now_ms) {
    for (size_t i = 0; i < waiting.size(); ++i) {
        const RepoPtr& r = waiting[i];
        uint64_t changed = r->changed_at.load(std::memory_order_relaxed);
        uint64_t quiet = now_ms > changed ? now_ms - changed : 0;
        if (r->latest() && quiet <= kSettleMs)
            continue;
        RepoPtr due = std::move(waiting[i]);
        waiting[i] = std::move(waiting.back());
        waiting.pop_back();
        return due;
    }
    return nullptr;
}

void Git::refresh(const RepoPtr& repo) {
    repo->queued.store(false);
    Pending pending = repo->take_pending();
    std::shared_ptr<const Snap> prev = repo->latest();
    auto start = std::chrono::steady_clock::now();

    std::optional<Snap> result;
    if (!prev) {
        result = read_all(repo->root());
    } else if (prev->untrusted) {
        if (pending.full)
            result = read_all(repo->root());
    } else {
        result = partial(*prev, std::move(pending), repo->root());
    }
    if (result)
        repo->publish(std::make_shared<const Snap>(std::move(*result)));
    bool was_ready = repo->set_ready();

    auto elapsed = std::chrono::steady_clock::now() - start;
    uint64_t ns = elapsed.count() > 0
                      ? static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count())
                      : 0;
    if (!was_ready || ns > static_cast<uint64_t>(slow_read_.count())) {
        internal::log_git(unix_seconds(wall_clock_()),
                          "read " + utf8::lossy(repo->root()) + " in " + internal::format_duration(ns));
    }
}

std::optional<Snap> Git::partial(const Snap& prev, Pending pending, std::string_view root_view) const {
    const std::string root(root_view);
    Snap work;
    work.head = prev.head;
    work.files = prev.files;
    work.folders = prev.folders;
    work.history = prev.history;
    work.history_at = prev.history_at;

    // A folder whose ignore rules just changed may hide or show anything below it.
    auto wall_now = wall_clock_();
    for (auto& [path, subtree] : pending.paths) {
        std::string file = path.empty() ? root + "/.gitignore" : root + "/" + path + "/.gitignore";
        struct stat st {};
        if (file.find('\0') != std::string::npos || ::stat(file.c_str(), &st) != 0)
            continue;
        auto mtime =
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        if (wall_now < mtime)
            continue;
        if (std::chrono::duration_cast<std::chrono::seconds>(wall_now - mtime).count() < kFreshIgnoreS)
            subtree = true;
    }

    if (auto it = pending.paths.find(internal::key(""));
        (it != pending.paths.end() && it->second) || pending.paths.size() > kFullReadLimit)
        return read_all(root);

    // Configuration outside ".git" (an included file) can change without a
    // metadata change, so trust is checked before every status run.
    Checked checked;
    auto trusted_now = [&] {
        if (!checked.sealed)
            checked = check(root);
        return checked.trust == Trust::Trusted;
    };
    std::vector<std::string> literal;  // files to read again, each once
    std::vector<std::string> whole;    // folders reported whole to read again
    if (pending.full) {
        if (!trusted_now())
            return checked.trust == Trust::Untrusted ? std::optional<Snap>(untrusted_snap()) : std::nullopt;
        std::optional<std::string> staged = run_sealed(*checked.sealed, root, internal::kStagedArgs);
        if (!staged)
            return std::nullopt;
        absl::flat_hash_map<std::string, bool> seen;
        auto add = [&](std::string_view name) {
            if (seen.try_emplace(std::string(name), true).second)
                literal.emplace_back(name);
        };
        std::string_view rest = *staged;
        while (!rest.empty()) {
            size_t nul = rest.find('\0');
            std::string_view name = rest.substr(0, nul);
            if (!name.empty())
                add(name);
            rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
        }
        for (const auto& [path, bits] : work.files)
            if (bits & kStaged)
                add(path);

        std::string head = run_sealed(*checked.sealed, root, internal::kHeadArgs).value_or(std::string());
        if (head != work.head) {
            std::tie(work.history, work.history_at) = history_of(*checked.sealed, root);
            work.head = std::move(head);
            // A new commit may hold any change, staged and committed at once
            // (commit -a) without the worker seeing it staged.
            for (const auto& [path, bits] : work.files)
                if (!(bits & kIgnored))
                    add(path);
            for (const auto& [path, bits] : work.folders)
                if (bits & kUntracked)
                    whole.push_back(path);
        }
    }

    // A folder git reported whole (untracked or ignored) says nothing of what
    // below it was added or committed since: a change in or below it reads
    // the whole folder again, so its entry goes when git lists its files.
    auto reported_above = [&](std::string_view path, bool self) {
        for (std::string_view a = self ? path : parent_of(path); !a.empty(); a = parent_of(a))
            if (work.folders.contains(internal::key(a)))
                whole.emplace_back(a);
    };
    for (const auto& [path, subtree] : pending.paths)
        reported_above(path, true);
    for (const std::string& path : literal)
        reported_above(path, false);
    for (std::string& folder : whole)
        pending.paths.insert_or_assign(std::move(folder), true);
    if (pending.paths.size() + literal.size() > kFullReadLimit)
        return read_all(root);

    std::vector<std::string> specs;
    for (const auto& [path, subtree] : pending.paths) {
        if (subtree) {
            specs.push_back(std::string(kLiteral) + path);
        } else if (!path.empty()) {
            specs.push_back(std::string(kGlob) + glob_escape(path) + "/*");
        } else {
            root_entries(root, specs);
        }
    }
    for (const std::string& path : literal)
        specs.push_back(std::string(kLiteral) + path);
    if (specs.empty())
        return work;
    if (!trusted_now())
        return checked.trust == Trust::Untrusted ? std::optional<Snap>(untrusted_snap()) : std::nullopt;

    std::optional<std::string> out = run_sealed(*checked.sealed, root, internal::kStatusArgs, specs);
    if (!out)
        return std::nullopt;

    absl::flat_hash_map<std::string_view, bool> literal_paths;
    for (const std::string& s : specs)
        if (std::string_view(s).starts_with(kLiteral))
            literal_paths.try_emplace(std::string_view(s).substr(kLiteral.size()), true);

    // E is covered by a pending folder P when P is a subtree holding E (or E
    // itself), or when E sits directly in P.
    auto covered = [&](std::string_view e) {
        if (pending.paths.contains(internal::key(parent_of(e))))
            return true;
        std::string_view a = e;
        for (;;) {
            if (auto it = pending.paths.find(internal::key(a)); it != pending.paths.end() && it->second)
                return true;
            if (a.empty())
                return false;
            a = parent_of(a);
        }
    };
    for (auto it = work.files.begin(); it != work.files.end();) {
        if (covered(it->first) || literal_paths.contains(it->first)) {
            work.files.erase(it++);
        } else {
            ++it;
        }
    }
    for (auto it = work.folders.begin(); it != work.folders.end();) {
        if (covered(it->first)) {
            work.folders.erase(it++);
        } else {
            ++it;
        }
    }
    for (auto& [path, bits] : parse(*out)) {
        if (path.ends_with('/')) {
            path.pop_back();
            work.folders.insert_or_assign(std::move(path), bits);
        } else {
            work.files.insert_or_assign(std::move(path), bits);
        }
    }
    return work;
}

void Git::sweep_idle(uint64_t now_ms) {
    std::vector<RepoPtr> gone;
    {
        std::lock_guard lock(repos_mutex_);
        for (const RepoPtr& r : repos_) {
            uint64_t used = r->used_at.load(std::memory_order_relaxed);
            if ((now_ms > used ? now_ms - used : 0) > kIdleMs)
                gone.push_back(r);
        }
        if (gone.empty())
            return;
        std::erase_if(repos_, [&](const RepoPtr& r) { return std::find(gone.begin(), gone.end(), r) != gone.end(); });
    }
    std::lock_guard lock(cache_mutex_);
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second && std::find(gone.begin(), gone.end(), it->second) != gone.end()) {
            cache_.erase(it++);
        } else {
            ++it;
        }
    }
}

}  // namespace kestrin::git
