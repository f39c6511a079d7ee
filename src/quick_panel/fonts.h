#pragma once
// The launcher panel's fonts: the table of font words the settings offer, and
// the family and text size the panel draws with.
//
// Words name families of this system: "system" is the desktop's own font (an
// empty family), the other words families the set-up installs (Comfortaa for
// "rounded", DejaVu for "serif" and "mono", Nimbus Sans for "helvetica",
// Geist from the program's own files, Inter from the distribution). A word
// whose family isn't installed is still drawn with that family name; Qt falls
// back as it does.
//
// QtCore only, except fonts() (fonts_ui.cpp, needs a QGuiApplication).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace quick_panel {

struct Font {
    std::string_view key;     // what quick_open_font stores
    std::string_view shown;   // what the settings window lists
    std::string_view family;  // the family drawn with; empty: the system font
};

// The eight entries in their order.
std::span<const Font> font_table();

struct PanelFont {
    std::string family;  // empty: the system font
    float size = 22;
    bool operator==(const PanelFont&) const = default;
};

// The family of quick_open_font (the system font for a word not in the
// table, compared exactly) and quick_open_text_size clamped to 14..32.
PanelFont font(const settings::Settings& s);
PanelFont font(std::string_view word, float text_size);

// The table entries whose family is in `installed` (the system entry always),
// in table order.
std::vector<Font> offered_fonts(const std::vector<std::string>& installed);

// The fonts the settings window offers: offered_fonts of the families
// installed when first asked, kept for the rest of the run. Main thread.
const std::vector<Font>& fonts();

// Whether an emoji of the built-in table can be drawn: the colour emoji font
// has every character of it (joiners and selectors aside). The table may be
// newer than the installed font, whose missing emoji would draw as empty
// boxes. Text symbols, drawn by any font, and every emoji where the colour
// font isn't installed, count as drawable. Any thread (needs a
// QGuiApplication); the first call reads the font.
bool emoji_drawable(std::string_view glyph);

}  // namespace quick_panel
