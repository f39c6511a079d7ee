#include "tab_view/geometry.h"

#include <algorithm>
#include <cmath>

namespace tab_view {

TabWidths tab_widths(float window_width, std::uint8_t pane, bool show_sidebar, bool show_preview_pane) {
    const float w = window_width;
    TabWidths t;
    t.sidebar = show_sidebar && pane != 1;
    t.preview = show_preview_pane && pane == 2;
    const float s = show_sidebar ? kSidebarWidth : 0;
    switch (pane) {
        case 2:
            t.left = t.sidebar ? kSidebarWidth : 0;
            t.right = w;
            break;
        case 0:
            t.left = s;
            t.right = s + std::floor((w - s - 1) / 2);
            break;
        default:
            t.left = 0;
            t.right = (w - s - 1) - std::floor((w - s - 1) / 2);
            break;
    }
    t.right = std::max(t.right, t.left);
    t.content_width = t.right - t.left;
    t.area_width = std::max(0.0f, t.content_width - (t.preview ? kPreviewWidth : 0));
    return t;
}

std::uint32_t grid_columns(float area_width, float icon_size) {
    const float cell = std::max(icon_size + 44, 90.0f);
    const float n = std::floor((area_width - 16) / cell);
    return n < 1 ? 1u : static_cast<std::uint32_t>(n);
}

}  // namespace tab_view
