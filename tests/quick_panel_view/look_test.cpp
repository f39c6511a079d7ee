// The launcher panel's look without widgets: fonts, shortening, caps, tiles,
// animations and where the panel opens.

#include <gtest/gtest.h>

#include <QString>
#include <cmath>

#include "quick_panel/caps.h"
#include "quick_panel/fonts.h"
#include "quick_panel/frame.h"
#include "quick_panel/motion.h"
#include "quick_panel/place.h"
#include "quick_panel/text.h"

namespace quick_panel {
namespace {

TEST(PanelFont, WordsAndSizes) {
    struct Case {
        const char* word;
        float size;
        PanelFont want;
    };
    const Case cases[] = {
        {"mono", 22, {"DejaVu Sans Mono", 22}},
        {"Mono", 22, {"", 22}},  // exact words only
        {"nonsense", 22, {"", 22}},
        {"system", 10, {"", 14}},
        {"inter", 40, {"Inter", 32}},
        {"geist", 14, {"Geist", 14}},
        {"helvetica", 32, {"Nimbus Sans", 32}},
        {"serif", NAN, {"DejaVu Serif", 14}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(font(c.word, c.size), c.want) << c.word << " " << c.size;

    settings::Settings s;
    EXPECT_EQ(font(s), (PanelFont{"", 22}));  // the defaults
}

TEST(PanelFont, OfferedFontsKeepTableOrderAndLeaveOutMissingFamilies) {
    auto keys = [](const std::vector<Font>& fonts) {
        std::string out;
        for (const auto& f : fonts)
            out += std::string(f.key) + " ";
        return out;
    };
    EXPECT_EQ(keys(offered_fonts({})), "system ");
    EXPECT_EQ(keys(offered_fonts({"Nimbus Sans", "Inter", "DejaVu Serif", "Comfortaa", "Geist"})),
              "system rounded serif geist inter helvetica ");
    // A family merely containing the name doesn't count.
    EXPECT_EQ(keys(offered_fonts({"Inter Display"})), "system ");
    ASSERT_EQ(font_table().size(), 8u);
    // Each choice shows the Linux family it draws with.
    EXPECT_EQ(font_table()[0].shown, "System Font");
    for (const Font& f : font_table().subspan(1))
        EXPECT_EQ(f.shown, f.family) << f.key;
}

TEST(Cut, ShortensAtSpacesAndDropsTrailingPunctuation) {
    struct Case {
        const char* text;
        int lines, width;
        const char* want;
    };
    const Case cases[] = {
        {"hello world", 1, 20, "hello world"},
        {"hello world", 1, 8, "hello…"},
        {"hello, world", 1, 8, "hello…"},
        {"abcdefghijklmnopqrstuvwxyzabcd", 1, 10, "abcdefghi…"},
        {"exactly ten", 1, 11, "exactly ten"},
        {"two lines of text here", 2, 6, "two lines…"},
        {" , ; word", 1, 4, "…"},           // nothing left but the ellipsis
        {"a • b | c: d", 1, 10, "a • b…"},  // " |" goes with the space cut, "•" stays inside
        {"ääääääääää", 1, 5, "ääää…"},      // characters, not bytes
        {"", 1, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cut(c.text, c.lines, c.width), c.want) << c.text;
}

TEST(Cut, NeverLongerThanTheBudget) {
    const std::string text = "the quick brown fox jumps over the lazy dog again and again";
    for (int width = 1; width < 70; ++width) {
        const auto out = QString::fromStdString(cut(text, 1, width));
        EXPECT_LE(out.toStdU32String().size(), static_cast<size_t>(width)) << width;
    }
}

TEST(Capitalized, FirstCharacterOnly) {
    EXPECT_EQ(capitalized("grinning face"), "Grinning face");
    EXPECT_EQ(capitalized("ßig"), "SSig");
    EXPECT_EQ(capitalized("élan"), "Élan");
    EXPECT_EQ(capitalized("Already"), "Already");
    EXPECT_EQ(capitalized("1st"), "1st");
    EXPECT_EQ(capitalized(""), "");
}

TEST(KeyCaps, SplittingKeyTexts) {
    using V = std::vector<std::string>;
    EXPECT_EQ(split_caps("esc"), (V{"esc"}));
    EXPECT_EQ(split_caps("tab"), (V{"tab"}));
    EXPECT_EQ(split_caps("K"), (V{"K"}));
    EXPECT_EQ(split_caps("⌘K"), (V{"⌘", "K"}));
    EXPECT_EQ(split_caps("⇧⌘C"), (V{"⇧", "⌘", "C"}));
    EXPECT_EQ(split_caps("↩"), (V{"↩"}));
    EXPECT_EQ(split_caps("F5"), (V{"F", "5"}));  // a digit isn't a letter
    EXPECT_EQ(split_caps(""), (V{}));
    // Panel keys read as the keys pressed here.
    EXPECT_EQ(panel_caps("⇧⌘C"), (V{"⇧", "Ctrl", "C"}));
    EXPECT_EQ(panel_caps("⌘↩"), (V{"Ctrl", "↩"}));
    EXPECT_EQ(panel_caps("esc"), (V{"esc"}));
}

TEST(KeyCaps, CommandShortcuts) {
    using V = std::vector<std::string>;
    EXPECT_EQ(shortcut_caps("cmd-space"), (V{"Super", "Space"}));
    EXPECT_EQ(shortcut_caps("shift-cmd-4"), (V{"⇧", "Super", "4"}));
    EXPECT_EQ(shortcut_caps("ctrl-alt-left"), (V{"Ctrl", "Alt", "←"}));
    // A ready text stays whole even when it starts with a modifier symbol.
    EXPECT_EQ(ready_caps("⌘⇧V"), (V{"⌘⇧V"}));
    EXPECT_EQ(ready_caps(""), (V{}));
    EXPECT_EQ(label_caps("⌘"), (V{"Super"}));
}

TEST(Tile, GradientStops) {
    const auto white = tile_colors(0xFFFFFF);
    EXPECT_FLOAT_EQ(white.top.l, 1.0f);
    EXPECT_EQ(white.top, white.bottom);
    const auto black = tile_colors(0x000000);
    EXPECT_NEAR(black.top.l, 0.07f, 1e-6);
    EXPECT_FLOAT_EQ(black.bottom.l, 0.0f);
    const auto blue = tile_colors(0x0A84FF);
    EXPECT_NEAR(blue.top.l - blue.bottom.l, 0.07f, 1e-5);
    EXPECT_EQ(blue.top.h, blue.bottom.h);
}

TEST(Motion, ValuesAtKnownProgress) {
    EXPECT_DOUBLE_EQ(ease_in_out(0), 0);
    EXPECT_DOUBLE_EQ(ease_in_out(0.5), 0.5);
    EXPECT_DOUBLE_EQ(ease_in_out(1), 1);
    EXPECT_DOUBLE_EQ(ease_in_out(0.25), 0.125);
    EXPECT_DOUBLE_EQ(ease_in_out(0.75), 0.875);
    EXPECT_NEAR(loading_left(0.5), 0.3, 1e-12);
    EXPECT_NEAR(loading_left(0), -0.4, 1e-12);
    EXPECT_NEAR(loading_left(1), 1.0, 1e-12);
    EXPECT_NEAR(breathing(0), 0.625, 1e-12);
    EXPECT_NEAR(breathing(0.25), 0.90, 1e-12);
    EXPECT_NEAR(breathing(0.75), 0.35, 1e-12);
    EXPECT_NEAR(shine_left(0.5), 32, 1e-12);
    EXPECT_NEAR(shine_left(0), -56, 1e-12);
    EXPECT_NEAR(shine_left(1), 120, 1e-12);
    EXPECT_DOUBLE_EQ(progress(1800, 1200), 0.5);
    EXPECT_DOUBLE_EQ(progress(-5, 1200), 0);
}

TEST(Placement, DisplayBySetting) {
    using S = settings::QuickOpenScreen;
    struct Case {
        S setting;
        Displays d;
        uint32_t want;
    };
    const Case cases[] = {
        {S::Pointer, {7, 9, 3}, 7},
        {S::Pointer, {0, 9, 3}, 3},
        {S::ActiveWindow, {7, 9, 3}, 9},
        {S::ActiveWindow, {7, 0, 3}, 7},  // only the desktop in front: the pointer's display
        {S::ActiveWindow, {0, 0, 3}, 3},
        {S::Main, {7, 9, 3}, 3},
        {S::Main, {7, 9, 0}, 0},  // no display: nothing opens
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_display(c.setting, c.d), c.want) << static_cast<int>(c.setting);
}

// A deactivation the toolkit reports before the panel ever held the focus, or
// while the server's focus is still in the panel, leaves it open.
TEST(Placement, DeactivationClosesOnlyWhenTheFocusLeft) {
    struct Case {
        bool held;
        int server_focus;
        bool closes;
    };
    const Case cases[] = {
        {true, 0, true},    // the user chose another window
        {true, -1, true},   // no X server to ask: the toolkit is trusted
        {true, 1, false},   // a stale event: the focus is still in the panel
        {false, 0, false},  // the panel asked for the focus and hasn't had it yet
        {false, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(closes_on_deactivation(c.held, c.server_focus), c.closes) << c.held << " " << c.server_focus;
}

TEST(Placement, FirstFrame) {
    EXPECT_EQ(panel_frame({0, 0, 1280, 800}, 22), (Frame{300, 176, 680, 96}));
    // The second display of a row of two.
    EXPECT_EQ(panel_frame({1280, 0, 1920, 1080}, 14), (Frame{1280 + 620, 237.6, 680, 88}));
    EXPECT_EQ(panel_frame({0, 0, 1280, 800}, 32).height, 106);
}

// Inside the display's available area, 16 from its edges: the tallest panel
// (message, full list: 44 + 440 + 56 + 40 + 12 = 592 at text size 22) fits
// below the top where the area lets it, and the room left below the top is
// what the panel may grow to.
TEST(Placement, FirstFrameKeepsInsideTheAvailableArea) {
    const struct {
        const char* name;
        Frame display, available;
        Frame want;
        double room;
    } cases[] = {
        {"a roomy screen: as before", {0, 0, 1920, 1200}, {0, 0, 1920, 1200}, {620, 264, 680, 96}, 920},
        {"1280 x 800 at scale 2: narrower, at the top", {0, 0, 640, 400}, {0, 0, 640, 400}, {16, 16, 608, 96}, 368},
        {"1600 x 1000 at scale 2", {0, 0, 800, 500}, {0, 0, 800, 500}, {60, 16, 680, 96}, 468},
        {"a panel along the top", {0, 0, 800, 500}, {0, 40, 800, 460}, {60, 56, 680, 96}, 428},
        {"1280 x 800: the full panel fits from 176", {0, 0, 1280, 800}, {0, 0, 1280, 800}, {300, 176, 680, 96}, 608},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame f = panel_frame(c.display, c.available, 22);
        EXPECT_EQ(f, c.want) << f.x << "," << f.y << " " << f.width << "x" << f.height;
        EXPECT_EQ(panel_room(f, c.available), c.room);
    }
}

}  // namespace
}  // namespace quick_panel

namespace quick_panel {
namespace {

TEST(PanelFrame, MessagesByModeAndQuery) {
    struct Case {
        MessageFacts facts;
        std::optional<std::string> want;
    };
    MessageFacts empty0;
    MessageFacts typed0 = empty0;
    typed0.query_empty = false;
    MessageFacts rows = typed0;
    rows.has_rows = true;
    MessageFacts notice = rows;
    notice.notice = "unknown filter: kind:";
    MessageFacts ask1;
    ask1.mode = 1, ask1.pasteboard_access = 1;
    MessageFacts refused1 = ask1;
    refused1.pasteboard_access = 3;
    MessageFacts off1;
    off1.mode = 1, off1.clipboard_history = false;
    MessageFacts none1;
    none1.mode = 1;
    MessageFacts typed1 = none1;
    typed1.query_empty = false;
    MessageFacts empty3;
    empty3.mode = 3;
    MessageFacts typed3 = empty3;
    typed3.query_empty = false;
    MessageFacts typed2;
    typed2.mode = 2, typed2.query_empty = false;
    const Case cases[] = {
        {empty0, "Type an app, a command, a sum, or a few letters of a file's name."},
        {typed0, "Nothing by that name."},
        {rows, std::nullopt},
        {notice, "unknown filter: kind:"},
        {ask1,
         "macOS asks before each time Tolvane reads the clipboard. Allow it in System Settings > Privacy & Security > "
         "Paste from Other Apps."},
        {refused1,
         "macOS doesn't let Tolvane read the clipboard. Allow it in System Settings > Privacy & Security > Paste from "
         "Other Apps."},
        {off1, "The clipboard's history is off: Settings > Clipboard turns it on."},
        {none1, "Nothing copied yet: what's copied from now on shows up here."},
        {typed1, "Nothing copied matches."},
        {empty3, "No screenshots yet: the ones you take show up here (the last 50)."},
        {typed3, "No screenshot taken then."},
        {typed2, "Nothing by that name."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message(c.facts), c.want) << c.want.value_or("(none)");
}

TEST(PanelFrame, PlaceholdersTitlesAndSpaces) {
    EXPECT_EQ(placeholder(0), "Search for apps, commands and files…");
    EXPECT_EQ(placeholder(1), "Search what's been copied…");
    EXPECT_EQ(placeholder(2), "Search emoji and symbols…");
    EXPECT_EQ(placeholder(3), "Search screenshots by date…");
    EXPECT_EQ(mode_title(0), "");
    EXPECT_EQ(mode_title(2), "Emoji & Symbols");
    EXPECT_EQ(placeholder_left(0), 18);
    EXPECT_EQ(placeholder_left(2), 58);
    // A field of spaces is an empty query for the messages.
    EXPECT_EQ(trimmed("   "), "");
    EXPECT_EQ(trimmed(" 2+2\n"), "2+2");
}

TEST(PanelFrame, HeightFitsTheContent) {
    // Default text size, three rows.
    EXPECT_EQ(panel_height(false, list_height(std::nullopt, 0, 3 * 40), 22), 228);
    EXPECT_EQ(panel_height(true, list_height(std::nullopt, 0, 3 * 40), 22), 272);
    // Twelve rows are capped.
    EXPECT_EQ(list_height(std::nullopt, 0, 12 * 40), 440);
    // The actions list over five actions.
    EXPECT_EQ(list_height(5, 0, 12 * 40), 210);
    // Outside the normal mode the list is always 440.
    for (uint8_t mode : {1, 2, 3})
        EXPECT_EQ(list_height(std::nullopt, mode, 40), 440);
    EXPECT_EQ(list_height(std::nullopt, 0, 0), 0);
    // Less room on the screen caps every list; the panel then fits the room.
    const float room = 368;
    for (bool message : {false, true}) {
        SCOPED_TRACE(message);
        const float cap = list_cap(room, message, 22);
        EXPECT_EQ(cap, message ? 216 : 260);
        for (uint8_t mode : {0, 1, 2, 3})
            EXPECT_EQ(panel_height(message, list_height(std::nullopt, mode, 12 * 40, cap), 22), room);
        EXPECT_EQ(list_height(20, 0, 0, cap), cap) << "the actions list too";
    }
    EXPECT_EQ(list_cap(2000, true, 22), 440) << "never more than the usual list";
    EXPECT_EQ(list_cap(50, true, 22), 40) << "one row however small the screen";
    EXPECT_FALSE(needs_fit(228, 228.4f, true));
    EXPECT_TRUE(needs_fit(228, 228.6f, true));
    EXPECT_TRUE(needs_fit(228, 228, false));  // the first frame always fits
}

}  // namespace
}  // namespace quick_panel
