// Panel windows: Qt flags and a rounded mask, and the EWMH states Qt has no
// API for, written on the panel's own X window.

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <unordered_map>

#include "native/tl_panels.h"
#include "native/x11_connection.h"

namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
const char* const kStates[] = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"};

// Before mapping: the window manager reads the properties when it maps the
// window. Atoms already in _NET_WM_STATE stay.
void write_states(xcb_window_t w) {
    xcb_screen_t* screen = nullptr;
    auto c = tl_x11::connect(&screen);
    if (!c)
        return;
    const xcb_atom_t state = tl_x11::atom(c.get(), "_NET_WM_STATE");
    for (const char* name : kStates) {
        const xcb_atom_t a = tl_x11::atom(c.get(), name);
        bool present = false;
        if (auto* r = xcb_get_property_reply(c.get(), xcb_get_property(c.get(), 0, w, state, XCB_ATOM_ATOM, 0, 64),
                                             nullptr)) {
            const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
            for (int i = 0; r->format == 32 && i < xcb_get_property_value_length(r) / 4; ++i)
                present = present || v[i] == a;
            std::free(r);
        }
        if (!present)
            xcb_change_property(c.get(), XCB_PROP_MODE_APPEND, w, state, XCB_ATOM_ATOM, 32, 1, &a);
    }
    xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, w, tl_x11::atom(c.get(), "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
                        32, 1, &kAllDesktops);
    std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
}

// After mapping: the window manager owns the properties, so ask it.
void request_states(xcb_window_t w) {
    xcb_screen_t* screen = nullptr;
    auto c = tl_x11::connect(&screen);
    if (!c)
        return;
    auto send = [&](const char* type, uint32_t d0, uint32_t d1, uint32_t d2) {
        xcb_client_message_event_t e;
        std::memset(&e, 0, sizeof e);
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = tl_x11::atom(c.get(), type);
        e.data.data32[0] = d0, e.data.data32[1] = d1, e.data.data32[2] = d2;
        e.data.data32[3] = 1;  // source: an application
        xcb_send_event(c.get(), 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    };
    constexpr uint32_t kAdd = 1;
    send("_NET_WM_STATE", kAdd, tl_x11::atom(c.get(), kStates[0]), tl_x11::atom(c.get(), kStates[1]));
    send("_NET_WM_STATE", kAdd, tl_x11::atom(c.get(), kStates[2]), 0);
    send("_NET_WM_DESKTOP", kAllDesktops, 0, 0);
    std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
}

QRegion rounded(const QSize& size, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// Qt doesn't trust the place in a configure event the server sent to a
// top-level window: it asks the server where the window is when it handles
// the event. On a busy machine that is often after the window manager has
// put the window into its frame but before it has moved the frame from
// (0, 0) to the window's place, and since the window itself doesn't move
// then, nothing corrects it: Qt keeps (0, 0), and the next resize moves the
// panel there. An event made while the window's parent was the root holds
// the place itself, so it goes to Qt as one the window manager sent, whose
// place Qt takes as it is. The parent is followed through the reparent
// events, which come in order with the others.
class RootPlaces : public QAbstractNativeEventFilter {
public:
    static RootPlaces& instance() {
        static RootPlaces* places = [] {
            auto* p = new RootPlaces;
            QCoreApplication::instance()->installNativeEventFilter(p);
            return p;
        }();
        return *places;
    }
    // A window not yet watched hasn't been mapped, so its parent is the root.
    void watch(xcb_window_t w) { on_root_.try_emplace(w, true); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || on_root_.empty())
            return false;
        auto* e = static_cast<xcb_generic_event_t*>(message);
        switch (e->response_type & 0x7f) {
            case XCB_REPARENT_NOTIFY: {
                const auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
                if (auto it = on_root_.find(r->window); it != on_root_.end() && r->event == r->window)
                    it->second = r->parent == root();
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
                if (auto it = on_root_.find(c->window); it != on_root_.end() && c->event == c->window && it->second)
                    e->response_type |= 0x80;
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
                if (d->event == d->window)
                    on_root_.erase(d->window);
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    static xcb_window_t root() {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        return c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data->root : 0;
    }
    std::unordered_map<xcb_window_t, bool> on_root_;  // window: whether its parent is the root
};

constexpr const char* kName = "tl-panel-setup";

// Lives on the panel's window: follows its size and shows.
class Panel : public QObject {
public:
    Panel(QWidget* window, QWidget* view, double radius)
        : QObject(window), window_(window), view_(view), radius_(radius) {
        setObjectName(kName);
        window->installEventFilter(this);
    }
    void apply_mask() { window_->setMask(rounded(window_->size(), radius_)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_)
            return false;
        switch (event->type()) {
            case QEvent::Resize:
                apply_mask();
                break;
            case QEvent::Show: {
                const auto w = static_cast<xcb_window_t>(window_->winId());
                RootPlaces::instance().watch(w);
                write_states(w);
                // Mapped once the show is over.
                QTimer::singleShot(0, window_, [w] { request_states(w); });
                break;
            }
            case QEvent::WindowActivate:
                if (view_)
                    view_->setFocus(Qt::ActiveWindowFocusReason);
                break;
            default:
                break;
        }
        return false;
    }

private:
    QWidget* window_;
    QPointer<QWidget> view_;
    double radius_;
};

}  // namespace

extern "C" void tl_panel_setup(QWidget* view, double radius) {
    if (!view)
        return;
    QWidget* window = view->window();
    const QRect frame = window->geometry();
    const bool shown = window->isVisible();
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setGeometry(frame);
    if (view != window)
        view->setGeometry(window->rect());
    view->setFocusPolicy(Qt::StrongFocus);
    delete window->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly);  // set up again
    auto* panel = new Panel(window, view, radius);
    panel->apply_mask();
    if (shown)
        window->show();  // new flags hid it; the show applies the states
}
