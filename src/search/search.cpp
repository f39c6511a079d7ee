#include "search/search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "kestrin/content/grep.h"
#include "kestrin/engine/content_loop.h"
#include "kestrin/live.h"
#include "kestrin/query/query.h"
#include "kestrin/utf8.h"
#include "kestrin/walk.h"

namespace search {

namespace {

namespace ke = kestrin::engine;

constexpr std::size_t kRanked = 200;
constexpr std::uint64_t kPlainLimit = 200, kTranslatedLimit = 5000, kRepoLimit = 20000;
constexpr auto kRepoTtl = std::chrono::seconds(60);
// A launcher grep answers within a keystroke's patience.
constexpr std::chrono::nanoseconds kQuickGrepBudget{250'000'000};

std::mutex& translator_mutex() {
    static std::mutex m;
    return m;
}
Translator& translator_slot() {
    static Translator t;
    return t;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Components of a path, empty ones skipped.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        if (j > i)
            out.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// Component-wise order: "/" sorts before every other byte.
bool path_less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        unsigned char ux = x == '/' ? 0 : static_cast<unsigned char>(x) + 1u;
        unsigned char uy = y == '/' ? 0 : static_cast<unsigned char>(y) + 1u;
        return static_cast<unsigned>(ux) < static_cast<unsigned>(uy);
    });
}

std::optional<std::string_view> parent_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() <= 1)
        return std::nullopt;
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

std::string_view last_component(std::string_view path) {
    auto comps = components(path);
    return comps.empty() ? path : comps.back();
}

bool overlaps(std::string_view a, std::string_view b) {
    return at_or_below(a, b) || at_or_below(b, a);
}

// A folder on disk that the index can't see: it can't be listed for a reason
// other than not existing, or it holds at least one item.
bool hidden_from_index(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return errno != ENOENT && errno != ENOTDIR;
    bool any = false;
    while (dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name != "." && name != "..") {
            any = true;
            break;
        }
    }
    ::closedir(dir);
    return any;
}

bool is_folder_kind(std::uint8_t kind) {
    return (kind & 3) == 1;
}

}  // namespace

void set_translator(Translator translator) {
    std::lock_guard lock(translator_mutex());
    translator_slot() = std::move(translator);
}

std::optional<Plain> translate(std::string_view text, std::chrono::system_clock::time_point now) {
    Translator t;
    {
        std::lock_guard lock(translator_mutex());
        t = translator_slot();
    }
    if (!t)
        return std::nullopt;
    return t(text, now);
}

// ---- pure helpers

bool at_or_below(std::string_view path, std::string_view folder) {
    auto f = components(folder);
    auto p = components(path);
    if (f.size() > p.size())
        return false;
    return std::equal(f.begin(), f.end(), p.begin());
}

std::pair<std::string, std::string> inside(std::string_view folder) {
    std::string start(folder);
    if (start != "/")
        start += '/';
    std::string end = start;
    end.back() = static_cast<char>(static_cast<unsigned char>(end.back()) + 1);
    return {start, end};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> subtree_size(const kestrin::live::Live& live,
                                                                    std::string_view folder) {
    std::uint64_t bytes = 0, items = 0;
    bool known = false;
    if (auto id = live.index_entry(folder); id && !live.is_hidden(*id)) {
        if (auto f = live.index.folder_of(*id)) {
            auto [first, end] = live.index.subtree(*f);
            for (std::uint32_t e = first; e < end; ++e) {
                if (live.is_hidden(e))
                    continue;
                ++items;
                if (live.index.kind(e) != kestrin::walk::Kind::Folder)
                    bytes += live.index.size(e);
            }
            known = true;
        }
    }
    if (!known) {
        auto it = live.overlay.find(folder);
        if (it == live.overlay.end() || !is_folder_kind(it->second.kind))
            return std::nullopt;
    }
    auto [lo, hi] = inside(folder);
    for (auto it = live.overlay.lower_bound(lo); it != live.overlay.end() && it->first < hi; ++it) {
        ++items;
        if (!is_folder_kind(it->second.kind))
            bytes += it->second.size;
    }
    return std::make_pair(bytes, items);
}

std::int32_t boost(double x) {
    if (!(x > 0))
        return 0;
    return static_cast<std::int32_t>(std::min(12.0 * std::log1p(x), 40.0));
}

bool keep_hit(std::string_view path, std::string_view home, bool strict) {
    auto parent = parent_of(path);
    if (!parent)
        return true;
    static constexpr std::string_view kMounts[] = {"/media", "/run/media", "/mnt"};
    std::optional<std::string_view> place;
    if (at_or_below(path, home))
        place = home;
    for (auto m : kMounts)
        if (!place && at_or_below(path, m))
            place = m;
    if (!place)
        return false;
    // Only the folders below the place count: a home in a folder named
    // "build" or ".homes" still shows its files.
    const std::size_t above = components(*place).size();
    static constexpr std::string_view kNever[] = {"Caches", "DerivedData", "node_modules"};
    static constexpr std::string_view kBuilt[] = {"out", "dist", "Pods", "build", "target", "vendor"};
    static constexpr std::string_view kBundles[] = {"app", "xpc", "appex", "bundle", "plugin", "framework"};
    const auto folders = components(*parent);
    for (std::size_t i = std::min(above, folders.size()); i < folders.size(); ++i) {
        const std::string_view c = folders[i];
        if (c.front() == '.' || std::find(std::begin(kNever), std::end(kNever), c) != std::end(kNever))
            return false;
        if (!strict)
            continue;
        if (std::find(std::begin(kBuilt), std::end(kBuilt), c) != std::end(kBuilt))
            return false;
        auto dot = c.rfind('.');
        if (dot != std::string_view::npos &&
            std::find(std::begin(kBundles), std::end(kBundles), c.substr(dot + 1)) != std::end(kBundles))
            return false;
    }
    return true;
}

bool shows_everything(std::string_view text) {
    if (text.find('/') != std::string_view::npos)
        return true;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return !text.empty() && text.front() == '.';
}

listing::Entry entry_of(const ke::Found& hit) {
    listing::Entry e;
    e.path = hit.path;
    e.name = listing::SharedText(kestrin::utf8::lossy(last_component(hit.path)));
    e.is_dir = is_folder_kind(hit.kind);
    e.hidden = (hit.kind & 4) != 0;
    e.size = hit.size;
    e.modified = hit.mtime;
    return e;
}

std::uint32_t unix_now() {
    return kestrin::git::unix_seconds(std::chrono::system_clock::now());
}

// ---- the handle

Search::Search(std::shared_ptr<ke::Engine> e, std::string h, std::shared_ptr<kestrin::git::Git> g,
               std::shared_ptr<kestrin::frecency::Frecency> f)
    : engine(std::move(e)), home(std::move(h)), git(std::move(g)), frecency(std::move(f)) {}

std::shared_ptr<Search> Search::of(std::shared_ptr<ke::Engine> engine, std::string home,
                                   std::shared_ptr<kestrin::git::Git> git,
                                   std::shared_ptr<kestrin::frecency::Frecency> frecency) {
    auto s = std::make_shared<Search>(std::move(engine), std::move(home), git, std::move(frecency));
    // One engine listener for the life of the engine: it tells the git watcher
    // and fans out to the subscribers still holding their tokens.
    s->engine->on_change([git, subs = s->subscribers_](const ke::ChangeList& list) {
        if (git) {
            std::vector<kestrin::git::Change> changes;
            changes.reserve(list.size());
            for (const auto& [folder, subtree] : list)
                changes.push_back({folder, subtree});
            git->changed(changes);
        }
        std::vector<std::function<void(const std::vector<Change>&)>> live;
        {
            std::lock_guard lock(subs->mutex);
            std::erase_if(subs->list, [](const Subscriber& sub) { return sub.token.expired(); });
            for (const auto& sub : subs->list)
                live.push_back(sub.fn);
        }
        if (live.empty())
            return;
        std::vector<Change> changes;
        changes.reserve(list.size());
        for (const auto& [folder, subtree] : list)
            changes.push_back({folder, static_cast<std::uint8_t>(subtree ? 1 : 0)});
        for (const auto& fn : live)
            fn(changes);
    });
    return s;
}

kestrin::Result<std::shared_ptr<Search>> Search::start(StartOptions options) {
    ke::Config config;
    config.dir = options.index_dir;
    config.home = options.home;
    config.root = options.root;
    config.watch = options.watch;
    ke::set_content_starter(&ke::start_content);  // the owning process indexes the home folder's contents
    auto started = ke::Engine::start(std::move(config));
    if (!started)
        return started.error();
    auto engine = std::make_shared<ke::Engine>(std::move(*started));
    kestrin::git::Options git_options;
    git_options.home = options.home;
    git_options.git = options.git;
    auto git = kestrin::git::Git::create(std::move(git_options));
    auto frecency = kestrin::frecency::Frecency::load(options.frecency_file);
    return of(std::move(engine), std::move(options.home), std::move(git), std::move(frecency));
}

std::shared_ptr<void> Search::on_change(std::function<void(const std::vector<Change>&)> fn) const {
    auto token = std::make_shared<int>(0);
    std::lock_guard lock(subscribers_->mutex);
    subscribers_->list.push_back({token, std::move(fn)});
    return token;
}

// Text to find inside files (grep:, regex:, sym:): the files that hold it,
// each with its first matching line, in home unless the query names a folder.
kestrin::Result<std::vector<listing::Entry>> Search::quick_grep(kestrin::query::Query query, std::size_t count) const {
    auto grep = kestrin::content::Grep::with_case(*query.content, query.content_kind, kestrin::content::CASE_SMART);
    if (!grep)
        return grep.error();
    grep->budget = kQuickGrepBudget;
    grep->max_lines = 1;
    if (!query.root)
        query.root = home;
    auto result = engine->grep(query, *grep);
    if (!result)
        return result.error();
    std::vector<listing::Entry> out;
    for (const auto& file : result->first.files) {
        if (out.size() >= count)
            break;
        if (!keep_hit(file.path, home, false))
            continue;
        auto entry = listing::Entry::from_path(file.path);
        if (!entry)
            continue;
        if (!file.lines.empty()) {
            const auto& [number, line] = file.lines.front();
            entry->line = listing::SharedText(std::to_string(number) + ": " + kestrin::utf8::lossy(trim(line)));
        }
        out.push_back(std::move(*entry));
    }
    return out;
}

kestrin::Result<std::vector<listing::Entry>> Search::quick_open(std::string_view text, std::size_t count) const {
    const std::uint32_t now = unix_now();
    std::string_view trimmed = trim(text);
    if (trimmed.empty())
        return std::vector<listing::Entry>{};
    auto plain = translate(trimmed, std::chrono::system_clock::now());
    auto query = kestrin::query::Query::parse(plain ? std::string_view(plain->query) : trimmed, home);
    if (!query)
        return query.error();
    query->limit = plain ? kTranslatedLimit : kPlainLimit;
    if (query->content)
        return quick_grep(*query, count);
    // Runs the query and orders its hits.
    auto ordered = [&](const kestrin::query::Query& q) -> kestrin::Result<std::vector<ke::Found>> {
        auto hits = engine->search(q);
        if (!hits)
            return hits.error();
        auto& found = *hits;
        if (plain && plain->order == 0) {
            std::stable_sort(found.begin(), found.end(),
                             [](const auto& a, const auto& b) { return a.mtime > b.mtime; });
        } else if (plain && plain->order == 1) {
            std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.size > b.size; });
        } else {
            const std::size_t ranked = std::min({count, kRanked, found.size()});
            for (std::size_t i = 0; i < ranked; ++i) {
                auto& hit = found[i];
                const std::uint32_t age = hit.mtime < now ? now - hit.mtime : 0;
                double x = kestrin::git::decay(age);
                if (frecency)
                    x += frecency->score(hit.path, now);
                if (git)
                    x += git->history(hit.path, now);
                hit.score += boost(x);
            }
            std::stable_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(ranked),
                             [](const auto& a, const auto& b) { return a.score > b.score; });
        }
        return std::move(found);
    };
    auto found = ordered(*query);
    if (!found)
        return found.error();
    const bool everything = shows_everything(text);
    std::vector<listing::Entry> out;
    std::unordered_set<std::string> kept;
    auto keep = [&](const std::vector<ke::Found>& hits) {
        for (const auto& hit : hits) {
            if (out.size() >= count)
                break;
            if (!everything && !keep_hit(hit.path, home, plain.has_value()))
                continue;
            if (kept.insert(hit.path).second)
                out.push_back(entry_of(hit));
        }
    };
    keep(*found);
    // Hits outside the places shown (thousands of "report" files under /usr)
    // can fill the limit before one in the home folder comes up: the home
    // folder is then asked on its own for the rest.
    if (!everything && out.size() < count && found->size() >= query->limit && !query->root) {
        query->root = home;
        // The first pass stands on its own: a failed second one adds nothing.
        if (auto at_home = ordered(*query))
            keep(*at_home);
    }
    return out;
}

std::vector<std::string> Search::repos() const {
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(repo_cache_->mutex);
        if (repo_cache_->found && now - repo_cache_->found->first < kRepoTtl)
            return repo_cache_->found->second;
    }
    auto query = kestrin::query::Query::parse("'.git", home);
    if (!query)
        return {};
    query->limit = kRepoLimit;
    auto hits = engine->search(*query);
    // An error (the index is still being built) is not cached: the next call asks again.
    if (!hits)
        return {};
    static constexpr std::string_view kNot[] = {"node_modules", "Library", ".cargo",      ".rustup", ".npm",
                                                ".cache",       "pkg",     "DerivedData", ".Trash"};
    std::vector<std::string> out;
    for (const auto& hit : *hits) {
        if (last_component(hit.path) != ".git")
            continue;
        auto parent = parent_of(hit.path);
        if (!parent || !at_or_below(*parent, home) || at_or_below(home, *parent))
            continue;
        bool excluded = false;
        for (auto c : components(*parent))
            excluded = excluded || std::find(std::begin(kNot), std::end(kNot), c) != std::end(kNot);
        if (!excluded)
            out.emplace_back(*parent);
    }
    std::sort(out.begin(), out.end(), path_less);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    std::lock_guard lock(repo_cache_->mutex);
    repo_cache_->found.emplace(now, out);
    return out;
}

std::vector<std::optional<std::pair<std::uint64_t, std::uint64_t>>> Search::folder_sizes(
    const std::vector<std::string>& folders) const {
    std::vector<std::optional<std::pair<std::uint64_t, std::uint64_t>>> out(folders.size());
    // Folders left out of the index (the skip list) and folders the walker was refused.
    std::vector<std::string> gated;
    if (const auto* skip = kestrin::walk::SKIP.get())
        gated = *skip;
    std::vector<std::string> blind = kestrin::walk::DENIED.snapshot();

    auto& shared = *engine->shared();
    auto lock = shared.read_live();
    if (!shared.live.live)
        return out;
    const auto& live = *shared.live.live;
    for (const auto& g : gated) {
        bool asked = std::any_of(folders.begin(), folders.end(), [&](const auto& f) { return overlaps(f, g); });
        if (!asked)
            continue;
        auto known = subtree_size(live, g);
        if ((!known || known->second == 0) && hidden_from_index(g))
            blind.push_back(g);
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        bool unseen = std::any_of(blind.begin(), blind.end(), [&](const auto& b) { return overlaps(folders[i], b); });
        if (!unseen)
            out[i] = subtree_size(live, folders[i]);
    }
    return out;
}

std::optional<std::vector<Search::BigFile>> Search::files_at_least(const std::string& folder,
                                                                   std::uint64_t minimum) const {
    auto& shared = *engine->shared();
    auto lock = shared.read_live();
    if (!shared.live.live)
        return std::nullopt;
    const auto& live = *shared.live.live;
    std::vector<BigFile> out;
    if (auto id = live.index_entry(folder); id && !live.is_hidden(*id)) {
        if (auto f = live.index.folder_of(*id)) {
            auto [first, end] = live.index.subtree(*f);
            std::string path;
            for (std::uint32_t e = first; e < end; ++e) {
                if (live.is_hidden(e) || live.index.kind(e) == kestrin::walk::Kind::Folder)
                    continue;
                const std::uint64_t size = live.index.size(e);
                if (size < minimum)
                    continue;
                live.index.path(e, path);
                out.push_back({path, size, live.index.mtime(e)});
            }
        }
    }
    std::optional<std::unordered_set<std::string>> from_index;  // made when the overlay has a candidate
    const std::size_t indexed = out.size();
    auto [lo, hi] = inside(folder);
    for (auto it = live.overlay.lower_bound(lo); it != live.overlay.end() && it->first < hi; ++it) {
        if (is_folder_kind(it->second.kind) || it->second.size < minimum)
            continue;
        if (!from_index) {
            from_index.emplace();
            for (std::size_t i = 0; i < indexed; ++i)
                from_index->insert(out[i].path);
        }
        if (!from_index->count(it->first))
            out.push_back({it->first, it->second.size, it->second.mtime});
    }
    return out;
}

}  // namespace search
