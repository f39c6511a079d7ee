// CLIPBOARD owner changes through XFixes, on a connection and thread of their own.

#include "native/tl_clipboard_watch.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <thread>

#include "native/x11_connection.h"

namespace tl_x11 {

bool watch_clipboard(void (*changed)()) {
    if (!changed)
        return false;
    int number = 0;
    Connection c(xcb_connect(nullptr, &number));
    if (!c || xcb_connection_has_error(c.get()))
        return false;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return false;
    const xcb_window_t root = it.data->root;
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c.get(), &xcb_xfixes_id);
    if (!fixes || !fixes->present)
        return false;
    // The server ignores XFixes requests from a client that hasn't said its version.
    xcb_xfixes_query_version_reply_t* version = xcb_xfixes_query_version_reply(
        c.get(), xcb_xfixes_query_version(c.get(), XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr);
    if (!version)
        return false;
    std::free(version);
    const xcb_atom_t clipboard = atom(c.get(), "CLIPBOARD");
    if (clipboard == XCB_ATOM_NONE)
        return false;
    const uint32_t mask = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
    // Checked, so that every change after this call returns is seen.
    if (xcb_generic_error_t* error =
            xcb_request_check(c.get(), xcb_xfixes_select_selection_input_checked(c.get(), root, clipboard, mask))) {
        std::free(error);
        return false;
    }
    const uint8_t notify = fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    std::thread([c = std::move(c), notify, changed] {
        while (xcb_generic_event_t* e = xcb_wait_for_event(c.get())) {
            if ((e->response_type & 0x7f) == notify)
                changed();
            std::free(e);
        }
    }).detach();
    return true;
}

}  // namespace tl_x11
