#include "style/appearance.h"

namespace style {

std::optional<bool> dark_from_portal(std::uint32_t color_scheme) {
    if (color_scheme == 1)
        return true;
    if (color_scheme == 2)
        return false;
    return std::nullopt;
}

std::optional<bool> dark_from_gsettings(std::string_view output) {
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.remove_suffix(1);
    if (output.size() >= 2 && output.front() == '\'' && output.back() == '\'')
        output = output.substr(1, output.size() - 2);
    if (output == "prefer-dark")
        return true;
    if (output == "prefer-light")
        return false;
    return std::nullopt;
}

}  // namespace style
