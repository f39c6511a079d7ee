#pragma once
// Reading the desktop's light or dark choice from its usual sources: the
// desktop portal's org.freedesktop.appearance color-scheme value, GNOME's
// org.gnome.desktop.interface color-scheme setting and GTK's settings.ini. Pure parsers; the calls
// that ask the desktop are in style/appearance_ui.h.

#include <cstdint>
#include <optional>
#include <string_view>

namespace style {

// Portal value: 1 prefers dark, 2 prefers light, 0 (no preference) and
// anything else: nullopt, so the next source decides.
std::optional<bool> dark_from_portal(std::uint32_t color_scheme);

// Output of `gsettings get org.gnome.desktop.interface color-scheme`:
// 'prefer-dark' -> true, 'prefer-light' -> false, 'default' and anything
// else -> nullopt.
std::optional<bool> dark_from_gsettings(std::string_view output);

// A GTK settings.ini keyfile (gtk-3.0 or gtk-4.0): in its [Settings] group
// gtk-application-prefer-dark-theme true/1 or a gtk-theme-name ending in
// "-dark" (any case) -> true; else prefer-dark false/0 -> false; else nullopt.
std::optional<bool> dark_from_gtk_settings(std::string_view ini);

}  // namespace style
