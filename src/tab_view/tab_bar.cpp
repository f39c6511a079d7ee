#include "tab_view/tab_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "browser/browser.h"
#include "finder/finder.h"
#include "item_views/look.h"

namespace tab_view {

namespace {

constexpr qreal kHeight = 32, kPad = 12, kGap = 4, kTabHeight = 24, kTabPad = 8, kClose = 16, kNewTab = 24;

const browser::Pane* pane_of(const browser::Browser* b, bool right) {
    if (!b)
        return nullptr;
    if (right)
        return b->right() ? &*b->right() : nullptr;
    return &b->left();
}

}  // namespace

TabBar::TabBar(browser::Browser* browser, bool right, QWidget* parent)
    : QWidget(parent), browser_(browser), right_(right) {
    setObjectName("tab-bar");
    setFixedHeight(static_cast<int>(kHeight));
    setMouseTracking(true);
}

void TabBar::set_right(bool right) {
    right_ = right;
    update();
}

std::size_t TabBar::count() const {
    const auto* p = pane_of(browser_, right_);
    return p ? p->tabs.size() : 0;
}

QRectF TabBar::tab_rect(std::size_t index) const {
    const std::size_t n = count();
    if (index >= n)
        return {};
    const qreal room = width() - 2 * kPad - kNewTab - kGap * static_cast<qreal>(n);
    const qreal w = std::max<qreal>(0, room / static_cast<qreal>(n));
    return QRectF(kPad + static_cast<qreal>(index) * (w + kGap), (kHeight - kTabHeight) / 2, w, kTabHeight);
}

QRectF TabBar::close_rect(std::size_t index) const {
    const QRectF t = tab_rect(index);
    if (t.isNull())
        return {};
    // Never past its own tab: with many tabs in a pane a tab is narrower than
    // its close mark, and a press on the next tab must not close this one.
    return QRectF(t.left() + kTabPad, t.center().y() - kClose / 2, kClose, kClose).intersected(t);
}

QRectF TabBar::new_tab_rect() const {
    return QRectF(width() - kPad - kNewTab, (kHeight - kNewTab) / 2, kNewTab, kNewTab);
}

void TabBar::paintEvent(QPaintEvent*) {
    const auto& pal = item_views::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), item_views::qcolor(pal.background));
    p.setPen(item_views::qcolor(pal.separator));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    const auto* pane = pane_of(browser_, right_);
    if (!pane)
        return;
    const float scale = static_cast<float>(devicePixelRatioF());
    const QFont font = item_views::text_font(12);
    p.setFont(font);
    const QFontMetrics fm(font);
    const QColor tint = item_views::qcolor(pal.overlay_strong);
    for (std::size_t i = 0; i < pane->tabs.size(); ++i) {
        const QRectF t = tab_rect(i);
        const bool active = i == pane->active;
        if (active) {
            QPainterPath path;
            path.addRoundedRect(t, 6, 6);
            p.fillPath(path, tint);
        }
        const bool over_tab = t.contains(hover_);
        const QRectF close = close_rect(i);
        if (over_tab && !close.isEmpty()) {
            if (close.contains(hover_)) {
                QPainterPath path;
                path.addRoundedRect(close, 4, 4);
                p.fillPath(path, tint);
            }
            item_views::draw_symbol(p, close, "xmark", item_views::qcolor(pal.text_secondary), 8, 0.3f, scale);
        }
        const QRectF title(close.right() + kGap, t.top(), t.width() - 2 * (kTabPad + kClose + kGap), t.height());
        const finder::Finder* tab = pane->tabs[i];
        const QString text = tab ? QString::fromStdString(tab->title()) : QString();
        p.setPen(item_views::qcolor(active ? pal.text : pal.text_secondary));
        p.drawText(title, Qt::AlignCenter,
                   fm.elidedText(text, Qt::ElideRight, static_cast<int>(std::max<qreal>(0, title.width()))));
    }
    const QRectF plus = new_tab_rect();
    if (plus.contains(hover_)) {
        QPainterPath path;
        path.addRoundedRect(plus, 6, 6);
        p.fillPath(path, tint);
    }
    item_views::draw_symbol(p, plus, "plus", item_views::qcolor(pal.text_secondary), 11, 0.23f, scale);
}

void TabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    pressed_tab_.reset();
    pressed_new_ = false;
    for (std::size_t i = 0; i < count(); ++i) {
        if (close_rect(i).contains(pos)) {
            // The close mark takes the press; the tab underneath doesn't see it.
            if (browser_)
                browser_->close_tab(right_, i);
            return;
        }
        if (tab_rect(i).contains(pos)) {
            pressed_tab_ = i;
            return;
        }
    }
    pressed_new_ = new_tab_rect().contains(pos);
}

void TabBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !browser_)
        return;
    const QPointF pos = event->position();
    if (pressed_tab_ && tab_rect(*pressed_tab_).contains(pos)) {
        const auto index = *pressed_tab_;
        pressed_tab_.reset();
        browser_->activate(right_, index);
        return;
    }
    if (pressed_new_ && new_tab_rect().contains(pos)) {
        pressed_new_ = false;
        if (finder::Finder* tab = browser_->active_tab(right_)) {
            const std::string folder = tab->folder;
            browser_->open_tab(right_, folder);
        }
    }
}

void TabBar::mouseMoveEvent(QMouseEvent* event) {
    hover_ = event->position();
    update();
}

void TabBar::leaveEvent(QEvent*) {
    hover_ = QPointF(-1, -1);
    update();
}

}  // namespace tab_view
