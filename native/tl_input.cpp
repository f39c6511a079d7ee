// Synthetic input through XTest, the front window's process and the PRIMARY
// selection, each on a short-lived connection of its own.

#include <poll.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "native/tl_x11.h"
#include "native/x11_connection.h"

namespace {

using namespace std::chrono_literals;

struct Input {
    xcb_screen_t* screen = nullptr;  // before c, which fills it
    tl_x11::Connection c;
    xcb_key_symbols_t* symbols = nullptr;
    explicit Input() : c(tl_x11::connect(&screen)) {
        if (c)
            symbols = xcb_key_symbols_alloc(c.get());
    }
    ~Input() {
        if (symbols)
            xcb_key_symbols_free(symbols);
    }
    explicit operator bool() const { return c && symbols; }

    xcb_keycode_t code(uint32_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        if (!codes)
            return 0;
        xcb_keycode_t first = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
        std::free(codes);
        return first;
    }
    void key(xcb_keycode_t k, bool down) {
        xcb_test_fake_input(c.get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // Releases modifiers the user still holds (Super from the hot key, ...),
    // which X would otherwise merge into our chord.
    void release_held_modifiers() {
        auto cookie = xcb_query_keymap(c.get());
        xcb_query_keymap_reply_t* map = xcb_query_keymap_reply(c.get(), cookie, nullptr);
        if (!map)
            return;
        static constexpr uint32_t kModifiers[] = {XKB_KEY_Super_L,   XKB_KEY_Super_R,         XKB_KEY_Control_L,
                                                  XKB_KEY_Control_R, XKB_KEY_Alt_L,           XKB_KEY_Alt_R,
                                                  XKB_KEY_Shift_L,   XKB_KEY_Shift_R,         XKB_KEY_Meta_L,
                                                  XKB_KEY_Meta_R,    XKB_KEY_ISO_Level3_Shift};
        for (uint32_t sym : kModifiers) {
            xcb_keycode_t k = code(sym);
            if (k && (map->keys[k / 8] & (1 << (k % 8))))
                key(k, false);
        }
        std::free(map);
    }
    void sync() {
        xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr);
        std::free(r);
    }
};

int tap_on(Input& in, uint32_t keysym, int32_t count, uint32_t with = 0, uint32_t also = 0) {
    if (!in)
        return 0;
    const xcb_keycode_t k = in.code(keysym);
    const xcb_keycode_t m = with ? in.code(with) : 0;
    const xcb_keycode_t m2 = also ? in.code(also) : 0;
    if (!k || (with && !m) || (also && !m2))
        return 0;
    in.release_held_modifiers();
    tl_x11::expect_own_presses(k, count);
    if (m)
        tl_x11::expect_own_presses(m, 1);
    if (m2)
        tl_x11::expect_own_presses(m2, 1);
    if (m)
        in.key(m, true);
    if (m2)
        in.key(m2, true);
    for (int32_t i = 0; i < count; ++i) {
        in.key(k, true);
        in.key(k, false);
        in.sync();
        // Between presses only: a modifier held no longer than it must be
        // can't join a key the user types meanwhile.
        if (i + 1 < count)
            std::this_thread::sleep_for(4ms);
    }
    if (m2)
        in.key(m2, false);
    if (m)
        in.key(m, false);
    in.sync();
    return 1;
}

int tap(uint32_t keysym, int32_t count, uint32_t with = 0, uint32_t also = 0) {
    Input in;
    return tap_on(in, keysym, count, with, also);
}

}  // namespace

namespace tl_x11 {

struct Typist::Keys {
    Input in;
    bool held = false;
};

Typist::Typist() : keys_(std::make_unique<Keys>()) {}

Typist::~Typist() {
    release();
}

Typist::operator bool() const {
    return static_cast<bool>(keys_->in);
}

bool Typist::hold() {
    if (!keys_->in)
        return false;
    xcb_grab_server(keys_->in.c.get());
    keys_->in.sync();
    keys_->held = true;
    return true;
}

void Typist::release() {
    if (!keys_->held)
        return;
    xcb_ungrab_server(keys_->in.c.get());
    keys_->in.sync();
    keys_->held = false;
}

bool Typist::mark() {
    const xcb_window_t to = typed_keys_marker();
    if (!keys_->in || to == XCB_NONE)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = to;
    event.type = XCB_ATOM_NOTICE;
    xcb_send_event(keys_->in.c.get(), 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    keys_->in.sync();
    return true;
}

bool Typist::erase_and_paste(int backspaces, int paste_key) {
    Input& in = keys_->in;
    if (!in)
        return false;
    // Ctrl+V, Ctrl+Shift+V, Shift+Insert or Ctrl+Alt+V: the key and the
    // modifiers held around it.
    const bool insert = paste_key == 2;
    const xcb_keycode_t bs = in.code(XKB_KEY_BackSpace);
    const xcb_keycode_t v = in.code(insert ? XKB_KEY_Insert : XKB_KEY_v);
    std::vector<xcb_keycode_t> held;
    if (!insert)
        held.push_back(in.code(XKB_KEY_Control_L));
    if (paste_key == 1 || insert)
        held.push_back(in.code(XKB_KEY_Shift_L));
    if (paste_key == 3)
        held.push_back(in.code(XKB_KEY_Alt_L));
    if (!bs || !v || std::find(held.begin(), held.end(), 0) != held.end())
        return false;
    in.release_held_modifiers();
    expect_own_presses(bs, backspaces);
    for (xcb_keycode_t m : held)
        expect_own_presses(m, 1);
    expect_own_presses(v, 1);
    for (int i = 0; i < backspaces; ++i) {
        in.key(bs, true);
        in.key(bs, false);
    }
    for (xcb_keycode_t m : held)
        in.key(m, true);
    in.key(v, true);
    in.key(v, false);
    for (auto m = held.rbegin(); m != held.rend(); ++m)
        in.key(*m, false);
    in.sync();
    return true;
}

}  // namespace tl_x11

extern "C" {

int tl_post_left(int32_t count, int shift) {
    return tap(XKB_KEY_Left, count, shift ? XKB_KEY_Shift_L : 0);
}

int tl_type_backspaces(int32_t count) {
    return tap(XKB_KEY_BackSpace, count);
}

int tl_post_copy(void) {
    return tap(XKB_KEY_c, 1, XKB_KEY_Control_L);
}

int tl_post_paste(void) {
    return tap(XKB_KEY_v, 1, XKB_KEY_Control_L);
}

int tl_post_terminal_paste(void) {
    return tap(XKB_KEY_v, 1, XKB_KEY_Control_L, XKB_KEY_Shift_L);
}

int tl_post_selection_paste(void) {
    return tap(XKB_KEY_Insert, 1, XKB_KEY_Shift_L);
}

int tl_post_ctrl_alt_paste(void) {
    return tap(XKB_KEY_v, 1, XKB_KEY_Control_L, XKB_KEY_Alt_L);
}

int tl_keyboard_free(void) {
    xcb_screen_t* screen = nullptr;
    auto c = tl_x11::connect(&screen);
    if (!c)
        return 0;
    auto* r = xcb_grab_keyboard_reply(
        c.get(),
        xcb_grab_keyboard(c.get(), 0, screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    if (!r)
        return 0;
    const bool free = r->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(r);
    if (free)
        xcb_ungrab_keyboard(c.get(), XCB_CURRENT_TIME);
    xcb_flush(c.get());
    return free ? 1 : 0;
}

int32_t tl_front_pid(void) {
    xcb_screen_t* screen = nullptr;
    auto c = tl_x11::connect(&screen);
    if (!c)
        return -1;
    const xcb_atom_t active = tl_x11::atom(c.get(), "_NET_ACTIVE_WINDOW");
    const xcb_atom_t pid_atom = tl_x11::atom(c.get(), "_NET_WM_PID");
    auto read_u32 = [&](xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) -> std::optional<uint32_t> {
        auto* r = xcb_get_property_reply(c.get(), xcb_get_property(c.get(), 0, w, prop, type, 0, 1), nullptr);
        if (!r)
            return std::nullopt;
        std::optional<uint32_t> v;
        if (r->format == 32 && xcb_get_property_value_length(r) >= 4)
            v = *static_cast<uint32_t*>(xcb_get_property_value(r));
        std::free(r);
        return v;
    };
    auto window = read_u32(screen->root, active, XCB_ATOM_WINDOW);
    if (!window || !*window)
        return -1;
    auto pid = read_u32(*window, pid_atom, XCB_ATOM_CARDINAL);
    return pid ? static_cast<int32_t>(*pid) : -1;
}

char* tl_selected_text(void) {
    xcb_screen_t* screen = nullptr;
    auto c = tl_x11::connect(&screen);
    if (!c)
        return nullptr;
    const xcb_atom_t utf8 = tl_x11::atom(c.get(), "UTF8_STRING");
    const xcb_atom_t target_prop = tl_x11::atom(c.get(), "TOLVANE_SELECTION");
    const xcb_window_t w = xcb_generate_id(c.get());
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    xcb_convert_selection(c.get(), w, XCB_ATOM_PRIMARY, utf8, target_prop, XCB_CURRENT_TIME);
    xcb_flush(c.get());
    const auto deadline = std::chrono::steady_clock::now() + 300ms;
    const int fd = xcb_get_file_descriptor(c.get());
    char* out = nullptr;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        xcb_generic_event_t* e = xcb_poll_for_event(c.get());
        if (!e) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::max<long long>(1, left.count())));
            continue;
        }
        if ((e->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            answered = true;
            if (n->property != XCB_NONE) {
                auto* r = xcb_get_property_reply(
                    c.get(), xcb_get_property(c.get(), 1, w, target_prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                    nullptr);
                if (r) {
                    const int len = xcb_get_property_value_length(r);
                    if (r->format == 8 && len > 0) {
                        out = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
                        std::memcpy(out, xcb_get_property_value(r), static_cast<size_t>(len));
                        out[len] = '\0';
                    }
                    std::free(r);
                }
            }
        }
        std::free(e);
    }
    xcb_destroy_window(c.get(), w);
    xcb_flush(c.get());
    return out;
}

}  // extern "C"
