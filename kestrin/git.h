#pragma once
// Git status service: which repository encloses a folder, the git status of
// its items, and how much the user has recently committed to each file.
//
// One `Git` per process, created on the home folder. It never reads a
// repository's files itself: it runs the git executable in the repository's
// root and keeps the answer as an immutable snapshot (`Snap`) per repository
// (`Repo`) that readers take without waiting. Repositories are found lazily,
// when a caller first asks about a folder inside one, by looking for a ".git"
// entry in the folder and its ancestors; answers are cached per folder.
//
// Guarantees:
// - Every git process starts on the one "kestrin-git" thread, one at a time,
//   with an argument vector (no shell), a cleaned environment, optional locks,
//   the file-system monitor, hooks, pagers, external diffs, text conversion and
//   network transports switched off, at nice 10 in a process group of its own.
//   A command still running at the time limit is killed with its whole process
//   group and reaped; nothing is left behind.
// - A repository whose own configuration (local or worktree scope, includes
//   followed) defines a command that reading its status or log could run is
//   not read: its snapshot is empty and marked `untrusted`. See `untrusted_key`.
//   The commands that read a trusted repository take its configuration from
//   the copy that was checked (internal/sealed.h), never from the repository's
//   files again, so a configuration changed after the check is not used.
// - Snapshots never change once published; a reader keeps the one it took.
//
// Threads: `repo`, `load`, `history`, `Repo::snap` and `Snap::status` on any
// thread; `changed` on the engine's apply thread. The worker runs for the life
// of the service; the destructor closes its queue, kills a running git
// command (within 100 ms) and joins the worker.
//
//   auto git = kestrin::git::Git::create({.home = home});
//   if (auto repo = git->load(folder + "/.")) {
//       if (auto snap = repo->snap({})) bits = snap->status("src/main.cpp");
//   }

#include <absl/container/flat_hash_map.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "kestrin/channel.h"

namespace kestrin::git {

namespace internal {
class Sealed;
}

// ---- Status bits of a path ---------------------------------------------------

inline constexpr uint8_t kWorkModified = 0x01;  // work tree: modified or type changed
inline constexpr uint8_t kStaged = 0x02;        // index differs from HEAD
inline constexpr uint8_t kAdded = 0x04;         // added to the index
inline constexpr uint8_t kRenamed = 0x08;       // rename or copy staged
inline constexpr uint8_t kDeleted = 0x10;       // deleted, staged or in the work tree
inline constexpr uint8_t kUntracked = 0x20;
inline constexpr uint8_t kIgnored = 0x40;     // also every path of ".git" itself
inline constexpr uint8_t kConflicted = 0x80;  // unmerged; no other bit is set with it

using StatusMap = absl::flat_hash_map<std::string, uint8_t>;
using HistoryMap = absl::flat_hash_map<std::string, float>;

// Records of `git status --porcelain=v2 -z --ignored=traditional`, in output
// order: (repository-relative path, status bits). Folders reported whole keep
// their trailing "/". Malformed records are skipped one by one; never fails.
std::vector<std::pair<std::string, uint8_t>> parse(std::string_view output);

// Parses the output of `git log --name-only --format=%x00%at` and adds each
// commit's weight, 2^(-age / half-life) with age = now - commit time (0 for a
// commit in the future), to every file it lists. Commits listing more than 50
// files, or none, add nothing. An unreadable time counts as 0.
HistoryMap weigh_commits(std::string_view log, uint32_t now);

// 2^(-age_s / 1,209,600): the weight of something `age_s` seconds old.
float decay(uint32_t age_s);
inline constexpr uint32_t kHalfLife = 1'209'600;  // 14 days, in seconds

// ---- Snapshots -----------------------------------------------------------------

// One complete status snapshot of a repository; immutable once published.
struct Snap {
    std::string head;         // output of `git rev-parse -q --verify HEAD`, or empty
    StatusMap files;          // repository-relative path -> bits, folders excluded
    StatusMap folders;        // untracked or ignored folders reported whole, no trailing "/"
    HistoryMap history;       // repository-relative path -> weight at `history_at`
    uint32_t history_at = 0;  // Unix seconds when `history` was computed
    bool untrusted = false;   // the repository defines its own commands: nothing was read

    // Bits of one repository-relative path: 0x40 for ".git" and below, the
    // file's bits, else those of the nearest enclosing folder reported whole, else 0.
    uint8_t status(std::string_view rel) const;
};

// ---- Clocks --------------------------------------------------------------------

// The git clock: whole milliseconds on the monotonic clock since the first
// reading in this process, plus 1 (so 0 can mean "never").
using GitClock = std::function<uint64_t()>;
using WallClock = std::function<std::chrono::system_clock::time_point()>;

uint64_t git_clock_now();

// Unix seconds of a wall-clock time, 0 before 1970, saturated at 2^32 - 1.
uint32_t unix_seconds(std::chrono::system_clock::time_point t);

// ---- Repositories ----------------------------------------------------------------

// Changed folders of one repository since the worker last took them.
struct Pending {
    absl::flat_hash_map<std::string, bool> paths;  // repository-relative folder -> whole subtree
    bool full = false;                             // git's own data in ".git" changed
};

// One repository, shared between the service, its caches, the worker and callers.
class Repo {
public:
    Repo(std::string root, std::shared_ptr<const GitClock> clock);

    const std::string& root() const { return root_; }
    // The git folders kept outside the work tree, when ".git" is a file (a
    // linked work tree, a submodule): its own folder, then the common one when
    // that differs. Changes there are changes of git's data. Empty otherwise.
    const std::vector<std::string>& outer_git_dirs() const { return outer_git_dirs_; }

    // Marks the repository used; when `wait` is non-zero, first waits up to
    // `wait` until the worker has finished a refresh of it. Returns the latest
    // snapshot, or null when none has been published. Any thread.
    std::shared_ptr<const Snap> snap(std::chrono::milliseconds wait);

    // The latest snapshot without marking the repository used.
    std::shared_ptr<const Snap> latest() const;
    bool ready() const;
    // A copy of the changes noted since the worker last took them.
    Pending pending() const;

    std::atomic<uint64_t> changed_at{0};  // git clock of the last noted change, 0 = never
    std::atomic<uint64_t> used_at{0};     // git clock of the last use
    std::atomic<bool> queued{false};      // on the worker's queue or waiting list

private:
    friend class Git;

    void publish(std::shared_ptr<const Snap> snap);
    bool set_ready();  // returns the old value
    Pending take_pending();

    std::string root_;
    std::vector<std::string> outer_git_dirs_;
    std::shared_ptr<const GitClock> clock_;
    mutable std::shared_mutex latest_mutex_;
    std::shared_ptr<const Snap> latest_;
    mutable std::mutex ready_mutex_;
    std::condition_variable ready_cv_;
    bool ready_ = false;
    mutable std::mutex pending_mutex_;
    Pending pending_;
};

using RepoPtr = std::shared_ptr<Repo>;

// ---- The service ------------------------------------------------------------------

// One changed folder as the engine reports it: absolute, no trailing "/" (the
// root is "/"), and whether everything below it must count as changed too.
struct Change {
    std::string folder;
    bool subtree = false;
};

// Finds the git executable: the first absolute entry of `path_env` (split at
// ":"), then each of `extra_dirs`, that holds an executable regular file "git"
// (links followed). Empty and relative entries are skipped: they name
// whatever folder the process happens to run in.
std::optional<std::string> find_git(std::optional<std::string_view> path_env,
                                    std::span<const std::string_view> extra_dirs);
inline constexpr std::string_view kSystemGitDirs[] = {"/usr/bin"};

struct Options {
    std::string home{};  // never treated as a repository root
    // The git executable. Unset: looked up on PATH, then in /usr/bin. An empty
    // string runs the service without git (every answer is empty).
    std::optional<std::string> git{};
    std::chrono::milliseconds timeout{60'000};  // per git command
    size_t cache_limit = 100'000;               // folder cache entries before it is emptied
    std::chrono::nanoseconds slow_read{500'000'000};  // refreshes slower than this are logged
    bool start_worker = true;                   // false: nothing refreshes on its own (tests drive `refresh`)
    GitClock clock{};                           // default git_clock_now
    WallClock wall_clock{};                     // default std::chrono::system_clock::now
};

class Git {
public:
    // Finds git, creates the empty service and starts the "kestrin-git" worker.
    // A thread that cannot start stops the process ("spawn").
    static std::shared_ptr<Git> create(Options opts);
    ~Git();
    Git(const Git&) = delete;
    Git& operator=(const Git&) = delete;

    const std::optional<std::string>& git_path() const { return git_; }
    const std::string& home() const { return home_; }

    // The repository enclosing the folder that holds `item` (its last component
    // is removed first; pass folder + "/." for a folder itself), or null.
    RepoPtr repo(std::string_view item);
    // As `repo`; marks it used and queues it when it has no snapshot yet.
    RepoPtr load(std::string_view item);
    // Queues the repository for the worker unless it is queued already.
    void kick(const RepoPtr& repo);
    // The engine's change listener: notes changed folders per repository and
    // queues the repositories touched.
    void changed(std::span<const Change> changes);
    // The user's recent commit weight of one file aged to `now` (Unix seconds);
    // 0 when there is none. Never waits for git.
    float history(std::string_view item, uint32_t now);

    // Runs git in `folder` with the fixed options, then `args`, then "--" and
    // `paths` when there are any. Standard output when git exits with status 0;
    // nullopt on any failure or after the time limit. Worker thread.
    std::optional<std::string> run(std::string_view folder, std::span<const std::string_view> args,
                                   std::span<const std::string> paths = {}) const;
    // Whether the repository's own configuration defines a command (logged
    // when it does); Unknown when the configuration could not be read (or has
    // no entry of the repository's own), and then nothing of the repository
    // is read either.
    enum class Trust { Trusted, Untrusted, Unknown };
    Trust trust(std::string_view root) const;
    bool trusted(std::string_view root) const { return trust(root) == Trust::Trusted; }
    // A complete snapshot, or nullopt when the status command failed.
    std::optional<Snap> read_all(std::string_view root) const;

    // The worker's steps, public so tests can drive them with a stopped worker.
    // Refreshes one repository: complete or partial read, publish, set ready.
    void refresh(const RepoPtr& repo);
    // Takes the first repository of `waiting` that is due at git-clock `now`.
    static RepoPtr take_due(std::vector<RepoPtr>& waiting, uint64_t now);
    // Forgets repositories idle for more than 20 minutes at git-clock `now`.
    void sweep_idle(uint64_t now);

    size_t known_repos() const;
    size_t cached_folders() const;
    uint64_t now() const { return (*clock_)(); }

private:
    // The trust check, and for a trusted repository the checked copy of its
    // configuration that every later command of the same read runs with.
    struct Checked {
        Trust trust = Trust::Unknown;
        std::shared_ptr<const internal::Sealed> sealed;
    };
    Checked check(std::string_view root) const;
    // `run` inside the repository at `root` through its checked configuration.
    std::optional<std::string> run_sealed(const internal::Sealed& sealed, std::string_view root,
                                          std::span<const std::string_view> args,
                                          std::span<const std::string> paths = {}) const;
    std::optional<std::string> run_with(std::string_view folder, std::span<const std::string_view> args,
                                        std::span<const std::string> paths,
                                        std::span<const std::string> extra_env) const;
    // The user's recent commit weights and the Unix time they were computed at.
    std::pair<HistoryMap, uint32_t> history_of(const internal::Sealed& sealed, std::string_view root) const;

    explicit Git(Options opts);
    void worker(Receiver<RepoPtr> rx);
    std::optional<Snap> partial(const Snap& prev, Pending pending, std::string_view root) const;
    bool has_git_entry(const std::string& dir) const;

    std::string home_;
    std::optional<std::string> git_;
    std::chrono::milliseconds timeout_;
    size_t cache_limit_;
    std::chrono::nanoseconds slow_read_;
    std::shared_ptr<const GitClock> clock_;
    WallClock wall_clock_;

    mutable std::mutex repos_mutex_;
    std::vector<RepoPtr> repos_;
    mutable std::mutex cache_mutex_;
    absl::flat_hash_map<std::string, RepoPtr> cache_;
    std::mutex queue_mutex_;
    Sender<RepoPtr> queue_;
    std::atomic<bool> stopping_{false};  // set by the destructor: a running git command is killed
    std::thread worker_;
};

// True when a configuration key (as `git config --list` prints it), found in
// the repository's own local or worktree scope with this value, defines a
// command: filter.<driver>.clean/smudge/process (run by status itself),
// diff.external, diff.<driver>.command/textconv, core.fsmonitor with a
// non-boolean value, core.pager, pager.<cmd> with a non-boolean value,
// core.sshCommand, core.gitProxy, core.askPass, gpg.program and
// gpg.<format>.program. The fixed options of every git call already switch
// most of these off; the repository is refused anyway. Keys that name
// programs our commands never start (core.editor, credential.helper,
// core.hooksPath with hooks forced off) do not count.
bool untrusted_key(std::string_view key, std::string_view value);

}  // namespace kestrin::git
