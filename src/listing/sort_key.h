#pragma once
// The sort key of a folder view. Stored in settings.json by its variant name
// ("Name", "Modified", ...), matched exactly. Header-only, no allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace listing {

// One byte; the numbering is the order below.
enum class SortKey : std::uint8_t { Name, Modified, Created, Added, LastOpened, Size, Kind };

inline constexpr std::array<std::string_view, 7> sort_key_names{
    "Name", "Modified", "Created", "Added", "LastOpened", "Size", "Kind",
};

constexpr std::string_view name_of(SortKey key) {
    return sort_key_names[static_cast<std::size_t>(key)];
}

// The key whose name is exactly `name`, or nothing.
constexpr std::optional<SortKey> sort_key_from_name(std::string_view name) {
    for (std::size_t i = 0; i < sort_key_names.size(); ++i) {
        if (sort_key_names[i] == name)
            return static_cast<SortKey>(i);
    }
    return std::nullopt;
}

}  // namespace listing
