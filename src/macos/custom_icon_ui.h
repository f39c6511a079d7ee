#pragma once
// Typed call over tl_set_icon (native/tl_files.h): the clipboard's image as an
// item's custom icon, or removing it. Reads the clipboard on the main thread
// and runs gio: call it where a short wait is acceptable.

#include <optional>
#include <string>

namespace macos {

// clear false: paste the clipboard's image as the item's icon; true: remove
// the custom icon. None on success, else the error text ("bad path" for a NUL
// byte).
std::optional<std::string> set_icon(const std::string& path, bool clear);

}  // namespace macos
