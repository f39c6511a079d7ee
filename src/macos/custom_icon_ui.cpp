#include "macos/custom_icon_ui.h"

#include "macos/bridge.h"
#include "native/tl_files.h"

namespace macos {

std::optional<std::string> set_icon(const std::string& path, bool clear) {
    auto c_path = CString::of(path);
    if (!c_path)
        return "bad path";
    return take(tl_set_icon(c_path->get(), clear ? 1 : 0));
}

}  // namespace macos
