#include "style/appearance.h"

#include <string>

#include "text/ascii.h"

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

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<bool> dark_from_gtk_settings(std::string_view ini) {
    bool in_settings = false;
    std::optional<bool> prefer, theme;
    while (!ini.empty()) {
        const auto nl = ini.find('\n');
        std::string_view line = trimmed(ini.substr(0, nl));
        ini = nl == std::string_view::npos ? std::string_view() : ini.substr(nl + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            in_settings = line == "[Settings]";
            continue;
        }
        const auto eq = line.find('=');
        if (!in_settings || eq == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, eq));
        const std::string value = ascii::lower(trimmed(line.substr(eq + 1)));
        if (key == "gtk-application-prefer-dark-theme") {
            if (value == "1" || value == "true")
                prefer = true;
            else if (value == "0" || value == "false")
                prefer = false;
        } else if (key == "gtk-theme-name" && value.ends_with("-dark")) {
            theme = true;
        }
    }
    if (prefer == true || theme)
        return true;
    return prefer;
}

}  // namespace style
