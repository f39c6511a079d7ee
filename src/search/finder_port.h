#pragma once
// The file-manager tabs' search seam over search::Search: engine changes,
// status, frecency visits, folder sizes from the index, the in-window name
// search and the git service. The application installs one as browser's
// shared search handle at start-up.
//
// A name search parses the (translated) text with the facade's home folder,
// limits it to the tab's folder unless the query names one with in: (the root
// "/" limits nothing), asks for at most 1000 hits and turns them into entries
// from the index data alone. A query with a contents pattern (grep:, re:
// content terms) runs as the engine's grep: smart case, a 0.25 s budget, one
// matching line per file, shown with the entry. A search by contents greps
// the typed text as a literal among the files the filter terms admit. A grep
// cut by its budget says so in its outcome (`stopped_after`). Unless hidden
// items are asked for, what has a hidden component (a leading dot, or the
// index's mark of a name in its folder's .hidden) below the searched folder
// ("/" for the whole computer) is left out; the marks come from the index.

#include <chrono>
#include <memory>

#include "finder/search_port.h"
#include "search/search.h"

namespace search {

inline constexpr std::size_t kTabLimit = 1000;
// The most hits a name search asks for while hidden ones crowd out its 1000.
inline constexpr std::size_t kWidestHidden = 64 * kTabLimit;
inline constexpr std::chrono::nanoseconds kGrepBudget{250'000'000};

class FinderPort final : public finder::SearchPort {
public:
    // `grep_budget` is the time budget of every grep (tests shorten it).
    explicit FinderPort(std::shared_ptr<Search> search, std::chrono::nanoseconds grep_budget = kGrepBudget);

    std::shared_ptr<void> on_change(std::function<void(std::vector<Change>)> fn) override;
    Status status() override;
    bool follows(const std::string& folder) override;
    void visit(const std::string& path, std::int64_t now) override;
    void keep_warm(std::chrono::nanoseconds how_long) override;
    std::vector<std::optional<std::uint64_t>> folder_sizes(const std::vector<std::string>& folders) override;
    kestrin::Result<finder::Outcome> search(const std::string& query, const std::optional<std::string>& scope,
                                            bool with_hidden) override;
    finder::Outcome content_search(const std::string& text, const std::string& terms,
                                   const std::optional<std::string>& scope, std::size_t limit,
                                   bool with_hidden) override;
    std::shared_ptr<kestrin::git::Git> git() override;
    std::shared_ptr<kestrin::engine::Engine> engine() override { return search_->engine; }

    const std::shared_ptr<Search>& facade() const { return search_; }

private:
    finder::Outcome content_search_all(const std::string& text, const std::string& terms,
                                       const std::optional<std::string>& scope, std::size_t limit);

    std::shared_ptr<Search> search_;
    std::chrono::nanoseconds grep_budget_;
};

// The facade behind the application's shared seam, or null (search off, or another seam).
std::shared_ptr<Search> facade_of(const std::shared_ptr<finder::SearchPort>& port);

}  // namespace search
