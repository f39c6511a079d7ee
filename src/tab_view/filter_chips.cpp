#include "tab_view/filter_chips.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "finder/finder.h"
#include "item_views/look.h"
#include "tab_view/toolbar.h"
#include "ui/focus.h"
#include "ui/menu_letters.h"

namespace tab_view {

namespace {

using finder::filters::Chip;

ChipMenuRunner& runner() {
    static ChipMenuRunner r;
    return r;
}

std::optional<int> run_qmenu(const std::vector<finder::filters::MenuItem>& items, QPoint at) {
    QMenu menu;
    menu.setObjectName("chip-menu");
    for (const auto& item : items) {
        if (item.separator()) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromStdString(item.title));
        // Only the chosen entry shows a check mark.
        a->setCheckable(item.checked);
        a->setChecked(item.checked);
        a->setData(item.tag);
    }
    ui::give_mnemonics(&menu);
    QAction* chosen = menu.exec(at);
    if (!chosen)
        return std::nullopt;
    return chosen->data().toInt();
}

QString qtext(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

void rerun(finder::Finder& tab) {
    tab.title_dirty = true;
    Q_EMIT tab.title_changed();
    tab.search_for(false);
    Q_EMIT tab.changed();
}

}  // namespace

void set_chip_menu_runner(ChipMenuRunner r) {
    runner() = std::move(r);
}

void apply_chip_choice(finder::Finder& tab, Chip chip, std::optional<int> tag) {
    if (!tag)
        return;
    tab.filters.set(chip, finder::filters::value_for_tag(chip, *tag));
    rerun(tab);
}

void remove_chip(finder::Finder& tab, Chip chip) {
    tab.filters.set(chip, finder::filters::chip_info(chip).any);
    rerun(tab);
}

FilterChip::FilterChip(finder::Finder* tab, Chip chip, QWidget* parent) : QWidget(parent), tab_(tab), chip_(chip) {
    const auto& info = finder::filters::chip_info(chip);
    setObjectName(qtext(info.id));
    setFixedHeight(22);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Tab reaches it; Space or Return opens its menu below it.
    ui::keyboard_control(this, Qt::TabFocus, [this] { choose(mapToGlobal(QPoint(0, height()))); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 6, 0);
    row->setSpacing(4);
    icon_ = new SymbolButton("chip-icon", "calendar", "", 11, this);
    icon_->setFixedSize(14, 14);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_ = new QLabel(this);
    label_->setFont(item_views::text_font(12));
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron_ = new SymbolButton("chip-chevron", "chevron.down", "", 8, this);
    chevron_->setFixedSize(10, 10);
    chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString remove_id = qtext(info.id) + "-1";
    remove_ = new SymbolButton(remove_id.toUtf8().constData(), "xmark", "", 8, this);
    remove_->setAccessibleName("Remove " + qtext(info.name) + " Filter");
    remove_->setFixedSize(16, 16);
    remove_->set_fill_on_hover(true);
    remove_->set_tint(SymbolButton::Tint::Accent);
    row->addWidget(icon_);
    row->addWidget(label_);
    row->addWidget(chevron_);
    row->addSpacing(2 - row->spacing());
    row->addWidget(remove_);
    // The remove button takes its press, so the chip's own press never runs.
    connect(remove_, &SymbolButton::pressed, this, &FilterChip::remove);
    sync();
}

void FilterChip::remove() {
    if (!tab_)
        return;
    remove_chip(*tab_, chip_);
    Q_EMIT filters_changed();
}

bool FilterChip::is_remove_key(const QKeyEvent* event) const {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && tab_ &&
           tab_->filters.is_set(chip_);
}

// A set chip keeps Delete and Backspace, which would otherwise move the
// selected files to the Trash or go back.
bool FilterChip::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && is_remove_key(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void FilterChip::keyPressEvent(QKeyEvent* event) {
    if (!is_remove_key(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    remove();
}

void FilterChip::sync() {
    if (!tab_)
        return;
    const auto& info = finder::filters::chip_info(chip_);
    const std::uint8_t value = tab_->filters.value(chip_);
    const bool set = tab_->filters.is_set(chip_);
    const auto& pal = item_views::palette();
    const QColor text = item_views::qcolor(set ? pal.accent : pal.text_secondary);
    label_->setStyleSheet(QString("color: %1; background: transparent;").arg(text.name(QColor::HexArgb)));
    if (set) {
        const QString label = qtext(finder::filters::value_label(chip_, value));
        setAccessibleName(qtext(info.name) + ": " + label);
        label_->setText(label);
        icon_->set_symbol(finder::filters::value_symbol(chip_, value).data());
        icon_->set_tint(SymbolButton::Tint::Accent);
    } else {
        setAccessibleName(qtext(info.name) + " Filter");
        label_->setText(qtext(info.name));
        chevron_->set_tint(SymbolButton::Tint::Secondary);
    }
    icon_->setVisible(set);
    chevron_->setVisible(!set);
    remove_->setVisible(set);
    layout()->setContentsMargins(8, 0, set ? 3 : 6, 0);
    update();
}

void FilterChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& pal = item_views::palette();
    const bool set = tab_ && tab_->filters.is_set(chip_);
    QPainterPath path;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    style::Hsla border = pal.separator;
    if (set) {
        style::Hsla fill = pal.accent;
        fill.a *= 0.14f;
        p.fillPath(path, item_views::qcolor(fill));
        border = pal.accent;
        border.a *= 0.35f;
    } else if (hover_) {
        p.fillPath(path, item_views::qcolor(pal.overlay_strong));
    }
    p.setPen(QPen(item_views::qcolor(border), 1));
    p.drawPath(path);
    if (ui::shows_focus_ring(this))
        ui::paint_focus_ring(p, QRectF(rect()), height() / 2.0, item_views::qcolor(pal.accent));
}

void FilterChip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !tab_) {
        event->ignore();
        return;
    }
    event->accept();
    choose(event->globalPosition().toPoint());
}

void FilterChip::choose(QPoint at) {
    if (!tab_)
        return;
    const auto items = finder::filters::chip_menu(tab_->filters, chip_);
    QPointer<FilterChip> self(this);
    std::optional<int> tag = runner() ? runner()(items, at) : run_qmenu(items, at);
    if (!self || !tab_)
        return;
    apply_chip_choice(*tab_, chip_, tag);
    if (tag)
        Q_EMIT filters_changed();
}

void FilterChip::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void FilterChip::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

}  // namespace tab_view
