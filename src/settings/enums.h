#pragma once
// The enumerations of the settings record and their names. In settings.json
// each value is written as its variant's name; the same word is the text form
// other modules build element ids from. Header-only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "listing/sort_key.h"

namespace settings {

// View mode of a folder.
enum class ViewKind : std::uint8_t { Icons, List, Columns, Gallery };
// Grouping of a folder's items.
enum class GroupBy : std::uint8_t { None, Kind, DateModified, DateAdded, Size, Tags };
// An optional list-view column (the name column is always shown).
enum class Column : std::uint8_t { DateModified, DateCreated, DateAdded, DateLastOpened, Size, Kind, Tags };
// A toolbar item of browser windows.
enum class Tool : std::uint8_t { BackForward, View, Group, Share, Tags, Action, NewFolder, Delete, GetInfo, Search };
// The screen the launcher panel opens on.
enum class QuickOpenScreen : std::uint8_t { Pointer, ActiveWindow, Main };

// Variant names, indexed by the enumerator's value.
template <typename E>
struct EnumNames;

template <>
struct EnumNames<ViewKind> {
    static constexpr std::array<std::string_view, 4> names{"Icons", "List", "Columns", "Gallery"};
};
template <>
struct EnumNames<GroupBy> {
    static constexpr std::array<std::string_view, 6> names{"None", "Kind", "DateModified", "DateAdded", "Size", "Tags"};
};
template <>
struct EnumNames<Column> {
    static constexpr std::array<std::string_view, 7> names{
        "DateModified", "DateCreated", "DateAdded", "DateLastOpened", "Size", "Kind", "Tags",
    };
};
template <>
struct EnumNames<Tool> {
    static constexpr std::array<std::string_view, 10> names{
        "BackForward", "View", "Group", "Share", "Tags", "Action", "NewFolder", "Delete", "GetInfo", "Search",
    };
};
template <>
struct EnumNames<QuickOpenScreen> {
    static constexpr std::array<std::string_view, 3> names{"Pointer", "ActiveWindow", "Main"};
};
template <>
struct EnumNames<listing::SortKey> {
    static constexpr const auto& names = listing::sort_key_names;
};

template <typename E>
constexpr std::string_view name_of(E value) {
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// The variant spelled exactly `name`, or nothing.
template <typename E>
constexpr std::optional<E> from_name(std::string_view name) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

}  // namespace settings
