#pragma once
// A full-screen override-redirect window over one screen, for pickers that
// freeze the screen and take the keyboard while they are shown
// (override-redirect windows never get the focus). Main thread only.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace tl_overlay {

class Overlay : public QWidget {
public:
    explicit Overlay(QScreen* screen)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                               Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setCursor(Qt::CrossCursor);
        setGeometry(screen->geometry());
    }
    // Grabs the keyboard, trying again while the window is still being mapped.
    void grab_keys(int tries = 100) {
        if (!isVisible())
            return;
        if (windowHandle() && windowHandle()->setKeyboardGrabEnabled(true))
            return;
        if (tries > 0)
            QTimer::singleShot(20, this, [this, tries] { grab_keys(tries - 1); });
    }
    // Lets the keyboard go, hides the overlay and deletes it later.
    void close_overlay() {
        if (windowHandle())
            windowHandle()->setKeyboardGrabEnabled(false);
        hide();
        deleteLater();
    }
};

// A one-line hint in white on a dark rounded box centred on `center`.
inline void paint_hint(QPainter& p, const QString& hint, QPointF center) {
    p.save();  // the caller's pen, brush and font stay as they were
    QFont font = p.font();
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    const QSizeF text = QFontMetricsF(font).size(Qt::TextSingleLine, hint);
    QRectF box(0, 0, text.width() + 28, text.height() + 16);
    box.moveCenter(center);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 153));  // 0.6
    p.drawRoundedRect(box, 10, 10);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, hint);
    p.restore();
}

}  // namespace tl_overlay
