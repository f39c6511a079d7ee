#include "main/show_plan.h"

#include <sys/stat.h>

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "main/urls.h"

namespace takeover {

namespace {

// The parent of a path in normal form other than "/".
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

struct Nearest {
    std::string folder;
    bool exact = false;  // the folder asked for exists
};

// `folder`, else its nearest ancestor the probe calls a folder ("/" at last).
Nearest nearest_folder(const std::string& folder, const Probe& probe) {
    std::string p = folder;
    for (;;) {
        if (probe(p) == Kind::Folder)
            return {p, p == folder};
        if (p == "/")
            return {p, false};
        p = parent_of(p);
    }
}

// The windows of one plan, one per folder.
class Windows {
public:
    Windows(Plan& plan, std::size_t max) : plan_(plan), max_(max) {}

    bool full() const { return plan_.windows.size() >= max_; }
    std::optional<std::size_t> find(const std::string& folder) const {
        auto it = index_.find(folder);
        return it == index_.end() ? std::nullopt : std::optional(it->second);
    }
    // The window on `folder`, opened when there is none and room is left.
    std::optional<std::size_t> open(const std::string& folder) {
        if (auto found = find(folder))
            return found;
        if (full())
            return std::nullopt;
        index_.emplace(folder, plan_.windows.size());
        plan_.windows.push_back({folder, {}});
        chosen_.emplace_back();
        return plan_.windows.size() - 1;
    }
    void select(std::size_t window, const std::string& item) {
        if (chosen_[window].insert(item).second)
            plan_.windows[window].items.push_back(item);
    }

private:
    Plan& plan_;
    const std::size_t max_;
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::unordered_set<std::string>> chosen_;
};

}  // namespace

Kind probe_disk(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return Kind::Missing;
    return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

std::optional<std::string> normal_path(std::string_view path) {
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        const std::string_view part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    if (parts.empty())
        return std::string("/");
    std::string out;
    out.reserve(path.size());
    for (const auto& part : parts) {
        out += '/';
        out += part;
    }
    return out;
}

RequestPath request_path(std::string_view uri) {
    std::optional<std::string> decoded;
    if (!uri.empty() && uri.front() == '/') {
        // Some callers send plain paths.
        if (uri.find('\0') == std::string_view::npos)
            decoded = std::string(uri);
    } else {
        decoded = startup::file_url_path(uri);
    }
    if (!decoded)
        return {};
    if (decoded->size() > kMaxPath)
        return {std::nullopt, true};
    return {normal_path(*decoded), false};
}

// Calls fn(path) for each request URI that names a path, in order, and
// counts the ones too long to take.
template <typename Fn>
void each_path(Plan& plan, const std::vector<std::string>& uris, Fn fn) {
    for (const auto& uri : uris) {
        const RequestPath r = request_path(uri);
        plan.too_long += r.too_long ? 1 : 0;
        if (r.path)
            fn(*r.path);
    }
}

Plan plan_items(const std::vector<std::string>& uris, const Probe& probe, std::size_t max_windows) {
    Plan plan;
    Windows windows(plan, max_windows);
    // Where the items of a folder named in the request go: its window, and
    // whether that window is on the folder itself (else on an ancestor, where
    // the items aren't).
    struct Group {
        std::size_t window;
        bool exact;
    };
    std::unordered_map<std::string, Group> groups;
    each_path(plan, uris, [&](const std::string& path) {
        const bool root = path == "/";
        const std::string folder = root ? path : parent_of(path);
        auto group = groups.find(folder);
        if (group == groups.end()) {
            if (windows.full() && !windows.find(folder)) {
                ++plan.left_out;
                return;
            }
            const Nearest shown = nearest_folder(folder, probe);
            const auto window = windows.open(shown.folder);
            if (!window) {
                ++plan.left_out;
                return;
            }
            group = groups.emplace(folder, Group{*window, shown.exact}).first;
        }
        if (!root && group->second.exact)
            windows.select(group->second.window, path);
    });
    return plan;
}

Plan plan_folders(const std::vector<std::string>& uris, const Probe& probe, std::size_t max_windows) {
    Plan plan;
    Windows windows(plan, max_windows);
    each_path(plan, uris, [&](const std::string& path) {
        if (windows.find(path))
            return;
        const bool root = path == "/";
        if (windows.full()) {
            // Past the cap only an item of a folder already shown is taken.
            bool shown = false;
            if (auto window = root ? std::nullopt : windows.find(parent_of(path))) {
                const Kind kind = probe(path);
                if (kind == Kind::Other)
                    windows.select(*window, path);
                shown = kind != Kind::Folder;
            }
            plan.left_out += shown ? 0 : 1;
            return;
        }
        const Kind kind = root ? Kind::Folder : probe(path);
        if (kind == Kind::Folder) {
            windows.open(path);
        } else if (kind == Kind::Other) {
            // Not a folder: its folder, with it selected.
            if (auto window = windows.open(parent_of(path)))
                windows.select(*window, path);
        } else {
            windows.open(nearest_folder(parent_of(path), probe).folder);
        }
    });
    return plan;
}

Targets plan_properties(const std::vector<std::string>& uris, std::size_t max_paths) {
    Targets out;
    std::unordered_set<std::string> seen;
    for (const auto& uri : uris) {
        const RequestPath r = request_path(uri);
        out.too_long += r.too_long ? 1 : 0;
        if (!r.path || seen.contains(*r.path))
            continue;
        if (out.paths.size() >= max_paths) {
            ++out.left_out;
            continue;
        }
        seen.insert(*r.path);
        out.paths.push_back(*r.path);
    }
    return out;
}

}  // namespace takeover
