// Screen pickers as override-redirect overlays (one per screen), and copying
// an image file to the clipboard.

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "native/media/media_files.h"
#include "native/media/tl_media.h"
#include "native/overlay_ui.h"
#include "native/portal_color.h"
#include "native/screen_grab.h"
#include "native/tl_pickers.h"

namespace {

// Runs fn on the main thread: queued when called elsewhere, at once there.
void on_main(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread())
        fn();
    else
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

// Overlays need a widget application on X11.
bool can_pick() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           !QGuiApplication::platformName().startsWith("wayland");
}

// A screen's picture straight from the X server (shared memory where it can),
// else through Qt.
QImage shot_of(QScreen* screen) {
    const double ratio = screen->devicePixelRatio();
    const QRect frame = screen->geometry();
    if (auto pixels =
            tl_x11::grab_root(int(std::lround(frame.x() * ratio)), int(std::lround(frame.y() * ratio)),
                              int(std::lround(frame.width() * ratio)), int(std::lround(frame.height() * ratio))))
        return QImage(pixels->bytes.data(), pixels->width, pixels->height, pixels->width * 4, QImage::Format_RGB32)
            .copy();
    return screen->grabWindow(0).toImage();
}

// Every screen's picture, taken before any overlay shows.
std::vector<std::pair<QScreen*, QImage>> screen_shots() {
    std::vector<std::pair<QScreen*, QImage>> shots;
    for (QScreen* screen : QGuiApplication::screens())
        shots.emplace_back(screen, shot_of(screen));
    return shots;
}

using tl_overlay::Overlay;

// ---- Area picker -----------------------------------------------------------

class AreaView;

struct AreaPick {
    std::vector<QPointer<AreaView>> views;
    tl_area_fn done = nullptr;
};
AreaPick area_pick;  // main thread only

void area_done(QRectF rect);
void area_window();

// The view the keys work on: the one under the pointer, else the first.
AreaView* keyed_view();

class AreaView : public Overlay {
public:
    // The overlay shows the frozen screen dimmed rather than being see-through:
    // without a compositor an X11 window can't be translucent.
    AreaView(QScreen* screen, QImage shot, QString hint)
        : Overlay(screen), shot_(std::move(shot)), hint_(std::move(hint)) {
        setAccessibleName(hint_);
    }

    // x and y the smaller of the two corners, width and height their distance.
    QRectF area() const {
        return QRectF(QPointF(std::min(from_.x(), to_.x()), std::min(from_.y(), to_.y())),
                      QSizeF(std::abs(to_.x() - from_.x()), std::abs(to_.y() - from_.y())));
    }

    bool keyed() const { return keyed_; }

    // The area this view shows, in global coordinates, while it shows one.
    std::optional<QRectF> own_area() const {
        if (!dragging_)
            return std::nullopt;
        return area().translated(geometry().topLeft());
    }

    // By keys: the first arrow key or Return shows an area around the
    // pointer; the arrow keys move it and with Shift resize it (10 pixels a
    // press, 1 with Ctrl), keeping it on the screen; Return or Space takes it.
    // Space before that asks for a window instead.
    void key(QKeyEvent* event) {
        const int step = event->modifiers() & Qt::ControlModifier ? 1 : 10;
        const bool resize = event->modifiers() & Qt::ShiftModifier;
        QPointF by;
        switch (event->key()) {
            case Qt::Key_Escape:
                return area_done({});
            case Qt::Key_Space:
                // Before any area shows, Space asks for a window instead.
                if (!dragging_)
                    return area_window();
                [[fallthrough]];
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (keyed_)
                    return area_done(area().translated(geometry().topLeft()));
                return start_keyed();
            case Qt::Key_Left:
                by = {-double(step), 0};
                break;
            case Qt::Key_Right:
                by = {double(step), 0};
                break;
            case Qt::Key_Up:
                by = {0, -double(step)};
                break;
            case Qt::Key_Down:
                by = {0, double(step)};
                break;
            default:
                return;
        }
        if (!keyed_)
            start_keyed();
        QRectF a = area();
        const QRectF bounds(rect());
        if (resize) {
            a.setWidth(std::clamp(a.width() + by.x(), kMinSide, bounds.right() + 1 - a.left()));
            a.setHeight(std::clamp(a.height() + by.y(), kMinSide, bounds.bottom() + 1 - a.top()));
        } else {
            a.moveTo(std::clamp(a.left() + by.x(), 0.0, std::max(0.0, bounds.width() - a.width())),
                     std::clamp(a.top() + by.y(), 0.0, std::max(0.0, bounds.height() - a.height())));
        }
        from_ = a.topLeft();
        to_ = a.topLeft() + QPointF(a.width(), a.height());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(rect(), shot_);
        p.fillRect(rect(), QColor(0, 0, 0, 71));  // 0.28
        // The area may reach over from the screen where the drag started:
        // each overlay draws its part of it.
        const std::optional<QRectF> shown = shown_area();
        if (!shown) {
            tl_overlay::paint_hint(p, hint_, QRectF(rect()).center());
            return;
        }
        if (keyed_)
            tl_overlay::paint_hint(p,
                                   QStringLiteral("Arrow keys move the area, Shift+arrow keys resize it \u00b7 "
                                                  "Return takes it \u00b7 Esc to cancel"),
                                   QPointF(rect().center().x(), rect().top() + 40));
        const QPointF origin = geometry().topLeft();
        // The area itself undimmed.
        const QRectF a = shown->translated(-origin);
        const QRectF part = a.intersected(QRectF(rect()));
        const double ratio = width() > 0 ? double(shot_.width()) / width() : 1.0;
        if (!part.isEmpty())
            p.drawImage(part, shot_, QRectF(part.topLeft() * ratio, part.size() * ratio));
        p.setPen(QPen(QColor(255, 255, 255, 230), 1));  // 0.9
        p.setBrush(Qt::NoBrush);
        p.drawRect(a.adjusted(-0.5, -0.5, 0.5, 0.5));
        QFont font = p.font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        font.setStyleHint(QFont::Monospace);
        p.setFont(font);
        const QString label = QString::asprintf("%.0f × %.0f", a.width(), a.height());
        const QSizeF text = QFontMetricsF(font).size(Qt::TextSingleLine, label);
        // Right edge flush with the area's, 4 px below it; inside the area
        // when it would leave the screen holding the area's corner.
        const QRectF screen = corner_screen(*shown).translated(-origin);
        QRectF box(a.right() - text.width() - 12, a.bottom() + 4, text.width() + 12, text.height() + 6);
        if (box.bottom() > screen.bottom() - 4)
            box.moveBottom(a.bottom() - 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 179));  // 0.7
        p.drawRoundedRect(box, 5, 5);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, label);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton)
            return area_done({});
        if (event->button() != Qt::LeftButton)
            return;
        // A drag starts afresh, also over an area shown by keys.
        for (auto& view : area_pick.views)
            if (view && view != this && view->keyed_) {
                view->keyed_ = view->dragging_ = false;
                view->update();
            }
        from_ = to_ = event->position();
        dragging_ = true;
        keyed_ = false;
        for (auto& view : area_pick.views)
            if (view)
                view->update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_ || keyed_)
            return;
        to_ = event->position();
        for (auto& view : area_pick.views)
            if (view)
                view->update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !dragging_ || keyed_)
            return;
        to_ = event->position();
        area_done(area().translated(geometry().topLeft()));
    }
    // The keys reach the view that grabbed the keyboard; they work on the
    // screen under the pointer.
    void keyPressEvent(QKeyEvent* event) override {
        if (AreaView* view = keyed_view())
            view->key(event);
    }
    bool focusNextPrevChild(bool) override { return false; }

private:
    static constexpr double kMinSide = 8;

    // The area being dragged out or moved by keys on any of the overlays.
    static std::optional<QRectF> shown_area();
    // The frame of the overlay holding the area's bottom right corner, else
    // of the one nearest to it.
    static QRectF corner_screen(const QRectF& area);

    // A 320 × 200 area centred on the pointer, within the screen.
    void start_keyed() {
        const QSizeF size(std::min(320.0, double(width())), std::min(200.0, double(height())));
        const QPoint at = QCursor::pos();
        QPointF centre = geometry().contains(at) ? QPointF(at - geometry().topLeft()) : QRectF(rect()).center();
        QRectF a(QPointF(), size);
        a.moveCenter(centre);
        a.moveTo(std::clamp(a.left(), 0.0, std::max(0.0, width() - a.width())),
                 std::clamp(a.top(), 0.0, std::max(0.0, height() - a.height())));
        from_ = a.topLeft();
        to_ = a.topLeft() + QPointF(a.width(), a.height());
        dragging_ = keyed_ = true;
        update();
    }

    QImage shot_;
    QString hint_;
    QPointF from_, to_;
    bool dragging_ = false;
    bool keyed_ = false;  // the area is shown and moved by keys
};

std::optional<QRectF> AreaView::shown_area() {
    for (auto& view : area_pick.views)
        if (view)
            if (auto a = view->own_area())
                return a;
    return std::nullopt;
}

QRectF AreaView::corner_screen(const QRectF& area) {
    // The corner's last pixel, inside the area.
    const QPointF corner = area.bottomRight() - QPointF(0.5, 0.5);
    QRectF best;
    double best_distance = -1;
    for (auto& view : area_pick.views) {
        if (!view)
            continue;
        const QRectF frame(view->geometry());
        const double dx = std::max({frame.left() - corner.x(), 0.0, corner.x() - frame.right()});
        const double dy = std::max({frame.top() - corner.y(), 0.0, corner.y() - frame.bottom()});
        if (best_distance < 0 || dx * dx + dy * dy < best_distance)
            best = frame, best_distance = dx * dx + dy * dy;
    }
    return best;
}

AreaView* keyed_view() {
    // One that already shows an area by keys, else the one under the pointer.
    for (auto& view : area_pick.views)
        if (view && view->keyed())
            return view;
    const QPoint at = QCursor::pos();
    for (auto& view : area_pick.views)
        if (view && view->geometry().contains(at))
            return view;
    for (auto& view : area_pick.views)
        if (view)
            return view;
    return nullptr;
}

// Closes the overlays; the callback of the pick, taken out.
tl_area_fn end_area_pick() {
    tl_area_fn done = std::exchange(area_pick.done, nullptr);
    auto views = std::exchange(area_pick.views, {});
    for (auto& view : views)
        if (view)
            view->close_overlay();
    return done;
}

void area_window() {
    if (tl_area_fn done = end_area_pick())
        done(0, 0, -1, -1);
}

void area_done(QRectF rect) {
    tl_area_fn done = end_area_pick();
    if (!done)
        return;
    if (rect.width() < 8 || rect.height() < 8)
        return done(0, 0, 0, 0);
    // std::round: halves away from zero.
    done(std::round(rect.x()), std::round(rect.y()), std::round(rect.width()), std::round(rect.height()));
}

// ---- Colour picker ---------------------------------------------------------

class ColorView;

struct ColorPick {
    std::vector<QPointer<ColorView>> views;
    tl_color_fn done = nullptr;
};
ColorPick color_pick;  // main thread only

void color_done(const QString& color);
void color_under_pointer();

class ColorView : public Overlay {
public:
    ColorView(QScreen* screen, QImage shot) : Overlay(screen), shot_(std::move(shot)) {
        setMouseTracking(true);
        // The magnifier shows where the pointer already is, before it moves.
        const QPoint at = QCursor::pos();
        if (screen->geometry().contains(at))
            pointer_ = QPointF(at - screen->geometry().topLeft());
    }
    // The colour under the pointer, when the pointer is over this view.
    std::optional<QColor> under_pointer() const {
        const QPoint at = QCursor::pos();
        if (!geometry().contains(at))
            return std::nullopt;
        return pixel_at(QPointF(at - geometry().topLeft()));
    }

    // The pixel of the frozen screen under a point of this view.
    QColor pixel_at(QPointF point) const {
        const double ratio = width() > 0 ? double(shot_.width()) / width() : 1.0;
        const QPoint at(std::clamp(int(point.x() * ratio), 0, std::max(0, shot_.width() - 1)),
                        std::clamp(int(point.y() * ratio), 0, std::max(0, shot_.height() - 1)));
        return shot_.isNull() ? QColor(Qt::black) : shot_.pixelColor(at);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(rect(), shot_);
        tl_overlay::paint_hint(p, QStringLiteral("Click a color to copy it, or press Return · Esc to cancel"),
                               QPointF(rect().center().x(), rect().top() + 40));
        if (!pointer_)
            return;
        // A magnifier: 11 × 11 pixels around the pointer at 10×, the middle
        // pixel outlined, its colour below.
        constexpr int kCells = 11, kZoom = 10;
        const QPoint at = pointer_->toPoint();
        QRect lens(at.x() + 20, at.y() + 20, kCells * kZoom, kCells * kZoom);
        if (lens.right() > width())
            lens.moveRight(at.x() - 20);
        if (lens.bottom() + 24 > height())
            lens.moveBottom(at.y() - 44);
        for (int dy = 0; dy < kCells; ++dy)
            for (int dx = 0; dx < kCells; ++dx)
                p.fillRect(lens.x() + dx * kZoom, lens.y() + dy * kZoom, kZoom, kZoom,
                           pixel_at(QPointF(at.x() + dx - kCells / 2, at.y() + dy - kCells / 2)));
        // Outlines in black around white, so they show on light and dark pixels alike.
        const QRect middle(lens.x() + (kCells / 2) * kZoom, lens.y() + (kCells / 2) * kZoom, kZoom, kZoom);
        for (const QRect& r : {lens, middle}) {
            p.setPen(QPen(Qt::black, 1));
            p.drawRect(r.adjusted(-1, -1, 0, 0));
            p.setPen(QPen(Qt::white, 1));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        const QRect label(lens.x(), lens.bottom() + 4, lens.width(), 20);
        p.fillRect(label, QColor(0, 0, 0, 179));
        p.drawText(label, Qt::AlignCenter, pixel_at(*pointer_).name(QColor::HexRgb).toUpper());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        pointer_ = event->position();
        update();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            color_done(pixel_at(event->position()).name(QColor::HexRgb).toUpper());
        else if (event->button() == Qt::RightButton)
            color_done({});
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The arrow keys move the pointer a pixel (ten with Shift).
        const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
        QPoint move;
        switch (event->key()) {
            case Qt::Key_Escape:
                color_done({});
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                color_under_pointer();
                return;
            case Qt::Key_Left:
                move = {-step, 0};
                break;
            case Qt::Key_Right:
                move = {step, 0};
                break;
            case Qt::Key_Up:
                move = {0, -step};
                break;
            case Qt::Key_Down:
                move = {0, step};
                break;
            default:
                return;
        }
        QCursor::setPos(QCursor::pos() + move);
        for (auto& view : color_pick.views)
            if (view)
                view->follow_pointer();
    }

private:
    void follow_pointer() {
        const QPoint at = QCursor::pos();
        if (geometry().contains(at))
            pointer_ = QPointF(at - geometry().topLeft());
        update();
    }

    QImage shot_;
    std::optional<QPointF> pointer_;
};

void color_under_pointer() {
    for (auto& view : color_pick.views)
        if (view)
            if (auto color = view->under_pointer())
                return color_done(color->name(QColor::HexRgb).toUpper());
}

void color_done(const QString& color) {
    tl_color_fn done = std::exchange(color_pick.done, nullptr);
    auto views = std::exchange(color_pick.views, {});
    for (auto& view : views)
        if (view)
            view->close_overlay();
    if (done)
        done(color.isEmpty() ? nullptr : color.toUtf8().constData());
}

}  // namespace

extern "C" void tl_pick_area(tl_area_fn done, const char* hint) {
    if (!QCoreApplication::instance()) {
        if (done)
            done(0, 0, 0, 0);
        return;
    }
    QString text =
        hint ? QString::fromUtf8(hint) : QStringLiteral("Drag out an area, or use the arrow keys · Esc to cancel");
    on_main([done, text = std::move(text)] {
        area_done({});  // a pick still running answers "cancelled"
        if (!can_pick()) {
            if (done)
                done(0, 0, 0, 0);
            return;
        }
        area_pick.done = done;
        for (auto& [screen, shot] : screen_shots()) {
            auto* view = new AreaView(screen, std::move(shot), text);
            area_pick.views.emplace_back(view);
            view->show();
        }
        if (!area_pick.views.empty() && area_pick.views.front())
            area_pick.views.front()->grab_keys();
    });
}

extern "C" void tl_pick_color(tl_color_fn done) {
    if (!QCoreApplication::instance()) {
        if (done)
            done(nullptr);
        return;
    }
    on_main([done] {
        color_done({});
        if (QGuiApplication::platformName().startsWith("wayland")) {
            // The compositor keeps the screen to itself: the portal picks.
            tl_internal::portal_pick_color([done](std::optional<std::string> color) {
                if (done)
                    done(color ? color->c_str() : nullptr);
            });
            return;
        }
        if (!can_pick()) {
            if (done)
                done(nullptr);
            return;
        }
        color_pick.done = done;
        for (auto& [screen, shot] : screen_shots()) {
            auto* view = new ColorView(screen, std::move(shot));
            color_pick.views.emplace_back(view);
            view->show();
        }
        if (!color_pick.views.empty() && color_pick.views.front())
            color_pick.views.front()->grab_keys();
    });
}

extern "C" int tl_copy_image(const char* path) {
    if (!path || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    auto bytes = media::read_file(path);
    if (!bytes)
        return 0;
    auto image = media::decode_image(*bytes);
    if (!image)
        return 0;
    auto copy = [&] {
        auto* data = new QMimeData;
        data->setData("image/png", *bytes);
        data->setImageData(*image);
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        return 1;
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread())
        return copy();
    int result = 0;
    QMetaObject::invokeMethod(
        app, [&] { result = copy(); }, Qt::BlockingQueuedConnection);
    return result;
}
