#include "windows/apply.h"

#include <algorithm>
#include <numeric>

namespace windows {

namespace {

constexpr std::size_t kMaxScreens = 16;

}  // namespace

std::size_t screen_of(const Frame& w, const std::vector<Screen>& screens) {
    const float cx = w.x + w.width / 2, cy = w.y + w.height / 2;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Frame& f = screens[i].full;
        if (cx >= f.x && cx < f.x + f.width && cy >= f.y && cy < f.y + f.height)
            return i;
    }
    return 0;
}

Frame at_least(const Frame& place, float min_width, float min_height, const Frame& v) {
    // A place in the right (lower) half grows to the left (upwards), keeping
    // its right (bottom) edge; then the frame is kept inside the screen.
    auto grow = [](float& at, float& size, float least, float from, float extent) {
        if (!(size < least))
            return;
        if (at + size / 2 > from + extent / 2)
            at -= least - size;
        size = least;
        at = std::max(from, std::min(at, from + extent - size));
    };
    Frame f = place;
    grow(f.x, f.width, min_width, v.x, v.width);
    grow(f.y, f.height, min_height, v.y, v.height);
    return f;
}

bool Snapper::apply(Place place) {
    if (place == Place::FullScreen) {
        if (desk_.full_screen)
            desk_.full_screen();
        return true;
    }
    if (desk_.alive)
        std::erase_if(before_, [&](const auto& entry) { return !desk_.alive(entry.first); });
    const std::optional<FrontWindow> window = desk_.front ? desk_.front() : std::nullopt;
    if (!window)
        return false;
    std::vector<Screen> screens = desk_.screens ? desk_.screens() : std::vector<Screen>{};
    if (screens.size() > kMaxScreens)
        screens.resize(kMaxScreens);
    if (screens.empty())
        return false;
    const std::size_t at = screen_of(window->frame, screens);
    float gap = desk_.gap ? desk_.gap() : 0;
    gap = std::clamp(gap, 0.0f, 64.0f);  // NaN stays NaN: treat it as none
    if (!(gap >= 0))
        gap = 0;

    std::optional<Frame> next;
    std::size_t on = at;  // the screen the window goes to
    if (place == Place::NextDisplay || place == Place::PreviousDisplay) {
        const std::size_t n = screens.size();
        if (n < 2)
            return false;
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return screens[a].full.x < screens[b].full.x; });
        const std::size_t j = static_cast<std::size_t>(std::find(order.begin(), order.end(), at) - order.begin());
        on = order[place == Place::NextDisplay ? (j + 1) % n : (j + n - 1) % n];
        next = across(window->frame, screens[at].visible, screens[on].visible);
    } else if (place == Place::Restore) {
        auto it = before_.find(window->key);
        if (it == before_.end())
            return false;
        const Frame frame = it->second;
        before_.erase(it);
        desk_.set(frame);
        return true;
    } else {
        next = target(place, window->frame, screens[at].visible, gap);
    }
    if (!next)
        return false;
    next = at_least(*next, window->min_width, window->min_height, screens[on].visible);
    before_.try_emplace(window->key, window->frame);
    desk_.set(*next);
    return true;
}

}  // namespace windows
