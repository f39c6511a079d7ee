#include "tab_view/sheet_card.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "item_views/look.h"
#include "tab_view/banners.h"

namespace tab_view {

namespace {

class Card : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) { setObjectName("sheet-card"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paint_card(p, rect(), 18);
    }
};

QLabel* text_label(const QString& text, QWidget* card, float px, int weight, style::Hsla style::Palette::*color) {
    auto* l = new QLabel(text, card);
    l->setWordWrap(true);
    l->setFont(item_views::text_font(px, weight));
    text_colour(l, color);
    return l;
}

}  // namespace

void paint_card(QPainter& p, const QRect& rect, qreal radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const auto& pal = item_views::palette();
    const QRectF r = QRectF(rect).adjusted(kCardShadow, kCardShadow, -kCardShadow, -kCardShadow);
    p.setPen(Qt::NoPen);
    for (int i = kCardShadow; i > 0; i -= 2) {
        p.setBrush(QColor(0, 0, 0, 7));
        p.drawRoundedRect(r.adjusted(-i, -i + 4, i, i + 4), radius + i, radius + i);
    }
    p.setBrush(item_views::qcolor(pal.surface));
    p.setPen(QPen(item_views::qcolor(pal.glass_border), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

CheckBox::CheckBox(QWidget* parent) : QWidget(parent) {
    setFixedSize(14, 14);
}

void CheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& pal = item_views::palette();
    p.setPen(QPen(item_views::qcolor(pal.glass_border), 1));
    p.setBrush(on ? item_views::qcolor(pal.accent) : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (on)
        item_views::draw_symbol(p, QRectF(rect()), "checkmark", item_views::qcolor(pal.white), 8, 0.3f,
                                static_cast<float>(devicePixelRatioF()));
}

void text_colour(QWidget* w, style::Hsla style::Palette::*color) {
    item_views::on_palette(w, [w, color] {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, item_views::qcolor(item_views::palette().*color));
        w->setPalette(pal);
    });
}

QString text_of(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QWidget* new_card(QWidget* parent, int gap) {
    auto* card = new Card(parent);
    auto* stack = new QVBoxLayout(card);
    const int pad = 20 + kCardShadow;
    stack->setContentsMargins(pad, pad, pad, pad);
    stack->setSpacing(gap);
    return card;
}

QVBoxLayout* stack_of(QWidget* card) {
    return static_cast<QVBoxLayout*>(card->layout());
}

QLabel* card_title(const QString& text, QWidget* card) {
    auto* l = text_label(text, card, 13, 600, &style::Palette::text);
    l->setObjectName("sheet-title");
    return l;
}

QLabel* card_detail(const QString& text, QWidget* card, const char* id) {
    auto* l = text_label(text, card, 12, 400, &style::Palette::text_secondary);
    l->setObjectName(id);
    return l;
}

QLabel* card_heading(const QString& text, QWidget* card) {
    auto* l = text_label(text, card, 11, 400, &style::Palette::text_secondary);
    l->setWordWrap(false);
    return l;
}

namespace {

class ReturnFilter : public QObject {
public:
    ReturnFilter(QObject* field, std::function<void()> go) : QObject(field), go_(std::move(go)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                go_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> go_;
};

}  // namespace

void on_return(QWidget* field, std::function<void()> go) {
    field->installEventFilter(new ReturnFilter(field, std::move(go)));
}

ButtonRow::ButtonRow(QWidget* card) : card_(card), row_(new QHBoxLayout) {
    row_->setContentsMargins(0, 8, 0, 0);
    row_->setSpacing(8);
    row_->addStretch(1);
    stack_of(card)->addLayout(row_);
}

QPushButton* ButtonRow::add(const char* id, const QString& label, bool primary, std::function<void()> clicked,
                            bool left) {
    QPushButton* b = pill_button(id, label, primary, 26, card_);
    QObject::connect(b, &QPushButton::clicked, card_, [clicked = std::move(clicked)] { clicked(); });
    if (left)
        row_->insertWidget(lefts_++, b);
    else
        row_->addWidget(b);
    return b;
}

}  // namespace tab_view
