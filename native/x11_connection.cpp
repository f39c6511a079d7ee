#include "native/x11_connection.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <cstring>

namespace tl_x11 {

bool session_allows_x11() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland)
        return false;
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type && std::strcmp(type, "wayland") == 0)
        return false;
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

Connection connect(xcb_screen_t** screen) {
    if (!session_allows_x11())
        return nullptr;
    int number = 0;
    Connection c(xcb_connect(nullptr, &number));
    if (!c || xcb_connection_has_error(c.get()))
        return nullptr;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return nullptr;
    if (screen)
        *screen = it.data;
    return c;
}

std::optional<uint32_t> keysym_of(int32_t key_code) {
    struct Entry {
        int32_t code;
        uint32_t keysym;
    };
    static constexpr Entry kTable[] = {
        {0, XKB_KEY_a},           {11, XKB_KEY_b},
        {8, XKB_KEY_c},           {2, XKB_KEY_d},
        {14, XKB_KEY_e},          {3, XKB_KEY_f},
        {5, XKB_KEY_g},           {4, XKB_KEY_h},
        {34, XKB_KEY_i},          {38, XKB_KEY_j},
        {40, XKB_KEY_k},          {37, XKB_KEY_l},
        {46, XKB_KEY_m},          {45, XKB_KEY_n},
        {31, XKB_KEY_o},          {35, XKB_KEY_p},
        {12, XKB_KEY_q},          {15, XKB_KEY_r},
        {1, XKB_KEY_s},           {17, XKB_KEY_t},
        {32, XKB_KEY_u},          {9, XKB_KEY_v},
        {13, XKB_KEY_w},          {7, XKB_KEY_x},
        {16, XKB_KEY_y},          {6, XKB_KEY_z},
        {29, XKB_KEY_0},          {18, XKB_KEY_1},
        {19, XKB_KEY_2},          {20, XKB_KEY_3},
        {21, XKB_KEY_4},          {23, XKB_KEY_5},
        {22, XKB_KEY_6},          {26, XKB_KEY_7},
        {28, XKB_KEY_8},          {25, XKB_KEY_9},
        {39, XKB_KEY_apostrophe}, {43, XKB_KEY_comma},
        {27, XKB_KEY_minus},      {47, XKB_KEY_period},
        {44, XKB_KEY_slash},      {41, XKB_KEY_semicolon},
        {24, XKB_KEY_equal},      {33, XKB_KEY_bracketleft},
        {42, XKB_KEY_backslash},  {30, XKB_KEY_bracketright},
        {50, XKB_KEY_grave},      {126, XKB_KEY_Up},
        {125, XKB_KEY_Down},      {123, XKB_KEY_Left},
        {124, XKB_KEY_Right},     {115, XKB_KEY_Home},
        {119, XKB_KEY_End},       {116, XKB_KEY_Prior},
        {121, XKB_KEY_Next},      {48, XKB_KEY_Tab},
        {49, XKB_KEY_space},      {36, XKB_KEY_Return},
        {53, XKB_KEY_Escape},     {117, XKB_KEY_Delete},
        {51, XKB_KEY_BackSpace},  {122, XKB_KEY_F1},
        {120, XKB_KEY_F2},        {99, XKB_KEY_F3},
        {118, XKB_KEY_F4},        {96, XKB_KEY_F5},
        {97, XKB_KEY_F6},         {98, XKB_KEY_F7},
        {100, XKB_KEY_F8},        {101, XKB_KEY_F9},
        {109, XKB_KEY_F10},       {103, XKB_KEY_F11},
        {111, XKB_KEY_F12},
    };
    for (const auto& e : kTable)
        if (e.code == key_code)
            return e.keysym;
    return std::nullopt;
}

uint16_t x_mask_of(uint32_t carbon) {
    uint16_t mask = 0;
    if (carbon & 256)
        mask |= XCB_MOD_MASK_4;
    if (carbon & 512)
        mask |= XCB_MOD_MASK_SHIFT;
    if (carbon & 2048)
        mask |= XCB_MOD_MASK_1;
    if (carbon & 4096)
        mask |= XCB_MOD_MASK_CONTROL;
    return mask;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

}  // namespace tl_x11
