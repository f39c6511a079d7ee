// The typed-key watcher: XInput2 raw key and button events on the root window
// of a connection of its own, decoded with xkbcommon from the keyboard's own
// layout on a watcher thread.

#include <unistd.h>
#include <xcb/xinput.h>
// xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "native/tl_x11.h"
#include "native/x11_connection.h"

namespace {

struct Watcher {
    std::mutex mutex;  // guards started/ok
    bool started = false;
    bool ok = false;
    std::atomic<void (*)(const char*)> typed{nullptr};
};

Watcher& watcher() {
    static Watcher* w = new Watcher;  // lives as long as its thread
    return *w;
}

// Own XTest key presses still to come through the watcher, by key code: it
// skips them (a BackSpace of ours is reported as TL_OWN_BACKSPACE). Counting by
// key keeps another client's XTest typing, which comes through the same
// device, from being taken for ours.
std::array<std::atomic<int>, 256> own_presses{};

// A window of the watcher's connection, never shown: a client message sent
// to it comes through the watcher after every key the server took before.
std::atomic<uint32_t> marker{XCB_NONE};
// While set, keys go to the window that had them (an expansion is under way):
// the watcher makes no requests of its own, so it keeps up while another
// connection of ours holds the server.
std::atomic<bool> focus_fixed{false};
// Held while the watcher asks the server where the focus is. Setting
// focus_fixed under it means no such request is still on its way: one the
// server took after the hold would stop the watcher until the hold ends.
std::mutex focus_asking;

bool take_own(xcb_keycode_t key) {
    int n = own_presses[key].load();
    while (n > 0 && !own_presses[key].compare_exchange_weak(n, n - 1)) {
    }
    return n > 0;
}

bool clears(xkb_keysym_t sym) {
    switch (sym) {
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter:
        case XKB_KEY_Tab:
        case XKB_KEY_ISO_Left_Tab:
        case XKB_KEY_Escape:
        case XKB_KEY_Left:
        case XKB_KEY_Right:
        case XKB_KEY_Up:
        case XKB_KEY_Down:
        case XKB_KEY_Home:
        case XKB_KEY_End:
        case XKB_KEY_Prior:
        case XKB_KEY_Next:
        case XKB_KEY_Delete:
            return true;
        default:
            return false;
    }
}

// Raw events carry no autorepeat: a key held this long repeated in the
// application without the buffer seeing it (the usual repeat delays are
// 250 to 660 ms), so the buffer no longer matches the text on screen.
constexpr uint32_t kHeldMs = 250;

bool modifier(xkb_keysym_t sym) {
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) || sym == XKB_KEY_ISO_Level3_Shift ||
           sym == XKB_KEY_ISO_Level5_Shift || sym == XKB_KEY_Mode_switch;
}

// Whether the window with the input focus belongs to this process: its
// _NET_WM_PID, or that of the nearest ancestor that has one, is ours. What is
// typed into our own windows (the launcher's field) is no one's keyword.
bool focus_is_ours(xcb_connection_t* c, xcb_atom_t wm_pid) {
    auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!focus)
        return false;
    xcb_window_t w = focus->focus;
    std::free(focus);
    for (int depth = 0; depth < 16 && w != XCB_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT; ++depth) {
        if (auto* pid = xcb_get_property_reply(c, xcb_get_property(c, 0, w, wm_pid, XCB_ATOM_CARDINAL, 0, 1),
                                               nullptr)) {
            const bool found = pid->format == 32 && xcb_get_property_value_length(pid) == 4;
            const uint32_t value = found ? *static_cast<const uint32_t*>(xcb_get_property_value(pid)) : 0;
            std::free(pid);
            if (found)
                return value == static_cast<uint32_t>(::getpid());
        }
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            return false;
        w = tree->parent == tree->root ? XCB_NONE : tree->parent;
        std::free(tree);
    }
    return false;
}

// The core keyboard's layout and state, read again from the server when its
// layout changes (setxkbmap, a new keyboard).
struct Layout {
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;

    ~Layout() { clear(); }
    void clear() {
        xkb_state_unref(std::exchange(state, nullptr));
        xkb_keymap_unref(std::exchange(keymap, nullptr));
    }
    // False leaves the layout read before, if any.
    bool read(xkb_context* ctx, xcb_connection_t* c, int32_t device) {
        xkb_keymap* k = xkb_x11_keymap_new_from_device(ctx, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        xkb_state* s = k ? xkb_x11_state_new_from_device(k, c, device) : nullptr;
        if (!s) {
            xkb_keymap_unref(k);
            return false;
        }
        clear();
        keymap = k;
        state = s;
        return true;
    }
};

// Asks the server for the notices of layout changes of the keyboard.
void follow_layout(xcb_connection_t* c, int32_t device) {
    constexpr uint16_t kEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr uint16_t kMapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                   XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                   XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                   XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events(c, static_cast<xcb_xkb_device_spec_t>(device), kEvents, 0, kEvents, kMapParts, kMapParts,
                          nullptr);
}

// An XKB notice: the layout is read again after a change of it. (Modifiers
// and groups follow the keys as they come.)
void on_xkb(const xcb_generic_event_t* e, Layout& layout, xkb_context* ctx, xcb_connection_t* c, int32_t device) {
    // Every XKB event starts with the fields of this one.
    const auto* head = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t*>(e);
    if (head->deviceID != device)
        return;
    if (head->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || head->xkbType == XCB_XKB_MAP_NOTIFY)
        layout.read(ctx, c, device);
}

void run(tl_x11::Connection c, xcb_window_t root, uint8_t xi_opcode, uint8_t xkb_event,
         std::set<uint16_t> xtest_devices) {
    const xcb_atom_t wm_pid = tl_x11::atom(c.get(), "_NET_WM_PID");
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c.get());
    Layout layout;
    follow_layout(c.get(), device);
    if (!layout.read(ctx, c.get(), device)) {
        xkb_context_unref(ctx);
        return;
    }
    auto deliver = [](const char* text) {
        if (auto* cb = watcher().typed.load())
            cb(text);
    };
    std::array<uint32_t, 256> pressed_at{};  // server time of each held key's press; 0: not held
    while (xcb_generic_event_t* e = xcb_wait_for_event(c.get())) {
        xkb_state* state = layout.state;
        if ((e->response_type & 0x7f) == xkb_event) {
            on_xkb(e, layout, ctx, c.get(), device);
        } else if ((e->response_type & 0x7f) == XCB_GE_GENERIC) {
            auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
            if (ge->extension == xi_opcode) {
                if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS || ge->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
                    auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(e);
                    const bool down = ge->event_type == XCB_INPUT_RAW_KEY_PRESS;
                    const xkb_keycode_t key = raw->detail;
                    const bool own = down && key < own_presses.size() && xtest_devices.count(raw->sourceid) &&
                                     take_own(static_cast<xcb_keycode_t>(key));
                    if (own && xkb_state_key_get_one_sym(state, key) == XKB_KEY_BackSpace)
                        deliver(TL_OWN_BACKSPACE);
                    if (down && !own) {
                        const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, key);
                        const bool chord =
                            xkb_state_mod_name_is_active(state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0 ||
                            xkb_state_mod_name_is_active(state, XKB_MOD_NAME_LOGO, XKB_STATE_MODS_EFFECTIVE) > 0;
                        const auto into_ours = [&] {
                            std::lock_guard asking(focus_asking);
                            return !focus_fixed.load() && focus_is_ours(c.get(), wm_pid);
                        };
                        if (chord || clears(sym) || (wm_pid != XCB_ATOM_NONE && into_ours())) {
                            deliver("");
                        } else if (sym == XKB_KEY_BackSpace) {
                            deliver("\b");
                        } else {
                            char text[64] = {};
                            xkb_state_key_get_utf8(state, key, text, sizeof text);
                            if (text[0] && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f)
                                deliver(text);
                        }
                    }
                    if (key < pressed_at.size()) {
                        if (down) {
                            pressed_at[key] = raw->time ? raw->time : 1;
                        } else {
                            const uint32_t at = std::exchange(pressed_at[key], 0);
                            if (at && raw->time - at >= kHeldMs && !modifier(xkb_state_key_get_one_sym(state, key)))
                                deliver("");
                        }
                    }
                    xkb_state_update_key(state, key, down ? XKB_KEY_DOWN : XKB_KEY_UP);
                } else if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                    auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(e);
                    if (raw->detail >= 1 && raw->detail <= 3)  // clicks, not wheel steps
                        deliver("");
                }
            }
        }
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<xcb_client_message_event_t*>(e)->window == marker.load())
            deliver(TL_OWN_MARK);
        std::free(e);
    }
    layout.clear();
    xkb_context_unref(ctx);
}

bool start() {
    xcb_screen_t* screen = nullptr;
    auto c = tl_x11::connect(&screen);
    if (!c)
        return false;
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c.get(), &xcb_input_id);
    if (!xi || !xi->present)
        return false;
    auto* version = xcb_input_xi_query_version_reply(c.get(), xcb_input_xi_query_version(c.get(), 2, 2), nullptr);
    if (!version)
        return false;
    const bool recent = version->major_version >= 2;
    std::free(version);
    uint8_t xkb_event = 0;
    if (!recent ||
        !xkb_x11_setup_xkb_extension(c.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkb_event, nullptr))
        return false;
    // XTest's virtual devices: our own injections come from them.
    std::set<uint16_t> xtest;
    if (auto* devices = xcb_input_xi_query_device_reply(
            c.get(), xcb_input_xi_query_device(c.get(), XCB_INPUT_DEVICE_ALL), nullptr)) {
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem; xcb_input_xi_device_info_next(&it)) {
            const std::string name(xcb_input_xi_device_info_name(it.data),
                                   static_cast<size_t>(xcb_input_xi_device_info_name_length(it.data)));
            if (name.find("XTEST") != std::string::npos)
                xtest.insert(it.data->deviceid);
        }
        std::free(devices);
    }
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    auto cookie = xcb_input_xi_select_events_checked(c.get(), screen->root, 1, &mask.head);
    if (xcb_generic_error_t* error = xcb_request_check(c.get(), cookie)) {
        std::free(error);
        return false;
    }
    const xcb_window_t mark = xcb_generate_id(c.get());
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, mark, screen->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    xcb_flush(c.get());
    marker.store(mark);
    std::thread(run, std::move(c), screen->root, xi->major_opcode, xkb_event, std::move(xtest)).detach();
    return true;
}

}  // namespace

namespace tl_x11 {
// Called by the XTest functions before they post key presses of their own.
void expect_own_presses(xcb_keycode_t key, int count) {
    auto& w = watcher();
    std::lock_guard lock(w.mutex);
    if (w.ok && w.typed.load() && count > 0)
        own_presses[key].fetch_add(count);
}

xcb_window_t typed_keys_marker() {
    auto& w = watcher();
    std::lock_guard lock(w.mutex);
    return w.ok && w.typed.load() ? marker.load() : XCB_NONE;
}

void keys_stay_in_focus(bool on) {
    std::lock_guard asking(focus_asking);
    focus_fixed.store(on);
}
}  // namespace tl_x11

extern "C" {

int tl_typed_keys_watch(void (*typed)(const char* text)) {
    if (!tl_x11::session_allows_x11())
        return 0;
    auto& w = watcher();
    std::lock_guard lock(w.mutex);
    if (!w.started) {
        w.started = true;
        w.ok = start();
    }
    if (!w.ok)
        return 0;
    w.typed.store(typed);
    return 1;
}

void tl_typed_keys_stop(void) {
    watcher().typed.store(nullptr);
}

}  // extern "C"
