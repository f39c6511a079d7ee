#include "tab_view/conflict_prompt.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "finder/finder.h"
#include "finder/transfer/registry.h"
#include "item_views/look.h"
#include "tab_view/banners.h"
#include "tab_view/item_image.h"
#include "tab_view/sheet_card.h"
#include "ui/dispatch.h"
#include "ui/focus.h"

namespace tab_view {

namespace {

using finder::transfer::Registry;

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The card: rounded, in the second background colour, with a thin border
// and a soft shadow drawn in its margin.
class Card : public QWidget {
public:
    static constexpr int kShadow = 12;
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& pal = item_views::palette();
        QRectF r = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
        for (int i = kShadow; i > 0; i -= 2) {
            QColor shade(0, 0, 0, 6);
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            p.drawRoundedRect(r.adjusted(-i, -i + 4, i, i + 4), 18 + i, 18 + i);
        }
        p.setBrush(item_views::qcolor(pal.surface));
        p.setPen(QPen(item_views::qcolor(pal.glass_border), 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

// The clickable "Apply to All (n)" row, a stop of the Tab chain before the
// buttons that Space toggles.
class ApplyAll : public QWidget {
public:
    std::function<void()> clicked;
    explicit ApplyAll(QWidget* parent) : QWidget(parent) {
        setCursor(Qt::PointingHandCursor);
        ui::keyboard_control(this, Qt::TabFocus, [this] {
            if (clicked)
                clicked();
        });
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && clicked)
            clicked();
    }
    void paintEvent(QPaintEvent*) override {
        if (!ui::shows_focus_ring(this))
            return;
        QPainter p(this);
        ui::paint_focus_ring(p, QRectF(rect()), 6, item_views::qcolor(item_views::palette().accent));
    }
};

}  // namespace

ConflictPrompt::ConflictPrompt(finder::Finder* tab, Registry& registry, QWidget* parent)
    : QWidget(parent), tab_(tab), registry_(registry) {
    setObjectName("conflict-prompt");
    setFocusPolicy(Qt::StrongFocus);
    const auto& pal = item_views::palette();

    card_ = new Card(this);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(20 + Card::kShadow, 20 + Card::kShadow, 20 + Card::kShadow, 20 + Card::kShadow);
    column->setSpacing(16);

    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    image_ = new ItemImage(48, item_views::qcolor(pal.accent), card_);
    first->addWidget(image_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = new QLabel(card_);
    title_->setObjectName("conflict-title");
    title_->setWordWrap(true);
    title_->setFont(item_views::text_font(13, 600));
    question_ = new QLabel(card_);
    question_->setObjectName("conflict-question");
    question_->setWordWrap(true);
    question_->setFont(item_views::text_font(12));
    texts->addWidget(title_);
    texts->addWidget(question_);
    first->addLayout(texts, 1);
    column->addLayout(first);

    auto* apply = new ApplyAll(card_);
    apply->setObjectName("apply-all");
    apply->clicked = [this] {
        if (tab_)
            registry_.toggle_apply_all(tab_);
    };
    auto* apply_row = new QHBoxLayout(apply);
    apply_row->setContentsMargins(4, 3, 4, 3);  // room for the focus ring
    apply_row->setSpacing(8);
    auto* box = new CheckBox(apply);
    apply_row->addWidget(box);
    apply_label_ = new QLabel(apply);
    apply_label_->setFont(item_views::text_font(12));
    apply_row->addWidget(apply_label_);
    apply_row->addStretch(1);
    apply_all_ = apply;
    apply_box_ = box;
    column->addWidget(apply);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto answer = [this](std::uint8_t b) {
        return [this, b] {
            if (tab_)
                registry_.resolve(tab_, b);
        };
    };
    auto* stop = pill_button("stop", "Stop", false, 26, card_);
    auto* keep = pill_button("keep-both", "Keep Both", false, 26, card_);
    merge_ = pill_button("merge", "Merge", false, 26, card_);
    auto* replace = pill_button("replace", "Replace", true, 26, card_);
    // The texts and the default button's ring in the palette's colours, now
    // and after each change of the appearance. While the prompt itself holds
    // the keys, the default button wears the ring: Return presses it.
    item_views::on_palette(this, [this, replace] {
        const auto& pal = item_views::palette();
        QPalette secondary = question_->palette();
        secondary.setColor(QPalette::WindowText, item_views::qcolor(pal.text_secondary));
        question_->setPalette(secondary);
        QPalette main_text = title_->palette();
        main_text.setColor(QPalette::WindowText, item_views::qcolor(pal.text));
        title_->setPalette(main_text);
        apply_label_->setPalette(main_text);
        replace->setStyleSheet(replace->styleSheet() +
                               QString(" QPushButton[armed=\"true\"] { border: 2px solid %1; padding: 0 15px; }")
                                   .arg(item_views::qcolor(pal.text).name(QColor::HexArgb)));
    });
    default_ = replace;
    stops_ = {apply, stop, keep, merge_, replace};
    connect(stop, &QPushButton::clicked, this, answer(finder::transfer::kStop));
    connect(keep, &QPushButton::clicked, this, answer(0));
    connect(merge_, &QPushButton::clicked, this, answer(2));
    connect(replace, &QPushButton::clicked, this, answer(1));
    for (auto* b : {stop, keep, merge_, replace})
        buttons->addWidget(b);
    column->addLayout(buttons);

    connect(&registry_, &Registry::changed, this, [this](finder::Finder* t) {
        if (t == tab_)
            sync();
    });
    sync();
}

void ConflictPrompt::take_keys(QWidget* root) {
    auto answer_with = [this](std::uint8_t b) {
        return [this, b](const ui::Action&) {
            if (!tab_ || !registry_.conflicts(tab_))
                return false;
            registry_.resolve(tab_, b);
            return true;
        };
    };
    // Return reaches the prompt itself (it holds the focus); the rename
    // action's other keys must not answer, nor rename behind it.
    const auto asking = [this] { return tab_ && registry_.conflicts(tab_) != nullptr; };
    ui::on_action(
        root, "finder::RenameSelected", [asking](const ui::Action&) { return asking(); }, ui::Phase::Capture, asking);
    ui::on_action(root, "finder::ClearSearch", answer_with(finder::transfer::kStop), ui::Phase::Capture);
    root->installEventFilter(this);
}

bool ConflictPrompt::answer_key(const QKeyEvent* key) {
    if (!tab_ || !registry_.conflicts(tab_) || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        registry_.resolve(tab_, 1);
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        registry_.resolve(tab_, finder::transfer::kStop);
        return true;
    }
    return false;
}

bool ConflictPrompt::event(QEvent* event) {
    // Return, Enter and Escape are the prompt's own while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & ~Qt::KeypadModifier);
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool ConflictPrompt::focusNextPrevChild(bool next) {
    // Tab goes round the prompt's own controls and never behind it.
    std::vector<QWidget*> shown;
    for (QWidget* w : stops_)
        if (w && w->isVisibleTo(this) && w->isEnabled())
            shown.push_back(w);
    if (shown.empty())
        return false;
    QWidget* focus = QApplication::focusWidget();
    // The prompt's own focus shows as the ring on the default button: the
    // keys go on from there.
    if (focus == this)
        focus = default_;
    const auto at = std::find(shown.begin(), shown.end(), focus);
    std::size_t to = 0;
    if (at == shown.end())
        to = next ? 0 : shown.size() - 1;
    else {
        const std::size_t i = static_cast<std::size_t>(at - shown.begin());
        to = next ? (i + 1) % shown.size() : (i + shown.size() - 1) % shown.size();
    }
    shown[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ConflictPrompt::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    arm_default(true);
}

void ConflictPrompt::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    arm_default(false);
}

void ConflictPrompt::arm_default(bool on) {
    if (!default_ || default_->property("armed").toBool() == on)
        return;
    default_->setProperty("armed", on);
    default_->style()->unpolish(default_);
    default_->style()->polish(default_);
    default_->update();
}

void ConflictPrompt::keyPressEvent(QKeyEvent* event) {
    if (!answer_key(event))
        QWidget::keyPressEvent(event);
}

bool ConflictPrompt::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && answer_key(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void ConflictPrompt::sync() {
    const finder::transfer::Conflicts* c = tab_ ? registry_.conflicts(tab_) : nullptr;
    if (!c || c->current >= c->items.size()) {
        // The tab root takes the focus back, from the prompt or one of its
        // buttons (Qt would hand it to the next widget in the chain). The
        // prompt goes first: while it shows, the root passes the focus on
        // to it.
        QWidget* focus = QApplication::focusWidget();
        const bool had_focus = focus && (focus == this || isAncestorOf(focus));
        if (had_focus)
            focus->clearFocus();
        hide();
        if (had_focus && parentWidget())
            parentWidget()->setFocus(Qt::OtherFocusReason);
        return;
    }
    const fileops::Item& item = c->items[c->current];
    const bool merge = finder::transfer::can_merge(item);
    image_->set_path(item.from);
    title_->setText(qs(finder::transfer::prompt_title(item)));
    question_->setText(qs(finder::transfer::prompt_question(item, merge)));
    const std::size_t left = finder::transfer::remaining(*c);
    apply_all_->setVisible(left >= 2);
    apply_label_->setText(qs(finder::transfer::apply_all_label(left)));
    static_cast<CheckBox*>(apply_box_)->on = c->apply_to_all;
    apply_box_->update();
    merge_->setVisible(merge);
    place_card();
    show();
    raise();
    // The prompt blocks its tab: the keys come here while it shows. A
    // toggled "Apply to All" keeps the focus for the Tab to the buttons.
    const bool on_apply_all = apply_all_->hasFocus() && apply_all_->isVisible();
    if (parentWidget() && parentWidget()->isVisible() && !hasFocus() && !on_apply_all)
        setFocus(Qt::OtherFocusReason);
}

void ConflictPrompt::place_card() {
    const int width = std::min(460, static_cast<int>(this->width() * 0.92)) + 2 * Card::kShadow;
    card_->setFixedWidth(width);
    card_->adjustSize();
    card_->move((this->width() - width) / 2, 60 - Card::kShadow);
}

void ConflictPrompt::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_card();
}

void ConflictPrompt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 51));
}

void ConflictPrompt::mousePressEvent(QMouseEvent* event) {
    event->accept();  // the items under the overlay take no clicks
}

}  // namespace tab_view
