#include "style/symbol.h"

#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtSvg/QSvgRenderer>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "style/symbols.h"

namespace style {
namespace {

// The icon set draws with 2-unit strokes on a 24-unit grid; weights thin or
// thicken that within these bounds.
constexpr float kRegularStroke = 2.0f;
constexpr float kThinnestStroke = 1.0f;
constexpr float kHeaviestStroke = 3.5f;

// Components compared in thousandths. Negative values wrap; they only need to
// be distinct.
std::uint32_t milli(float v) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v * 1000.0f));
}

struct Key {
    std::string name;
    std::uint32_t point, weight, scale, h, s, l, a;
    bool operator==(const Key&) const = default;
};

struct KeyHash {
    size_t operator()(const Key& k) const {
        size_t h = std::hash<std::string>()(k.name);
        for (std::uint32_t v : {k.point, k.weight, k.scale, k.h, k.s, k.l, k.a})
            h = h * 1099511628211ull ^ v;
        return h;
    }
};

std::unordered_map<Key, Symbol, KeyHash>& cache() {
    thread_local std::unordered_map<Key, Symbol, KeyHash> c;
    return c;
}

QByteArray svg_with_stroke(QByteArray svg, float weight) {
    const float stroke = std::clamp(kRegularStroke * (1.0f + weight), kThinnestStroke, kHeaviestStroke);
    svg.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(stroke, 'f', 2) + "\"");
    return svg;
}

}  // namespace

QColor to_qcolor(const Hsla& c) {
    Rgba rgb = to_rgba(c);
    return QColor::fromRgbF(rgb.r, rgb.g, rgb.b, std::clamp(c.a, 0.0f, 1.0f));
}

QImage render_symbol(std::string_view name, const Rgba& color, float point_size, float weight, float scale) {
    auto file = symbol_file(name);
    if (!file || point_size <= 0 || scale <= 0)
        return {};
    QFile f(QStringLiteral(":/icons/") + QString::fromLatin1(file->data(), static_cast<int>(file->size())) +
            QStringLiteral(".svg"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QSvgRenderer renderer(svg_with_stroke(f.readAll(), weight));
    if (!renderer.isValid())
        return {};

    const int px = std::max(1, static_cast<int>(std::ceil(point_size * scale)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, px, px));
    // Keep the drawing's coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), QColor::fromRgbF(std::clamp(color.r, 0.0f, 1.0f), std::clamp(color.g, 0.0f, 1.0f),
                                                    std::clamp(color.b, 0.0f, 1.0f), std::clamp(color.a, 0.0f, 1.0f)));
    painter.end();
    image.setDevicePixelRatio(scale);
    return image;
}

Symbol symbol(std::string_view name, const Hsla& color, float point_size, float weight, float scale) {
    Key key{std::string(name), milli(point_size), milli(weight),  milli(scale),
            milli(color.h),    milli(color.s),    milli(color.l), milli(color.a)};
    auto& entries = cache();
    if (auto it = entries.find(key); it != entries.end())
        return it->second;

    Symbol s;
    // A name holding a NUL byte can't name a symbol.
    if (name.find('\0') == std::string_view::npos)
        s.image = render_symbol(name, to_rgba(color), point_size, weight, scale);
    if (!s.image.isNull()) {
        s.size = QSizeF(s.image.width() / scale, s.image.height() / scale);
    } else {
        s.size = QSizeF(point_size, point_size);
    }
    entries.emplace(std::move(key), s);
    return s;
}

size_t symbol_cache_size() {
    return cache().size();
}

QIcon symbol_icon(std::string_view name, const QColor& color, float point_size) {
    Rgba rgb{static_cast<float>(color.redF()), static_cast<float>(color.greenF()), static_cast<float>(color.blueF()),
             static_cast<float>(color.alphaF())};
    QIcon icon;
    for (float scale : {1.0f, 2.0f}) {
        QImage image = render_symbol(name, rgb, point_size, 0, scale);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace style
