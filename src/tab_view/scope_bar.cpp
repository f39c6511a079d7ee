#include "tab_view/scope_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "finder/finder.h"
#include "item_views/look.h"
#include "style/glass.h"
#include "style/texts.h"
#include "tab_view/filter_chips.h"
#include "ui/focus.h"

namespace tab_view {

namespace {

QString css(const style::Hsla& c) {
    return item_views::qcolor(c).name(QColor::HexArgb);
}

// A thin upright line in the separator colour of the appearance shown when
// it paints.
class Separator : public QWidget {
public:
    explicit Separator(QWidget* parent) : QWidget(parent) {
        setObjectName("scope-separator");
        setFixedSize(1, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), item_views::qcolor(item_views::palette().separator));
    }
};

QWidget* separator(QWidget* parent) {
    return new Separator(parent);
}

// The Save pill, with a focus ring round the pill while Tab brought the
// focus to it.
class SaveButton : public style::Glass {
public:
    using style::Glass::Glass;

protected:
    void paintEvent(QPaintEvent* event) override {
        style::Glass::paintEvent(event);
        if (!ui::shows_focus_ring(this))
            return;
        QPainter p(this);
        const QRectF pill = pill_rect();
        ui::paint_focus_ring(p, pill, pill.height() / 2, item_views::qcolor(item_views::palette().accent));
    }
};

// One line of text that asks for its full width but can shrink to nothing.
// Too narrow for it, it drops its last " · " parts, so what it shows reads
// whole, and cuts the first with an ellipsis only when even that doesn't
// fit. Its "text" property is the text as shown.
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
        setProperty("text", fitted());
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_) + 2, fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const QString shown = fitted();
        QPainter p(this);
        p.setPen(item_views::qcolor(item_views::palette().text_tertiary));
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, shown);
    }
    void resizeEvent(QResizeEvent*) override { setProperty("text", fitted()); }

private:
    QString fitted() const {
        const QFontMetrics m = fontMetrics();
        static const QString kJoin = QStringLiteral(" \u00b7 ");
        QStringList parts = text_.split(kJoin);
        while (parts.size() > 1 && m.horizontalAdvance(parts.join(kJoin)) > width())
            parts.removeLast();
        return m.elidedText(parts.join(kJoin), Qt::ElideRight, width());
    }

    QString text_;
};

}  // namespace

// A scope segment: text on the control fill while selected. It asks for its
// whole text; a segment that may be cut (the folder's) can be narrower and
// then shows its text cut in the middle, whole in its tool tip.
//
// Tab reaches it and Space or Return presses it, as a click does; Left and
// Right press its neighbour in the group and move the focus there. A click
// leaves the focus where it is.
class ScopeBar::Segment : public QWidget {
public:
    Segment(const char* id, const QString& text, bool may_cut, QWidget* parent) : QWidget(parent), may_cut_(may_cut) {
        setObjectName(id);
        ui::keyboard_control(this, Qt::TabFocus, [this] {
            if (on_click)
                on_click();
        });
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
        if (ui::shows_focus_ring(this))
            ui::paint_focus_ring(p, QRectF(rect()), 6, item_views::qcolor(pal.accent));
        p.setPen(item_views::qcolor(selected_ ? pal.text : pal.text_secondary));
        p.drawText(rect().adjusted(kPadding, 0, -kPadding, 0), Qt::AlignCenter, shown_);
    }
    // The arrows stay with the segment, where the tab moves the file
    // cursor by them.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && step_of(static_cast<QKeyEvent*>(event)) != 0) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (const int step = step_of(event))
            press_neighbour(step);
        else
            QWidget::keyPressEvent(event);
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

    // -1 and 1 for plain Left and Right, else 0.
    static int step_of(const QKeyEvent* event) {
        if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return 0;
        return event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    }
    // The segment beside this one in its group, focused and pressed; none
    // at the group's ends.
    void press_neighbour(int step) {
        std::vector<Segment*> group;  // findChildren would take any widget: no meta-object of its own
        for (QObject* child : parentWidget()->children())
            if (auto* s = dynamic_cast<Segment*>(child))
                group.push_back(s);
        const auto at = std::find(group.begin(), group.end(), this) - group.begin() + step;
        if (at < 0 || at >= static_cast<std::ptrdiff_t>(group.size()))
            return;
        Segment* next = group[static_cast<std::size_t>(at)];
        next->setFocus(Qt::TabFocusReason);
        window()->setAttribute(Qt::WA_KeyboardFocusChange);  // the ring moves along
        if (next->on_click)
            next->on_click();
    }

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

ScopeBar::Segment* ScopeBar::segment(QWidget* group, const char* id, const QString& text, bool may_cut) {
    auto* s = new Segment(id, text, may_cut, group);
    group->layout()->addWidget(s);
    return s;
}

namespace {

// A row of widgets 4 apart that moves between the bar's lines as one.
QWidget* group(QWidget* parent, int spacing = 4) {
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return w;
}

// One 32-pixel line of the bar.
QWidget* line(QWidget* parent, const char* id) {
    auto* w = new QWidget(parent);
    w->setObjectName(id);
    w->setFixedHeight(32);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(4);
    return w;
}

// The width a group's shown widgets ask for, or at `least` can do with.
int group_width(QWidget* group, bool least, const QWidget* skip = nullptr) {
    auto* row = static_cast<QHBoxLayout*>(group->layout());
    int width = 0, shown = 0;
    for (int i = 0; i < row->count(); ++i) {
        QWidget* w = row->itemAt(i)->widget();
        if (!w || w == skip || w->isHidden())
            continue;
        const QSizePolicy::Policy policy = w->sizePolicy().horizontalPolicy();
        if (policy != QSizePolicy::Ignored)
            width += least && (policy & QSizePolicy::ShrinkFlag) ? w->minimumSizeHint().width() : w->sizeHint().width();
        ++shown;
    }
    const QMargins m = row->contentsMargins();
    return width + row->spacing() * std::max(shown - 1, 0) + m.left() + m.right();
}

}  // namespace

ScopeBar::ScopeBar(finder::Finder* tab, std::function<bool()> query_focused, QWidget* parent)
    : QWidget(parent), tab_(tab), query_focused_(std::move(query_focused)) {
    setObjectName("scope-bar");
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const auto& pal = item_views::palette();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    row1_ = line(this, "scope-row");
    row1_layout_ = static_cast<QHBoxLayout*>(row1_->layout());
    // Where the search looks: "Search:", the computer, the folder.
    scope_ = group(row1_);
    scope_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    label_ = new QLabel("Search:", scope_);
    label_->setObjectName("scope-label");
    label_->setFont(item_views::text_font(12));
    label_->setStyleSheet(QString("color: %1;").arg(css(pal.text_secondary)));
    label_->setContentsMargins(0, 0, 4, 0);
    scope_->layout()->addWidget(label_);
    mac_ = segment(scope_, "scope-mac", QString::fromStdString(style::local_text("This Mac")));
    folder_ = segment(scope_, "scope-folder", QString(), true);
    row1_layout_->addWidget(scope_);
    // What it matches, after a separator that goes when the group starts a line.
    match_ = group(row1_);
    match_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    match_separator_ = new QWidget(match_);
    auto* match_sep_row = new QHBoxLayout(match_separator_);
    match_sep_row->setContentsMargins(4, 0, 4, 0);
    match_sep_row->addWidget(separator(match_separator_));
    match_->layout()->addWidget(match_separator_);
    by_name_ = segment(match_, "by-name", "Name");
    by_contents_ = segment(match_, "by-contents", "Contents");
    row1_layout_->addWidget(match_);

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

    // The status takes what the line leaves: it goes before the folder's name
    // is cut. Save stays 8 pixels from it (its glass shadow inside that).
    tail_ = group(row1_, 16 - style::Glass::kShadowBlur);
    status_ = new StatusText(tail_);
    static_cast<QHBoxLayout*>(tail_->layout())->addWidget(status_, 1);

    auto* save = new SaveButton(pal, 22, tail_);
    save->setObjectName("save-search");
    save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // the status takes what's left
    save->setAccessibleName("Save");
    ui::keyboard_control(save, Qt::TabFocus, [this] {
        if (tab_)
            tab_->save_search();
    });
    save->row()->setContentsMargins(12, 0, 12, 0);
    auto* save_text = save_text_ = new QLabel("Save", save);
    save_text->setFont(item_views::text_font(11));
    save_text->setStyleSheet(QString("color: %1;").arg(css(pal.text_tertiary)));
    save->row()->addWidget(save_text);
    save->setCursor(Qt::PointingHandCursor);
    save->installEventFilter(this);
    save_ = save;
    tail_->layout()->addWidget(save_);
    row1_layout_->addWidget(tail_, 1);
    // Keeps the scope at the left once the status and Save went below.
    row1_layout_->addStretch(0);
    column->addWidget(row1_);
    // Lines for the groups that don't fit beside the scope; each ends in a
    // stretch that only takes what the status doesn't.
    for (const char* id : {"scope-row-2", "scope-row-3"}) {
        QWidget* l = line(this, id);
        static_cast<QHBoxLayout*>(l->layout())->addStretch(0);
        l->hide();
        more_lines_.push_back(l);
        column->addWidget(l);
    }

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

// The first line as wide as the bar allows: "Search:" goes first, then the
// folder's name is cut; when the line can't hold the scope, match mode and
// Save even so, Save and the status go to a line of their own, then the
// match mode too, then each on its own line.
void ScopeBar::fit_first_row() {
    const QMargins m = row1_layout_->contentsMargins();
    const int room = width() - m.left() - m.right();
    const int gap = row1_layout_->spacing();
    const int label = label_->sizeHint().width() + scope_->layout()->spacing();
    const int scope_whole = group_width(scope_, false, label_), scope_least = group_width(scope_, true, label_);
    const int sep = match_separator_->sizeHint().width() + match_->layout()->spacing();
    const int match = group_width(match_, false, match_separator_) + sep;
    const int match_leading = match - sep;
    const int chips = wide_ ? gap + chips_separator_->sizeHint().width() + gap + chips_->sizeHint().width() : 0;
    const int tail = group_width(tail_, true);
    Arrangement a;
    if (label + scope_whole + gap + match + chips + gap + tail <= room)
        a = Arrangement::Labelled;
    else if (scope_least + gap + match + chips + gap + tail <= room)
        a = Arrangement::OneLine;
    else if (scope_least + gap + match + chips <= room)
        a = Arrangement::SaveBelow;
    else if (match_leading + gap + tail <= room)
        a = Arrangement::MatchAndSaveBelow;
    else
        a = Arrangement::EachOnALine;
    label_->setVisible(a == Arrangement::Labelled);
    if (a != arrangement_) {
        arrangement_ = a;
        auto* second = static_cast<QHBoxLayout*>(more_lines_[0]->layout());
        auto* third = static_cast<QHBoxLayout*>(more_lines_[1]->layout());
        const bool match_below = a == Arrangement::MatchAndSaveBelow || a == Arrangement::EachOnALine;
        if (match_below)
            second->insertWidget(0, match_);
        else
            row1_layout_->insertWidget(row1_layout_->indexOf(scope_) + 1, match_);
        match_separator_->setVisible(!match_below);
        if (a == Arrangement::EachOnALine)
            third->insertWidget(0, tail_, 1);
        else if (a == Arrangement::Labelled || a == Arrangement::OneLine)
            row1_layout_->insertWidget(row1_layout_->count() - 1, tail_, 1);
        else
            second->insertWidget(second->count() - 1, tail_, 1);
        more_lines_[0]->setVisible(a != Arrangement::Labelled && a != Arrangement::OneLine);
        more_lines_[1]->setVisible(a == Arrangement::EachOnALine);
    }
    int lines = 1;
    for (QWidget* l : more_lines_)
        lines += l->isHidden() ? 0 : 1;
    setFixedHeight(32 * lines + (wide_ ? 0 : 30));
}

void ScopeBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_first_row();
    QMetaObject::invokeMethod(this, &ScopeBar::sync, Qt::QueuedConnection);
}

// The label, Save and the chips take the new palette when the appearance
// flips; the separators paint in it.
void ScopeBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::StyleChange)
        return;
    const auto& pal = item_views::palette();
    label_->setStyleSheet(QString("color: %1;").arg(css(pal.text_secondary)));
    save_text_->setStyleSheet(QString("color: %1;").arg(css(pal.text_tertiary)));
    static_cast<style::Glass*>(save_)->set_palette(pal);
    for (auto* chip : chip_widgets_)
        chip->sync();
    update();
}

void ScopeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), item_views::qcolor(item_views::palette().separator));
}

void ScopeBar::mousePressEvent(QMouseEvent* event) {
    // Taken here: a press on the bar never moves the focus.
    event->accept();
}

// A click on Save keeps the search as a Smart Folder in the sidebar (as
// Space and Return on it do).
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
