// A plain X client for window tests: maps one window named after its first
// argument, with _NET_WM_PID, and keeps it until killed. Optional second and
// third arguments give its width and height (300 x 200), a fourth the width of
// the border it is created with (0; terminals ask for one), a fifth and sixth
// the least width and height it takes (a minimum size hint; none without or
// with 0), and a seventh, "maximized", maps it maximised.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "x-window-helper";
    const int width = argc > 3 ? std::atoi(argv[2]) : 300, height = argc > 3 ? std::atoi(argv[3]) : 200;
    const int border = argc > 4 ? std::atoi(argv[4]) : 0;
    const int min_width = argc > 6 ? std::atoi(argv[5]) : 0, min_height = argc > 6 ? std::atoi(argv[6]) : 0;
    if (width <= 0 || height <= 0 || border < 0 || min_width < 0 || min_height < 0)
        return 2;
    int n = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &n);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 100, 100, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), static_cast<uint16_t>(border), XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(std::strlen(name)), name);
    auto atom = [&](const char* a) {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(a)), a), nullptr);
        const xcb_atom_t out = r ? r->atom : 0;
        std::free(r);
        return out;
    };
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    if (min_width > 0 || min_height > 0) {
        // WM_NORMAL_HINTS: flags (PMinSize), four unused fields, the minimum
        // width and height, and zeros for the rest.
        uint32_t hints[18] = {16, 0, 0, 0, 0, static_cast<uint32_t>(min_width), static_cast<uint32_t>(min_height)};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                            hints);
    }
    if (argc > 7 && std::strcmp(argv[7], "maximized") == 0) {
        // The state asked for before mapping, which the window manager takes.
        const xcb_atom_t state[] = {atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, state);
    }
    xcb_map_window(c, w);
    xcb_flush(c);
    while (xcb_generic_event_t* e = xcb_wait_for_event(c))
        std::free(e);
    return 0;
}
