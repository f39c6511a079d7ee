// Screen pixels over xcb, with MIT-SHM where the server has it.

#include "native/screen_grab.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "native/x11_connection.h"

namespace tl_x11 {
namespace {

// True when the screen's pixels come as 32 bits each, least significant byte
// first: blue, green, red, unused.
bool plain_32_bit(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    if (screen->root_depth != 24 && screen->root_depth != 32)
        return false;
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == screen->root_depth)
            return it.data->bits_per_pixel == 32;
    return false;
}

bool grab_shm(xcb_connection_t* c, const xcb_screen_t* screen, int x, int y, Pixels& out) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present)
        return false;
    const size_t size = out.bytes.size();
    const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* addr = ::shmat(id, nullptr, SHM_RDONLY);
    bool ok = false;
    if (addr != reinterpret_cast<void*>(-1)) {
        const xcb_shm_seg_t seg = xcb_generate_id(c);
        xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, seg, uint32_t(id), 0));
        // Attached (or refused): nobody else may attach it from now on.
        ::shmctl(id, IPC_RMID, nullptr);
        if (!error) {
            xcb_shm_get_image_reply_t* reply =
                xcb_shm_get_image_reply(c,
                                        xcb_shm_get_image(c, screen->root, int16_t(x), int16_t(y), uint16_t(out.width),
                                                          uint16_t(out.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
                                        &error);
            if (reply && reply->size >= size) {
                std::memcpy(out.bytes.data(), addr, size);
                ok = true;
            }
            std::free(reply);
            xcb_shm_detach(c, seg);
            xcb_flush(c);
        }
        std::free(error);
        ::shmdt(addr);
    } else {
        ::shmctl(id, IPC_RMID, nullptr);
    }
    return ok;
}

bool grab_plain(xcb_connection_t* c, const xcb_screen_t* screen, int x, int y, Pixels& out) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(x), int16_t(y),
                                          uint16_t(out.width), uint16_t(out.height), ~0u),
                            &error);
    std::free(error);
    if (!reply)
        return false;
    const bool ok = size_t(xcb_get_image_data_length(reply)) >= out.bytes.size();
    if (ok)
        std::memcpy(out.bytes.data(), xcb_get_image_data(reply), out.bytes.size());
    std::free(reply);
    return ok;
}

}  // namespace

std::optional<Pixels> grab_root(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0 || !session_allows_x11())
        return std::nullopt;
    xcb_screen_t* screen = nullptr;
    Connection c = connect(&screen);
    if (!c || !screen || !plain_32_bit(xcb_get_setup(c.get()), screen))
        return std::nullopt;
    // Only what lies on the screen.
    if (x < 0 || y < 0 || x + width > screen->width_in_pixels || y + height > screen->height_in_pixels)
        return std::nullopt;
    Pixels out;
    out.width = width;
    out.height = height;
    out.bytes.resize(size_t(width) * height * 4);
    if (grab_shm(c.get(), screen, x, y, out) || grab_plain(c.get(), screen, x, y, out))
        return out;
    return std::nullopt;
}

}  // namespace tl_x11
