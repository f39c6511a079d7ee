#include "quick_panel/place.h"

#include <algorithm>

#include "quick_panel/frame.h"

namespace quick_panel {

uint32_t choose_display(settings::QuickOpenScreen setting, const Displays& d) {
    switch (setting) {
        case settings::QuickOpenScreen::Main:
            return d.primary;
        case settings::QuickOpenScreen::ActiveWindow:
            if (d.front_window)
                return d.front_window;
            [[fallthrough]];
        case settings::QuickOpenScreen::Pointer:
            break;
    }
    return d.pointer ? d.pointer : d.primary;
}

Frame panel_frame(const Frame& display, float text_size) {
    Frame f;
    f.width = kPanelWidth;
    f.height = text_size + 34 + 40;
    f.x = display.x + (display.width - kPanelWidth) * 0.5;
    f.y = display.y + display.height * 0.22;
    return f;
}

Frame panel_frame(const Frame& display, const Frame& available, float text_size) {
    Frame f = panel_frame(display, text_size);
    const double left = available.x + kScreenMargin, right = available.x + available.width - kScreenMargin;
    const double top = available.y + kScreenMargin, bottom = available.y + available.height - kScreenMargin;
    f.width = std::max(1.0, std::min(f.width, right - left));
    f.x = std::max(left, std::min(f.x, right - f.width));
    const double tallest = panel_height(true, kListCap, text_size);
    f.y = std::max(top, std::min(f.y, bottom - tallest));
    return f;
}

double panel_room(const Frame& frame, const Frame& available) {
    return std::max(1.0, available.y + available.height - kScreenMargin - frame.y);
}

}  // namespace quick_panel
