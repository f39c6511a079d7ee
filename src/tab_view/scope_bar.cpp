#include "tab_view/scope_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "finder/finder.h"
#include "item_views/look.h"
#include "style/glass.h"
#include "style/texts.h"
#include "tab_view/filter_chips.h"

namespace tab_view {

namespace {

QString css(const style::Hsla& c) {
    return item_views::qcolor(c).name(QColor::HexArgb);
}

QWidget* separator(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setFixedSize(1, 14);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, item_views::qcolor(item_views::palette().separator));
    w->setPalette(p);
    return w;
}

// One line of text, cut with an ellipsis when the row is too narrow; it asks
// for its full width but can shrink to nothing.
class StatusText : public QWidget {
public:
    explicit StatusText(QWidget* parent) : QWidget(parent) {
        setObjectName("search-status");
        setFont(item_views::text_font(11));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void set_text(const QString& text) {
        if (text == text_)
            return;
        text_ = text;
        setToolTip(text);
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_) + 2, fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(item_views::qcolor(item_views::palette().text_tertiary));
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
};

}  // namespace

// A scope segment: text on the control fill while selected. It asks for its
// whole text; a segment that may be cut (the folder's) can be narrower and
// then shows its text cut in the middle, whole in its tool tip.
class ScopeBar::Segment : public QWidget {
public:
    Segment(const char* id, const QString& text, bool may_cut, QWidget* parent) : QWidget(parent), may_cut_(may_cut) {
        setObjectName(id);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(kHeight);
        setFont(item_views::text_font(12));
        setSizePolicy(may_cut ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
        set_text(text);
    }
    // The text; a segment that may be cut keeps its curly quotes when cut.
    void set_text(const QString& text) {
        if (text == text_ && !accessibleName().isEmpty())
            return;
        text_ = text;
        setAccessibleName(text);
        updateGeometry();
        fit();
    }
    // The text as shown.
    QString text() const { return shown_; }
    void set_selected(bool selected) {
        selected_ = selected;
        setProperty("selected", selected);
        update();
    }
    bool selected() const { return selected_; }
    std::function<void()> on_click;

    QSize sizeHint() const override { return {whole_width(), kHeight}; }
    QSize minimumSizeHint() const override {
        return {
            may_cut_ ? fontMetrics().horizontalAdvance(kOpen + kEllipsis + kClose) + 2 * kPadding + 1 : whole_width(),
            kHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& pal = item_views::palette();
        if (selected_) {
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            p.fillPath(path, item_views::qcolor(pal.overlay_strong));
        }
        p.setPen(item_views::qcolor(selected_ ? pal.text : pal.text_secondary));
        p.drawText(rect().adjusted(kPadding, 0, -kPadding, 0), Qt::AlignCenter, shown_);
    }
    void resizeEvent(QResizeEvent*) override { fit(); }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_click)
            on_click();
    }

private:
    static constexpr int kHeight = 22;
    static constexpr int kPadding = 8;
    static inline const QString kOpen = QStringLiteral("\u201c"), kClose = QStringLiteral("\u201d"),
                                kEllipsis = QStringLiteral("\u2026");

    int whole_width() const { return fontMetrics().horizontalAdvance(text_) + 2 * kPadding + 1; }
    // The text cut to the width the segment has, quotes kept.
    void fit() {
        QString shown = text_;
        if (may_cut_ && width() < whole_width()) {
            const bool quoted = text_.startsWith(kOpen) && text_.endsWith(kClose) && text_.size() >= 2;
            const QString inner = quoted ? text_.mid(1, text_.size() - 2) : text_;
            const QString ends = quoted ? kOpen + kClose : QString();
            const int room = width() - 2 * kPadding - 1 - fontMetrics().horizontalAdvance(ends);
            const QString cut = fontMetrics().elidedText(inner, Qt::ElideMiddle, std::max(room, 0));
            shown = quoted ? kOpen + (cut.isEmpty() ? kEllipsis : cut) + kClose : cut;
        }
        setToolTip(shown == text_ ? QString() : text_);
        if (shown != shown_) {
            shown_ = shown;
            setProperty("text", shown);
            update();
        }
    }

    QString text_;
    QString shown_;
    bool may_cut_;
    bool selected_ = false;
};

bool scope_bar_shown(const finder::Finder& tab, bool query_focused) {
    return tab.searching || tab.filters.any() || query_focused;
}

ScopeBar::Segment* ScopeBar::segment(const char* id, const QString& text, bool may_cut) {
    auto* s = new Segment(id, text, may_cut, row1_);
    row1_layout_->addWidget(s);
    return s;
}

ScopeBar::ScopeBar(finder::Finder* tab, std::function<bool()> query_focused, QWidget* parent)
    : QWidget(parent), tab_(tab), query_focused_(std::move(query_focused)) {
    setObjectName("scope-bar");
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const auto& pal = item_views::palette();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    row1_ = new QWidget(this);
    row1_->setObjectName("scope-row");
    row1_->setFixedHeight(32);
    row1_layout_ = new QHBoxLayout(row1_);
    row1_layout_->setContentsMargins(16, 0, 16, 0);
    row1_layout_->setSpacing(4);
    label_ = new QLabel("Search:", row1_);
    label_->setObjectName("scope-label");
    label_->setFont(item_views::text_font(12));
    label_->setStyleSheet(QString("color: %1;").arg(css(pal.text_secondary)));
    label_->setContentsMargins(0, 0, 4, 0);
    row1_layout_->addWidget(label_);
    mac_ = segment("scope-mac", QString::fromStdString(style::local_text("This Mac")));
    folder_ = segment("scope-folder", QString(), true);
    row1_layout_->addSpacing(8 - 4);
    row1_layout_->addWidget(separator(row1_));
    row1_layout_->addSpacing(8 - 4);
    by_name_ = segment("by-name", "Name");
    by_contents_ = segment("by-contents", "Contents");

    chips_separator_ = new QWidget(row1_);
    auto* sep_row = new QHBoxLayout(chips_separator_);
    sep_row->setContentsMargins(4, 0, 4, 0);
    sep_row->addWidget(separator(chips_separator_));
    row1_layout_->addWidget(chips_separator_);

    chips_ = new QWidget(this);
    chips_->setObjectName("filter-chips");
    auto* chip_row = new QHBoxLayout(chips_);
    chip_row->setContentsMargins(0, 0, 0, 0);
    chip_row->setSpacing(6);
    for (auto chip : finder::filters::kChips) {
        auto* w = new FilterChip(tab, chip, chips_);
        chip_widgets_.push_back(w);
        chip_row->addWidget(w);
        connect(w, &FilterChip::filters_changed, this, &ScopeBar::sync);
    }
    row1_layout_->addWidget(chips_);

    // The status takes what the row leaves: it goes before the folder's name is cut.
    status_ = new StatusText(row1_);
    row1_layout_->addWidget(status_, 1);

    auto* save = style::glass(pal, 22, row1_);
    save->setObjectName("save-search");
    save->setAccessibleName("Save");
    save->row()->setContentsMargins(12, 0, 12, 0);
    auto* save_text = new QLabel("Save", save);
    save_text->setFont(item_views::text_font(11));
    save_text->setStyleSheet(QString("color: %1;").arg(css(pal.text_tertiary)));
    save->row()->addWidget(save_text);
    save->setCursor(Qt::PointingHandCursor);
    save->installEventFilter(this);
    save_ = save;
    row1_layout_->addSpacing(8 - style::Glass::kShadowBlur);
    row1_layout_->addWidget(save_);
    column->addWidget(row1_);

    row2_ = new QWidget(this);
    row2_->setObjectName("scope-chips-row");
    row2_->setFixedHeight(30);
    auto* row2_layout = new QHBoxLayout(row2_);
    row2_layout->setContentsMargins(16, 0, 16, 4);
    row2_layout->addStretch(1);
    column->addWidget(row2_);

    auto rerun = [this] {
        if (tab_)
            tab_->search_for(false);
        sync();
    };
    mac_->on_click = [this, rerun] {
        if (tab_)
            tab_->this_mac = true;
        rerun();
    };
    folder_->on_click = [this, rerun] {
        if (tab_)
            tab_->this_mac = false;
        rerun();
    };
    by_name_->on_click = [this, rerun] {
        if (tab_)
            tab_->by_contents = false;
        rerun();
    };
    by_contents_->on_click = [this, rerun] {
        if (tab_)
            tab_->by_contents = true;
        rerun();
    };
    if (tab) {
        connect(tab, &finder::Finder::changed, this, &ScopeBar::sync);
        connect(tab, &finder::Finder::items_reset, this, &ScopeBar::sync);
        connect(tab, &finder::Finder::title_changed, this, &ScopeBar::sync);
    }
    sync();
}

void ScopeBar::sync() {
    if (!tab_)
        return;
    const bool focused = query_focused_ && query_focused_();
    const bool shown = scope_bar_shown(*tab_, focused);
    const float width = tab_->content_width > 0 ? tab_->content_width : static_cast<float>(this->width());
    const bool wide = scope_bar_wide(width);
    if (wide != wide_) {
        wide_ = wide;
        if (wide) {
            const int at = row1_layout_->indexOf(chips_separator_) + 1;
            row1_layout_->insertWidget(at, chips_);
        } else {
            static_cast<QHBoxLayout*>(row2_->layout())->insertWidget(0, chips_);
        }
    }
    chips_separator_->setVisible(wide_);
    row2_->setVisible(!wide_);
    setFixedHeight(wide_ ? 32 : 62);
    mac_->set_selected(tab_->this_mac);
    folder_->set_selected(!tab_->this_mac);
    folder_->set_text("\u201c" + QString::fromStdString(finder::display_name(tab_->folder)) + "\u201d");
    by_name_->set_selected(!tab_->by_contents);
    by_contents_->set_selected(tab_->by_contents);
    for (auto* chip : chip_widgets_)
        chip->sync();
    const QString note = tab_->searching ? QString::fromStdString(tab_->timing) : QString();
    static_cast<StatusText*>(status_)->set_text(note);
    save_->setVisible(tab_->searching);
    fit_first_row();
    if (isHidden() == shown)
        setVisible(shown);
    update();
}

// "Search:" gives way when the row doesn't fit whole; then the folder's name
// is cut.
void ScopeBar::fit_first_row() {
    const int label_width = label_->sizeHint().width() + row1_layout_->spacing();
    const int whole = row1_layout_->sizeHint().width() + (label_->isHidden() ? label_width : 0);
    const bool fits = whole <= width();
    if (label_->isHidden() == fits)
        label_->setVisible(fits);
}

void ScopeBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_first_row();
    QMetaObject::invokeMethod(this, &ScopeBar::sync, Qt::QueuedConnection);
}

void ScopeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), item_views::qcolor(item_views::palette().separator));
}

void ScopeBar::mousePressEvent(QMouseEvent* event) {
    // Taken here: a press on the bar never moves the focus.
    event->accept();
}

// A click on Save keeps the search as a Smart Folder in the sidebar.
bool ScopeBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == save_ && event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && save_->rect().contains(e->position().toPoint()) && tab_) {
            tab_->save_search();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tab_view
