// The selection of a tab, kept by path: choosing one item, ranges from the
// anchor, shift moves, and the selected items in display order.

#include "finder/selection.h"

#include <algorithm>
#include <optional>

#include "finder/finder.h"

namespace finder {

namespace {

// Walks the components of a path: "/" first for an absolute path, then each
// name; empty and "." components are skipped.
class Components {
public:
    explicit Components(std::string_view path) : path_(path), root_(!path.empty() && path.front() == '/') {}

    std::optional<std::string_view> next() {
        if (root_) {
            root_ = false;
            return std::string_view("/");
        }
        while (pos_ < path_.size()) {
            std::size_t end = path_.find('/', pos_);
            if (end == std::string_view::npos)
                end = path_.size();
            std::string_view part = path_.substr(pos_, end - pos_);
            pos_ = end + 1;
            if (!part.empty() && part != ".")
                return part;
        }
        return std::nullopt;
    }

private:
    std::string_view path_;
    bool root_;
    std::size_t pos_ = 0;
};

}  // namespace

std::strong_ordering compare_paths(std::string_view a, std::string_view b) {
    Components ca(a), cb(b);
    while (true) {
        auto x = ca.next();
        auto y = cb.next();
        if (!x || !y)
            return x.has_value() <=> y.has_value();
        if (int c = x->compare(*y); c != 0)
            return c <=> 0;
    }
}

PathKey::PathKey(std::string_view path) {
    Components parts(path);
    while (auto part = parts.next()) {
        if (*part == "/") {
            text_ = "/";
            continue;
        }
        if (!text_.empty() && text_.back() != '/')
            text_ += '/';
        text_ += *part;
    }
}

bool operator==(const PathSet& a, const PathSet& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const auto& x, const auto& y) { return compare_paths(x, y) == 0; });
}

bool operator==(const PathSet& a, const std::set<std::string>& b) {
    return a == PathSet(b.begin(), b.end());
}

void Finder::select_only(std::optional<std::size_t> index) {
    selection.clear();
    if (index && *index < items.size()) {
        selection.insert(items[*index].path);
        cursor = index;
        anchor = items[*index].path;
    } else {
        cursor.reset();
        anchor.reset();
    }
    Q_EMIT selection_changed();
}

void Finder::extend_to(std::size_t index) {
    if (index >= items.size())
        return;
    std::optional<std::size_t> from;
    if (anchor) {
        for (std::size_t i = 0; i < items.size() && !from; ++i)
            if (compare_paths(items[i].path, *anchor) == 0)
                from = i;
    }
    if (!from && cursor && *cursor < items.size())
        from = cursor;
    const std::size_t start = from.value_or(index);
    const std::size_t lo = std::min(start, index), hi = std::max(start, index);
    PathSet range;
    for (std::size_t i = lo; i <= hi; ++i)
        range.insert(items[i].path);
    selection = std::move(range);
    cursor = index;
    Q_EMIT selection_changed();
}

void Finder::extend_by(long delta) {
    if (!cursor || *cursor >= items.size()) {
        select_by(delta);
        return;
    }
    if (items.empty())
        return;
    const long step = view == settings::ViewKind::Icons ? static_cast<long>(std::max<std::size_t>(1, grid_columns)) : 1;
    const long last = static_cast<long>(items.size()) - 1;
    const auto target = static_cast<std::size_t>(std::clamp(static_cast<long>(*cursor) + delta * step, 0L, last));
    if (!anchor)
        anchor = items[*cursor].path;
    extend_to(target);
    scroll_to(target);
    Q_EMIT changed();
}

std::vector<listing::Entry> Finder::selected_entries() const {
    std::vector<listing::Entry> out;
    if (selection.empty())  // no pass over a large folder's items for nothing
        return out;
    const PathLookup chosen(selection);
    for (const auto& e : items)
        if (chosen.contains(e.path))
            out.push_back(e);
    return out;
}

std::vector<std::string> Finder::selection_paths() const {
    std::vector<std::string> out;
    if (selection.empty())
        return out;
    const PathLookup chosen(selection);
    for (const auto& e : items)
        if (chosen.contains(e.path))
            out.push_back(e.path);
    return out;
}

std::size_t Finder::selected_count() const {
    if (selection.empty())
        return 0;
    const PathLookup chosen(selection);
    return static_cast<std::size_t>(
        std::count_if(items.begin(), items.end(), [&](const listing::Entry& e) { return chosen.contains(e.path); }));
}

namespace {

// True when the text is its own normal form (PathKey): no empty or "."
// component and no trailing "/" apart from the root's.
bool is_normal(std::string_view path) {
    if (path.empty() || path == "/")
        return true;
    std::size_t start = path.front() == '/' ? 1 : 0;
    while (true) {
        std::size_t end = path.find('/', start);
        std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() || part == ".")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

}  // namespace

void PathLookup::add(std::string_view path) {
    if (is_normal(path)) {
        keys_.push_back(path);
    } else {
        owned_.push_back(PathKey(path).str());
        keys_.push_back(owned_.back());
    }
}

void PathLookup::build() {
    std::size_t size = 8;
    while (size < keys_.size() * 2)
        size *= 2;
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        std::size_t at = std::hash<std::string_view>{}(keys_[i]) & mask;
        while (slots_[at] != 0) {
            if (keys_[slots_[at] - 1] == keys_[i])
                break;  // the same path given twice
            at = (at + 1) & mask;
        }
        slots_[at] = static_cast<std::uint32_t>(i + 1);
    }
}

bool PathLookup::contains(std::string_view path) const {
    if (keys_.empty())
        return false;
    std::string normal;
    if (!is_normal(path)) {
        normal = PathKey(path).str();
        path = normal;
    }
    const std::size_t mask = slots_.size() - 1;
    const std::size_t hash = std::hash<std::string_view>{}(path);
    for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
        if (keys_[slots_[at] - 1] == path)
            return true;
    }
    return false;
}

std::unordered_set<PathKey> path_keys(const std::vector<std::string>& paths) {
    std::unordered_set<PathKey> out;
    out.reserve(paths.size());
    for (const auto& p : paths)
        out.emplace(p);
    return out;
}

}  // namespace finder
