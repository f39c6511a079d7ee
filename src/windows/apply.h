#pragma once
// Snapping the front window: picks its screen, computes the place's frame,
// remembers the frame before the first snap of a series (Restore) and sets
// the new frame. The desktop is injected (Desk), so the steps run without X.
//
// The Restore memory is keyed by the window and its process together (X11
// reuses window ids) and forgets windows that are gone, so Restore never
// moves an unrelated later window. Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "windows/place.h"

namespace windows {

struct Screen {
    Frame visible;  // without panels
    Frame full;
};

struct FrontWindow {
    Frame frame;
    std::uint64_t key = 0;  // window id ^ pid << 32
    // The least frame size the window takes (0 where it names none): a
    // place smaller than that grows and stays inside the screen.
    float min_width = 0, min_height = 0;
};

struct Desk {
    std::function<std::optional<FrontWindow>()> front;
    std::function<std::vector<Screen>()> screens;  // at most 16 used
    std::function<void(const Frame&)> set;
    std::function<void()> full_screen;
    std::function<float()> gap;                    // window_gap
    std::function<bool(std::uint64_t key)> alive;  // the window still exists
};

class Snapper {
public:
    explicit Snapper(Desk desk) : desk_(std::move(desk)) {}
    // Moves the front window to the place; false when nothing was moved.
    bool apply(Place place);
    std::size_t remembered() const { return before_.size(); }

private:
    Desk desk_;
    std::map<std::uint64_t, Frame> before_;
};

// `place` grown to the least size asked: a place in the right (lower) half
// of `visible` keeps its right (bottom) edge, one in the other its left (top)
// edge, and the frame is then kept inside `visible`.
Frame at_least(const Frame& place, float min_width, float min_height, const Frame& visible);

// The screen holding the frame's centre (left and top edges in, right and
// bottom out); the first screen when none does.
std::size_t screen_of(const Frame& window, const std::vector<Screen>& screens);

}  // namespace windows
