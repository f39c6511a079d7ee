// The keyboard-cleaning panel and its countdown over the cleaning grabs.

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "native/tl_clean.h"
#include "native/tl_screens.h"
#include "native/tl_x11.h"

namespace {

class Panel : public QWidget {
public:
    Panel()
        : QWidget(nullptr,
                  Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
        setObjectName("CleaningPanel");
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFixedSize(340, 220);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 28, 20, 22);
        layout->setSpacing(6);
        auto* icon = new QLabel(QStringLiteral("⌨"), this);
        QFont big = font();
        big.setPixelSize(44);
        icon->setFont(big);
        icon->setAlignment(Qt::AlignCenter);
        auto* title = new QLabel(QStringLiteral("Cleaning Mode"), this);
        QFont heading = font();
        heading.setPixelSize(20);
        heading.setWeight(QFont::DemiBold);
        title->setFont(heading);
        title->setAlignment(Qt::AlignCenter);
        countdown = new QLabel(this);
        countdown->setObjectName("Countdown");
        countdown->setAlignment(Qt::AlignCenter);
        QFont small = font();
        small.setPixelSize(13);
        small.setStyleHint(QFont::Monospace);
        countdown->setFont(small);
        done = new QPushButton(QStringLiteral("Done"), this);
        done->setFixedSize(96, 32);
        layout->addWidget(icon);
        layout->addWidget(title);
        layout->addWidget(countdown);
        layout->addStretch();
        layout->addWidget(done, 0, Qt::AlignHCenter);
        QObject::connect(done, &QPushButton::clicked, done, [] { tl_clean_stop(); });
    }
    void show_count(int seconds) { countdown->setText(QStringLiteral("Keys and clicks are off · %1 s").arg(seconds)); }

    QLabel* countdown;
    QPushButton* done;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect(), 22, 22);
        p.fillPath(path, palette().window().color());
    }
};

struct Mode {
    QPointer<Panel> panel;
    QPointer<QTimer> timer;
    int remaining = 0;
    uint64_t generation = 0;
};

Mode& mode() {
    static Mode m;
    return m;
}

// A click on the grab's thread, in the server's pixels: Done is the only
// place clicks still reach.
void clicked(int32_t x, int32_t y) {
    QMetaObject::invokeMethod(qApp, [x, y] {
        auto& m = mode();
        if (!m.panel)
            return;
        double at_x = x, at_y = y, width = 0, height = 0;
        tl_frame_from_pixels(&at_x, &at_y, &width, &height);
        const QRectF button(m.panel->done->mapToGlobal(QPoint(0, 0)), m.panel->done->size());
        if (button.contains(at_x, at_y))
            tl_clean_stop();
    });
}

}  // namespace

extern "C" {

int tl_clean_keyboard(int32_t seconds) {
    auto& m = mode();
    if (seconds < 1 || m.panel)
        return 0;
    if (!tl_clean_grab((seconds + 3) * 1000, &clicked))
        return 0;
    m.panel = new Panel;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        m.panel->move(screen->geometry().center() - QPoint(170, 110));
    m.remaining = seconds;
    m.panel->show_count(seconds);
    m.panel->show();
    const uint64_t generation = ++m.generation;
    m.timer = new QTimer(m.panel);
    QObject::connect(m.timer, &QTimer::timeout, m.panel, [] {
        auto& md = mode();
        if (md.remaining <= 1) {
            tl_clean_stop();
            return;
        }
        md.panel->show_count(--md.remaining);
    });
    m.timer->start(1000);
    QTimer::singleShot((seconds + 3) * 1000, qApp, [generation] {
        if (mode().generation == generation)
            tl_clean_stop();
    });
    return 1;
}

void tl_clean_stop(void) {
    auto& m = mode();
    tl_clean_release();
    if (m.timer)
        m.timer->stop();
    if (m.panel) {
        m.panel->hide();
        m.panel->deleteLater();
    }
    m.panel = nullptr;
}

}  // extern "C"
