#pragma once
// The application's file-manager windows: the shared search seam every tab
// takes, the registry of open windows with the front window, the operations
// the rest of the application uses to bring a folder, the Trash, the split or
// a tidy-up to the front window, the choice of a new window's frame, and
// files promised by other applications' drags.
//
// The model makes no window itself: the view layer installs a WindowSystem
// whose make_window wraps a new Browser in a window (and reports activations
// with Browsers::note_activated, so the front window is the most recently
// activated one). Without one (model tests), open() still builds and
// registers the Browser.
//
// Main thread only, except on_promised, which may run on any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser.h"

namespace browser {

// The application's search seam (null: the engine did not start); tabs take it.
void set_shared(std::shared_ptr<finder::SearchPort> search);
std::shared_ptr<finder::SearchPort> shared();

// A rectangle in screen coordinates (x, y of the top-left corner).
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

inline constexpr float kDefaultWidth = 1100, kDefaultHeight = 700;
inline constexpr float kMinWidth = 720, kMinHeight = 400;

// The frame of a new window: the saved frame when it is at least 720 × 400
// and its top strip lies on one of `screens` (available areas, the main
// screen first), else 1100 × 700 centred on the main screen; then moved by
// the cascade offset 24 × (open_windows mod 8) right and down. All in
// device-independent units.
Rect choose_frame(const std::optional<std::array<float, 4>>& saved, const std::vector<Rect>& screens,
                  std::size_t open_windows);

// What the view layer lends the model.
struct WindowSystem {
    std::function<std::vector<Rect>()> screens;              // available areas, main screen first
    std::function<std::size_t()> window_count;               // the application's open windows of any kind
    std::function<bool(Browser&, const Rect&)> make_window;  // false: the window could not be made
    std::function<void(Browser&)> raise;                     // bring the window to the front
    std::function<void()> activate_app;
    // Device pixels per device-independent unit on the main screen (1 when
    // unset). The saved frame is kept in device pixels, so that a window
    // keeps its size on the screen when the scale factor changes between
    // runs; a window shown is fitted to its screen.
    std::function<double()> scale;
};
// The saved frame (device pixels) in device-independent units at `scale`,
// and back.
std::array<float, 4> frame_from_saved(const std::array<float, 4>& saved, double scale);
std::array<float, 4> frame_to_save(const std::array<float, 4>& frame, double scale);
// The window system's scale; 1 without one.
double screen_scale();
void set_window_system(WindowSystem system);

// The registry of open windows.
class Browsers {
public:
    static Browsers& instance();
    void add(Browser* browser);
    // Most recently activated first; windows never activated follow in the
    // order they were opened.
    void note_activated(std::uint64_t id);
    Browser* find(std::uint64_t id) const;
    std::vector<Browser*> all() const;
    Browser* front() const;

private:
    std::vector<QPointer<Browser>> order_;  // front first
};

// Registers the window actions and their default key bindings and sets up
// the promised-files channel. Once, at start-up.
void init();

// Opens a window on `folder`; null when it could not be made.
Browser* open(const std::string& folder, std::optional<std::string> select = std::nullopt);
Browser* front_browser();
std::optional<std::string> front_folder();
// Brings a window forward (opening one on `folder`, or the new-window folder,
// when none is open); navigates its primary tab to `folder` and, with
// `whole_mac`, searches everywhere.
void show(std::optional<std::string> folder, bool whole_mac);
void show_trash();
void toggle_dual_pane();
// Brings a window on `folder` forward (as show does) and, 300 ms later, tidies
// its primary tab's folder as the tab's own Tidy Up does (the handler, when
// one is installed, instead).
void tidy_up(std::optional<std::string> folder);
void set_tidy_up_handler(std::function<void(finder::Finder&)> handler);
// The folder a new window opens on: the setting new_window_folder when it
// names a folder, else the home folder, else "/".
std::string new_window_folder();

// The platform's callback for files promised by another application's drag
// onto the window registered with `tag` (a browser id); `text` holds the
// paths joined by line feeds. The files are moved into the primary tab's
// drop folder; when it has none, the tab shows a notice and the files stay.
void on_promised(std::uint64_t tag, const char* text);

}  // namespace browser
