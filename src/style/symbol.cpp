#include "style/symbol.h"

#include <stdlib.h>

#include <QtGui/QPixmap>
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "native/tl_style.h"

namespace style {
namespace {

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

}  // namespace

QColor to_qcolor(const Hsla& c) {
    Rgba rgb = to_rgba(c);
    return QColor::fromRgbF(rgb.r, rgb.g, rgb.b, std::clamp(c.a, 0.0f, 1.0f));
}

QImage render_symbol(std::string_view name, const Rgba& color, float point_size, float weight, float scale) {
    // A name holding a NUL byte can't name a symbol.
    if (name.find('\0') != std::string_view::npos)
        return {};
    const std::string c_name(name);
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    uint32_t width = 0, height = 0;
    uint8_t* bytes = tl_symbol(c_name.c_str(), rgba, &width, &height, point_size, weight, scale);
    if (!bytes)
        return {};
    // The image takes the buffer over and frees it with free().
    QImage image(bytes, static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(width) * 4,
                 QImage::Format_ARGB32_Premultiplied, ::free, bytes);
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
