#include "search/finder_port.h"

#include <algorithm>

#include "kestrin/query/query.h"
#include "kestrin/walk.h"

namespace search {

FinderPort::FinderPort(std::shared_ptr<Search> search) : search_(std::move(search)) {}

std::shared_ptr<void> FinderPort::on_change(std::function<void(std::vector<Change>)> fn) {
    return search_->on_change([fn = std::move(fn)](const std::vector<search::Change>& changes) {
        std::vector<Change> out;
        out.reserve(changes.size());
        for (const auto& c : changes)
            out.push_back({c.path, c.kind});
        fn(std::move(out));
    });
}

finder::SearchPort::Status FinderPort::status() {
    auto st = search_->engine->status();
    return Status{st.index_ready, st.entries, kestrin::walk::LISTED.load(std::memory_order_relaxed)};
}

void FinderPort::visit(const std::string& path, std::int64_t now) {
    if (search_->frecency)  // the store schedules its own save
        search_->frecency->open(path, static_cast<std::uint32_t>(std::clamp<std::int64_t>(now, 0, UINT32_MAX)));
}

void FinderPort::keep_warm(std::chrono::nanoseconds how_long) {
    search_->engine->keep_warm(how_long);
}

std::vector<std::optional<std::uint64_t>> FinderPort::folder_sizes(const std::vector<std::string>& folders) {
    std::vector<std::optional<std::uint64_t>> out;
    out.reserve(folders.size());
    for (const auto& answer : search_->folder_sizes(folders))
        out.push_back(answer ? std::optional<std::uint64_t>(answer->first) : std::nullopt);
    return out;
}

kestrin::Result<finder::Outcome> FinderPort::search(const std::string& text, const std::optional<std::string>& scope) {
    const auto started = std::chrono::steady_clock::now();
    auto plain = translate(text, std::chrono::system_clock::now());
    auto query =
        kestrin::query::Query::parse(plain ? std::string_view(plain->query) : std::string_view(text), search_->home);
    if (!query)
        return query.error();
    if (!query->root && scope && *scope != "/")
        query->root = *scope;
    query->limit = kTabLimit;
    finder::Outcome out;
    if (query->content)
        return kestrin::Error(kestrin::ErrorCode::Unavailable, kNoContentSearch);
    auto hits = search_->engine->search(*query);
    if (!hits)
        return hits.error();
    out.found.reserve(hits->size());
    for (const auto& hit : *hits)
        out.found.push_back(entry_of(hit));
    out.took = std::max(std::chrono::nanoseconds(0), std::chrono::steady_clock::now() - started);
    return out;
}

std::vector<listing::Entry> FinderPort::content_search(const std::string&, const std::optional<std::string>&,
                                                       std::size_t) {
    return {};
}

std::shared_ptr<kestrin::git::Git> FinderPort::git() {
    return search_->git;
}

std::shared_ptr<Search> facade_of(const std::shared_ptr<finder::SearchPort>& port) {
    if (auto ours = std::dynamic_pointer_cast<FinderPort>(port))
        return ours->facade();
    return nullptr;
}

}  // namespace search
