#include "shots/window_pick_ui.h"

#include <xcb/xcb.h>

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

#include "native/overlay_ui.h"
#include "native/x11_connection.h"

namespace shots {

namespace {

class WindowView;

struct Pick {
    std::vector<QPointer<WindowView>> views;
    std::function<void(std::optional<QRect>)> done;
    std::vector<QRect> frames;  // bottom to top
    // The window marked for capture: under the pointer, or chosen with Tab.
    std::optional<std::size_t> chosen;
};
Pick& pick() {
    static Pick p;
    return p;
}

void finish(std::optional<QRect> frame);

void choose(std::optional<std::size_t> index);

// The frame under a point, topmost first, as an index into the frames.
std::optional<std::size_t> index_at(QPoint point) {
    const auto& frames = pick().frames;
    for (std::size_t i = frames.size(); i-- > 0;)
        if (frames[i].contains(point))
            return i;
    return std::nullopt;
}

// The next window down the stack (or up, backwards), wrapping around.
void step(bool down) {
    const std::size_t n = pick().frames.size();
    if (n == 0)
        return;
    const auto at = pick().chosen;
    if (!at)
        choose(down ? n - 1 : 0);
    else
        choose(down ? (*at + n - 1) % n : (*at + 1) % n);
}

// One screen's overlay; coordinates in native pixels of the X screen.
class WindowView : public tl_overlay::Overlay {
public:
    WindowView(QScreen* screen, const QImage& frozen, QRect root, QString hint)
        : Overlay(screen), hint_(std::move(hint)) {
        setAccessibleName(hint_);
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        ratio_ = screen->devicePixelRatio();
        const QRect g = screen->geometry();
        native_ = QRectF(g.x() * ratio_, g.y() * ratio_, g.width() * ratio_, g.height() * ratio_).toAlignedRect();
        shot_ = frozen.copy(native_.translated(-root.topLeft()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(rect(), shot_);
        p.fillRect(rect(), QColor(0, 0, 0, 71));
        if (const auto chosen = pick().chosen; chosen && *chosen < pick().frames.size()) {
            const QRect frame = pick().frames[*chosen];
            const QRectF local((frame.x() - native_.x()) / ratio_, (frame.y() - native_.y()) / ratio_,
                               frame.width() / ratio_, frame.height() / ratio_);
            p.drawImage(local, shot_, QRectF(frame.translated(-native_.topLeft())));
            p.fillRect(local, QColor(10, 132, 255, 40));
            p.setPen(QPen(QColor(10, 132, 255), 2));
            p.drawRect(local.adjusted(1, 1, -1, -1));
        }
        tl_overlay::paint_hint(p, hint_, QPointF(rect().center().x(), rect().top() + 40));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const auto under = index_at(native_point(e));
        if (under != pick().chosen)
            choose(under);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            finish(std::nullopt);
            return;
        }
        if (e->button() != Qt::LeftButton)
            return;
        if (auto under = frame_at(pick().frames, native_point(e)))
            finish(*under);
    }
    // Tab stays here: it walks the windows.
    bool focusNextPrevChild(bool) override { return false; }
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
            case Qt::Key_Escape:
                finish(std::nullopt);
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                if (const auto at = pick().chosen; at && *at < pick().frames.size())
                    finish(pick().frames[*at]);
                break;
            case Qt::Key_Tab:
                step(!(e->modifiers() & Qt::ShiftModifier));
                break;
            case Qt::Key_Down:
            case Qt::Key_Right:
                step(true);
                break;
            case Qt::Key_Backtab:
            case Qt::Key_Up:
            case Qt::Key_Left:
                step(false);
                break;
            default:
                break;
        }
    }

private:
    QPoint native_point(QMouseEvent* e) const {
        const QPointF g = e->globalPosition();
        return QPointF(g.x() * ratio_, g.y() * ratio_).toPoint();
    }

    QImage shot_;
    QRect native_;
    double ratio_ = 1;
    QString hint_;
};

void choose(std::optional<std::size_t> index) {
    pick().chosen = index;
    for (auto& view : pick().views)
        if (view)
            view->update();
}

void finish(std::optional<QRect> frame) {
    auto views = std::exchange(pick().views, {});
    auto done = std::exchange(pick().done, nullptr);
    pick().chosen.reset();
    for (auto& view : views)
        if (view)
            view->close_overlay();
    if (done)
        done(frame);
}

std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, const char* name, xcb_atom_t type) {
    std::vector<std::uint32_t> out;
    const xcb_atom_t prop = tl_x11::atom(c, name);
    if (!prop)
        return out;
    if (auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 4096), nullptr)) {
        if (r->format == 32) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
    }
    return out;
}

}  // namespace

std::vector<QRect> window_frames() {
    std::vector<QRect> frames;
    xcb_screen_t* screen = nullptr;
    auto c = tl_x11::connect(&screen);
    if (!c || !screen)
        return frames;
    for (std::uint32_t w : cardinals(c.get(), screen->root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW)) {
        auto* attrs = xcb_get_window_attributes_reply(c.get(), xcb_get_window_attributes(c.get(), w), nullptr);
        const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attrs);
        if (!viewable)
            continue;
        auto* geo = xcb_get_geometry_reply(c.get(), xcb_get_geometry(c.get(), w), nullptr);
        auto* at = xcb_translate_coordinates_reply(c.get(), xcb_translate_coordinates(c.get(), w, screen->root, 0, 0),
                                                   nullptr);
        if (geo && at) {
            QRect frame(at->dst_x, at->dst_y, geo->width, geo->height);
            const auto extents = cardinals(c.get(), w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
            if (extents.size() == 4)
                frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
            frames.push_back(frame);
        }
        std::free(geo);
        std::free(at);
    }
    return frames;
}

std::optional<QRect> frame_at(const std::vector<QRect>& frames, QPoint point) {
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->contains(point))
            return *it;
    return std::nullopt;
}

void pick_window(QImage frozen, QRect root, QString hint, std::function<void(std::optional<QRect>)> done) {
    finish(std::nullopt);  // a pick still open answers "cancelled"
    auto& p = pick();
    p.frames = window_frames();
    p.done = std::move(done);
    // The window under the pointer is marked at once, so Return takes it.
    const QPoint pointer = QCursor::pos();
    QScreen* under = QGuiApplication::screenAt(pointer);
    const double ratio = under ? under->devicePixelRatio() : 1.0;
    p.chosen = index_at(QPointF(pointer.x() * ratio, pointer.y() * ratio).toPoint());
    for (QScreen* screen : QGuiApplication::screens()) {
        auto* view = new WindowView(screen, frozen, root, hint);
        p.views.emplace_back(view);
        view->show();
    }
    if (p.views.empty()) {
        finish(std::nullopt);
        return;
    }
    p.views.front()->grab_keys();
}

}  // namespace shots
