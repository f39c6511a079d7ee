#pragma once
// A scripted search engine seam for tab tests.

#include <algorithm>
#include <map>
#include <mutex>

#include "finder/search_port.h"
#include "ui/executor.h"

namespace finder::testing {

class FakePort : public SearchPort {
public:
    std::shared_ptr<void> on_change(std::function<void(std::vector<Change>)> fn) override {
        std::lock_guard lock(mutex);
        auto token = std::make_shared<int>(0);
        listeners.push_back({token, std::move(fn)});
        return token;
    }
    // Sends a batch to every subscriber still holding its token.
    void emit_changes(std::vector<Change> changes) {
        std::vector<std::function<void(std::vector<Change>)>> live;
        {
            std::lock_guard lock(mutex);
            for (auto& l : listeners) {
                if (!l.token.expired())
                    live.push_back(l.fn);
            }
        }
        for (auto& fn : live)
            fn(changes);
    }
    std::size_t live_listeners() {
        std::lock_guard lock(mutex);
        std::size_t n = 0;
        for (auto& l : listeners)
            n += !l.token.expired();
        return n;
    }
    Status status() override {
        ++status_calls;
        return status_value;
    }
    // Folders the engine is said not to follow (none unless a test says so).
    bool follows(const std::string& folder) override {
        std::lock_guard lock(mutex);
        return std::find(unfollowed.begin(), unfollowed.end(), folder) == unfollowed.end();
    }
    void visit(const std::string& path, std::int64_t) override {
        std::lock_guard lock(mutex);
        visits.push_back(path);
    }
    void keep_warm(std::chrono::nanoseconds) override {}
    std::vector<std::optional<std::uint64_t>> folder_sizes(const std::vector<std::string>& folders) override {
        std::lock_guard lock(mutex);
        ++size_queries;
        std::vector<std::optional<std::uint64_t>> out;
        for (const auto& f : folders) {
            auto it = known_sizes.find(f);
            out.push_back(it == known_sizes.end() ? std::nullopt : std::optional<std::uint64_t>(it->second));
        }
        return out;
    }
    kestrin::Result<Outcome> search(const std::string& query, const std::optional<std::string>& scope,
                                    bool /*with_hidden*/) override {
        std::lock_guard lock(mutex);
        queries.push_back(query);
        scopes.push_back(scope);
        if (error)
            return kestrin::Error(kestrin::ErrorCode::Unavailable, *error);
        Outcome out;
        out.found = results;
        return out;
    }
    // One search by contents as the tab asked for it.
    struct ContentCall {
        std::string text, terms;
        std::optional<std::string> scope;
        std::size_t limit = 0;
    };
    Outcome content_search(const std::string& text, const std::string& terms, const std::optional<std::string>& scope,
                           std::size_t limit, bool /*with_hidden*/) override {
        std::lock_guard lock(mutex);
        content_calls.push_back({text, terms, scope, limit});
        Outcome out;
        out.found = content_results;
        out.contents = true;
        return out;
    }
    std::vector<ContentCall> content_calls_copy() {
        std::lock_guard lock(mutex);
        return content_calls;
    }
    std::shared_ptr<kestrin::git::Git> git() override { return git_service; }

    // Searches run on worker threads: read what they recorded under the lock.
    std::size_t query_count() {
        std::lock_guard lock(mutex);
        return queries.size();
    }
    std::string last_query() {
        std::lock_guard lock(mutex);
        return queries.empty() ? std::string() : queries.back();
    }
    // Typed text starts a search per keystroke, each on its own worker, so a
    // superseded one can record after the last: this holds once `query` was
    // asked and no search can still record anything.
    bool settled_on(const std::string& query) {
        {
            std::lock_guard lock(mutex);
            if (std::find(queries.begin(), queries.end(), query) == queries.end())
                return false;
        }
        return ui::background_done(0);
    }

    struct Listener {
        std::weak_ptr<void> token;
        std::function<void(std::vector<Change>)> fn;
    };
    std::mutex mutex;
    std::vector<Listener> listeners;
    std::vector<std::string> visits;
    std::vector<std::string> unfollowed;
    std::vector<std::string> queries;
    std::vector<std::optional<std::string>> scopes;
    std::map<std::string, std::uint64_t> known_sizes;
    int size_queries = 0;
    std::vector<listing::Entry> results;
    std::vector<ContentCall> content_calls;
    std::vector<listing::Entry> content_results;
    std::optional<std::string> error;
    Status status_value{true, 999, 0};
    std::atomic<int> status_calls{0};
    std::shared_ptr<kestrin::git::Git> git_service;
};

}  // namespace finder::testing
