#pragma once
// The widths of a file-manager tab: where its main column stands in the
// window for each pane, the file area's width beside the preview pane, and
// the icon grid's column count. Pure arithmetic; any thread.

#include <cstdint>

namespace tab_view {

inline constexpr float kSidebarWidth = 196;
inline constexpr float kPreviewWidth = 260;

struct TabWidths {
    float left = 0;           // left edge of the main column in the window
    float right = 0;          // right edge (the right pane's from its own left edge)
    float content_width = 0;  // right - left
    float area_width = 0;     // content_width without the preview pane
    bool sidebar = false;     // the sidebar is part of the tab
    bool preview = false;     // the preview pane is part of the tab
};

// `pane` 0 left of two, 1 right of two, 2 only; `window_width` W in points.
TabWidths tab_widths(float window_width, std::uint8_t pane, bool show_sidebar, bool show_preview_pane);

// max(1, floor((area - 16) / max(icon + 44, 90))).
std::uint32_t grid_columns(float area_width, float icon_size);

}  // namespace tab_view
