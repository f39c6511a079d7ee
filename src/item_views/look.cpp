#include "item_views/look.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <cmath>
#include <vector>

#include "finder/menu/command.h"
#include "style/appearance_ui.h"
#include "style/symbol.h"
#include "style/tag_color.h"

namespace item_views {

namespace {

std::optional<style::Palette>& stored() {
    static std::optional<style::Palette> p;
    return p;
}

style::Rgba to_rgba(const QColor& c) {
    return style::Rgba{static_cast<float>(c.redF()), static_cast<float>(c.greenF()), static_cast<float>(c.blueF()),
                       static_cast<float>(c.alphaF())};
}

struct Recolour {
    QPointer<QObject> owner;
    std::function<void()> apply;
};

// Drops the palette when the application's palette changes (the system
// appearance flipped), so the next paint takes the new one, and gives the
// widgets that keep colours the new ones.
class PaletteFollower : public QObject {
public:
    PaletteFollower() : QObject(qApp) { qApp->installEventFilter(this); }

    void add(QObject* owner, std::function<void()> apply) {
        std::erase_if(recolours_, [](const Recolour& r) { return r.owner.isNull(); });
        recolours_.push_back({owner, std::move(apply)});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !fixed) {
            stored().reset();
            // An apply may add more: by index.
            for (std::size_t i = 0; i < recolours_.size(); ++i)
                if (recolours_[i].owner) {
                    const std::function<void()> apply = recolours_[i].apply;
                    apply();
                }
            for (QWidget* w : QApplication::topLevelWidgets())
                w->update();
        }
        return false;
    }

public:
    bool fixed = false;

private:
    std::vector<Recolour> recolours_;
};

PaletteFollower* follower() {
    static PaletteFollower* f = qApp ? new PaletteFollower : nullptr;
    return f;
}

}  // namespace

const style::Palette& palette() {
    follower();
    auto& p = stored();
    if (!p) {
        const bool dark = style::system_dark();
        p = style::window_palette(dark ? style::Appearance::Dark : style::Appearance::Light);
    }
    return *p;
}

void set_palette(const style::Palette& palette) {
    if (auto* f = follower())
        f->fixed = true;
    stored() = palette;
}

void on_palette(QObject* owner, std::function<void()> apply) {
    apply();
    if (auto* f = follower())
        f->add(owner, std::move(apply));
}

QColor qcolor(const style::Hsla& c) {
    return style::to_qcolor(c);
}

QFont text_font(float pixel_size, int weight) {
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixel_size))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void draw_symbol(QPainter& p, const QRectF& box, std::string_view name, const QColor& color, float point_size,
                 float weight, float scale) {
    const style::Symbol symbol = style::symbol(name, style::to_hsla(to_rgba(color)), point_size, weight, scale);
    if (symbol.image.isNull())
        return;
    QImage image = symbol.image;
    image.setDevicePixelRatio(scale);
    const QSizeF size = symbol.size;
    p.drawImage(
        QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height()),
        image);
}

void draw_file_image(QPainter& p, const QRectF& box, const std::optional<QImage>& image, const listing::Entry& entry,
                     const QColor& tint, float size, float scale) {
    const QRectF square(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    const char* glyph = nullptr;
    if (entry.server)
        glyph = "globe";
    else if (!image || image->isNull())
        glyph = entry.is_dir ? (listing::is_package(entry.path) ? "macwindow" : "folder") : "doc";
    if (glyph) {
        draw_symbol(p, square, glyph, tint, size, 0, scale);
        return;
    }
    QSizeF fit = QSizeF(image->size()).scaled(square.size(), Qt::KeepAspectRatio);
    const QRectF at(square.center().x() - fit.width() / 2, square.center().y() - fit.height() / 2, fit.width(),
                    fit.height());
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    draw_image_edge(p, at, *image);
    p.drawImage(at, *image);
    p.restore();
}

bool dimmed(const listing::Entry& entry) {
    return entry.hidden || finder::menu::is_cut(entry.path);
}

bool opaque_edges(const QImage& image) {
    if (!image.hasAlphaChannel())
        return true;
    const int r = image.width() - 1, b = image.height() - 1;
    for (QPoint pt : {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b), QPoint(r / 2, 0), QPoint(0, b / 2)})
        if (qAlpha(image.pixel(pt)) < 255)
            return false;
    return true;
}

void draw_image_edge(QPainter& p, const QRectF& at, const QImage& image) {
    if (image.isNull() || at.isEmpty())
        return;
    const QColor edge(0, 0, 0, kEdgeAlpha);
    const QColor shadow(0, 0, 0, kShadowAlpha);
    p.save();
    if (opaque_edges(image)) {
        // A picture of a page or photo: a soft shadow under it and a hairline frame.
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(at.translated(0, 1).adjusted(-0.5, 0, 0.5, 0.5), shadow);
        p.setPen(QPen(edge, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(at.adjusted(-0.5, -0.5, 0.5, 0.5));
    } else {
        // An icon of its own shape: its silhouette one pixel out on each side
        // (a hairline that follows the shape) and one more below (the shadow).
        QImage silhouette = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter tint(&silhouette);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(silhouette.rect(), Qt::black);
        }
        const QPointF offsets[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {0, 2}};
        for (std::size_t i = 0; i < std::size(offsets); ++i) {
            p.setOpacity((i + 1 < std::size(offsets) ? edge : shadow).alphaF());
            p.drawImage(at.translated(offsets[i]), silhouette);
        }
    }
    p.restore();
}

float draw_tag_dots(QPainter& p, float x, float cy, const listing::Entry& entry, const QColor& border) {
    constexpr float kDot = 9, kOverlap = 3;
    float at = x;
    int drawn = 0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto& tag : entry.tags) {
        auto color = style::tag_color(tag.color);
        if (!color)
            continue;
        if (drawn > 0)
            at -= kOverlap;
        p.setPen(QPen(border, 1));
        p.setBrush(qcolor(*color));
        p.drawEllipse(QRectF(at + 0.5, cy - kDot / 2 + 0.5, kDot - 1, kDot - 1));
        at += kDot;
        ++drawn;
    }
    p.restore();
    return at - x;
}

}  // namespace item_views
