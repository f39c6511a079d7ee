#pragma once
// Paths as selection keys: two texts name the same path when their
// components are equal, so "/a//b/" and "/a/b" are one key ("." components
// don't count either; an absolute path never equals a relative one). The
// tab keeps its selection in a PathSet, which looks paths up this way, so a
// selection survives re-listing, re-sorting and paths written with extra
// separators.
//
// The selection operations themselves are methods of finder::Finder
// (select_only, extend_to, extend_by, selected_entries, selection_paths;
// selection.cpp). Costs: a comparison walks both texts once and allocates
// nothing; PathKey holds the normalised text. Any thread (pure functions).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace finder {

// Orders paths by their components (byte order within a component; a path
// that is a prefix of another, component-wise, comes first).
std::strong_ordering compare_paths(std::string_view a, std::string_view b);

struct PathLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compare_paths(a, b) < 0; }
};

// A path in normal form: components joined by single "/", a leading "/" for
// absolute paths, no trailing "/" (except the root itself).
class PathKey {
public:
    PathKey() = default;
    explicit PathKey(std::string_view path);
    const std::string& str() const { return text_; }
    bool operator==(const PathKey&) const = default;
    auto operator<=>(const PathKey& other) const { return compare_paths(text_, other.text_); }

private:
    std::string text_;
};

// A set of paths compared by components. Holds the texts as inserted.
class PathSet : public std::set<std::string, PathLess> {
public:
    using std::set<std::string, PathLess>::set;
    PathSet(std::initializer_list<std::string> paths) : std::set<std::string, PathLess>(paths) {}

    bool contains(std::string_view path) const { return find(path) != end(); }
};

// Same paths, component-wise, in both sets.
bool operator==(const PathSet& a, const PathSet& b);
bool operator==(const PathSet& a, const std::set<std::string>& b);

}  // namespace finder

template <>
struct std::hash<finder::PathKey> {
    std::size_t operator()(const finder::PathKey& key) const noexcept { return std::hash<std::string>{}(key.str()); }
};

namespace finder {

// The paths' keys, for matching many paths against a long listing in a
// hash set (PathSet compares texts instead: no allocation, a log factor).
std::unordered_set<PathKey> path_keys(const std::vector<std::string>& paths);

// Paths looked up many times over, such as every row of a large folder
// against its selection: hashed by normal form in one flat table, so a
// lookup reads the text once and allocates only for a text that is not in
// normal form, where a PathSet walks the components of about log2(size)
// paths. Holds views of the texts it is given: they must outlive it.
class PathLookup {
public:
    PathLookup() = default;
    template <class It>
    PathLookup(It first, It last) {
        for (; first != last; ++first)
            add(*first);
        build();
    }
    explicit PathLookup(const PathSet& paths) : PathLookup(paths.begin(), paths.end()) {}

    bool contains(std::string_view path) const;

private:
    void add(std::string_view path);
    void build();

    std::vector<std::string_view> keys_;
    std::deque<std::string> owned_;     // normal forms of the texts that were not
    std::vector<std::uint32_t> slots_;  // 1 + index into keys_, 0 when free; a power of two long
};

}  // namespace finder
