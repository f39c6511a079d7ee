#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "style/appearance.h"
#include "style/color.h"
#include "style/palette.h"
#include "style/symbols.h"
#include "style/tag_color.h"
#include "style/texts.h"
#include "support/temp_dir.h"

using testing_support::TempDir;

namespace style {
namespace {

constexpr float kTol = 1e-5f;

void expect_hsla(const Hsla& got, const Hsla& want) {
    EXPECT_NEAR(got.h, want.h, kTol);
    EXPECT_NEAR(got.s, want.s, kTol);
    EXPECT_NEAR(got.l, want.l, kTol);
    EXPECT_NEAR(got.a, want.a, kTol);
}

TEST(StyleColor, RgbToHslaTable) {
    const struct {
        const char* name;
        Rgba rgb;
        Hsla hsla;
    } cases[] = {
        {"black", {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"white", {1, 1, 1, 1}, {0, 0, 1, 1}},
        {"grey keeps alpha", {0.5f, 0.5f, 0.5f, 0.25f}, {0, 0, 0.5f, 0.25f}},
        {"red", {1, 0, 0, 1}, {0, 1, 0.5f, 1}},
        {"green", {0, 1, 0, 1}, {1.0f / 3, 1, 0.5f, 1}},
        {"blue", {0, 0, 1, 1}, {2.0f / 3, 1, 0.5f, 1}},
        {"magenta wraps a negative remainder", {1, 0, 1, 1}, {5.0f / 6, 1, 0.5f, 1}},
        {"dark background", {0x2B / 255.f, 0x2C / 255.f, 0x2E / 255.f, 1}, {0.611111f, 0.033708f, 0.174510f, 1}},
        {"light surface", {0xF3 / 255.f, 0xF3 / 255.f, 0xF5 / 255.f, 1}, {0.666667f, 0.090909f, 0.956863f, 1}},
        {"light above one half", {1, 0.8f, 0.8f, 1}, {0, 1, 0.9f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_hsla(to_hsla(c.rgb), c.hsla);
        Rgba back = to_rgba(c.hsla);
        EXPECT_NEAR(back.r, c.rgb.r, 1e-4f);
        EXPECT_NEAR(back.g, c.rgb.g, 1e-4f);
        EXPECT_NEAR(back.b, c.rgb.b, 1e-4f);
        EXPECT_EQ(back.a, c.rgb.a);
    }
    // Out-of-range HSLA clamps to valid sRGB.
    Rgba over = to_rgba({0, 2, 1.5f, 1});
    EXPECT_TRUE(over.r <= 1 && over.g >= 0 && over.b >= 0);
}

TEST(StylePalette, LightAndDarkColumns) {
    const Rgba accent{0.2f, 0.4f, 0.8f, 1};
    const Palette light = Palette::for_window(Appearance::Light, fixed_system_colors(false, accent));
    const Palette dark = Palette::for_window(Appearance::Dark, fixed_system_colors(true, accent));

    const struct {
        const char* name;
        Hsla got, want;
    } cases[] = {
        {"light background", light.background, {0, 0, 1, 1}},
        {"dark background", dark.background, {0.611111f, 0.033708f, 0.174510f, 1}},
        {"light surface", light.surface, {0.666667f, 0.090909f, 0.956863f, 1}},
        {"dark surface", dark.surface, {0.611111f, 0.041096f, 0.143137f, 1}},
        {"light overlay", light.overlay, {0, 0, 0, 0.07f}},
        {"dark overlay", dark.overlay, {0, 0, 1, 0.07f}},
        {"white", dark.white, {0, 0, 1, 1}},
        {"light glass", light.glass, {0, 0, 1, 1}},
        {"dark glass", dark.glass, {0, 0, 1, 0.06f}},
        {"light glass border", light.glass_border, {0, 0, 0, 0.09f}},
        {"dark glass border", dark.glass_border, {0, 0, 1, 0.10f}},
        {"light strong overlay", light.overlay_strong, {0, 0, 0, 0.07f}},
        {"dark strong overlay", dark.overlay_strong, {0, 0, 1, 0.13f}},
        {"light shadow", light.shadow, {0, 0, 0, 0.08f}},
        {"dark shadow", dark.shadow, {0, 0, 0, 0.30f}},
        {"label keeps its alpha", light.text, {0, 0, 0, 0.85f}},
        {"dark label", dark.text, {0, 0, 1, 0.85f}},
        {"secondary label", light.text_secondary, {0, 0, 0, 0.50f}},
        {"tertiary label", dark.text_tertiary, {0, 0, 1, 0.26f}},
        {"separator", light.separator, {0, 0, 0, 0.10f}},
        {"alternate row tint", dark.alternate_row, {0, 0, 1, 0.03f}},
        {"selection is the highlight", light.selection, to_hsla(accent)},
        {"accent is the highlight", dark.accent, to_hsla(accent)},
        {"inactive selection", light.selection_inactive, to_hsla({0xDC / 255.f, 0xDC / 255.f, 0xDC / 255.f, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_hsla(c.got, c.want);
    }

    EXPECT_EQ(Palette::for_window(Appearance::VibrantLight, fixed_system_colors(false, accent)), light);
    EXPECT_EQ(Palette::for_window(Appearance::VibrantDark, fixed_system_colors(true, accent)), dark);
    EXPECT_NE(light, dark);
}

TEST(StyleTags, ColourNumbers) {
    EXPECT_FALSE(tag_color(0).has_value());
    EXPECT_FALSE(tag_color(8).has_value());
    EXPECT_FALSE(tag_color(255).has_value());
    const struct {
        std::uint8_t number;
        const char* name;
        Hsla hsla;
    } cases[] = {
        {1, "Gray", {0.666667f, 0.022624f, 0.566667f, 1}},
        {4, "Blue", {0.583673f, 1, 0.519608f, 1}},
        {5, "Yellow", {0.133333f, 1, 0.5f, 1}},
        {6, "Red", to_hsla({1, 0x3B / 255.f, 0x30 / 255.f, 1})},
        {2, "Green", to_hsla({0x34 / 255.f, 0xC7 / 255.f, 0x59 / 255.f, 1})},
        {3, "Purple", to_hsla({0xAF / 255.f, 0x52 / 255.f, 0xDE / 255.f, 1})},
        {7, "Orange", to_hsla({1, 0x95 / 255.f, 0, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tag_color(c.number).has_value());
        expect_hsla(*tag_color(c.number), c.hsla);
        EXPECT_EQ(standard_tag_number(c.name), c.number);
    }
    EXPECT_EQ(standard_tag_number("Grey"), 1);
    EXPECT_EQ(standard_tag_number("red"), 0);
    EXPECT_EQ(standard_tag_number("Work"), 0);
}

TEST(StyleSymbols, TableIsSortedAndLooksUp) {
    auto table = symbol_table();
    ASSERT_FALSE(table.empty());
    for (const SymbolFile& s : table) {
        SCOPED_TRACE(std::string(s.name));
        EXPECT_EQ(symbol_file(s.name), s.file);
        EXPECT_FALSE(s.file.empty());
    }
    EXPECT_EQ(symbol_file("folder.fill"), "folder");
    EXPECT_EQ(symbol_file("magnifyingglass"), "search");
    EXPECT_EQ(symbol_file("no.such.symbol"), std::nullopt);
    EXPECT_EQ(symbol_file(""), std::nullopt);
    EXPECT_EQ(symbol_file(std::string_view("folder\0x", 8)), std::nullopt);
}

TEST(StyleTexts, EveryRuleAndPhrasesAroundThem) {
    for (const TextRule& r : text_rules()) {
        SCOPED_TRACE(std::string(r.from));
        const std::string want = r.to == kRootVolume ? "Root" : std::string(r.to);
        EXPECT_EQ(local_text(r.from, "Root"), want);
        EXPECT_EQ(local_text("(" + std::string(r.from) + ")", "Root"), "(" + want + ")");
    }
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"Search This Mac…", "Search This Computer…"},
        {"About This Mac", "About This Computer"},
        {"Show in Finder", "Show in Folder"},
        {"Macintosh HD · {}% used", "Root · {}% used"},
        {"Spotlight's own", "Index's own"},
        {"Turn it on in System Settings > Privacy & Security > Accessibility.",
         "Turn it on in Settings > Privacy > Accessibility."},
        {"In System Settings > General > Language & Region > Translation Languages",
         "In Settings > Region & Language > Translation Languages"},
        {"This Machine and Spotlights stay", "This Machine and Spotlights stay"},
        {"open in Findery", "open in Findery"},
        {"nothing to change", "nothing to change"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(local_text(c.text, "Root"), c.want);
    }
    EXPECT_FALSE(root_volume_name().empty());
}

TEST(StyleTexts, RootLabelFromMountinfo) {
    TempDir tmp;
    const std::string device = tmp.write("dev/sda2");
    const std::string other = tmp.write("dev/sdb1");
    const std::string labels = tmp.mkdir("by-label");
    ASSERT_EQ(::symlink(other.c_str(), (labels + "/Backup").c_str()), 0);
    ASSERT_EQ(::symlink(device.c_str(), (labels + "/My\\x20Disk").c_str()), 0);

    const std::string root_line = "30 1 0:0 / / rw,relatime shared:1 - ext4 " + device + " rw\n";
    const std::string other_line = "31 30 0:0 / /home rw - ext4 " + other + " rw\n";
    EXPECT_EQ(root_label(other_line + root_line, labels), "My Disk");
    // A later mount over "/" hides the first one.
    const std::string over = "40 30 0:0 / / rw - ext4 " + other + " rw\n";
    EXPECT_EQ(root_label(root_line + over, labels), "Backup");
    EXPECT_EQ(root_label(other_line, labels), "File System");
    EXPECT_EQ(root_label(root_line, tmp / "missing"), "File System");
    EXPECT_EQ(root_label("", labels), "File System");
}

TEST(StyleAppearance, ColorSchemeValues) {
    EXPECT_EQ(dark_from_portal(1), true);
    EXPECT_EQ(dark_from_portal(2), false);
    EXPECT_EQ(dark_from_portal(0), std::nullopt);
    EXPECT_EQ(dark_from_portal(7), std::nullopt);
    EXPECT_EQ(dark_from_gsettings("'prefer-dark'\n"), true);
    EXPECT_EQ(dark_from_gsettings("'prefer-light'\n"), false);
    EXPECT_EQ(dark_from_gsettings("'default'\n"), std::nullopt);
    EXPECT_EQ(dark_from_gsettings(""), std::nullopt);
    EXPECT_EQ(dark_from_gsettings("'"), std::nullopt);
}

TEST(StyleAppearance, GtkSettingsKeyfile) {
    const struct {
        const char* ini;
        std::optional<bool> want;
    } cases[] = {
        {"[Settings]\ngtk-application-prefer-dark-theme=1\n", true},
        {"[Settings]\r\ngtk-application-prefer-dark-theme = true\r\n", true},
        {"[Settings]\ngtk-application-prefer-dark-theme=0\ngtk-theme-name=Adwaita\n", false},
        {"[Settings]\ngtk-theme-name=Arc-Dark\n", true},
        {"[Settings]\ngtk-application-prefer-dark-theme=false\ngtk-theme-name=Adwaita-dark\n", true},
        {"[Settings]\ngtk-theme-name=Adwaita\n", std::nullopt},
        {"[Other]\ngtk-application-prefer-dark-theme=1\n[Settings]\n", std::nullopt},
        {"# gtk-application-prefer-dark-theme=1\n[Settings]\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dark_from_gtk_settings(c.ini), c.want) << c.ini;
}

}  // namespace
}  // namespace style
