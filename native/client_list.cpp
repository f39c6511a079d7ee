#include "native/client_list.h"

#include <QCoreApplication>

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <map>
#include <optional>

#include "native/x11_connection.h"

namespace client_list {
namespace {

std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint32_t max) {
    std::vector<uint32_t> out;
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, max), nullptr);
    if (r && r->format == 32) {
        auto* v = static_cast<uint32_t*>(xcb_get_property_value(r));
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return out;
}

// WM_CLASS as (instance, class).
std::pair<std::string, std::string> wm_class(xcb_connection_t* c, xcb_window_t w) {
    std::pair<std::string, std::string> out;
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    if (r && r->format == 8) {
        std::string_view v(static_cast<const char*>(xcb_get_property_value(r)),
                           static_cast<std::size_t>(xcb_get_property_value_length(r)));
        const auto nul = v.find('\0');
        out.first = std::string(v.substr(0, nul));
        if (nul != std::string_view::npos) {
            v.remove_prefix(nul + 1);
            out.second = std::string(v.substr(0, v.find('\0')));
        }
    }
    free(r);
    return out;
}

}  // namespace

Watcher::Watcher(std::string display) {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    if (display.empty()) {
        xcb_screen_t* screen = nullptr;
        auto conn = tl_x11::connect(&screen);
        if (conn) {
            root = screen->root;
            c = conn.release();
        }
    } else {
        int number = 0;
        c = xcb_connect(display.c_str(), &number);
        if (c && !xcb_connection_has_error(c)) {
            auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
            for (int i = 0; i < number && it.rem; ++i)
                xcb_screen_next(&it);
            root = it.rem ? it.data->root : 0;
        }
        if (c && (xcb_connection_has_error(c) || !root)) {
            xcb_disconnect(c);
            c = nullptr;
        }
    }
    clients_ = std::make_shared<const std::vector<Client>>();
    if (!c)
        return;
    if (!wake_.valid()) {
        xcb_disconnect(c);
        return;
    }
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    available_ = true;
    thread_ = std::thread([this, c, root] { run(c, root); });
}

Watcher::~Watcher() {
    stop();
}

void Watcher::stop() {
    stop_ = true;
    wake_.wake();
    if (thread_.joinable())
        thread_.join();
}

Clients Watcher::clients() const {
    std::lock_guard lock(mutex_);
    return clients_;
}

void Watcher::run(void* connection, std::uint32_t root) {
    auto* c = static_cast<xcb_connection_t*>(connection);
    const xcb_atom_t list_atom = tl_x11::atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t pid_atom = tl_x11::atom(c, "_NET_WM_PID");
    // What a window told us once; windows keep their process and class.
    std::map<xcb_window_t, Client> known;

    auto reread = [&] {
        const auto ids = cardinals(c, root, list_atom, XCB_ATOM_WINDOW, 65536);
        std::map<xcb_window_t, Client> next;
        auto fresh = std::make_shared<std::vector<Client>>();
        for (xcb_window_t w : ids) {
            auto k = known.find(w);
            Client client;
            if (k != known.end() && k->second.pid != 0) {
                client = k->second;
            } else {
                client.window = w;
                const auto pid = cardinals(c, w, pid_atom, XCB_ATOM_CARDINAL, 1);
                client.pid = pid.empty() ? 0 : static_cast<int32_t>(pid.front());
                auto [instance, klass] = wm_class(c, w);
                client.wm_instance = std::move(instance);
                client.wm_class = std::move(klass);
            }
            next[w] = client;
            fresh->push_back(std::move(client));
        }
        known = std::move(next);
        // Counted before the list is published: whoever sees the new list
        // sees its generation too.
        std::lock_guard lock(mutex_);
        ++generation_;
        clients_ = std::move(fresh);
    };

    reread();
    while (!stop_) {
        // Replies read during a reread can bring events into xcb's queue, so
        // the queue is drained before waiting on the socket again.
        bool changed = false;
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == list_atom)
                changed = true;
            free(e);
        }
        if (xcb_connection_has_error(c)) {
            available_ = false;
            std::lock_guard lock(mutex_);
            clients_ = std::make_shared<const std::vector<Client>>();
            break;
        }
        if (changed) {
            reread();
            continue;
        }
        pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
        ::poll(fds, 2, -1);
    }
    xcb_disconnect(c);
}

Watcher& shared() {
    static Watcher watcher;
    // The thread must not outlive the objects it reads: it ends with the
    // application object, not among the static destructors at exit.
    static const bool stops = [] {
        if (QCoreApplication::instance())
            qAddPostRoutine([] { shared().stop(); });
        return true;
    }();
    (void)stops;
    return watcher;
}

}  // namespace client_list
