#include <unistd.h>

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <chrono>

#include "hotkeys/hotkeys.h"
#include "native/client_list.h"
#include "native/tl_screens.h"
#include "native/tl_windows.h"
#include "settings/global.h"
#include "windows/apply.h"
#include "windows/snapping.h"

namespace windows {

namespace {

Desk system_desk() {
    Desk d;
    d.front = []() -> std::optional<FrontWindow> {
        double x = 0, y = 0, w = 0, h = 0;
        int32_t pid = 0;
        uint64_t key = 0;
        if (!tl_window_get(&x, &y, &w, &h, &pid, &key))
            return std::nullopt;
        double least_w = 0, least_h = 0;
        tl_window_min_size(&least_w, &least_h);
        // The server's pixels to the screens' coordinates and back.
        const double pixels_w = w, pixels_h = h;
        tl_frame_from_pixels(&x, &y, &w, &h);
        if (pixels_w > 0 && pixels_h > 0)
            least_w *= w / pixels_w, least_h *= h / pixels_h;
        return FrontWindow{{float(x), float(y), float(w), float(h)}, key, float(least_w), float(least_h)};
    };
    d.screens = [] {
        double raw[16 * 8];
        const int32_t n = tl_screens(raw, 16);
        std::vector<Screen> out;
        for (int32_t i = 0; i < n; ++i) {
            const double* s = raw + i * 8;
            out.push_back({{float(s[0]), float(s[1]), float(s[2]), float(s[3])},
                           {float(s[4]), float(s[5]), float(s[6]), float(s[7])}});
        }
        return out;
    };
    d.set = [](const Frame& f) {
        double x = f.x, y = f.y, w = f.width, h = f.height;
        tl_frame_to_pixels(&x, &y, &w, &h);
        tl_window_set(x, y, w, h);
    };
    d.full_screen = [] { tl_window_full_screen(); };
    d.gap = [] { return settings::installed() ? settings::current().window_gap : 0.0f; };
    d.alive = [](std::uint64_t key) {
        // Until the window manager's list has been read, every window counts as there.
        auto& watcher = client_list::shared();
        if (!watcher.available() || watcher.generation() == 0)
            return true;
        const auto window = static_cast<std::uint32_t>(key & 0xFFFF'FFFFu);
        const auto pid = static_cast<std::int32_t>(key >> 32);
        const auto clients = watcher.clients();
        return !clients || std::any_of(clients->begin(), clients->end(), [&](const client_list::Client& c) {
            return c.window == window && c.pid == pid;
        });
    };
    return d;
}

Snapper& snapper() {
    static auto* s = new Snapper(system_desk());
    return *s;
}

constexpr auto kSettleStep = std::chrono::milliseconds(25);
constexpr auto kSettleLimit = std::chrono::seconds(5);

// Whether the active window can be given a place: another application's, or
// one of ours that is still shown. A panel of ours that just closed may stay
// the active window for a moment, and no window may be active in between.
bool front_settled() {
    double x = 0, y = 0, w = 0, h = 0;
    int32_t pid = 0;
    uint64_t key = 0;
    if (!tl_window_get(&x, &y, &w, &h, &pid, &key))
        return false;
    if (pid != static_cast<int32_t>(::getpid()))
        return true;
    const auto id = static_cast<WId>(key & 0xFFFF'FFFFu);
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() && window->winId() == id)
            return window->isVisible();
    }
    return false;
}

void place_when_settled(Place place, std::chrono::steady_clock::time_point until) {
    if (front_settled()) {
        apply(place);
        return;
    }
    if (std::chrono::steady_clock::now() >= until)
        return;
    QTimer::singleShot(kSettleStep, qApp, [place, until] { place_when_settled(place, until); });
}

}  // namespace

bool apply(Place place) {
    return snapper().apply(place);
}

void apply_when_settled(Place place) {
    place_when_settled(place, std::chrono::steady_clock::now() + kSettleLimit);
}

void init() {
    static bool done = false;
    if (done)
        return;
    done = true;
    hotkeys::handlers().snap = [](int n) {
        if (n >= 0 && n < static_cast<int>(kPlaces))
            apply(static_cast<Place>(n));
    };
}

}  // namespace windows
