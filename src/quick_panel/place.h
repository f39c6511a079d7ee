#pragma once
// Where the launcher panel opens: which display (by the setting
// quick_open_screen), and the window's first frame on it; and whether a
// deactivation closes it.
//
// Pure functions; any thread.

#include <cstdint>
#include <optional>

#include "settings/enums.h"

namespace quick_panel {

inline constexpr double kPanelWidth = 680;

// Display ids as the platform layer gives them; 0 is none.
struct Displays {
    uint32_t pointer = 0;       // under the pointer
    uint32_t front_window = 0;  // holding the front application's window
    uint32_t primary = 0;
};

// Pointer: the pointer's display, else the primary one. ActiveWindow: the
// front window's, else the pointer's, else the primary one. Main: the primary
// one. 0 when none is known (nothing opens).
uint32_t choose_display(settings::QuickOpenScreen setting, const Displays& displays);

struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Frame&) const = default;
};

// The panel's frame on a display's full bounds before any rows are laid out:
// 680 wide, text size + 34 + 40 high, centred across, its top at 22 % of the
// height. `text_size` is the panel font's (already clamped).
Frame panel_frame(const Frame& display, float text_size);

// Keeps from the edges of the display's available area.
inline constexpr double kScreenMargin = 16;

// The first frame kept inside `available` (the display's area less panels
// and docks), kScreenMargin from its edges: narrower than 680 where the area
// is, and its top moved up from 22 % just as far as the tallest panel (a
// message and a full list) needs to fit below it, never above the area.
Frame panel_frame(const Frame& display, const Frame& available, float text_size);
// The height the panel may grow to from `frame`'s top: down to kScreenMargin
// above the bottom of `available`.
double panel_room(const Frame& frame, const Frame& available);

// The toolkit's word that another window became active closes the panel only
// when the panel has held the keyboard focus and the server's focus
// (`server_focus`: 1 in the panel, 0 elsewhere, -1 unknown) isn't in it now.
// A hot key's grab makes the server send focus events for the window that
// had the focus before the panel, and the toolkit can apply one of them after
// it has marked the panel active: that is no choice of the user's.
inline bool closes_on_deactivation(bool held_focus, int server_focus) {
    return held_focus && server_focus != 1;
}

}  // namespace quick_panel
