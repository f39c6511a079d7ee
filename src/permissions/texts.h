#pragma once
// What a permission's row shows, in the Settings window's Permissions page and
// in the first-run guide: one table, in the order of permissions::Permission.
//
// std only; any thread.

#include <cstdint>
#include <string_view>

#include "permissions/permissions.h"

namespace permissions {

inline constexpr std::size_t kPermissionCount = 7;

struct Text {
    std::string_view title;
    std::string_view description;
    std::string_view symbol;
    std::uint32_t tint = 0;  // 0xRRGGBB of its icon tile
    // What to do on Linux when this system has the permission but it is off.
    std::string_view hint;
    // Why this system can't give it, shown instead of a button.
    std::string_view unavailable;
};

// The row of `p`; a value past the last reads as the last.
const Text& text(Permission p);

}  // namespace permissions
