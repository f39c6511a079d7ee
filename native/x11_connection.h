#pragma once
// Shared pieces of the X11 facilities: whether X11 can work in this session,
// a connection owner, the key table from macOS virtual key codes to keysyms
// and the modifier translation. Internal to the platform layer.

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace tl_x11 {

// False under Wayland or with no DISPLAY.
bool session_allows_x11();

struct ConnectionDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

// A new connection to $DISPLAY, or null when X11 isn't available.
Connection connect(xcb_screen_t** screen);

// The keysym of a macOS virtual key code from the hot-key table; none for
// codes outside it.
std::optional<uint32_t> keysym_of(int32_t key_code);

// Carbon modifier bits (cmd 256, shift 512, alt 2048, ctrl 4096) as an X
// modifier mask (Mod4, Shift, Mod1, Control).
uint16_t x_mask_of(uint32_t carbon);

// The masks of Caps Lock and Num Lock, which hot keys ignore.
inline constexpr uint16_t kLockMasks = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

// An interned atom (0 when the server doesn't answer).
xcb_atom_t atom(xcb_connection_t* c, const char* name);

// The typed-key watcher skips this many of XTest's next presses of `key`:
// the ones our own synthetic input is about to post.
void expect_own_presses(xcb_keycode_t key, int count);

// The typed-key watcher's mark window (none while it isn't watching).
xcb_window_t typed_keys_marker();
// While on, the watcher takes every key for the window that had them and
// makes no requests, so it keeps up while the server is held. Turning it on
// waits for the answer to a request the watcher is making.
void keys_stay_in_focus(bool on);

// Posts keys through XTest on a connection of its own, opened once.
class Typist {
public:
    Typist();
    ~Typist();  // lets the server go
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;
    explicit operator bool() const;  // X11 answered

    // Holds the server: no other client's requests (XTest typing included)
    // are served until release(). Keep it short.
    bool hold();
    void release();
    // Sends the watcher a mark: it comes through after every key taken before.
    bool mark();
    // `backspaces` BackSpace presses and then the paste chord in one go:
    // `paste_key` 0 Ctrl+V, 1 Ctrl+Shift+V (terminals), 2 Shift+Insert (xterm),
    // 3 Ctrl+Alt+V (rxvt-unicode).
    bool erase_and_paste(int backspaces, int paste_key);

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
};

// An outer window frame in screen pixels.
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
};

// The frontmost window of the active window's process: the topmost of its
// mapped, normal (or dialog) windows in the stacking order at least 40 x 40
// pixels with decorations. None when there is no such window.
std::optional<Frame> front_app_window();

}  // namespace tl_x11
