// Global hot keys: passive key grabs on the root window of a connection of
// our own, whose events a watcher thread reads and reports by id.

#include <xcb/xcb_keysyms.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "native/tl_x11.h"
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
};

HotKeys& state() {
    static HotKeys* s = new HotKeys;  // lives as long as its watcher thread
    return *s;
}

void watch(xcb_connection_t* c) {
    auto& s = state();
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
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
    std::thread(watch, s.connection.get()).detach();
    return true;
}

// Returns once the server has released the grab: a client that grabs the
// combination right after must not find it still ours.
void ungrab(HotKeys& s, const Grab& g) {
    for (auto k : g.keycodes)
        for (auto lock : kLockVariants)
            xcb_ungrab_key(s.connection.get(), k, s.screen->root, g.mask | lock);
    std::free(xcb_get_input_focus_reply(s.connection.get(), xcb_get_input_focus(s.connection.get()), nullptr));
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
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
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
