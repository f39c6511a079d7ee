#include "onboarding/window_ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QPushButton>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>

#include "commands/run.h"
#include "hotkeys/slots.h"
#include "main/hooks.h"
#include "native/tl_status.h"
#include "onboarding/blocks_ui.h"
#include "shots/keys.h"
#include "ui/focus.h"
#include "ui/screen_fit.h"
#include "ui/window_activation.h"

namespace onboarding {

namespace {

constexpr int kWidth = 920;
constexpr int kHeight = 640;
constexpr int kAreaTop = 56;
constexpr int kFooterHeight = 84;
constexpr int kDragStripLeft = 80;  // the title-bar buttons keep the first 80 points
constexpr int kDragStripHeight = 44;
constexpr int kPictureFadeMs = 650;
constexpr int kRiseMs = 500;
constexpr int kRise = 16;  // the step content rises this far while it fades in
constexpr int kRefreshMs = 1000;

QPointer<Window>& last_window() {
    static QPointer<Window> w;
    return w;
}

// Whether the desktop has the notification switch that Do Not Disturb turns
// (GNOME's banners, Xfce's notifyd). Runs programs: background only.
bool desktop_do_not_disturb() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower();
    auto answers = [](const QString& program, const QStringList& args) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(3000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (desktop.contains("gnome") || desktop.contains("unity") || desktop.contains("ubuntu"))
        return answers("gsettings", {"get", "org.gnome.desktop.notifications", "show-banners"});
    if (desktop.contains("xfce"))
        return !QStandardPaths::findExecutable("xfconf-query").isEmpty();
    return false;
}

System default_system() {
    System s;
    s.allowed = [](permissions::Permission p) { return permissions::allowed(p); };
    s.available = [](permissions::Permission p) { return permissions::available(p); };
    s.ask = [](permissions::Permission p) { permissions::ask(p); };
    s.login_on = [] { return tl_login_item_on() != 0; };
    s.set_login = [](bool on) { return tl_login_item_set(on ? 1 : 0) != 0; };
    s.do_not_disturb = desktop_do_not_disturb;
    s.keys_held = [](const settings::Settings& settings) {
        return StepInput::KeysHeld{hotkeys::quick_open_taken(), shots::held_by_system(settings.shots)};
    };
    s.shortcut_settings = [] {
        return commands::settings_argv(
            "keyboard", qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString(), [](const std::string& program) {
                return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
            });
    };
    return s;
}

// The backdrop of each step: a painted picture in the window's proportions,
// made once for the process on first use.
const std::array<QImage, kSteps>& pictures() {
    static const std::array<QImage, kSteps> images = [] {
        struct Look {
            QColor top, bottom, glow;
            QPointF glow_at;
        };
        const Look looks[kSteps] = {
            {QColor(0x2A5BD0), QColor(0x0F2C78), QColor(0xF6B26B), {0.78, 0.22}},
            {QColor(0x2C6BC4), QColor(0x123070), QColor(0x8FD3C9), {0.18, 0.30}},
            {QColor(0x3A5CC9), QColor(0x1A2466), QColor(0xF3C77A), {0.82, 0.62}},
            {QColor(0x2450B8), QColor(0x0C2260), QColor(0xB79BF2), {0.30, 0.70}},
            {QColor(0x3B6FD6), QColor(0x14347E), QColor(0xFFD58A), {0.55, 0.12}},
        };
        std::array<QImage, kSteps> out;
        for (size_t k = 0; k < kSteps; ++k) {
            QImage& img = out[k];
            img = QImage(kWidth * 2, kHeight * 2, QImage::Format_RGB32);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient sky(0, 0, 0, img.height());
            sky.setColorAt(0, looks[k].top);
            sky.setColorAt(1, looks[k].bottom);
            p.fillRect(img.rect(), sky);
            const QPointF c(looks[k].glow_at.x() * img.width(), looks[k].glow_at.y() * img.height());
            QRadialGradient glow(c, img.width() * 0.45);
            QColor g = looks[k].glow;
            g.setAlphaF(0.55);
            glow.setColorAt(0, g);
            g.setAlphaF(0);
            glow.setColorAt(1, g);
            p.fillRect(img.rect(), glow);
            // Soft hills along the bottom.
            for (int band = 0; band < 3; ++band) {
                QPainterPath hill;
                const double base = img.height() * (0.72 + 0.09 * band);
                hill.moveTo(0, img.height());
                for (int x = 0; x <= img.width(); x += 16)
                    hill.lineTo(x, base + std::sin(x / (180.0 + 60 * band) + k * 1.7 + band) * 40);
                hill.lineTo(img.width(), img.height());
                QColor fill = looks[k].bottom.darker(110 + 25 * band);
                fill.setAlphaF(0.55);
                p.fillPath(hill, fill);
            }
        }
        return out;
    }();
    return images;
}

void draw_cover(QPainter& p, const QImage& img, const QRect& target) {
    const double scale = std::max(double(target.width()) / img.width(), double(target.height()) / img.height());
    const QSizeF size(img.width() * scale, img.height() * scale);
    const QRectF r(target.center().x() - size.width() / 2, target.center().y() - size.height() / 2, size.width(),
                   size.height());
    p.drawImage(r, img);
}

QPushButton* footer_button(const char* id) {
    auto* b = new QPushButton;
    b->setObjectName(id);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(42);
    QFont f("Geist");
    f.setPixelSize(15);
    if (std::string_view(id) == "next")
        f.setWeight(QFont::DemiBold);
    b->setFont(f);
    if (std::string_view(id) == "next")
        b->setStyleSheet(
            // A clear border as wide as the focus ring: the label keeps its room.
            "QPushButton { background: white; color: #0D1726; border: 2px solid transparent; border-radius: 13px; "
            "padding: 0 24px; } QPushButton:hover { background: #EAF0FC; }" +
            blocks::focus_ring(blocks::kAccent));
    else
        b->setStyleSheet(
            "QPushButton { background: rgba(16,44,118,0.34); color: white; border: 1px solid "
            "rgba(255,255,255,0.3); border-radius: 13px; padding: 0 20px; } QPushButton:hover { "
            "background: rgba(16,44,118,0.48); }" +
            // The ring is a pixel wider than the border: a pixel less padding
            // keeps the label's room.
            blocks::focus_ring(0xFFFFFF) + " QPushButton:focus { padding: 0 19px; }");
    blocks::keyboard_reach(b);
    return b;
}

}  // namespace

System& system() {
    static System s = default_system();
    return s;
}

Window* open_window() {
    return last_window().data();
}

void open() {
    // A window the system took away without closing it doesn't count as open.
    if (auto* w = last_window().data(); w && !w->isVisible()) {
        last_window().clear();
        w->deleteLater();
    }
    if (auto* w = last_window().data()) {
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
        return;
    }
    // Before the window exists: however the guide is then left, it doesn't
    // come up by itself again.
    settings::update([](settings::Settings& s) { s.onboarded = true; });
    auto* w = new Window;
    last_window() = w;
    ui::center_frame(w);
    ui::show_new_window(w);
}

Window::Window() {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("onboarding");
    setWindowTitle("Welcome to Tolvane");
    resize(kWidth, kHeight);
    // Narrower, the narrowest card would scroll sideways.
    setMinimumWidth(kNarrowestCard + 2 * blocks::kCardShadowSide + 2 * 16);
    QFont f("Geist");
    f.setPixelSize(13);
    setFont(f);

    area_ = new QWidget(this);
    area_->setObjectName("step-area");
    auto* al = new QHBoxLayout(area_);
    al->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(area_);
    scroll_->setObjectName("step-scroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the step's controls, which it scrolls into view
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet("QScrollArea { background: transparent; }");
    scroll_->viewport()->setAutoFillBackground(false);
    al->addWidget(scroll_);

    footer_ = new QWidget(this);
    footer_->setObjectName("footer");
    auto* fl = new QHBoxLayout(footer_);
    fl->setContentsMargins(34, 0, 34, 0);
    fl->setSpacing(0);
    auto* dots = new QWidget;
    auto* dl = new QHBoxLayout(dots);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(7);
    for (uint64_t i = 0; i < kSteps; ++i) {
        auto* dot = new QPushButton;
        dot->setObjectName(QStringLiteral("dot%1").arg(i));
        dot->setCursor(Qt::PointingHandCursor);
        dot->setFixedHeight(8);
        // Back and the next button walk the steps by keys.
        dot->setFocusPolicy(Qt::NoFocus);
        connect(dot, &QPushButton::clicked, this, [this, i] { go(i); });
        dl->addWidget(dot);
        dots_.push_back(dot);
    }
    fl->addWidget(dots, 0, Qt::AlignVCenter);
    fl->addStretch(1);
    back_ = footer_button("back");
    back_->setText("Back");
    connect(back_, &QPushButton::clicked, this, [this] {
        if (nav_.back())
            render();
    });
    fl->addWidget(back_, 0, Qt::AlignVCenter);
    fl->addSpacing(10);
    next_ = footer_button("next");
    connect(next_, &QPushButton::clicked, this, [this] {
        if (nav_.step >= kLastStep)
            finish();
        else if (nav_.next())
            render();
    });
    fl->addWidget(next_, 0, Qt::AlignVCenter);

    picture_fade_.setDuration(kPictureFadeMs);
    picture_fade_.setStartValue(0.0);
    picture_fade_.setEndValue(1.0);
    connect(&picture_fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    rise_.setDuration(kRiseMs);
    rise_.setStartValue(0.0);
    rise_.setEndValue(1.0);
    connect(&rise_, &QVariantAnimation::valueChanged, this, [this] { place_children(); });

    observer_ = settings::observe([this] { render(); });
    ticks_.setInterval(kRefreshMs);
    connect(&ticks_, &QTimer::timeout, this, &Window::refresh);
    ticks_.start();

    render();
    refresh();
    picture_fade_.start();
}

Window::~Window() {
    settings::unobserve(observer_);
}

void Window::refresh() {
    // One reading at a time: a slow bus must not pile readings up.
    if (!probing_) {
        probing_ = true;
        probe_ = ui::spawn(
            this,
            [sys = system()](const ui::StopFlag&) {
                std::array<std::optional<PermissionState>, 6> states;
                for (int i = 0; i < 6; ++i) {
                    const auto p = static_cast<permissions::Permission>(i);
                    PermissionState s;
                    s.allowed = sys.allowed && sys.allowed(p);
                    s.available = s.allowed || (sys.available && sys.available(p));
                    states[i] = s;
                }
                return std::make_pair(states, sys.login_on && sys.login_on());
            },
            [this](std::pair<std::array<std::optional<PermissionState>, 6>, bool> answer) {
                probing_ = false;
                input_.permissions = answer.first;
                input_.login_on = answer.second;
                render();
            });
    }
    // The notification switch is looked for only while its step is shown.
    if (nav_.step == 2 && !checking_) {
        checking_ = true;
        dnd_check_ = ui::spawn(
            this, [look = system().do_not_disturb](const ui::StopFlag&) { return look && look(); },
            [this](bool answer) {
                checking_ = false;
                input_.do_not_disturb = answer;
                render();
            });
    }
    // Held shortcuts are looked for only while the keys step is shown.
    if (nav_.step == 3 && !checking_keys_ && system().keys_held) {
        checking_keys_ = true;
        keys_check_ = ui::spawn(
            this, [look = system().keys_held, s = settings::current()](const ui::StopFlag&) { return look(s); },
            [this](StepInput::KeysHeld answer) {
                checking_keys_ = false;
                input_.keys_held = std::move(answer);
                render();
            });
    }
}

void Window::go(uint64_t step) {
    if (nav_.change(step)) {
        render();
        refresh();
    }
}

void Window::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            next_->click();
            return;
        case Qt::Key_Escape:
            close();
            return;
        // A step taller than the window (a small screen, a large scale)
        // scrolls by keys too: the step area never takes the focus, and the
        // arrows move it between the footer's buttons.
        case Qt::Key_PageDown:
            scroll_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            return;
        case Qt::Key_PageUp:
            scroll_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
            return;
        case Qt::Key_End:
            scroll_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
            return;
        case Qt::Key_Home:
            scroll_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void Window::finish() {
    close();
}

void Window::close_with_all() {
    ensure_window_ = false;
    close();
}

void Window::render() {
    input_.step = nav_.step;
    input_.settings = &settings::current();
    input_.width = width();
    const uint64_t step = std::min(nav_.step, kLastStep);
    for (uint64_t i = 0; i < kSteps; ++i) {
        const bool on = i == step;
        dots_[i]->setFixedWidth(on ? 24 : 8);
        dots_[i]->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 4px; background: "
                                               "rgba(255,255,255,%1); }")
                                    .arg(on ? "1" : "0.45"));
    }
    back_->setVisible(step != 0);
    next_->setText(QString::fromUtf8(next_label(step).data(), static_cast<int>(next_label(step).size())));

    const std::string key = state_key(input_);
    if (content_ && key == shown_key_)
        return;
    const bool new_step = !content_ || shown_key_.substr(0, shown_key_.find(':')) != key.substr(0, key.find(':'));
    shown_key_ = key;
    StepActions actions;
    actions.ask = [](permissions::Permission p) {
        if (system().ask)
            system().ask(p);
    };
    QPointer<Window> self(this);
    actions.toggle_login = [self] {
        if (!self)
            return;
        // The state drawn is the one to flip; a refusal shows as no change.
        const bool on = self->input_.login_on;
        if (system().set_login)
            system().set_login(!on);
        self->input_.login_on = system().login_on && system().login_on();
        self->render();
    };
    if (const auto argv = system().shortcut_settings ? system().shortcut_settings() : std::nullopt)
        actions.open_shortcuts = [argv = *argv] {
            QStringList args;
            for (std::size_t i = 1; i < argv.size(); ++i)
                args << QString::fromStdString(argv[i]);
            if (!QProcess::startDetached(QString::fromStdString(argv[0]), args) && startup::hooks().notice)
                startup::hooks().notice("Couldn't Open It", "The desktop's keyboard settings didn't start.");
        };
    // The control that has the keyboard gets it back in the step built anew.
    const ui::FocusByName focused(scroll_);
    QWidget* fresh = build_step(input_, actions);
    fresh->setObjectName(QStringLiteral("step%1").arg(step));
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    content_ = fresh;
    fade_ = new QGraphicsOpacityEffect(content_);
    content_->setGraphicsEffect(fade_);
    scroll_->setWidget(content_);
    // The backdrop shows through: the scroll area fills its widget otherwise.
    content_->setAutoFillBackground(false);
    // A step's rows are never squeezed: the window grows to hold a step
    // taller than it (hint lines under rows that aren't available), as far
    // as its screen has room.
    const int need = std::min(kAreaTop + content_->sizeHint().height() + kFooterHeight, ui::room_for(this).height());
    if (need > height())
        resize(width(), need);
    if (new_step) {
        rise_.stop();
        rise_.start();
        if (nav_.previous_step != nav_.step || picture_fade_.state() != QAbstractAnimation::Running) {
            picture_fade_.stop();
            picture_fade_.start();
        }
    }
    place_children();
    focused.restore(content_);
    update();
}

void Window::place_children() {
    const double p = rise_.state() == QAbstractAnimation::Running ? rise_.currentValue().toDouble() : 1.0;
    const int lift = static_cast<int>(std::lround((1.0 - p) * kRise));
    area_->setGeometry(0, kAreaTop + lift, width(), height() - kAreaTop - kFooterHeight);
    if (fade_)
        fade_->setOpacity(p);
    footer_->setGeometry(0, height() - kFooterHeight, width(), kFooterHeight);
}

void Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_children();
    // A step whose layout depends on the width is built again for the new one.
    if (content_ && event->size().width() != event->oldSize().width())
        render();
}

void Window::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), QColor(0x1A47A6));
    const auto& pics = pictures();
    const uint64_t step = std::min(nav_.step, kLastStep);
    const uint64_t previous = std::min(nav_.previous_step, kLastStep);
    if (previous != step)
        draw_cover(p, pics[previous], rect());
    const double fade =
        picture_fade_.state() == QAbstractAnimation::Running ? picture_fade_.currentValue().toDouble() : 1.0;
    p.setOpacity(fade);
    draw_cover(p, pics[step], rect());
    p.setOpacity(1.0);
    QLinearGradient top(0, 0, 0, height());
    top.setColorAt(0, QColor(0x0E, 0x28, 0x6E, 117));
    top.setColorAt(0.55, QColor(0x0E, 0x28, 0x6E, 0));
    p.fillRect(rect(), top);
    QLinearGradient bottom(0, 0, 0, height());
    bottom.setColorAt(0.70, QColor(0x08, 0x14, 0x2E, 0));
    bottom.setColorAt(1.0, QColor(0x08, 0x14, 0x2E, 107));
    p.fillRect(rect(), bottom);
}

void Window::mousePressEvent(QMouseEvent* event) {
    // The strip along the top moves the window, as a title bar does.
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && at.y() < kDragStripHeight && at.x() >= kDragStripLeft && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Window::closeEvent(QCloseEvent* event) {
    if (last_window() == this)
        last_window().clear();
    ticks_.stop();
    probe_.cancel();
    dnd_check_.cancel();
    event->accept();
    if (!ensure_window_)
        return;
    // After this turn of the event loop: the guide is gone by then.
    QTimer::singleShot(0, qApp, [ensure = system().ensure_window] {
        if (ensure)
            ensure();
    });
}

}  // namespace onboarding
