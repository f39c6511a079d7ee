#include "shots/pin_ui.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>
#include <cstdio>

#include "native/media/tl_media.h"
#include "native/tl_panels.h"
#include "shots/cards.h"
#include "shots/preview_ui.h"
#include "style/symbol.h"

namespace shots::pin {

namespace {
constexpr double kMargin = 16;
}  // namespace

Pinned* open(const std::filesystem::path& path) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return nullptr;
    auto* pinned = new Pinned(path);
    const QRect display = screen->geometry();
    std::int32_t w = 0, h = 0;
    double scale = 2;
    if (path.native().find('\0') != std::string::npos || !tl_image_info(path.c_str(), &w, &h, &scale))
        w = h = 0;  // sized as an unreadable image
    const Box frame = pin_frame(
        Box{double(display.x()), double(display.y()), double(display.width()), double(display.height())}, w, h, scale);
    pinned->setGeometry(QRectF(frame.x, frame.y, frame.width, frame.height).toRect());
    tl_panel_setup(pinned, 0);
    pinned->setAttribute(Qt::WA_ShowWithoutActivating);
    pinned->show();
    if (!pinned->windowHandle()) {
        std::fprintf(stderr, "couldn't pin the screenshot: the window couldn't be made\n");
        delete pinned;
        return nullptr;
    }
    preview::hold_focus_key();
    return pinned;
}

std::vector<Pinned*> open_pins() {
    std::vector<Pinned*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* pin = dynamic_cast<Pinned*>(w); pin && pin->isVisible())
            out.push_back(pin);
    return out;
}

bool focus_newest() {
    const auto pins = open_pins();
    if (pins.empty())
        return false;
    pins.back()->take_keyboard();
    return true;
}

Pinned::Pinned(std::filesystem::path path) : path_(std::move(path)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName("pinned-shot");
    setWindowTitle("Pinned Screenshot");
    cut_to_card_ = !preview::compositing();
    QImageReader reader(QString::fromStdString(path_.native()));
    reader.setAutoTransform(true);
    image_ = reader.read();
}

void Pinned::take_keyboard() {
    keyboard_ = true;
    preview::take_keyboard(this);
    update();
}

void Pinned::edit() {
    const auto path = path_;
    close();
    if (auto& edit = preview::actions().edit)
        edit(path);
}

void Pinned::keyPressEvent(QKeyEvent* e) {
    constexpr int kStep = 10;
    switch (e->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            close();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            edit();
            return;
        case Qt::Key_Left:
            move(pos() + QPoint(-kStep, 0));
            return;
        case Qt::Key_Right:
            move(pos() + QPoint(kStep, 0));
            return;
        case Qt::Key_Up:
            move(pos() + QPoint(0, -kStep));
            return;
        case Qt::Key_Down:
            move(pos() + QPoint(0, kStep));
            return;
        default:
            QWidget::keyPressEvent(e);
    }
}

void Pinned::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    keyboard_ = false;
    update();
}

void Pinned::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    preview::hold_focus_key();
}

QRectF Pinned::close_button() const {
    if (!hovered_ && !keyboard_)
        return {};
    return QRectF(kMargin + 8, kMargin + 8, 22, 22);
}

void Pinned::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    p.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.35f / 3 / i));
        p.drawRoundedRect(card.translated(0, 6).adjusted(-i * 4, -i * 4, i * 4, i * 4), 8 + i * 4, 8 + i * 4);
    }
    QPainterPath clip;
    clip.addRoundedRect(card, 7, 7);
    p.save();
    p.setClipPath(clip);
    if (!image_.isNull())
        p.drawImage(card, image_);
    else
        p.fillRect(card, QColor::fromRgbF(0, 0, 0, 0.8f));
    p.restore();
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.2f), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (keyboard_) {
        p.setPen(QPen(QGuiApplication::palette().color(QPalette::Highlight), 2));
        p.drawRoundedRect(card.adjusted(1, 1, -1, -1), 7, 7);
    }
    if (hovered_ || keyboard_) {
        const QRectF b = close_button();
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.3f), 1));
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.6f));
        p.drawEllipse(b.adjusted(0.5, 0.5, -0.5, -0.5));
        auto s = style::symbol("xmark", style::kWhite, 10, 0.3f, static_cast<float>(devicePixelRatioF()));
        if (!s.image.isNull())
            p.drawImage(QRectF(b.center().x() - s.size.width() / 2, b.center().y() - s.size.height() / 2,
                               s.size.width(), s.size.height()),
                        s.image);
    }
}

void Pinned::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // After the panel set-up's own mask of the whole window.
    if (cut_to_card_)
        preview::fit_to_card(this, QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin), 8);
}

void Pinned::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void Pinned::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void Pinned::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    pressed_close_ = close_button().contains(e->position());
    // A press on the card drags the window once the pointer moves; the close
    // button never does. Handing a plain click to the window manager would
    // leave it moving the window after the button is up, and it would take
    // the second click of a double click.
    press_.reset();
    if (!pressed_close_)
        press_ = e->position();
}

void Pinned::mouseMoveEvent(QMouseEvent* e) {
    if (!press_ || !(e->buttons() & Qt::LeftButton))
        return;
    if ((e->position() - *press_).manhattanLength() < QApplication::startDragDistance())
        return;
    press_.reset();
    if (windowHandle())
        windowHandle()->startSystemMove();
}

void Pinned::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && pressed_close_ && close_button().contains(e->position()))
        close();
    pressed_close_ = false;
    press_.reset();
}

void Pinned::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || close_button().contains(e->position()))
        return;
    edit();
}

}  // namespace shots::pin
