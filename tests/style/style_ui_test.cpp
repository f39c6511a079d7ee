#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <set>
#include <thread>

#include "style/appearance_ui.h"
#include "style/glass.h"
#include "style/symbol.h"
#include "style/symbols.h"

namespace style {
namespace {

// Sum of alpha over an image: > 0 when something was drawn.
long coverage(const QImage& image) {
    long sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    }
    return sum;
}

TEST(StyleSymbolUi, EveryMappedIconIsBundledAndDraws) {
    std::set<std::string_view> files;
    for (const SymbolFile& s : symbol_table())
        files.insert(s.file);
    for (std::string_view file : files) {
        SCOPED_TRACE(std::string(file));
        const QString path = ":/icons/" + QString::fromLatin1(file.data(), static_cast<int>(file.size())) + ".svg";
        ASSERT_TRUE(QFile::exists(path));
        QSvgRenderer renderer(path);
        EXPECT_TRUE(renderer.isValid());
    }
    for (const SymbolFile& s : symbol_table()) {
        SCOPED_TRACE(std::string(s.name));
        QImage image = render_symbol(s.name, {0, 0, 0, 1}, 16, 0, 1);
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(coverage(image), 0);
    }
}

TEST(StyleSymbolUi, RendersInTheRequestedColourAndSize) {
    const Rgba red{1, 0, 0, 0.5f};
    QImage image = render_symbol("folder.fill", red, 20, 0, 2);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(40, 40));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    bool any = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            any = true;
            EXPECT_EQ(c.green(), 0);
            EXPECT_EQ(c.blue(), 0);
            EXPECT_LE(c.alpha(), 128 + 1);  // the colour's alpha caps the coverage
        }
    }
    EXPECT_TRUE(any);
    // Heavier weights draw thicker strokes.
    EXPECT_GT(coverage(render_symbol("folder", {0, 0, 0, 1}, 32, 1, 1)),
              coverage(render_symbol("folder", {0, 0, 0, 1}, 32, -0.5f, 1)));
    EXPECT_TRUE(render_symbol("no.such.symbol", red, 20, 0, 1).isNull());
    EXPECT_TRUE(render_symbol("folder", red, 0, 0, 1).isNull());
}

TEST(StyleSymbolUi, CachePerThreadAndKey) {
    // A fresh thread starts with an empty cache.
    std::thread([] {
        const Hsla grey{0, 0, 0.5f, 1};
        Symbol unknown = symbol("no.such.symbol", grey, 14);
        EXPECT_TRUE(unknown.image.isNull());
        EXPECT_EQ(unknown.size, QSizeF(14, 14));
        EXPECT_EQ(symbol_cache_size(), 1u);
        symbol("no.such.symbol", grey, 14);
        EXPECT_EQ(symbol_cache_size(), 1u);  // asked again: no second lookup

        Symbol one = symbol("trash", grey, 14, 0, 1);
        Symbol two = symbol("trash", grey, 14, 0, 2);
        EXPECT_EQ(symbol_cache_size(), 3u);
        EXPECT_EQ(one.image.width() * 2, two.image.width());
        EXPECT_EQ(one.size, QSizeF(14, 14));
        EXPECT_EQ(two.size, QSizeF(14, 14));
        // The cached image is shared, not rendered again.
        EXPECT_EQ(symbol("trash", grey, 14, 0, 2).image.cacheKey(), two.image.cacheKey());
        EXPECT_EQ(symbol_cache_size(), 3u);
        symbol("trash", {0, 0, 0.5004f, 1}, 14, 0, 2);  // differs below a thousandth: same entry
        EXPECT_EQ(symbol_cache_size(), 3u);
        symbol("trash", {0, 0, 0.502f, 1}, 14, 0, 2);
        EXPECT_EQ(symbol_cache_size(), 4u);
        EXPECT_TRUE(symbol(std::string_view("trash\0", 6), grey, 14).image.isNull());
    }).join();
    EXPECT_FALSE(symbol_icon("gearshape", Qt::black).isNull());
    EXPECT_TRUE(symbol_icon("no.such.symbol", Qt::black).isNull());
}

TEST(StyleGlass, DrawsAPillRowOfTheGivenHeight) {
    const Palette light = window_palette(Appearance::Light);
    Glass* g = glass(light, 28);
    auto* label = new QLabel("Hi");
    g->row()->addWidget(label);
    g->resize(120, g->height());
    g->show();
    EXPECT_EQ(g->pill_rect().height(), 28);
    EXPECT_EQ(g->height(), 28 + 2 * Glass::kShadowBlur);
    EXPECT_EQ(g->row()->alignment(), Qt::AlignVCenter);

    QImage image = g->grab().toImage();
    const QRectF pill = g->pill_rect();
    // Inside the pill, away from the label: the glass colour (white in light).
    QColor inside = image.pixelColor(static_cast<int>(pill.right()) - 12, static_cast<int>(pill.center().y()));
    EXPECT_EQ(inside, QColor(Qt::white));
    // The corner beyond the round end stays clear; the shadow darkens just below the pill.
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    QColor below = image.pixelColor(static_cast<int>(pill.center().x()), static_cast<int>(pill.bottom()) + 1);
    EXPECT_GT(below.alpha(), 0);
    EXPECT_EQ(below.red(), 0);

    g->set_palette(window_palette(Appearance::Dark));
    QImage dark = g->grab().toImage();
    EXPECT_NE(dark.pixelColor(static_cast<int>(pill.right()) - 12, static_cast<int>(pill.center().y())), inside);
    delete g;
}

TEST(StyleAppearanceUi, PaletteTakesTheDesktopHighlight) {
    QPalette old = QGuiApplication::palette();
    QPalette p = old;
    p.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0x56));
    QApplication::setPalette(p);
    const Palette light = window_palette(Appearance::Light);
    EXPECT_EQ(to_qcolor(light.accent).name(), "#123456");
    EXPECT_EQ(to_qcolor(light.selection).name(), "#123456");
    EXPECT_EQ(window_palette(Appearance::VibrantDark), window_palette(Appearance::Dark));
    QApplication::setPalette(old);
}

TEST(StyleAppearanceUi, WatcherFollowsAPaletteChange) {
    if (portal_dark() || gsettings_dark())
        GTEST_SKIP() << "the desktop answers for itself here";
    QPalette old = QGuiApplication::palette();
    QPalette light = old, dark = old;
    light.setColor(QPalette::Window, Qt::white);
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(light);
    QCoreApplication::processEvents();

    AppearanceWatcher watcher;
    EXPECT_FALSE(watcher.dark());
    std::vector<Appearance> seen;
    QObject::connect(&watcher, &AppearanceWatcher::changed, [&](Appearance a) { seen.push_back(a); });
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    QApplication::setPalette(dark);  // no change, no signal
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, std::vector<Appearance>{Appearance::Dark});
    EXPECT_TRUE(watcher.dark());
    EXPECT_EQ(system_appearance(), Appearance::Dark);
    QApplication::setPalette(old);
}

}  // namespace
}  // namespace style
