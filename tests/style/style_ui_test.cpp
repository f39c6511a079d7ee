#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <span>
#include <thread>

#include "native/tl_style.h"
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

TEST(StyleBridge, SymbolBufferIsTintedPremultipliedBgra) {
    const float half_red[4] = {1, 0, 0, 0.5f};
    uint32_t width = 0, height = 0;
    uint8_t* bytes = tl_symbol("folder", half_red, &width, &height, 12, 0, 2);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(width, 24u);
    EXPECT_EQ(height, 24u);
    size_t covered = 0;
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        const uint8_t* px = bytes + i * 4;  // blue, green, red, alpha
        if (px[3] == 0) {
            EXPECT_EQ(px[0] | px[1] | px[2], 0);
            continue;
        }
        ++covered;
        EXPECT_EQ(px[0], 0);
        EXPECT_EQ(px[1], 0);
        EXPECT_LE(px[3], 128 + 1);     // the colour's alpha caps the coverage
        EXPECT_NEAR(px[2], px[3], 1);  // premultiplied: red equals alpha
    }
    EXPECT_GT(covered, 0u);
    ::free(bytes);

    // A fractional size rounds up.
    bytes = tl_symbol("folder", half_red, &width, &height, 10.2f, 0, 1);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(width, 11u);
    ::free(bytes);
}

TEST(StyleBridge, UnknownSymbolLeavesTheOutParametersAlone) {
    const float black[4] = {0, 0, 0, 1};
    uint32_t width = 7, height = 9;
    EXPECT_EQ(tl_symbol("no.such.symbol", black, &width, &height, 16, 0, 1), nullptr);
    EXPECT_EQ(tl_symbol("folder", black, &width, &height, 0, 0, 1), nullptr);
    EXPECT_EQ(tl_symbol("folder", black, &width, &height, 16, 0, 0), nullptr);
    EXPECT_EQ(tl_symbol(nullptr, black, &width, &height, 16, 0, 1), nullptr);
    EXPECT_EQ(width, 7u);
    EXPECT_EQ(height, 9u);
}

TEST(StyleBridge, SystemColorsAroundTheHighlight) {
    QPalette old = QGuiApplication::palette();
    QPalette p = old;
    p.setColor(QPalette::Highlight, QColor(0x33, 0x66, 0x99));
    QApplication::setPalette(p);
    float light[36], dark[36];
    std::fill(std::begin(light), std::end(light), -1.0f);
    std::fill(std::begin(dark), std::end(dark), -1.0f);
    tl_system_colors(0, light);
    tl_system_colors(1, dark);
    QApplication::setPalette(old);

    auto at = [](const float* c, int i) { return Rgba{c[i * 4], c[i * 4 + 1], c[i * 4 + 2], c[i * 4 + 3]}; };
    const Rgba highlight{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1};
    for (const float* colors : {light, dark}) {
        for (int i : {kSelectedContentBackground, kControlAccent}) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(at(colors, i).r, highlight.r, 1e-6);
            EXPECT_NEAR(at(colors, i).g, highlight.g, 1e-6);
            EXPECT_NEAR(at(colors, i).b, highlight.b, 1e-6);
        }
        for (float v : std::span<const float>(colors, 36))
            EXPECT_TRUE(v >= 0 && v <= 1);
    }
    // Labels: black ink on light, white ink on dark, with their own alpha.
    EXPECT_EQ(at(light, kLabel), (Rgba{0, 0, 0, 0.85f}));
    EXPECT_EQ(at(dark, kLabel), (Rgba{1, 1, 1, 0.85f}));
    EXPECT_EQ(at(dark, kSecondaryLabel).a, 0.5f);
    // The style module reads the same function.
    QApplication::setPalette(p);
    EXPECT_EQ(system_colors(true)[kLabel], at(dark, kLabel));
    EXPECT_NEAR(system_colors(false)[kControlAccent].b, highlight.b, 1e-6);
    QApplication::setPalette(old);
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

// A light and a dark application palette; the light one is set at first and
// the palette the test found is set again at the end.
struct LightAndDark {
    QPalette old = QGuiApplication::palette();
    QPalette light = old, dark = old;
    LightAndDark() {
        light.setColor(QPalette::Window, Qt::white);
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        QApplication::setPalette(light);
        QCoreApplication::processEvents();
    }
    ~LightAndDark() { QApplication::setPalette(old); }
};

TEST(StyleAppearanceUi, WatcherFollowsAPaletteChange) {
    if (portal_dark() || gsettings_dark())
        GTEST_SKIP() << "the desktop answers for itself here";
    const LightAndDark palettes;

    AppearanceWatcher watcher;
    EXPECT_FALSE(watcher.dark());
    std::vector<Appearance> seen;
    QObject::connect(&watcher, &AppearanceWatcher::changed, [&](Appearance a) { seen.push_back(a); });
    QApplication::setPalette(palettes.dark);
    QCoreApplication::processEvents();
    QApplication::setPalette(palettes.dark);  // no change, no signal
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, std::vector<Appearance>{Appearance::Dark});
    EXPECT_TRUE(watcher.dark());
    EXPECT_EQ(system_appearance(), Appearance::Dark);
}

// Once the application draws with its own palettes, going back to no
// preference goes back to the palette it started with, not to its own dark one.
TEST(StyleAppearanceUi, OwnPaletteIsNeverReadBack) {
    if (portal_dark() || gsettings_dark() || gtk_settings_dark())
        GTEST_SKIP() << "the desktop answers for itself here";
    const LightAndDark palettes;
    own_palette_follows();
    QApplication::setPalette(palettes.dark);  // as the application does while the desktop says dark
    QCoreApplication::processEvents();
    EXPECT_FALSE(palette_dark());
    EXPECT_EQ(system_appearance(), Appearance::Light);
}

}  // namespace
}  // namespace style
