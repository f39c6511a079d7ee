// Keyboard-cleaning grabs: an active keyboard and pointer grab held by a
// connection of our own, with a reader thread that swallows what arrives and
// a watchdog that lets go at the deadline whatever the main thread is doing.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "native/tl_x11.h"
#include "native/x11_connection.h"

namespace {

struct Clean {
    std::mutex mutex;  // guards everything but the atomics
    std::condition_variable changed;
    tl_x11::Connection c;
    xcb_screen_t* screen = nullptr;
    bool tried = false;
    uint64_t generation = 0;
    std::atomic<bool> grabbed{false};
    std::atomic<int64_t> swallowed{0};
    std::atomic<void (*)(int32_t, int32_t)> clicked{nullptr};
};

Clean& clean() {
    static Clean* s = new Clean;  // lives as long as its threads
    return *s;
}

void read_events(xcb_connection_t* c) {
    auto& s = clean();
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const uint8_t type = e->response_type & 0x7f;
        if (s.grabbed.load() && (type == XCB_KEY_PRESS || type == XCB_BUTTON_PRESS))
            s.swallowed.fetch_add(1);
        if (type == XCB_BUTTON_PRESS) {
            auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
            if (b->detail == 1 && s.grabbed.load())
                if (auto* cb = s.clicked.load())
                    cb(b->root_x, b->root_y);
        }
        std::free(e);
    }
}

// Caller holds the lock.
void release_locked(Clean& s) {
    ++s.generation;
    s.changed.notify_all();
    if (!s.c || !s.grabbed.exchange(false))
        return;
    xcb_ungrab_keyboard(s.c.get(), XCB_CURRENT_TIME);
    xcb_ungrab_pointer(s.c.get(), XCB_CURRENT_TIME);
    xcb_flush(s.c.get());
}

}  // namespace

extern "C" {

int tl_clean_grab(int32_t deadline_ms, void (*clicked)(int32_t x, int32_t y)) {
    if (!tl_x11::session_allows_x11())
        return 0;
    auto& s = clean();
    std::lock_guard lock(s.mutex);
    release_locked(s);
    if (!s.c && !s.tried) {
        s.tried = true;
        s.c = tl_x11::connect(&s.screen);
        if (s.c)
            std::thread(read_events, s.c.get()).detach();
    }
    if (!s.c)
        return 0;
    s.clicked.store(clicked);
    s.swallowed.store(0);
    auto* kb = xcb_grab_keyboard_reply(
        s.c.get(),
        xcb_grab_keyboard(s.c.get(), 0, s.screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool kb_ok = kb && kb->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(kb);
    if (!kb_ok)
        return 0;
    const uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    auto* ptr = xcb_grab_pointer_reply(s.c.get(),
                                       xcb_grab_pointer(s.c.get(), 0, s.screen->root, events, XCB_GRAB_MODE_ASYNC,
                                                        XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                       nullptr);
    const bool ptr_ok = ptr && ptr->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(ptr);
    if (!ptr_ok) {
        xcb_ungrab_keyboard(s.c.get(), XCB_CURRENT_TIME);
        xcb_flush(s.c.get());
        return 0;
    }
    s.grabbed.store(true);
    const uint64_t mine = ++s.generation;
    // The watchdog: its own deadline, independent of every other thread.
    std::thread([mine, deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms)] {
        auto& st = clean();
        std::unique_lock l(st.mutex);
        st.changed.wait_until(l, deadline, [&] { return st.generation != mine; });
        if (st.generation == mine)
            release_locked(st);
    }).detach();
    return 1;
}

void tl_clean_release(void) {
    auto& s = clean();
    std::lock_guard lock(s.mutex);
    release_locked(s);
}

int tl_clean_grabbed(void) {
    return clean().grabbed.load() ? 1 : 0;
}

int64_t tl_clean_swallowed(void) {
    return clean().swallowed.load();
}

}  // extern "C"
