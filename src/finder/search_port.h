#pragma once
// The seam between a file-manager tab and the application's search engine.
// The application installs one implementation over kestrin's engine, index,
// git service and frecency store; a tab built without one (the engine did not
// start) takes the "search off" road everywhere: no frecency, no engine
// changes (the tab watches its shown folders itself), folder sizes by walking, no
// git status, name searches answer "kestrin failed to start; see the terminal".
//
// Threads: on_change's callback may run on any thread; folder_sizes, search,
// content_search run on background threads; the rest on the main thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrin/result.h"
#include "listing/entry.h"

namespace kestrin::git {
class Git;
}
namespace kestrin::engine {
class Engine;
}

namespace finder {

// The result of one engine search.
struct Outcome {
    std::vector<listing::Entry> found;  // in the engine's order
    std::chrono::nanoseconds took{0};   // time of the background step
    bool contents = false;              // the query carried a contents pattern (a grep)
    // Set when a grep's scope reached beyond the content index: the only
    // folder searched (home); the rest of the scope was not.
    std::optional<std::string> searched_only;
    // Set when a grep's time budget ran out before it had searched every
    // candidate: the budget. The results are then incomplete.
    std::optional<std::chrono::nanoseconds> stopped_after;
};

class SearchPort {
public:
    virtual ~SearchPort() = default;

    // One changed path; kind 1 covers the path and everything below it.
    struct Change {
        std::string path;
        std::uint8_t kind = 0;
    };
    struct Status {
        bool ready = false;         // the index can answer
        std::uint64_t entries = 0;  // entries in the index
        std::uint64_t listed = 0;   // entries listed so far while not ready
    };

    // Calls `fn` with every batch of changes the engine reports, on any
    // thread, until the returned token is dropped.
    virtual std::shared_ptr<void> on_change(std::function<void(std::vector<Change>)> fn) = 0;
    virtual Status status() = 0;
    // Whether the engine reports changes in `folder` as they happen once its
    // index is ready; a tab watches a shown folder itself where it does not
    // (a drive mounted later, a folder outside what the engine watches).
    virtual bool follows(const std::string& folder) = 0;
    // Records a visit of a folder (Unix seconds).
    virtual void visit(const std::string& path, std::int64_t now) = 0;
    virtual void keep_warm(std::chrono::nanoseconds how_long) = 0;
    // Sizes of whole subtrees from the index, in the order asked; none where
    // the index can't answer. Background thread.
    virtual std::vector<std::optional<std::uint64_t>> folder_sizes(const std::vector<std::string>& folders) = 0;
    // A name search (or a grep when the query carries a contents pattern) of
    // at most 1000 results, limited to `scope` when given. The query is the
    // typed or translated text with the filter terms. Without `with_hidden`,
    // items with a hidden name (a leading dot, or listed in its folder's
    // .hidden) anywhere below the searched folder are left out, as a folder
    // listing leaves them out. Background thread.
    virtual kestrin::Result<Outcome> search(const std::string& query, const std::optional<std::string>& scope,
                                            bool with_hidden) = 0;
    // A search by contents: the files holding `text` (a literal, smart case)
    // that the filter `terms` admit, at most `limit` of them, limited to
    // `scope` when given, hidden items left out as by `search`; no files on
    // failure. Background thread.
    virtual Outcome content_search(const std::string& text, const std::string& terms,
                                   const std::optional<std::string>& scope, std::size_t limit, bool with_hidden) = 0;
    // The git status service, or null when there is none.
    virtual std::shared_ptr<kestrin::git::Git> git() = 0;
    // The engine itself, for listings that read the index (tags, Smart
    // Folders); null when there is none.
    virtual std::shared_ptr<kestrin::engine::Engine> engine() { return nullptr; }
};

}  // namespace finder
