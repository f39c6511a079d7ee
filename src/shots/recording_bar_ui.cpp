#include "shots/recording_bar_ui.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "native/tl_panels.h"
#include "shots/capture_ui.h"
#include "shots/cards.h"

namespace shots::recording_bar {

namespace {

constexpr int kEdge = 8;
constexpr int kTickMs = 250;

class Bar : public QWidget {
public:
    Bar() {
        setObjectName("recording-bar");
        setWindowTitle("Recording");
        setAttribute(Qt::WA_DeleteOnClose);
        setStyleSheet(
            "#recording-bar { background: #202022; }"
            "QLabel { color: white; font-weight: 600; }"
            "QPushButton { color: white; background: #ff453a; border: none; border-radius: 6px;"
            " padding: 3px 12px; font-weight: 600; }"
            "QPushButton:disabled { background: #6e6e73; }");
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
        connect(stop_, &QPushButton::clicked, this, [this] {
            stop_->setEnabled(false);
            stop_->setText("Stopping…");
            record::stop();
        });
        tick_.setInterval(kTickMs);
        connect(&tick_, &QTimer::timeout, this, [this] { refresh(); });
        tick_.start();
        refresh();
    }

private:
    void refresh() {
        const auto seconds = record::elapsed();
        if (!seconds) {
            close();
            return;
        }
        time_->setText(QStringLiteral("<span style=\"color:#ff453a\">\u25cf</span> ") +
                       QString::fromStdString(length_label(*seconds)));
    }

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
