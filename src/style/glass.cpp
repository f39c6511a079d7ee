#include "style/glass.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <cmath>

#include "style/symbol.h"

namespace style {
namespace {

constexpr qreal kRoundEnds = 9999;

QPainterPath pill(const QRectF& r) {
    const qreal radius = std::min({kRoundEnds, r.height() / 2, r.width() / 2});
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

}  // namespace

Glass::Glass(const Palette& palette, qreal height, QWidget* parent) : QWidget(parent), palette_(palette) {
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(kShadowBlur, kShadowBlur - kShadowOffsetY, kShadowBlur, kShadowBlur + kShadowOffsetY);
    setFixedHeight(static_cast<int>(std::ceil(height)) + 2 * kShadowBlur);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    row_->setAlignment(Qt::AlignVCenter);
}

void Glass::set_palette(const Palette& palette) {
    palette_ = palette;
    update();
}

QRectF Glass::pill_rect() const {
    return QRectF(contentsRect());
}

void Glass::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = pill_rect();

    // The blur as rings fading outwards from the offset pill.
    QColor shadow = to_qcolor(palette_.shadow);
    const qreal alpha = shadow.alphaF();
    p.setPen(Qt::NoPen);
    // Like a CSS box shadow, nothing of it shows under the (translucent) pill.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    p.setClipPath(outside.subtracted(pill(body)));
    for (int ring = kShadowBlur; ring >= 1; --ring) {
        const qreal weight = static_cast<qreal>(kShadowBlur - ring + 1) / (kShadowBlur * (kShadowBlur + 1) / 2.0);
        shadow.setAlphaF(alpha * weight);
        p.setBrush(shadow);
        p.drawPath(pill(body.translated(0, kShadowOffsetY).adjusted(-ring, -ring, ring, ring)));
    }

    p.setClipping(false);

    const QPainterPath path = pill(body.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setBrush(to_qcolor(palette_.glass));
    p.setPen(QPen(to_qcolor(palette_.glass_border), 1));
    p.drawPath(path);
}

Glass* glass(const Palette& palette, qreal height, QWidget* parent) {
    return new Glass(palette, height, parent);
}

}  // namespace style
