#pragma once
// Another X client on the test display that grabs keys of its own, as a
// desktop's shortcuts would: what a test checks the application's grabs
// against. Header-only; links with xcb and xcb-keysyms.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <cstdlib>

namespace testing_support {

class KeyGrabber {
public:
    KeyGrabber() {
        int n = 0;
        c_ = xcb_connect(nullptr, &n);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        symbols_ = xcb_key_symbols_alloc(c_);
    }
    ~KeyGrabber() {
        xcb_ungrab_key(c_, XCB_GRAB_ANY, screen_->root, XCB_MOD_MASK_ANY);
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(c_);
    }
    KeyGrabber(const KeyGrabber&) = delete;
    KeyGrabber& operator=(const KeyGrabber&) = delete;

    // Grabs the key with exactly the mask and keeps it; false when another
    // client holds it.
    bool hold(std::uint32_t keysym, std::uint16_t mask) { return grab(keysym, mask, true); }
    // Whether this client can grab the key now; a grab it got is let go at once.
    bool can_grab(std::uint32_t keysym, std::uint16_t mask) { return grab(keysym, mask, false); }
    // Lets every grab of this client go, and waits until the server has.
    void ungrab_all() {
        xcb_ungrab_key(c_, XCB_GRAB_ANY, screen_->root, XCB_MOD_MASK_ANY);
        round_trip();
    }

private:
    bool grab(std::uint32_t keysym, std::uint16_t mask, bool keep) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        const xcb_keycode_t k = codes[0];
        std::free(codes);
        auto cookie = xcb_grab_key_checked(c_, 1, screen_->root, mask, k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* e = xcb_request_check(c_, cookie)) {
            std::free(e);
            return false;
        }
        if (!keep) {
            xcb_ungrab_key(c_, k, screen_->root, mask);
            round_trip();
        }
        return true;
    }
    void round_trip() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    xcb_key_symbols_t* symbols_;
};

}  // namespace testing_support
