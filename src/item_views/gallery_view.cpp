#include "item_views/gallery_view.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "finder/finder.h"
#include "icons/icons.h"
#include "item_views/look.h"
#include "listing/format.h"
#include "settings/global.h"

namespace item_views {

namespace {

constexpr int kPreviewPad = 16;
constexpr std::uint32_t kPreviewPixels = 1024;
constexpr int kThumbImage = 56;

QString qtext(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

}  // namespace

StripWindow strip_window(int scrolled, int width, std::size_t count) {
    const int visible = std::max(0, scrolled) / kStripPitch;
    const std::size_t first = static_cast<std::size_t>(std::max(visible - 2, 0));
    const auto span = static_cast<std::size_t>((std::max(0, width) + kStripPitch - 1) / kStripPitch + 4);
    return {std::min(first, count), std::min(first + span, count)};
}

std::optional<int> strip_scroll_for(std::size_t index, int scrolled, int width) {
    const int start = static_cast<int>(index) * kStripPitch + kThumbInset;
    const int end = start + kStripPitch;
    if (start >= scrolled && end <= scrolled + width)
        return std::nullopt;
    return std::max(static_cast<int>(index) * kStripPitch + 43 - width / 2, 0);
}

std::string gallery_detail(const listing::Entry& e) {
    std::string out = e.kind_label().str();
    if (!e.is_dir || listing::is_package(e.path))
        out += " \u00b7 " + listing::human_size(e.size);
    if (e.modified > 0)
        out += " \u00b7 Modified " + listing::date_label(e.modified).str();
    return out;
}

// ---- GalleryStrip ----------------------------------------------------------------

GalleryStrip::GalleryStrip(std::shared_ptr<ViewHooks> hooks, QWidget* parent)
    : QAbstractScrollArea(parent), hooks_(std::move(hooks)) {
    setObjectName("gallery-strip");
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kStripHeight);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setSingleStep(kStripPitch / 2);
    viewport()->setAutoFillBackground(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    drops_ =
        std::make_unique<dnd::DropZone>(viewport(), &hooks_->tab, [this](QPoint pos) { return drop_target_at(pos); });
}

std::optional<dnd::DropZone::Target> GalleryStrip::drop_target_at(QPoint pos) const {
    finder::Finder* tab = hooks_->tab;
    if (!tab)
        return std::nullopt;
    const auto item = item_at(pos);
    if (item && tab->items[*item].is_dir && !listing::is_package(tab->items[*item].path))
        return dnd::DropZone::Target{tab->items[*item].path, thumb_rect(*item), true};
    if (auto folder = tab->drop_folder())
        return dnd::DropZone::Target{*folder, viewport()->rect(), false};
    return std::nullopt;
}

void GalleryStrip::dragEnterEvent(QDragEnterEvent* event) {
    drops_->enter(event);
}

void GalleryStrip::dragMoveEvent(QDragMoveEvent* event) {
    drops_->move(event);
}

void GalleryStrip::dragLeaveEvent(QDragLeaveEvent* event) {
    drops_->leave(event);
}

void GalleryStrip::dropEvent(QDropEvent* event) {
    drops_->drop(event);
}

int GalleryStrip::scrolled() const {
    return horizontalScrollBar()->value();
}

void GalleryStrip::relayout() {
    const std::size_t count = hooks_->tab ? hooks_->tab->items.size() : 0;
    const int content = static_cast<int>(count) * kStripPitch + 16;
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    bar->setRange(0, std::max(0, content - viewport()->width()));
    if (shown_ && *shown_ >= count)
        shown_.reset();
    viewport()->update();
}

void GalleryStrip::follow_cursor(std::size_t index) {
    if (shown_ == index)
        return;
    shown_ = index;
    if (auto to = strip_scroll_for(index, scrolled(), viewport()->width()))
        horizontalScrollBar()->setValue(*to);
}

QRect GalleryStrip::thumb_rect(std::size_t index) const {
    return QRect(static_cast<int>(index) * kStripPitch + kThumbInset - scrolled(), kThumbInset, kThumbSize, kThumbSize);
}

std::optional<std::size_t> GalleryStrip::item_at(QPoint pos) const {
    const std::size_t count = hooks_->tab ? hooks_->tab->items.size() : 0;
    const int x = pos.x() + scrolled() - kThumbInset;
    if (x < 0 || pos.y() < kThumbInset || pos.y() >= kThumbInset + kThumbSize)
        return std::nullopt;
    const auto index = static_cast<std::size_t>(x / kStripPitch);
    if (index >= count || x % kStripPitch >= kThumbSize)
        return std::nullopt;
    return index;
}

void GalleryStrip::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void GalleryStrip::scrollContentsBy(int, int) {
    viewport()->update();
}

void GalleryStrip::wheelEvent(QWheelEvent* event) {
    // A vertical wheel moves the strip sideways.
    const QPoint delta = event->angleDelta();
    const int steps = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(scrolled() - steps * kStripPitch / 120);
    event->accept();
}

void GalleryStrip::paintEvent(QPaintEvent*) {
    painted_.clear();
    finder::Finder* tab = hooks_->tab;
    const auto& pal = item_views::palette();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(qcolor(pal.separator));
    p.drawLine(0, 0, viewport()->width(), 0);
    if (!tab)
        return;
    const bool focused = hooks_->is_focused();
    const float scale = static_cast<float>(devicePixelRatioF());
    const auto window = strip_window(scrolled(), viewport()->width(), tab->items.size());
    for (std::size_t i = window.first; i < window.end; ++i) {
        const listing::Entry& e = tab->items[i];
        const QRectF box = QRectF(thumb_rect(i)).adjusted(1, 1, -1, -1);
        const bool selected = tab->selection.count(e.path) > 0;
        p.save();
        if (dimmed(e))
            p.setOpacity(0.5);
        p.setBrush(selected ? QBrush(qcolor(pal.overlay_strong)) : Qt::NoBrush);
        p.setPen(selected && focused ? QPen(qcolor(pal.selection), 2) : Qt::NoPen);
        p.drawRoundedRect(box, 8, 8);
        std::optional<QImage> image;
        if (hooks_->icons) {
            if (auto got = hooks_->icons->get(e, static_cast<std::uint32_t>(std::lround(kThumbImage * scale))))
                image = got->image;
        }
        draw_file_image(p, box, image, e, qcolor(pal.accent), kThumbImage, scale);
        p.restore();
        painted_.push_back(i);
    }
    drops_->paint(p);
}

void GalleryStrip::mousePressEvent(QMouseEvent* event) {
    pointer_.press(*hooks_, event, item_at(event->position().toPoint()), viewport());
}

void GalleryStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void GalleryStrip::mouseReleaseEvent(QMouseEvent* event) {
    pointer_.release(*hooks_, event, item_at(event->position().toPoint()), viewport());
}

void GalleryStrip::mouseMoveEvent(QMouseEvent* event) {
    pointer_.move(*hooks_, event, this);
}

// ---- GalleryView -----------------------------------------------------------------

GalleryView::GalleryView(std::shared_ptr<ViewHooks> hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)) {
    setObjectName("gallery");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addStretch(1);
    strip_ = new GalleryStrip(hooks_, this);
    box->addWidget(strip_);
    // The caption's name line of the shown item (the rename makes it the cursor).
    rename_ = new RenameSpot(
        this, [this] { return hooks_->tab; }, [this] { hooks_->take_focus(); },
        [this](const std::string& path) -> QRect {
            const auto i = current();
            if (!i || !finder::same_path(hooks_->tab->items[*i].path, path))
                return {};
            const int h = QFontMetrics(text_font(15, 600)).height() + 4;
            const int w = std::max(120, (width() - 32) / 2);
            return QRect((width() - w) / 2, height() - kStripHeight - caption_height() - 2, w, h);
        },
        text_font(15, 600), Qt::AlignCenter);
    if (finder::Finder* tab = hooks_->tab)
        connect(tab, &finder::Finder::renaming_changed, this, [this] { rename_->update(); });
}

void GalleryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rename_->update();
}

std::optional<std::size_t> GalleryView::current() const {
    const finder::Finder* tab = hooks_->tab;
    if (!tab || tab->items.empty() || !tab->cursor)
        return std::nullopt;
    return std::min(*tab->cursor, tab->items.size() - 1);
}

void GalleryView::refresh() {
    finder::Finder* tab = hooks_->tab;
    if (!tab || refreshing_)
        return;
    refreshing_ = true;
    if (!tab->items.empty() && !tab->cursor)
        tab->select_only(0);
    strip_->relayout();
    if (auto i = current())
        strip_->follow_cursor(*i);
    refreshing_ = false;
    rename_->update();
    update();
    strip_->viewport()->update();
}

int GalleryView::caption_height() const {
    return QFontMetrics(text_font(15, 600)).height() + 2 + QFontMetrics(text_font(12)).height() + 12;
}

QRect GalleryView::preview_rect() const {
    const int bottom = height() - kStripHeight - caption_height();
    return QRect(0, 0, width(), std::max(0, bottom)).adjusted(kPreviewPad, kPreviewPad, -kPreviewPad, -kPreviewPad);
}

QString GalleryView::caption_name() const {
    const auto i = current();
    if (!i)
        return {};
    const bool show_all = settings::installed() && settings::current().show_all_extensions;
    return qtext(hooks_->tab->items[*i].display_name(show_all).str());
}

QString GalleryView::caption_detail() const {
    const auto i = current();
    return i ? qtext(gallery_detail(hooks_->tab->items[*i])) : QString();
}

void GalleryView::paintEvent(QPaintEvent*) {
    const auto i = current();
    if (!i)
        return;
    const auto& pal = item_views::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = preview_rect();
    if (hooks_->icons && box.width() > 0 && box.height() > 0) {
        if (auto got = hooks_->icons->get(hooks_->tab->items[*i], kPreviewPixels)) {
            QSizeF fitted = QSizeF(got->image.size()).scaled(QSizeF(box.size()), Qt::KeepAspectRatio);
            const QRectF target(box.left() + (box.width() - fitted.width()) / 2,
                                box.top() + (box.height() - fitted.height()) / 2, fitted.width(), fitted.height());
            p.drawImage(target, got->image);
        }
    }
    const int w = width() - 32;
    const QFont name_font = text_font(15, 600), detail_font = text_font(12);
    const QFontMetrics name_fm(name_font), detail_fm(detail_font);
    int y = height() - kStripHeight - caption_height();
    p.setFont(name_font);
    p.setPen(qcolor(pal.text));
    p.drawText(QRect(16, y, w, name_fm.height()), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
               name_fm.elidedText(caption_name(), Qt::ElideRight, w));
    y += name_fm.height() + 2;
    p.setFont(detail_font);
    p.setPen(qcolor(pal.text_secondary));
    p.drawText(QRect(16, y, w, detail_fm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
               detail_fm.elidedText(caption_detail(), Qt::ElideRight, w));
}

}  // namespace item_views
