#include "onboarding/blocks_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "style/color.h"
#include "style/symbol.h"
#include "ui/flow_layout.h"
#include "ui/focus.h"

namespace onboarding::blocks {

namespace {

constexpr const char* kFamily = "Geist";

QFont font(double size, int weight) {
    QFont f(kFamily);
    f.setPixelSize(static_cast<int>(std::lround(size)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QLabel* symbol_label(const char* name, double size, float weight, uint32_t rgb) {
    auto* label = new QLabel;
    const auto sym = style::symbol(name, style::hex(rgb), static_cast<float>(size), weight, 2.0f);
    label->setFixedSize(static_cast<int>(std::ceil(sym.size.width())), static_cast<int>(std::ceil(sym.size.height())));
    if (!sym.image.isNull())
        label->setPixmap(QPixmap::fromImage(sym.image));
    label->setStyleSheet("background: transparent;");
    return label;
}

// The card's soft shadow, painted in layers below it (a graphics effect
// would nest inside the step's fade, which Qt can't paint).
constexpr int kShadowSide = kCardShadowSide;
constexpr int kShadowTop = 2;
constexpr int kShadowBottom = 22;

class CardShadow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        constexpr int kLayers = 9;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF card = QRectF(rect()).adjusted(kShadowSide, kShadowTop, -kShadowSide, -kShadowBottom);
        for (int i = kLayers; i >= 1; --i) {
            const double grow = i * 2.0;
            p.setBrush(QColor(0x10, 0x2C, 0x76, 9));
            p.drawRoundedRect(card.adjusted(-grow * 0.7, -grow * 0.2 + 6, grow * 0.7, grow * 0.5 + 4), 20 + grow,
                              20 + grow);
        }
    }
};

}  // namespace

QString css(uint32_t rgb, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg((rgb >> 16) & 0xFF)
        .arg((rgb >> 8) & 0xFF)
        .arg(rgb & 0xFF)
        .arg(alpha, 0, 'f', 3);
}

QLabel* text(const QString& s, double size, int weight, uint32_t rgb, double alpha, bool wrap) {
    auto* label = new QLabel(s);
    label->setFont(font(size, weight));
    label->setStyleSheet("QLabel { background: transparent; color: " + css(rgb, alpha) + "; }");
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* headline(const QString& title, const QString& subtitle, int width) {
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    // A title longer than the step's width wraps.
    auto* t = text(title, 46, 600, 0xFFFFFF, 1.0, true);
    t->setObjectName("headline");
    t->setAlignment(Qt::AlignHCenter);
    fit_wrapped(t, std::min(t->fontMetrics().horizontalAdvance(title) + 2, width));
    auto* sub = text(subtitle, 16, 400, 0xFFFFFF, 0.92, true);
    sub->setObjectName("subtitle");
    sub->setAlignment(Qt::AlignHCenter);
    fit_wrapped(sub, std::min(600, width));
    l->addWidget(t, 0, Qt::AlignHCenter);
    l->addWidget(sub, 0, Qt::AlignHCenter);
    return box;
}

QWidget* card(int width) {
    auto* holder = new CardShadow;
    holder->setFixedWidth(width + 2 * kShadowSide);
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(kShadowSide, kShadowTop, kShadowSide, kShadowBottom);
    auto* frame = new QFrame;
    frame->setObjectName("card");
    frame->setStyleSheet("QFrame#card { background: " + css(0xFBF9F4, 0.97) +
                         "; border: 1px solid rgba(255,255,255,0.55); border-radius: 20px; }");
    auto* l = new QVBoxLayout(frame);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    hl->addWidget(frame);
    return holder;
}

QVBoxLayout* card_layout(QWidget* card) {
    return static_cast<QVBoxLayout*>(card->findChild<QFrame*>("card")->layout());
}

void fit_wrapped(QWidget* w, int width) {
    auto fit = [width](QWidget* widget) {
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap()) {
            label->setFixedWidth(width);
            label->setFixedHeight(label->heightForWidth(width));
        } else if (auto* flow = dynamic_cast<ui::FlowLayout*>(widget->layout())) {
            widget->setFixedWidth(width);
            widget->setFixedHeight(flow->heightForWidth(width));
        }
    };
    fit(w);
    for (auto* child : w->findChildren<QWidget*>())
        fit(child);
}

QWidget* flow(int top, int spacing) {
    auto* w = new QWidget;
    auto* l = new ui::FlowLayout(w, spacing);
    l->setContentsMargins(0, top, 0, 0);
    return w;
}

QWidget* row(bool first, const char* symbol, uint32_t tint, const QString& title, const QString& subtitle,
             const std::vector<QWidget*>& extra, QWidget* trailing, int width) {
    auto* r = new QFrame;
    r->setObjectName("row");
    r->setProperty("first", first);
    r->setStyleSheet(first ? "QFrame#row { background: transparent; border: none; }"
                           : "QFrame#row { background: transparent; border: none; border-top: 1px solid " + css(kLine) +
                                 "; }");
    auto* l = new QHBoxLayout(r);
    l->setContentsMargins(18, 13, 18, 13);
    l->setSpacing(14);

    auto* tile = new QFrame;
    tile->setObjectName("tile");
    tile->setFixedSize(36, 36);
    tile->setStyleSheet("QFrame#tile { border-radius: 10px; background: " + css(tint) + "; }");
    auto* tl = new QHBoxLayout(tile);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(symbol_label(symbol, 17, 0.3f, 0xFFFFFF), 0, Qt::AlignCenter);
    l->addWidget(tile, 0, Qt::AlignVCenter);

    auto* column = new QWidget;
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(2);
    auto* t = text(title, 14.5, 600, kInk);
    t->setObjectName("title");
    auto* sub = text(subtitle, 12.5, 400, kMuted, 1.0, true);
    sub->setObjectName("subtitle");
    cl->addWidget(t);
    cl->addWidget(sub);
    for (auto* w : extra)
        cl->addWidget(w);
    column->setMinimumWidth(0);
    l->addWidget(column, 1);

    // The text column's width: what the tile, the gaps and the trailing
    // element leave of the row. In a narrow card the trailing element goes
    // under the texts instead, which then have the row's width.
    int text_width = width - 2 * 18 - 36 - 14;
    if (trailing) {
        trailing->setObjectName(trailing->objectName().isEmpty() ? QString("trailing") : trailing->objectName());
        const int beside = text_width - 14 - trailing->sizeHint().width();
        if (beside >= kNarrowestTexts) {
            l->addWidget(trailing, 0, Qt::AlignVCenter);
            text_width = beside;
        } else {
            cl->addSpacing(8);
            cl->addWidget(trailing, 0, Qt::AlignLeft);
        }
    }
    fit_wrapped(column, text_width);
    return r;
}

QString focus_ring(uint32_t rgb) {
    // The ring alone: no focus box of the style's own over the label.
    return " QPushButton { outline: none; } QPushButton:focus { border: 2px solid " + css(rgb) + "; }";
}

void keyboard_reach(QPushButton* b) {
    ui::keyboard_control(b, Qt::TabFocus);
}

QPushButton* pill(const QString& id, const QString& label, bool selected) {
    auto* b = new QPushButton(label);
    b->setObjectName(id);
    b->setCheckable(false);
    b->setProperty("selected", selected);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(26);
    b->setFont(font(12, 500));
    const QString look = selected
                             ? "background: " + css(kAccent) + "; border: 1px solid " + css(kAccent) + "; color: white;"
                             : "background: white; border: 1px solid " + css(kLine) + "; color: " + css(kInk) + ";";
    b->setStyleSheet("QPushButton { border-radius: 13px; padding: 0 11px; " + look + " }" +
                     (selected ? QString() : "QPushButton:hover { background: " + css(kAccent, 0.06) + "; }") +
                     focus_ring(selected ? kInk : kAccent) +
                     // The ring is a pixel wider than the border: a pixel less
                     // padding keeps the label's room.
                     " QPushButton:focus { padding: 0 10px; }");
    keyboard_reach(b);
    return b;
}

QWidget* typed(const QString& s) {
    auto* label = new QLabel(s);
    label->setObjectName("typed");
    label->setTextFormat(Qt::PlainText);
    QFont f("monospace");
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(12);
    label->setFont(f);
    label->setFixedHeight(22);
    label->setStyleSheet("QLabel { background: white; border: 1px solid " + css(kLine) +
                         "; border-radius: 7px; padding: 0 8px; color: " + css(kMuted) + "; }");
    return label;
}

QWidget* key_cap(const QString& s) {
    auto* label = new QLabel(s);
    label->setObjectName("cap");
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(12, 500));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(22);
    label->setMinimumWidth(22);
    label->setStyleSheet("QLabel { background: white; border: 1px solid " + css(kLine) +
                         "; border-radius: 6px; padding: 0 6px; color: " + css(kInk) + "; }");
    return label;
}

QWidget* done_mark(const QString& label) {
    auto* box = new QWidget;
    box->setObjectName("done");
    box->setProperty("label", label);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(5);
    l->addWidget(symbol_label("checkmark.circle.fill", 15, 0.3f, kDone));
    l->addWidget(text(label, 13, 600, kDone));
    return box;
}

QPushButton* button(const QString& id, const QString& label) {
    auto* b = new QPushButton(label);
    b->setObjectName(id);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(30);
    b->setFont(font(13, 600));
    b->setStyleSheet(
        // A clear border as wide as the focus ring: the label keeps its room.
        "QPushButton { border-radius: 15px; padding: 0 14px; border: 2px solid transparent; color: white; "
        "background: " +
        css(kAccent) + "; } QPushButton:hover { background: " + css(kAccentPressed) + "; }" + focus_ring(kInk));
    keyboard_reach(b);
    return b;
}

QWidget* phrases(const std::vector<QString>& list) {
    auto* box = flow(6);
    for (const auto& p : list)
        box->layout()->addWidget(typed(p));
    return box;
}

}  // namespace onboarding::blocks
