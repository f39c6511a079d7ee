#pragma once
// search::Search: the application's one handle on kestrin: the running engine
// with its live file-name index, the home folder, the git watcher and the
// frecency store. Made once at start-up (Search::start), read-only afterwards
// and shared by every window; absent when the engine did not start.
//
// Through it the launcher finds files by name (quick_open) and lists git
// repositories (repos); tabs and Get Info ask for folder sizes (folder_sizes)
// and follow changes on disk (on_change); Disk Usage lists large files
// (files_at_least). Plain-words questions are translated into query terms by
// a translator that the local answers install (set_translator); without one
// the typed text is searched as it is.
//
// Threads: every operation may run on any thread at once. folder_sizes and
// files_at_least hold the engine's index read lock for their whole run. The
// engine calls the one change listener on its apply thread; subscribers are
// called there too and must only hand the changes on.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrin/engine/engine.h"
#include "kestrin/frecency.h"
#include "kestrin/git.h"
#include "kestrin/result.h"
#include "listing/entry.h"

namespace kestrin::live {
class Live;
}

namespace search {

// A plain-words file question turned into query terms.
struct Plain {
    std::string query;        // the query text to search for
    std::string explanation;  // one line saying what was understood
    int order = 2;            // 0 newest first, 1 largest first, anything else by relevance
};
// Takes the text and the local time; none when the text is no such question.
using Translator = std::function<std::optional<Plain>(std::string_view text, std::chrono::system_clock::time_point)>;
// Installs the translator (once, at start-up, before searches run).
void set_translator(Translator translator);
std::optional<Plain> translate(std::string_view text, std::chrono::system_clock::time_point now);

// One changed path as the engine reports it; kind 1 covers everything below it.
struct Change {
    std::string path;
    std::uint8_t kind = 0;
};

struct StartOptions {
    std::string index_dir;            // the engine's index folder
    std::string home;                 // the user's home folder
    std::string frecency_file;        // where frecency scores are kept
    std::optional<std::string> root;  // index only this folder (tests); none: the whole disk
    bool watch = true;
    std::optional<std::string> git;  // the git program; none: looked up on PATH ("" runs without git)
};

class Search {
public:
    // Starts the engine, the git watcher (registered as a change listener)
    // and loads the frecency store. The engine's error text on failure.
    static kestrin::Result<std::shared_ptr<Search>> start(StartOptions options);

    // Builds a handle over parts made elsewhere (tests). Registers the change listener.
    static std::shared_ptr<Search> of(std::shared_ptr<kestrin::engine::Engine> engine, std::string home,
                                      std::shared_ptr<kestrin::git::Git> git,
                                      std::shared_ptr<kestrin::frecency::Frecency> frecency);

    // Files by name for the launcher (by what they hold for grep:, regex: and
    // sym:): at most `count` entries, or the engine's or parser's error text.
    kestrin::Result<std::vector<listing::Entry>> quick_open(std::string_view text, std::size_t count) const;
    // Repository folders under the home folder, sorted; cached for 60 s.
    std::vector<std::string> repos() const;
    // (bytes, items) of each folder's whole subtree from the index; none where it can't answer.
    std::vector<std::optional<std::pair<std::uint64_t, std::uint64_t>>> folder_sizes(
        const std::vector<std::string>& folders) const;
    struct BigFile {
        std::string path;
        std::uint64_t size = 0;
        std::uint32_t modified = 0;
        bool operator==(const BigFile&) const = default;
    };
    // Files under `folder` of at least `minimum` bytes; none while no index is loaded.
    std::optional<std::vector<BigFile>> files_at_least(const std::string& folder, std::uint64_t minimum) const;

    // Calls `fn` with every batch of changes until the token is dropped.
    std::shared_ptr<void> on_change(std::function<void(const std::vector<Change>&)> fn) const;

    const std::shared_ptr<kestrin::engine::Engine> engine;
    const std::string home;
    const std::shared_ptr<kestrin::git::Git> git;
    const std::shared_ptr<kestrin::frecency::Frecency> frecency;

    Search(std::shared_ptr<kestrin::engine::Engine> e, std::string h, std::shared_ptr<kestrin::git::Git> g,
           std::shared_ptr<kestrin::frecency::Frecency> f);

private:
    kestrin::Result<std::vector<listing::Entry>> quick_grep(kestrin::query::Query query, std::size_t count) const;

    struct Subscriber {
        std::weak_ptr<void> token;
        std::function<void(const std::vector<Change>&)> fn;
    };
    struct Subscribers {
        std::mutex mutex;
        std::vector<Subscriber> list;
    };
    std::shared_ptr<Subscribers> subscribers_ = std::make_shared<Subscribers>();

    struct RepoCache {
        std::mutex mutex;
        std::optional<std::pair<std::chrono::steady_clock::time_point, std::vector<std::string>>> found;
    };
    std::shared_ptr<RepoCache> repo_cache_ = std::make_shared<RepoCache>();
};

// ---- pure helpers, public for tests

// Whether `path` equals or lies below `folder`, component by component ("/" holds everything).
bool at_or_below(std::string_view path, std::string_view folder);
// The byte range [start, end) of the paths strictly inside `folder`.
std::pair<std::string, std::string> inside(std::string_view folder);
// (bytes, items) of a folder's subtree in a live index, the folder not counted; none when unknown.
std::optional<std::pair<std::uint64_t, std::uint64_t>> subtree_size(const kestrin::live::Live& live,
                                                                    std::string_view folder);
// The ranking boost of frecency + git history + recency `x`: 0 for x <= 0, else min(12 ln(1 + x), 40) truncated.
std::int32_t boost(double x);
// Whether quick_open shows a hit: inside home or a user mount folder and not in a
// hidden, cache or (with `strict`) build or bundle folder.
bool keep_hit(std::string_view path, std::string_view home, bool strict);
// Whether a typed text asks for everything (holds "/" or starts with ".").
bool shows_everything(std::string_view text);
// A search hit as an entry, without touching the disk.
listing::Entry entry_of(const kestrin::engine::Found& hit);
// The Unix seconds of a wall-clock time as quick_open uses them (0 before 1970).
std::uint32_t unix_now();

}  // namespace search
