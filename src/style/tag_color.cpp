#include "style/tag_color.h"

namespace style {
namespace {

// sRGB of colour numbers 1 to 7.
constexpr unsigned kTagRgb[] = {0x8E8E93, 0x34C759, 0xAF52DE, 0x0A84FF, 0xFFCC00, 0xFF3B30, 0xFF9500};

struct NamedTag {
    std::string_view name;
    std::uint8_t number;
};
constexpr NamedTag kStandardNames[] = {
    {"Gray", 1}, {"Grey", 1}, {"Green", 2}, {"Purple", 3}, {"Blue", 4}, {"Yellow", 5}, {"Red", 6}, {"Orange", 7},
};

}  // namespace

std::optional<Hsla> tag_color(std::uint8_t number) {
    if (number == 0 || number > std::size(kTagRgb))
        return std::nullopt;
    return hex(kTagRgb[number - 1]);
}

std::uint8_t standard_tag_number(std::string_view name) {
    for (const NamedTag& t : kStandardNames) {
        if (t.name == name)
            return t.number;
    }
    return 0;
}

}  // namespace style
