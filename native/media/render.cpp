// The screenshot renderer: a JSON render spec → marks, crop and frame → PNG.

#include "native/media/render.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/boundary.h"
#include "native/media/media_files.h"
#include "native/media/tl_media.h"

namespace media {

QImage pixelate(const QImage& source, double block) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    if (!std::isfinite(block) || block < 2)
        block = 2;
    const int b = int(std::min<double>(std::floor(block), std::max(w, h)));
    for (int by = 0; by < h; by += b)
        for (int bx = 0; bx < w; bx += b) {
            const int ex = std::min(bx + b, w), ey = std::min(by + b, h);
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int y = by; y < ey; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = bx; x < ex; ++x) {
                    sum[0] += qRed(row[x]), sum[1] += qGreen(row[x]), sum[2] += qBlue(row[x]), sum[3] += qAlpha(row[x]);
                }
            }
            const std::uint64_t n = std::uint64_t(ex - bx) * (ey - by);
            const QRgb value = qRgba(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n), int((sum[2] + n / 2) / n),
                                     int((sum[3] + n / 2) / n));
            for (int y = by; y < ey; ++y)
                std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)) + bx, ex - bx, value);
        }
    return image;
}

}  // namespace media

namespace {

using json = nlohmann::json;

// A number of an object (an absent or non-number value reads as 0).
double num(const json& object, const char* key) {
    if (!object.is_object())
        return 0;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    const double value = it->get<double>();
    return std::isfinite(value) ? value : 0;
}

bool flag(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::string text_of(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "#rrggbb" → colour; anything unreadable is black.
QColor color_of(const json& object, const char* key, double alpha = 1.0) {
    std::string text = text_of(object, key);
    if (!text.empty() && text.front() == '#')
        text.erase(text.begin());
    unsigned long value = 0;
    if (!text.empty() && text.size() <= 8 && std::all_of(text.begin(), text.end(), ::isxdigit))
        value = std::stoul(text, nullptr, 16);
    QColor color((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// The numbers of an array (non-numbers read as 0); none when it isn't one.
std::optional<std::vector<double>> numbers(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return std::nullopt;
    std::vector<double> out;
    for (const json& value : *it) {
        const double v = value.is_number() ? value.get<double>() : 0;
        out.push_back(std::isfinite(v) ? v : 0);
    }
    return out;
}

QPainterPath polyline(const json& mark) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const auto points = numbers(mark, "points").value_or(std::vector<double>{});
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        if (i == 0)
            path.moveTo(points[i], points[i + 1]);
        else
            path.lineTo(points[i], points[i + 1]);
    }
    // One point: a dot.
    if (points.size() == 2 || points.size() == 3)
        path.lineTo(points[0] + 0.01, points[1]);
    return path;
}

void draw_text(QPainter& painter, const json& mark) {
    // Fonts need the application's GUI object.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const double size = std::min(num(mark, "size"), 4096.0);
    const QString text = QString::fromStdString(text_of(mark, "text"));
    if (size <= 0 || text.isEmpty())
        return;
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(flag(mark, "bold") ? QFont::Bold : QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text);
    double x = num(mark, "x"), y = num(mark, "y");
    if (flag(mark, "center"))
        x -= bounds.width() / 2, y -= bounds.height() / 2;
    painter.setFont(font);
    painter.setPen(color_of(mark, "color"));
    painter.drawText(QRectF(x, y, bounds.width() + 1, bounds.height() + 1), Qt::AlignLeft | Qt::AlignTop, text);
}

// Three box blurs of the alpha channel, close to a Gaussian of sigma ≈ blur/2.
void blur_alpha(QImage& image, double blur) {
    const double sigma = blur / 2;
    const int radius = int(std::lround(std::sqrt(sigma * sigma + 1) - 1));
    if (radius <= 0)
        return;
    const int w = image.width(), h = image.height();
    std::vector<int> alpha(size_t(w) * h), tmp(alpha.size());
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = qAlpha(row[x]);
    }
    auto pass = [&](std::vector<int>& from, std::vector<int>& to, bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> int& {
                return horizontal ? from[size_t(line) * w + i] : from[size_t(i) * w + line];
            };
            long sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < n) ? at(i) : 0;
            for (int i = 0; i < n; ++i) {
                (horizontal ? to[size_t(line) * w + i] : to[size_t(i) * w + line]) = int(sum / (2 * radius + 1));
                const int out = i - radius, in = i + radius + 1;
                sum -= (out >= 0) ? at(out) : 0;
                sum += (in < n) ? at(in) : 0;
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(alpha, tmp, true);
        pass(tmp, alpha, false);
    }
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgba(0, 0, 0, alpha[size_t(y) * w + x]);
    }
}

QImage framed(const QImage& image, const json& background) {
    // Frames are tens of pixels wide; a cap keeps a hostile spec from making a huge canvas.
    const double padding = std::clamp(num(background, "padding"), 0.0, 1024.0);
    const int p = int(std::floor(padding));
    const double w = image.width(), h = image.height();
    QImage canvas(image.width() + 2 * p, image.height() + 2 * p, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, canvas.width(), canvas.height());
    gradient.setColorAt(0, color_of(background, "from"));
    gradient.setColorAt(1, color_of(background, "to"));
    painter.fillRect(canvas.rect(), gradient);
    const double radius = std::max(0.0, num(background, "radius"));
    const QRectF box(padding, padding, w, h);
    QPainterPath rounded;
    rounded.addRoundedRect(box, std::min(radius, w / 2), std::min(radius, h / 2));
    if (flag(background, "shadow") && padding > 0) {
        QImage shadow(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            QPainter sp(&shadow);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.translate(0, 0.12 * padding);
            sp.fillPath(rounded, QColor(0, 0, 0, 255));
        }
        blur_alpha(shadow, 0.45 * padding);
        painter.setOpacity(0.38);
        painter.drawImage(0, 0, shadow);
        painter.setOpacity(1.0);
        painter.fillPath(rounded, Qt::black);
    }
    painter.setClipPath(rounded);
    painter.drawImage(box.topLeft(), image);
    painter.end();
    return canvas;
}

}  // namespace

namespace media {

void draw_mark(QPainter& painter, const nlohmann::json& mark, const std::function<const QImage*()>& pixelated) {
    if (!mark.is_object())
        return;
    const std::string kind = text_of(mark, "kind");
    painter.save();
    if (kind == "stroke") {
        QPainterPath path = polyline(mark);
        if (flag(mark, "closed"))
            path.closeSubpath();
        QPen pen(color_of(mark, "color", num(mark, "alpha")), std::max(0.0, num(mark, "width")), Qt::SolidLine,
                 Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(4);
        painter.strokePath(path, pen);
    } else if (kind == "fill") {
        QPainterPath path = polyline(mark);
        path.closeSubpath();
        painter.fillPath(path, color_of(mark, "color", num(mark, "alpha")));
    } else if (kind == "disc") {
        const double r = num(mark, "r");
        QPainterPath disc;
        disc.addEllipse(QPointF(num(mark, "x"), num(mark, "y")), r, r);
        painter.fillPath(disc, color_of(mark, "color"));
    } else if (kind == "text") {
        draw_text(painter, mark);
    } else if (kind == "pixelate") {
        const auto rect = numbers(mark, "rect");
        const QImage* picture = rect && rect->size() == 4 && pixelated ? pixelated() : nullptr;
        if (picture && !picture->isNull()) {
            painter.setClipRect(QRectF((*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]).normalized(),
                                Qt::IntersectClip);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, *picture);
        }
    }
    painter.restore();
}

}  // namespace media

extern "C" char* tl_render_shot(const char* spec_text) try {
    json spec = json::parse(spec_text ? spec_text : "", nullptr, false);
    if (spec.is_discarded() || !spec.is_object())
        return media::dup(std::string("bad spec"));
    auto shot = media::load_image(text_of(spec, "image"));
    if (!shot)
        return media::dup(std::string("couldn't read the screenshot"));
    const QImage original = shot->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage canvas = original;
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        std::optional<QImage> pixelated;
        auto marks = spec.find("marks");
        if (marks != spec.end() && marks->is_array())
            for (const json& mark : *marks) {
                media::draw_mark(painter, mark, [&]() -> const QImage* {
                    if (!pixelated)
                        pixelated = media::pixelate(original, num(spec, "pixel"));
                    return &*pixelated;
                });
            }
    }
    if (const auto crop = numbers(spec, "crop"); crop && crop->size() == 4) {
        const QRect cut =
            QRectF((*crop)[0], (*crop)[1], (*crop)[2], (*crop)[3]).normalized().toAlignedRect() & canvas.rect();
        if (!cut.isEmpty())
            canvas = canvas.copy(cut);
    }
    if (auto background = spec.find("background"); background != spec.end() && background->is_object())
        canvas = framed(canvas, *background);
    const std::string out = text_of(spec, "out");
    const QByteArray png = media::png_bytes(canvas, num(spec, "scale"));
    if (out.empty() || png.isEmpty() || !media::write_atomic(out, png))
        return media::dup(std::string("couldn't write the image"));
    return nullptr;
} catch (...) {
    return tl_boundary::failed<char*>("tl_render_shot", ::strdup("couldn't write the image"));
}

extern "C" int tl_pixelate_file(const char* in, const char* out, double block) try {
    if (!in || !out)
        return 0;
    auto image = media::load_image(in);
    if (!image)
        return 0;
    const QByteArray png = media::png_bytes(media::pixelate(*image, block));
    return !png.isEmpty() && media::write_atomic(out, png);
} catch (...) {
    return tl_boundary::failed<int>("tl_pixelate_file", 0);
}
