#include "shots/recording_bar_ui.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "native/tl_panels.h"
#include "native/tl_windows.h"
#include "shots/capture_ui.h"
#include "shots/cards.h"
#include "shots/preview_ui.h"

namespace shots::recording_bar {

namespace {

constexpr int kEdge = 8;
constexpr int kTickMs = 250;

constexpr const char* kStyle =
    "#recording-bar { background: #202022; border: 2px solid #202022; }"
    "QLabel { color: white; font-weight: 600; }"
    "QPushButton { color: white; background: #ff453a; border: none; border-radius: 6px;"
    " padding: 3px 12px; font-weight: 600; }"
    "QPushButton:disabled { background: #6e6e73; }";

class Bar : public QWidget {
public:
    Bar() {
        setObjectName("recording-bar");
        setWindowTitle("Recording");
        setAttribute(Qt::WA_DeleteOnClose);
        setStyleSheet(kStyle);
        setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 6, 6, 6);
        row->setSpacing(12);
        time_ = new QLabel(this);
        time_->setObjectName("recording-time");
        row->addWidget(time_);
        stop_ = new QPushButton("Stop", this);
        stop_->setObjectName("recording-stop");
        stop_->setFocusPolicy(Qt::NoFocus);
        stop_->setToolTip("Stop Recording");
        row->addWidget(stop_);
        connect(stop_, &QPushButton::clicked, this, [this] { stop(); });
        tick_.setInterval(kTickMs);
        connect(&tick_, &QTimer::timeout, this, [this] { refresh(); });
        tick_.start();
        refresh();
    }

    // The keyboard on the bar, asked for by the user: Return or Space stops
    // the recording, Escape gives the keyboard back to the window before.
    void take_keyboard() {
        tl_panel_remember_front();
        keyboard_ = true;
        preview::take_keyboard(this);
        setStyleSheet(styleSheet() + "#recording-bar { border: 2px solid palette(highlight); }");
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                stop();
                return;
            case Qt::Key_Escape:
                give_keyboard_back();
                tl_panel_give_back();
                return;
            default:
                QWidget::keyPressEvent(e);
        }
    }
    void focusOutEvent(QFocusEvent* e) override {
        QWidget::focusOutEvent(e);
        give_keyboard_back();
    }
    void hideEvent(QHideEvent* e) override {
        QWidget::hideEvent(e);
        preview::hold_focus_key();
    }

private:
    void stop() {
        if (!stop_->isEnabled())
            return;
        stop_->setEnabled(false);
        stop_->setText("Stopping…");
        record::stop();
    }
    void give_keyboard_back() {
        if (!keyboard_)
            return;
        keyboard_ = false;
        preview::refuse_keyboard(this);
        setStyleSheet(kStyle);
    }

    void refresh() {
        const auto seconds = record::elapsed();
        if (!seconds) {
            close();
            return;
        }
        time_->setText(QStringLiteral("<span style=\"color:#ff453a\">\u25cf</span> ") +
                       QString::fromStdString(length_label(*seconds)));
    }

    bool keyboard_ = false;
    QLabel* time_ = nullptr;
    QPushButton* stop_ = nullptr;
    QTimer tick_;
};

QPointer<Bar>& bar() {
    static QPointer<Bar> b;
    return b;
}

}  // namespace

QRect place(const QRect& screen, const QRect& recorded, QSize size) {
    const int x = screen.x() + (screen.width() - size.width()) / 2;
    const QRect top(QPoint(x, screen.y() + kEdge), size);
    if (!top.intersects(recorded))
        return top;
    const QRect below(QPoint(x, recorded.bottom() + 1 + kEdge), size);
    if (screen.contains(below))
        return below;
    const QRect above(QPoint(x, recorded.y() - kEdge - size.height()), size);
    if (screen.contains(above))
        return above;
    return top;
}

void show(const QRect& recorded) {
    hide();
    QScreen* screen = QGuiApplication::screenAt(recorded.center());
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    auto* b = new Bar;
    b->adjustSize();
    b->setGeometry(place(screen->geometry(), recorded, b->sizeHint()));
    // Frameless, above other windows, on every desktop, out of the task bar.
    tl_panel_setup(b, 10);
    b->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    b->setAttribute(Qt::WA_ShowWithoutActivating);
    b->show();
    bar() = b;
    preview::hold_focus_key();
}

bool focus() {
    Bar* b = bar();
    if (!b || !b->isVisible())
        return false;
    b->take_keyboard();
    return true;
}

void hide() {
    if (Bar* b = bar())
        b->close();
    bar() = nullptr;
}

QWidget* shown() {
    Bar* b = bar();
    return b && b->isVisible() ? b : nullptr;
}

}  // namespace shots::recording_bar
