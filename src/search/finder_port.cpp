#include "search/finder_port.h"

#include <algorithm>
#include <shared_mutex>
#include <unordered_map>

#include "kestrin/content/grep.h"
#include "kestrin/engine/engine.h"
#include "kestrin/live.h"
#include "kestrin/query/query.h"
#include "kestrin/utf8.h"
#include "kestrin/walk.h"

namespace search {

namespace {

std::string_view trim_space(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The grep's files as entries (files that can no longer be examined are left
// out), each with its first matching line when `with_line`.
std::vector<listing::Entry> entries_of(const kestrin::content::GrepResult& result, bool with_line) {
    std::vector<listing::Entry> out;
    out.reserve(result.files.size());
    for (const auto& file : result.files) {
        auto entry = listing::Entry::from_path(file.path);
        if (!entry)
            continue;
        if (with_line && !file.lines.empty()) {
            const auto& [number, text] = file.lines.front();
            entry->line = listing::SharedText(std::to_string(number) + ": " + kestrin::utf8::lossy(trim_space(text)));
        }
        out.push_back(std::move(*entry));
    }
    return out;
}

// Which paths have a hidden component below a base folder: a name with a
// leading dot, or one its folder's .hidden lists (the index's hidden mark).
// Holds the live index for reading while it lives; folders are looked up once.
class HiddenBelow {
public:
    HiddenBelow(const kestrin::engine::Engine& engine, std::string_view base)
        : shared_(*engine.shared()), lock_(shared_.read_live()), above_(components_of(base)) {}

    // `own_mark`: the item's own hidden mark, which its entry carries.
    bool hidden(std::string_view path, bool own_mark) {
        std::size_t depth = 0, i = 0;
        while (i < path.size()) {
            std::size_t j = path.find('/', i);
            if (j == std::string_view::npos)
                j = path.size();
            if (j > i) {
                const std::string_view name = path.substr(i, j - i);
                const bool last = j == path.size();
                if (depth >= above_) {
                    if (name.front() == '.')
                        return true;
                    if (last ? own_mark : marked(path.substr(0, j)))
                        return true;
                }
                ++depth;
            }
            i = j + 1;
        }
        return false;
    }

private:
    static std::size_t components_of(std::string_view path) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < path.size(); ++i)
            n += path[i] != '/' && (i == 0 || path[i - 1] == '/');
        return n;
    }
    bool marked(std::string_view path) {
        const auto* live = shared_.live.live.get();
        if (!live)
            return false;
        auto [it, fresh] = seen_.try_emplace(std::string(path), false);
        if (!fresh)
            return it->second;
        if (auto o = live->overlay.find(path); o != live->overlay.end())
            it->second = (o->second.kind & kestrin::walk::kHidden) != 0;
        else if (auto id = live->index_entry(path); id && !live->is_hidden(*id))
            it->second = (live->index.flags(*id) & kestrin::walk::kHidden) != 0;
        return it->second;
    }

    kestrin::engine::Shared& shared_;
    std::shared_lock<std::shared_mutex> lock_;
    std::size_t above_;
    std::unordered_map<std::string, bool> seen_;
};

// Drops the entries with a hidden component below `base`.
void drop_hidden(std::vector<listing::Entry>& entries, const kestrin::engine::Engine& engine, std::string_view base) {
    HiddenBelow rule(engine, base);
    std::erase_if(entries, [&](const listing::Entry& e) { return rule.hidden(e.path, e.hidden); });
}

}  // namespace

FinderPort::FinderPort(std::shared_ptr<Search> search, std::chrono::nanoseconds grep_budget)
    : search_(std::move(search)), grep_budget_(grep_budget) {}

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
    return Status{st.index_ready, st.entries, st.listed};
}

bool FinderPort::follows(const std::string& folder) {
    return search_->engine->follows(folder);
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

kestrin::Result<finder::Outcome> FinderPort::search(const std::string& text, const std::optional<std::string>& scope,
                                                    bool with_hidden) {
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
    if (query->content) {
        auto grep =
            kestrin::content::Grep::with_case(*query->content, query->content_kind, kestrin::content::CASE_SMART);
        if (!grep)
            return grep.error();
        grep->budget = grep_budget_;
        grep->max_lines = 1;
        auto result = search_->engine->grep(*query, *grep);
        if (!result)
            return result.error();
        out.found = entries_of(result->first, true);
        if (!with_hidden)
            drop_hidden(out.found, *search_->engine, query->root.value_or("/"));
        out.contents = true;
        if (result->first.unsearched)
            out.searched_only = result->first.unsearched->covered;
        if (!result->first.finished)
            out.stopped_after = grep_budget_;
        out.took = std::max(std::chrono::nanoseconds(0), std::chrono::steady_clock::now() - started);
        return out;
    }
    // Hidden hits are left out after the search, which ranks them with the
    // rest: while they crowd the visible ones out of the limit, the search is
    // asked for more.
    for (std::uint64_t limit = kTabLimit;; limit *= 4) {
        query->limit = limit;
        auto hits = search_->engine->search(*query);
        if (!hits)
            return hits.error();
        out.found.clear();
        out.found.reserve(hits->size());
        for (const auto& hit : *hits)
            out.found.push_back(entry_of(hit));
        if (with_hidden)
            break;
        drop_hidden(out.found, *search_->engine, query->root.value_or("/"));
        if (hits->size() < limit || out.found.size() >= kTabLimit || limit >= kWidestHidden)
            break;
    }
    if (out.found.size() > kTabLimit)
        out.found.resize(kTabLimit);
    out.took = std::max(std::chrono::nanoseconds(0), std::chrono::steady_clock::now() - started);
    return out;
}

finder::Outcome FinderPort::content_search(const std::string& text, const std::string& terms,
                                           const std::optional<std::string>& scope, std::size_t limit,
                                           bool with_hidden) {
    finder::Outcome out = content_search_all(text, terms, scope, limit);
    if (!with_hidden)
        drop_hidden(out.found, *search_->engine, scope && *scope != "/" ? *scope : "/");
    return out;
}

finder::Outcome FinderPort::content_search_all(const std::string& text, const std::string& terms,
                                               const std::optional<std::string>& scope, std::size_t limit) {
    finder::Outcome out;
    out.contents = true;
    auto query = kestrin::query::Query::parse(terms, search_->home);
    if (!query)
        return out;
    if (scope && *scope != "/")
        query->root = *scope;
    query->limit = limit;
    std::string_view pattern = trim_space(text);
    if (pattern.empty()) {  // the filter terms alone: the files they name
        if (terms.empty())
            return out;
        auto hits = search_->engine->search(*query);
        if (hits) {
            for (const auto& hit : *hits)
                out.found.push_back(entry_of(hit));
        }
        return out;
    }
    auto grep =
        kestrin::content::Grep::with_case(pattern, kestrin::content::KIND_LITERAL, kestrin::content::CASE_SMART);
    if (!grep)
        return out;
    grep->budget = grep_budget_;
    grep->max_lines = 1;
    auto result = search_->engine->grep(*query, *grep);
    if (!result)
        return out;
    out.found = entries_of(result->first, false);
    if (result->first.unsearched)
        out.searched_only = result->first.unsearched->covered;
    if (!result->first.finished)
        out.stopped_after = grep_budget_;
    return out;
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
