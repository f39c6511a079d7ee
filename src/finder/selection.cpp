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
    for (const auto& e : items)
        if (selection.contains(e.path))
            out.push_back(e);
    return out;
}

std::vector<std::string> Finder::selection_paths() const {
    std::vector<std::string> out;
    if (selection.empty())
        return out;
    for (const auto& e : items)
        if (selection.contains(e.path))
            out.push_back(e.path);
    return out;
}

std::size_t Finder::selected_count() const {
    if (selection.empty())
        return 0;
    return static_cast<std::size_t>(
        std::count_if(items.begin(), items.end(), [&](const listing::Entry& e) { return selection.contains(e.path); }));
}

std::unordered_set<PathKey> path_keys(const std::vector<std::string>& paths) {
    std::unordered_set<PathKey> out;
    out.reserve(paths.size());
    for (const auto& p : paths)
        out.emplace(p);
    return out;
}

}  // namespace finder
