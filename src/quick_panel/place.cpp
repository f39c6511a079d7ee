#include "quick_panel/place.h"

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

}  // namespace quick_panel
