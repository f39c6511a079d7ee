// Global hot keys: passive key grabs on the root window of a connection of
// our own, whose events a watcher thread reads and reports by id.

#include <poll.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "native/tl_x11.h"
#include "native/wake_fd.h"
#include "native/x11_connection.h"

namespace {

constexpr uint32_t kIds = 128;
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

struct Grab {
    std::vector<xcb_keycode_t> keycodes;
    uint16_t mask = 0;
};

struct HotKeys {
    std::mutex mutex;  // guards everything below except `callback`
    tl_x11::Connection connection;
    xcb_screen_t* screen = nullptr;
    xcb_key_symbols_t* symbols = nullptr;
    std::array<std::optional<Grab>, kIds> grabs;
    std::atomic<void (*)(uint32_t)> callback{nullptr};
    // Ids whose press holds the typing that follows (tl_hot_key_holds_typing).
    std::array<std::atomic<bool>, kIds> holds{};
    // Asks the watcher to hand the held typing on.
    tl_internal::WakeFd wake;
    std::atomic<bool> release{false};
};

// What was typed while the keyboard was held: key presses and releases in order.
struct Typed {
    bool press;
    xcb_keycode_t code;
};

// The longest the keyboard is held when nobody hands the typing on.
constexpr auto kHoldLimit = std::chrono::milliseconds(1500);

HotKeys& state() {
    static HotKeys* s = new HotKeys;  // lives as long as its watcher thread
    return *s;
}

// Lets the keyboard go and types what was held into the window that has the
// focus now, after the events still on their way. The server is held
// meanwhile, so that keys other clients send (input methods, xdotool) come
// after the held ones, not between the keyboard's release and their replay.
void hand_on(xcb_connection_t* c, std::vector<Typed>& typed) {
    xcb_grab_server(c);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c)) {
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
            typed.push_back({type == XCB_KEY_PRESS, reinterpret_cast<xcb_key_press_event_t*>(e)->detail});
        std::free(e);
    }
    // A key still held has its press replayed while the server counts it
    // down, which the server drops: it is let up first.
    std::array<bool, 256> held{};
    for (const Typed& t : typed)
        held[t.code] = t.press;
    for (size_t code = 0; code < held.size(); ++code)
        if (held[code])
            xcb_test_fake_input(c, XCB_KEY_RELEASE, static_cast<xcb_keycode_t>(code), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                                0);
    // A release is typed only after its press was. A key pressed and not yet
    // let up stays down, as it is on the keyboard: a Shift still held goes on
    // shifting the keys that follow, and its own release comes later.
    std::array<bool, 256> down{};
    for (const Typed& t : typed) {
        if (!t.press && !down[t.code])
            continue;
        down[t.code] = t.press;
        xcb_test_fake_input(c, t.press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, t.code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_ungrab_server(c);
    xcb_flush(c);
    typed.clear();
}

void watch(xcb_connection_t* c, xcb_window_t root) {
    auto& s = state();
    std::vector<Typed> typed;
    bool holding = false;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        if (holding && (s.release.exchange(false) || std::chrono::steady_clock::now() - since >= kHoldLimit)) {
            holding = false;
            hand_on(c, typed);
        }
        // Outside a hold nothing but an event can end the wait.
        xcb_generic_event_t* event = holding ? xcb_poll_for_event(c) : xcb_wait_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c))
                return;
            pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {s.wake.fd(), POLLIN, 0}};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                kHoldLimit - (std::chrono::steady_clock::now() - since));
            ::poll(fds, s.wake.valid() ? 2 : 1, holding ? static_cast<int>(std::max<int64_t>(left.count(), 1)) : -1);
            if (fds[1].revents & POLLIN)
                s.wake.drain();
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (holding && type == XCB_KEY_RELEASE)
            typed.push_back({false, reinterpret_cast<xcb_key_release_event_t*>(event)->detail});
        if (type == XCB_KEY_PRESS) {
            auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            const uint16_t mask = press->state & ~tl_x11::kLockMasks & 0xff;
            std::optional<uint32_t> hit;
            {
                std::lock_guard lock(s.mutex);
                for (uint32_t id = 0; id < kIds && !hit; ++id) {
                    const auto& g = s.grabs[id];
                    if (!g || g->mask != mask)
                        continue;
                    for (auto k : g->keycodes)
                        if (k == press->detail)
                            hit = id;
                }
            }
            if (hit && !holding && s.holds[*hit].load()) {
                // The grab the press started becomes a grab of the whole
                // keyboard, so that keys typed before the window they are
                // meant for has the focus wait for it.
                auto* r = xcb_grab_keyboard_reply(
                    c, xcb_grab_keyboard(c, 0, root, press->time, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
                holding = r && r->status == XCB_GRAB_STATUS_SUCCESS;
                std::free(r);
                s.release.store(false);
                since = std::chrono::steady_clock::now();
            } else if (!hit && holding) {
                typed.push_back({true, press->detail});
            }
            // A hot key's press froze the keyboard (its grab is synchronous),
            // so that no key typed right after it goes past the hold above
            // before it is in place: the keyboard goes on now. Every press
            // thaws it, also one of a grab removed meanwhile.
            xcb_allow_events(c, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
            xcb_flush(c);
            if (auto* cb = s.callback.load(); hit && cb)
                cb(*hit);
        }
        std::free(event);
    }
}

// Opens the connection and starts its watcher on first use; caller holds the lock.
bool ensure_connection(HotKeys& s) {
    if (s.connection && xcb_connection_has_error(s.connection.get())) {
        // The server went away: its watcher ends by itself and still reads the
        // dead connection, so it is left to it; the grabs went with the server.
        (void)s.connection.release();
        s.symbols = nullptr;
        for (auto& g : s.grabs)
            g.reset();
    }
    if (s.connection)
        return true;
    s.connection = tl_x11::connect(&s.screen);
    if (!s.connection)
        return false;
    s.symbols = xcb_key_symbols_alloc(s.connection.get());
    std::thread(watch, s.connection.get(), s.screen->root).detach();
    return true;
}

// Returns once the server has let go: a request of another client that comes
// after may take the combination.
void ungrab(HotKeys& s, const Grab& g) {
    xcb_connection_t* c = s.connection.get();
    for (auto k : g.keycodes)
        for (auto lock : kLockVariants)
            xcb_ungrab_key(c, k, s.screen->root, g.mask | lock);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Whether another client holds the combination: a grab of our own that
// BadAccess refuses (released at once when it succeeds).
bool held_elsewhere(int32_t key_code, uint32_t carbon) {
    auto& s = state();
    {
        // One of our own hot keys is no clash.
        std::lock_guard lock(s.mutex);
        const uint16_t mask = tl_x11::x_mask_of(carbon);
        const auto keysym = tl_x11::keysym_of(key_code);
        xcb_keycode_t* codes = keysym && s.symbols ? xcb_key_symbols_get_keycode(s.symbols, *keysym) : nullptr;
        bool ours = false;
        if (codes && codes[0] != XCB_NO_SYMBOL)
            for (const auto& g : s.grabs)
                if (g && g->mask == mask)
                    for (auto k : g->keycodes)
                        ours = ours || k == codes[0];
        std::free(codes);
        if (ours)
            return false;
    }
    xcb_screen_t* screen = nullptr;
    auto c = tl_x11::connect(&screen);
    const auto keysym = tl_x11::keysym_of(key_code);
    if (!c || !keysym)
        return false;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c.get());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, *keysym);
    bool held = false;
    if (codes && codes[0] != XCB_NO_SYMBOL) {
        const uint16_t mask = tl_x11::x_mask_of(carbon);
        auto cookie =
            xcb_grab_key_checked(c.get(), 1, screen->root, mask, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* e = xcb_request_check(c.get(), cookie)) {
            held = true;
            std::free(e);
        } else {
            xcb_ungrab_key(c.get(), codes[0], screen->root, mask);
        }
    }
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return held;
}

struct SystemShortcut {
    int32_t number;
    int32_t key_code;
    uint32_t carbon;
};
constexpr SystemShortcut kSystemShortcuts[] = {
    {28, 20, 512 | 256},   {29, 20, 4096 | 512 | 256},
    {30, 21, 512 | 256},   {31, 21, 4096 | 512 | 256},
    {184, 23, 512 | 256},  {64, 49, 256},
    {65, 49, 2048 | 256},  {60, 49, 4096},
    {61, 49, 4096 | 2048},
};

}  // namespace

extern "C" {

uint32_t tl_system_screenshot_keys(void) {
    uint32_t bits = 0;
    const int32_t numbers[] = {28, 29, 30, 31, 184};
    for (int i = 0; i < 5; ++i)
        if (tl_symbolic_hotkey_on(numbers[i]))
            bits |= 1u << i;
    return bits;
}

int tl_symbolic_hotkey_on(int32_t number) {
    for (const auto& s : kSystemShortcuts)
        if (s.number == number)
            return held_elsewhere(s.key_code, s.carbon) ? 1 : 0;
    return 0;
}

int tl_x11_available(void) {
    xcb_screen_t* screen = nullptr;
    return tl_x11::connect(&screen) ? 1 : 0;
}

void tl_hot_keys_listen(void (*callback)(uint32_t id)) {
    state().callback.store(callback);
}

void tl_hot_key_holds_typing(uint32_t id) {
    if (id < kIds)
        state().holds[id].store(true);
}

void tl_hot_keys_hand_on_typing(void) {
    auto& s = state();
    s.release.store(true);
    s.wake.wake();
}

int tl_hot_key_set(uint32_t id, int32_t key_code, uint32_t modifiers) {
    if (id >= kIds)
        return 0;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.grabs[id]) {
        if (s.connection && !xcb_connection_has_error(s.connection.get()))
            ungrab(s, *s.grabs[id]);
        s.grabs[id].reset();
    }
    if (key_code == -1)
        return 1;
    const auto keysym = tl_x11::keysym_of(key_code);
    if (!keysym || !tl_x11::session_allows_x11() || !ensure_connection(s))
        return 0;
    Grab g;
    g.mask = tl_x11::x_mask_of(modifiers);
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(s.symbols, *keysym)) {
        for (xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k)
            g.keycodes.push_back(*k);
        std::free(codes);
    }
    if (g.keycodes.empty())
        return 0;
    std::vector<xcb_void_cookie_t> cookies;
    for (auto k : g.keycodes)
        for (auto lock : kLockVariants)
            cookies.push_back(xcb_grab_key_checked(s.connection.get(), 1, s.screen->root, g.mask | lock, k,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
    bool taken = false;
    for (auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(s.connection.get(), cookie)) {
            taken = true;  // BadAccess: another client holds the combination
            std::free(error);
        }
    }
    if (taken) {
        ungrab(s, g);
        return 0;
    }
    s.grabs[id] = std::move(g);
    return 1;
}

}  // extern "C"
