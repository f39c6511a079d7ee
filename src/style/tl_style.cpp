// The style module's platform functions: system colours around the desktop's
// selection colour, and symbols rendered from the bundled SVG icons.

#include "native/tl_style.h"

#include <stdlib.h>
#include <string.h>

#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtSvg/QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "style/palette.h"
#include "style/symbols.h"

namespace {

// GNOME's default accent, for processes without a GUI application.
constexpr QRgb kDefaultHighlight = 0xFF3584E4;

// The icon set draws with 2-unit strokes on a 24-unit grid; weights thin or
// thicken that within these bounds.
constexpr float kRegularStroke = 2.0f;
constexpr float kThinnestStroke = 1.0f;
constexpr float kHeaviestStroke = 3.5f;

QByteArray svg_with_stroke(QByteArray svg, float weight) {
    const float stroke = std::clamp(kRegularStroke * (1.0f + weight), kThinnestStroke, kHeaviestStroke);
    svg.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(stroke, 'f', 2) + "\"");
    return svg;
}

float unit(float v) {
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

extern "C" {

void tl_system_colors(int dark, float* colors) {
    if (!colors)
        return;
    QColor h = QColor::fromRgba(kDefaultHighlight);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        h = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight).toRgb();
    const style::SystemColors table = style::fixed_system_colors(
        dark != 0, style::Rgba{static_cast<float>(h.redF()), static_cast<float>(h.greenF()),
                               static_cast<float>(h.blueF()), static_cast<float>(h.alphaF())});
    for (size_t i = 0; i < table.size(); ++i) {
        colors[i * 4 + 0] = table[i].r;
        colors[i * 4 + 1] = table[i].g;
        colors[i * 4 + 2] = table[i].b;
        colors[i * 4 + 3] = table[i].a;
    }
}

uint8_t* tl_symbol(const char* name, const float* rgba, uint32_t* width, uint32_t* height, float point_size,
                   float weight, float scale) {
    if (!name || !rgba || !(point_size > 0) || !(scale > 0))
        return nullptr;
    auto file = style::symbol_file(name);
    if (!file)
        return nullptr;
    QFile f(QStringLiteral(":/icons/") + QString::fromLatin1(file->data(), static_cast<int>(file->size())) +
            QStringLiteral(".svg"));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    QSvgRenderer renderer(svg_with_stroke(f.readAll(), weight));
    if (!renderer.isValid())
        return nullptr;

    const int px = std::max(1, static_cast<int>(std::ceil(point_size * scale)));
    const size_t row = static_cast<size_t>(px) * 4;
    auto* bytes = static_cast<uint8_t*>(::calloc(static_cast<size_t>(px), row));
    if (!bytes)
        return nullptr;
    // Premultiplied ARGB32 in little-endian memory is blue, green, red, alpha.
    QImage image(bytes, px, px, static_cast<qsizetype>(row), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, px, px));
    // Keep the drawing's coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), QColor::fromRgbF(unit(rgba[0]), unit(rgba[1]), unit(rgba[2]), unit(rgba[3])));
    painter.end();
    if (width)
        *width = static_cast<uint32_t>(px);
    if (height)
        *height = static_cast<uint32_t>(px);
    return bytes;
}

}  // extern "C"
