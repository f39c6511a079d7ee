#pragma once
// File-type icons from the shared MIME database and the freedesktop icon
// theme (Adwaita when the desktop names none), and the sources of an item's
// own icon: a desktop entry's Icon=, a folder's .directory Icon=, and the XDG
// user folders (Documents, Downloads, ...).
//
// Rendering a theme icon uses QIcon, which is main-thread only; finding an
// own icon's source reads small files and is safe on any thread.

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>

namespace icons {

// Sets Adwaita (falling back to hicolor) when no real theme is set. Main thread.
void ensure_theme();

// The theme icon `name` as a px × px premultiplied image; null when the theme
// has none. Main thread.
QImage theme_icon(const std::string& name, std::uint32_t px);

// The generic icon of a lower-case extension ("" for none), or of a plain
// folder: the MIME type's icon, its generic icon, then the generic document.
// Null only when the theme has none of them. Main thread.
QImage type_icon(const std::string& extension, bool folder, std::uint32_t px);

// Where an item's own icon comes from: an image file or a theme icon name. A
// custom icon (GVfs metadata, native/tl_custom_icon.h) comes first.
struct OwnIcon {
    std::string image_file;  // absolute path of an image, or empty
    std::string theme_name;  // icon theme name, or empty
};
// None for items without an icon of their own. Any thread.
std::optional<OwnIcon> own_icon_source(const std::string& path);

// An image file decoded and scaled into a px × px square; null on failure. Any thread.
QImage image_icon(const std::string& file, std::uint32_t px);

}  // namespace icons
