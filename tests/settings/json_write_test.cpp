// Writing settings.json: the exact layout, number texts, ordering and the
// all-or-nothing rule for paths that are not UTF-8.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "settings/json.h"
#include "settings/json_writer.h"

namespace settings {
namespace {

constexpr const char* defaults_text = R"({
  "show_all_extensions": false,
  "new_window_folder": null,
  "folders_on_top": true,
  "warn_extension_change": true,
  "warn_empty_trash": true,
  "search_this_mac": false,
  "typing_searches": false,
  "calculate_sizes": false,
  "sidebar": {
    "recents": true,
    "airdrop": true,
    "icloud": true,
    "cloud_storage": true,
    "external_disks": true,
    "network": true,
    "tags": true,
    "trash": true
  },
  "favorites": null,
  "toolbar": [
    "BackForward",
    "View",
    "Group",
    "Share",
    "Tags",
    "Action",
    "Search"
  ],
  "columns": [
    [
      "DateModified",
      170.0
    ],
    [
      "Size",
      80.0
    ],
    [
      "Kind",
      150.0
    ]
  ],
  "default_view": {
    "view": "List",
    "sort": "Name",
    "ascending": true,
    "group": "None",
    "icon_size": 64.0,
    "text_size": 13.0
  },
  "folder_views": {},
  "show_sidebar": true,
  "show_path_bar": true,
  "show_status_bar": true,
  "show_preview_pane": false,
  "window_frame": null,
  "recent_servers": [],
  "recent_folders": [],
  "asked_full_disk_access": false,
  "take_finder_windows": false,
  "terminal": null,
  "editor": null,
  "quick_open_shortcut": "cmd-space",
  "quick_open_screen": "Pointer",
  "quick_open_font": "system",
  "quick_open_text_size": 22.0,
  "clipboard_history": true,
  "clipboard_keep": 200,
  "paste_on_return": true,
  "clipboard_shortcut": null,
  "emoji_shortcut": null,
  "selection_shortcut": null,
  "window_shortcuts": {},
  "window_gap": 0.0,
  "quicklinks": [
    {
      "name": "GitHub Search",
      "keyword": "gh",
      "link": "https://github.com/search?q={query}&type=code"
    },
    {
      "name": "Google Search",
      "keyword": "g",
      "link": "https://www.google.com/search?q={query}"
    },
    {
      "name": "Downloads",
      "keyword": "dl",
      "link": "~/Downloads"
    }
  ],
  "snippets": [
    {
      "name": "Today's Date",
      "keyword": ";date",
      "text": "{date}"
    },
    {
      "name": "Shrug",
      "keyword": ";shrug",
      "text": "¯\\_(ツ)_/¯"
    }
  ],
  "snippet_expansion": true,
  "onboarded": false,
  "dual_pane": false,
  "lean_drawing": true,
  "shots": {
    "area": "shift-cmd-4",
    "window": null,
    "screen": "shift-cmd-3",
    "text": "shift-cmd-o",
    "color": null,
    "qr": null,
    "record_screen": null,
    "record_area": null,
    "record_audio": false,
    "record_clicks": false,
    "copy": true,
    "preview": true,
    "save": false,
    "folder": null,
    "sound": false,
    "shadow": true,
    "tidy_desktop": false
  }
})";

// A record with every field away from its default.
Settings everything_set() {
    Settings s;
    s.show_all_extensions = true;
    s.new_window_folder = "/home/u/Projects";
    s.folders_on_top = false;
    s.warn_extension_change = false;
    s.warn_empty_trash = false;
    s.search_this_mac = true;
    s.typing_searches = true;
    s.calculate_sizes = true;
    s.sidebar.airdrop = false;
    s.sidebar.network = false;
    s.favorites = std::vector<Favorite>{{"/home/u", "Home"}, {"/srv/Ünïcode \"quoted\"", std::nullopt}};
    s.toolbar = {Tool::Search, Tool::Delete};
    s.columns = {{Column::Tags, 42.5f}};
    s.default_view = {ViewKind::Columns, listing::SortKey::Size, false, GroupBy::Kind, 48, 12.5f};
    s.folder_views["/home/u/Pictures"] = {ViewKind::Gallery, listing::SortKey::Created, true, GroupBy::None, 128, 13};
    s.folder_views["/tmp"] = {};
    s.show_sidebar = false;
    s.show_path_bar = false;
    s.show_status_bar = false;
    s.show_preview_pane = true;
    s.window_frame = std::array<float, 4>{-10.5f, 20, 1100, 700};
    s.recent_servers = {"smb://nas/share", "sftp://host"};
    s.recent_folders = {"/home/u/a", "/home/u/b\tc"};
    s.asked_full_disk_access = true;
    s.take_finder_windows = true;
    s.terminal = "org.gnome.Terminal.desktop";
    s.editor = "code.desktop";
    s.quick_open_shortcut = "alt-space";
    s.quick_open_screen = QuickOpenScreen::Main;
    s.quick_open_font = "geist";
    s.quick_open_text_size = 0.1f;
    s.clipboard_history = false;
    s.clipboard_keep = 12345678901234ull;
    s.paste_on_return = false;
    s.clipboard_shortcut = "alt-cmd-v";
    s.emoji_shortcut = "ctrl-cmd-space";
    s.selection_shortcut = "alt-cmd-t";
    s.window_shortcuts = {{"left-half", "ctrl-alt-left"}, {"maximize", "ctrl-alt-return"}};
    s.window_gap = 8;
    s.quicklinks = {{"Docs", "d", "https://example.org/?q={query}"}};
    s.snippets = {{"Sig", ";sig", "Best,\nU"}};
    s.snippet_expansion = false;
    s.onboarded = true;
    s.dual_pane = true;
    s.lean_drawing = false;
    s.shots.area.reset();
    s.shots.window = "shift-cmd-5";
    s.shots.record_audio = true;
    s.shots.copy = false;
    s.shots.folder = "/home/u/Shots";
    s.shots.tidy_desktop = true;
    return s;
}

TEST(SettingsWrite, DefaultsHaveTheExactLayout) {
    auto text = to_json(Settings{});
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, defaults_text);
}

TEST(SettingsWrite, WrittenRecordsReadBackEqual) {
    const struct {
        const char* name;
        Settings record;
    } cases[] = {{"defaults", Settings{}}, {"every field set", everything_set()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = to_json(c.record);
        ASSERT_TRUE(text.ok()) << text.error().text;
        auto back = from_json(*text);
        ASSERT_TRUE(back.ok()) << back.error().text;
        EXPECT_TRUE(*back == c.record);
        EXPECT_NE(text->back(), '\n');
    }
}

TEST(SettingsWrite, WindowShortcutsAreSortedByBytes) {
    Settings s;
    for (const char* id : {"right-half", "\xC3\xA9t\xC3\xA9", "Center", "left-half"})
        s.window_shortcuts[id] = "x";
    auto text = to_json(s);
    ASSERT_TRUE(text.ok());
    const char* expected = R"("window_shortcuts": {
    "Center": "x",
    "left-half": "x",
    "right-half": "x",
    "été": "x"
  },)";
    EXPECT_NE(text->find(expected), std::string::npos) << *text;
}

TEST(SettingsWrite, StringsAreEscapedOnlyWhereJsonRequires) {
    Settings s;
    s.recent_servers = {"quote\" backslash\\ slash/ tab\t nl\n ctl\x01 del\x7F \u00e9\U0001F600"};
    auto text = to_json(s);
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find(R"("quote\" backslash\\ slash/ tab\t nl\n ctl\u0001 del)"
                         "\x7F \u00e9\U0001F600\""),
              std::string::npos);
}

TEST(SettingsWrite, PathThatIsNotUtf8FailsTheWholeWrite) {
    const std::string bad = "/home/u/caf\xE9";
    const struct {
        const char* name;
        std::function<void(Settings&)> set;
    } cases[] = {
        {"new_window_folder", [&](Settings& s) { s.new_window_folder = bad; }},
        {"favourite path",
         [&](Settings& s) {
             s.favorites = std::vector<Favorite>{{bad, "x"}};
         }},
        {"folder_views key", [&](Settings& s) { s.folder_views[bad] = {}; }},
        {"recent_folders entry",
         [&](Settings& s) {
             s.recent_folders = {"/ok", bad};
         }},
        {"screenshot folder", [&](Settings& s) { s.shots.folder = bad; }},
        {"overlong encoding", [](Settings& s) { s.recent_folders = {"/a\xC0\xAF"}; }},
        {"encoded surrogate", [](Settings& s) { s.recent_folders = {"/a\xED\xA0\x80"}; }},
        {"truncated sequence", [](Settings& s) { s.recent_folders = {"/a\xE2\x82"}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        c.set(s);
        auto text = to_json(s);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().text, "path contains invalid UTF-8 characters");
    }
}

TEST(FloatText, ShortestFormWithPointZeroAndPlainExponents) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {170, "170.0"},
        {0, "0.0"},
        {-0.0f, "-0.0"},
        {22, "22.0"},
        {-2.5f, "-2.5"},
        {0.1f, "0.1"},
        {1.0f / 3, "0.33333334"},
        {123456789.0f, "123456790.0"},
        {16777216.0f, "16777216.0"},
        {9999999.0f, "9999999.0"},
        {1e12f, "1000000000000.0"},
        {1e13f, "1e13"},
        {1e16f, "1e16"},
        {-1.5e20f, "-1.5e20"},
        {0.000001f, "0.000001"},
        {1e-7f, "1e-7"},
        {1.5e-7f, "1.5e-7"},
        {FLT_MAX, "3.4028235e38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::quiet_NaN(), "0.0"},
        {std::numeric_limits<float>::infinity(), "3.4028235e38"},
        {-std::numeric_limits<float>::infinity(), "-3.4028235e38"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::format_float(c.value), c.text);
    }
}

TEST(FloatText, EveryFiniteFloatReadsBackAndIsNoLongerThanNeeded) {
    std::mt19937 rng(12345);
    for (int i = 0; i < 200000; ++i) {
        std::uint32_t bits = rng();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        std::string text = json::format_float(value);
        float back = 0;
        auto res = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(res.ec, std::errc()) << text;
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
        // Same significant digits as the shortest scientific form.
        char sci[64];
        auto end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
        std::string_view mantissa(sci, static_cast<size_t>(end - sci));
        mantissa = mantissa.substr(0, mantissa.find('e'));
        size_t digits = 0;
        for (char ch : mantissa)
            digits += ch >= '0' && ch <= '9';
        size_t written = 0;
        for (char ch : text.substr(0, text.find('e')))
            written += ch >= '1' && ch <= '9';
        ASSERT_LE(written, digits) << text;
    }
}

}  // namespace
}  // namespace settings
