// Reading settings.json: what is accepted, what rejects the whole document,
// and what the lenient read keeps of a rejected one.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cfloat>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/json.h"

namespace settings {
namespace {

using namespace std::string_literals;

struct Accepted {
    const char* name;
    std::string doc;
    std::function<void(Settings&)> expect;  // applied to the defaults
};

TEST(SettingsRead, AcceptedDocuments) {
    const Accepted cases[] = {
        {"empty object", "{}", [](Settings&) {}},
        {"empty array", "[]", [](Settings&) {}},
        {"surrounding whitespace", " \t\r\n{}\n\t ", [](Settings&) {}},
        {"unknown key with any well-formed value",
         R"({"from_a_newer_version": [1, {"a": null, "b": [true]}], "onboarded": true})",
         [](Settings& s) { s.onboarded = true; }},
        {"keys in any order", R"({"dual_pane": true, "show_all_extensions": true})",
         [](Settings& s) {
             s.dual_pane = true;
             s.show_all_extensions = true;
         }},
        {"array form, short", R"([true, "/srv/files", false])",
         [](Settings& s) {
             s.show_all_extensions = true;
             s.new_window_folder = "/srv/files";
             s.folders_on_top = false;
         }},
        {"favorites null keeps the built-in favourites", R"({"favorites": null})", [](Settings& s) {}},
        {"favorites empty means none", R"({"favorites": []})", [](Settings& s) { s.favorites.emplace(); }},
        {"favourite forms",
         R"({"favorites": [{"path": "/a"}, {"path": "/b", "name": null}, {"name": "C", "path": "/c"}, ["/d", "D"]]})",
         [](Settings& s) {
             s.favorites = std::vector<Favorite>{{"/a", {}}, {"/b", {}}, {"/c", "C"}, {"/d", "D"}};
         }},
        {"quicklinks empty means none", R"({"quicklinks": []})", [](Settings& s) { s.quicklinks.clear(); }},
        {"quicklink and snippet as arrays", R"({"quicklinks": [["a", "b", "c"]], "snippets": [["n", ";k", "t"]]})",
         [](Settings& s) {
             s.quicklinks = {{"a", "b", "c"}};
             s.snippets = {{"n", ";k", "t"}};
         }},
        {"integer for a number", R"({"quick_open_text_size": 22, "window_gap": -3})",
         [](Settings& s) {
             s.quick_open_text_size = 22;
             s.window_gap = -3;
         }},
        {"decimal rounds to the nearest float", R"({"window_gap": 0.1, "quick_open_text_size": 16777217})",
         [](Settings& s) {
             s.window_gap = 0.1f;
             s.quick_open_text_size = 16777216.0f;
         }},
        {"largest float and underflow", R"({"window_gap": 3.4028235e38, "quick_open_text_size": 1e-50})",
         [](Settings& s) {
             s.window_gap = FLT_MAX;
             s.quick_open_text_size = 0;
         }},
        {"clipboard_keep bounds", R"({"clipboard_keep": 18446744073709551615})",
         [](Settings& s) { s.clipboard_keep = UINT64_MAX; }},
        {"clipboard_keep minus zero is zero", R"({"clipboard_keep": -0})", [](Settings& s) { s.clipboard_keep = 0; }},
        {"sidebar with one key", R"({"sidebar": {"trash": false}})", [](Settings& s) { s.sidebar.trash = false; }},
        {"sidebar as a short array", R"({"sidebar": [false, true, false]})",
         [](Settings& s) {
             s.sidebar.recents = false;
             s.sidebar.icloud = false;
         }},
        {"folder view with one key", R"({"default_view": {"view": "Icons"}})",
         [](Settings& s) { s.default_view.view = ViewKind::Icons; }},
        {"folder view as an array", R"({"default_view": ["Gallery", "LastOpened", false, "Tags", 32, 11.5]})",
         [](Settings& s) {
             s.default_view = {ViewKind::Gallery, listing::SortKey::LastOpened, false, GroupBy::Tags, 32, 11.5f};
         }},
        {"repeated folder in folder_views keeps the later",
         R"({"folder_views": {"/a": {"view": "Icons"}, "/b": {}, "/a": {"view": "Columns"}}})",
         [](Settings& s) {
             s.folder_views["/a"].view = ViewKind::Columns;
             s.folder_views["/b"] = {};
         }},
        {"one folder with and without a trailing slash keeps the later",
         R"({"folder_views": {"/a/": {"view": "Icons"}, "/b": {}, "/a": {"view": "Columns"}}})",
         [](Settings& s) {
             s.folder_views["/a"].view = ViewKind::Columns;
             s.folder_views["/b"] = {};
         }},
        {"the later spelling wins whichever sorts first",
         R"({"folder_views": {"/a": {"view": "Icons"}, "/a//": {"view": "Gallery"}, "/a/.": {"view": "Columns"},
             "/ab": {"view": "Icons"}}})",
         [](Settings& s) {
             s.folder_views["/a/."].view = ViewKind::Columns;
             s.folder_views["/ab"].view = ViewKind::Icons;
         }},
        {"repeated window shortcut keeps the later",
         R"({"window_shortcuts": {"left-half": "ctrl-alt-left", "left-half": "ctrl-alt-h"}})",
         [](Settings& s) { s.window_shortcuts["left-half"] = "ctrl-alt-h"; }},
        {"columns and frame",
         R"({"columns": [["Tags", 50], ["DateAdded", 99.5]], "window_frame": [1, 2, 1280, 800.5]})",
         [](Settings& s) {
             s.columns = {{Column::Tags, 50}, {Column::DateAdded, 99.5f}};
             s.window_frame = std::array<float, 4>{1, 2, 1280, 800.5f};
         }},
        {"every enumeration", R"({"toolbar": ["NewFolder", "GetInfo"], "quick_open_screen": "ActiveWindow",
             "default_view": {"sort": "Kind", "group": "DateAdded"}})",
         [](Settings& s) {
             s.toolbar = {Tool::NewFolder, Tool::GetInfo};
             s.quick_open_screen = QuickOpenScreen::ActiveWindow;
             s.default_view.sort = listing::SortKey::Kind;
             s.default_view.group = GroupBy::DateAdded;
         }},
        {"optional texts", R"({"terminal": "kitty.desktop", "editor": null, "clipboard_shortcut": "alt-cmd-v"})",
         [](Settings& s) {
             s.terminal = "kitty.desktop";
             s.clipboard_shortcut = "alt-cmd-v";
         }},
        {"escapes in strings", R"({"recent_servers": ["smb://a\"b\\c\u00e9\n", "\ud83d\ude00"]})",
         [](Settings& s) {
             s.recent_servers = {"smb://a\"b\\c\u00e9\n", "\U0001F600"};
         }},
        {"shots: empty object", R"({"shots": {}})", [](Settings&) {}},
        {"shots: null area clears only that shortcut", R"({"shots": {"area": null}})",
         [](Settings& s) { s.shots.area.reset(); }},
        {"shots: unknown key skipped", R"({"shots": {"later": [7, {"x": 1}], "sound": true}})",
         [](Settings& s) { s.shots.sound = true; }},
        {"shots: short array", R"({"shots": ["shift-cmd-5"]})", [](Settings& s) { s.shots.area = "shift-cmd-5"; }},
        {"shots: folder and flags", R"({"shots": {"folder": "/home/u/Pictures", "copy": false, "tidy_desktop": true}})",
         [](Settings& s) {
             s.shots.folder = "/home/u/Pictures";
             s.shots.copy = false;
             s.shots.tidy_desktop = true;
         }},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.name);
        kestrin::Result<Settings> got = from_json(c.doc);
        ASSERT_TRUE(got.ok()) << got.error().text;
        Settings expected;
        c.expect(expected);
        EXPECT_TRUE(*got == expected);
    }
}

TEST(SettingsRead, NumberKindsAreKeptApart) {
    // 22 is read as 22.0, and an integral decimal is a float, not a count.
    auto got = from_json(R"({"quick_open_text_size": 22})");
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->quick_open_text_size, 22.0f);
    EXPECT_FALSE(from_json(R"({"clipboard_keep": 200.0})").ok());
}

TEST(SettingsRead, RejectedDocuments) {
    const struct {
        const char* name;
        std::string doc;
    } cases[] = {
        {"empty text", ""},
        {"only whitespace", "  \n"},
        {"byte-order mark", "\xEF\xBB\xBF{}"},
        {"line comment", "{} // note"},
        {"block comment", "/* note */ {}"},
        {"trailing comma in object", R"({"onboarded": true,})"},
        {"trailing comma in array", "[true,]"},
        {"trailing content", "{} {}"},
        {"trailing garbage", "{}x"},
        {"NUL after the document", "{}\0"s},
        {"NUL then garbage", "{\"onboarded\": true}\0{]\xFF\xFE"s},
        {"NUL inside a string", "{\"new_window_folder\": \"/a\0b\"}"s},
        {"NUL inside whitespace", "{\0}"s},
        {"boolean document", "true"},
        {"string document", R"("settings")"},
        {"number document", "42"},
        {"null document", "null"},
        {"repeated top-level key", R"({"onboarded": true, "onboarded": false})"},
        {"repeated key in a folder view", R"({"default_view": {"view": "List", "view": "Icons"}})"},
        {"repeated key in folder_views entry", R"({"folder_views": {"/a": {"sort": "Name", "sort": "Size"}}})"},
        {"repeated key in the sidebar", R"({"sidebar": {"trash": true, "trash": false}})"},
        {"repeated key in a favourite", R"({"favorites": [{"path": "/a", "path": "/b"}]})"},
        {"repeated key in shots", R"({"shots": {"copy": true, "copy": false}})"},
        {"null for a boolean", R"({"show_sidebar": null})"},
        {"number for a boolean", R"({"show_sidebar": 1})"},
        {"string for a boolean", R"({"show_sidebar": "true"})"},
        {"string for a number", R"({"quick_open_text_size": "22"})"},
        {"boolean for a number", R"({"window_gap": true})"},
        {"number beyond a float", R"({"window_gap": 1e39})"},
        {"clipboard_keep decimal", R"({"clipboard_keep": 200.0})"},
        {"clipboard_keep exponent", R"({"clipboard_keep": 2e2})"},
        {"clipboard_keep negative", R"({"clipboard_keep": -1})"},
        {"clipboard_keep beyond 64 bits", R"({"clipboard_keep": 18446744073709551616})"},
        {"clipboard_keep string", R"({"clipboard_keep": "200"})"},
        {"null for a text", R"({"quick_open_shortcut": null})"},
        {"number for an optional text", R"({"terminal": 5})"},
        {"null in a path list", R"({"recent_folders": [null]})"},
        {"unknown tool", R"({"toolbar": ["BackForward", "Bogus"]})"},
        {"tool name in other case", R"({"toolbar": ["search"]})"},
        {"view kind in other case", R"({"default_view": {"view": "icons"}})"},
        {"unknown sort key", R"({"default_view": {"sort": "Date"}})"},
        {"unknown screen", R"({"quick_open_screen": "Mouse"})"},
        {"enumeration as a number", R"({"quick_open_screen": 0})"},
        {"frame of three", R"({"window_frame": [1, 2, 3]})"},
        {"frame of five", R"({"window_frame": [1, 2, 3, 4, 5]})"},
        {"frame with a string", R"({"window_frame": [1, 2, 3, "4"]})"},
        {"column without width", R"({"columns": [["Size"]]})"},
        {"column with three elements", R"({"columns": [["Size", 80, 1]]})"},
        {"column width as text", R"({"columns": [["Size", "80"]]})"},
        {"unknown column", R"({"columns": [["Name", 80]]})"},
        {"favourite without path", R"({"favorites": [{"name": "Home"}]})"},
        {"favourite array of one", R"({"favorites": [["/a"]]})"},
        {"quicklink without link", R"({"quicklinks": [{"name": "a", "keyword": "b"}]})"},
        {"quicklink array of two", R"({"quicklinks": [["a", "b"]]})"},
        {"snippet without text", R"({"snippets": [{"name": "a", "keyword": ";a"}]})"},
        {"sidebar of nine", "{\"sidebar\": [true, true, true, true, true, true, true, true, true]}"},
        {"folder view of seven", R"({"default_view": ["List", "Name", true, "None", 64, 13, 1]})"},
        {"folder_views entry not a record", R"({"folder_views": {"/a": 5}})"},
        {"folder_views as an array", R"({"folder_views": [["/a", {}]]})"},
        {"window shortcut null", R"({"window_shortcuts": {"left-half": null}})"},
        {"shots not a record", R"({"shots": "none"})"},
        {"shots copy null", R"({"shots": {"copy": null}})"},
        {"shots folder number", R"({"shots": {"folder": 1}})"},
        {"shots of eighteen",
         R"({"shots": [null, null, null, null, null, null, null, null, false, false, true, true, false, null, false, true, false, 1]})"},
        {"invalid UTF-8 in a string", "{\"terminal\": \"\xFF\"}"},
        {"lone surrogate escape", R"({"terminal": "\ud800"})"},
        {"control character in a string", "{\"terminal\": \"a\tb\"}"},
        {"nested too deeply", "{\"x\": " + std::string(2000, '[') + std::string(2000, ']') + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kestrin::Result<Settings> got = from_json(c.doc);
        EXPECT_FALSE(got.ok());
        if (!got.ok()) {
            EXPECT_FALSE(got.error().text.empty());
        }
    }
}

TEST(SettingsRead, ArrayFormHoldsAtMostEveryKey) {
    // Every key in field order (the four lists empty); a 45th value is an error.
    std::string full =
        "[false, null, true, true, true, false, false, false, {}, null, [], [], {}, {}, true, true, "
        "true, false, null, [], [], false, false, null, null, \"cmd-space\", \"Pointer\", \"system\", "
        "22, true, 200, true, null, null, null, {}, 0, [], [], true, false, false, true, {}";
    auto got = from_json(full + "]");
    ASSERT_TRUE(got.ok()) << got.error().text;
    Settings expected;
    expected.toolbar.clear();
    expected.columns.clear();
    expected.quicklinks.clear();
    expected.snippets.clear();
    EXPECT_TRUE(*got == expected);
    EXPECT_FALSE(from_json(full + ", 1]").ok());
}

TEST(SettingsRead, ErrorsSayWhatAndWhere) {
    const struct {
        std::string doc;
        std::string text;
    } cases[] = {
        {R"({"shots": {"copy": true, "copy": false}})", "duplicate field `copy` at shots"},
        {R"({"default_view": {"view": "icons"}})", "unknown variant `icons` at default_view.view"},
        {R"({"columns": [["Size", 80], ["Size"]]})", "invalid length 1, expected 2 elements at columns[1]"},
        {R"({"favorites": [{"name": "x"}]})", "missing field `path` at favorites[0]"},
        {R"({"show_sidebar": null})", "invalid type: null, expected a boolean at show_sidebar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        auto got = from_json(c.doc);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text, c.text);
    }
}

// One bad value resets its own key only; a document that breaks off keeps
// the keys that were whole before the break.
TEST(SettingsSalvage, KeepsWhatCanBeRead) {
    const struct {
        const char* name;
        std::string doc;
        std::function<void(Settings&)> expect;  // applied to the defaults
        std::vector<std::string> reset;
        std::optional<std::string> broke_after;
    } cases[] = {
        {"wrong types beside good keys",
         R"({"onboarded": true, "show_path_bar": "yes", "dual_pane": true, "clipboard_keep": -5})",
         [](Settings& s) {
             s.onboarded = true;
             s.dual_pane = true;
         },
         {"show_path_bar", "clipboard_keep"},
         std::nullopt},
        {"a record in array form goes back whole",
         R"({"sidebar": [false, true, true, true, true, true, true, 1], "show_sidebar": false})",
         [](Settings& s) { s.show_sidebar = false; },
         {"sidebar"},
         std::nullopt},
        {"a list keeps its entries that can be read",
         R"({"snippets": [{"name": "A", "keyword": ";a", "text": "1"}, {"name": 2}, )"
         R"({"name": "B", "keyword": ";b", "text": "2"}], "toolbar": ["Search", "Teleport"]})",
         [](Settings& s) {
             s.snippets = {{"A", ";a", "1"}, {"B", ";b", "2"}};
             s.toolbar = {Tool::Search};
         },
         {"snippets[1]", "toolbar[1]"},
         std::nullopt},
        {"a map keeps its entries that can be read",
         R"({"folder_views": {"/a": {"view": "Icons"}, "/b": {"view": "Cards"}}})",
         [](Settings& s) { s.folder_views["/a"].view = ViewKind::Icons; },
         {"folder_views[\"/b\"]"},
         std::nullopt},
        {"a record keeps its fields that can be read",
         R"({"sidebar": {"recents": false, "trash": 1}})",
         [](Settings& s) { s.sidebar.recents = false; },
         {"sidebar.trash"},
         std::nullopt},
        {"nothing of a list can be read",
         R"({"toolbar": ["Teleport"], "snippets": 3})",
         [](Settings&) {},
         {"toolbar", "snippets"},
         std::nullopt},
        {"unknown enumeration name",
         R"({"quick_open_screen": "Elsewhere", "snippet_expansion": false})",
         [](Settings& s) { s.snippet_expansion = false; },
         {"quick_open_screen"},
         std::nullopt},
        {"a repeated key keeps its first value",
         R"({"dual_pane": true, "dual_pane": false})",
         [](Settings& s) { s.dual_pane = true; },
         {},
         std::nullopt},
        {"cut off inside a list",
         R"({"onboarded": true, "snippets": [{"name": "Sig", "keyword": ";sig", "text": "Be)",
         [](Settings& s) { s.onboarded = true; },
         {},
         "onboarded"},
        {"cut off after a whole list",
         R"({"snippets": [{"name": "Sig", "keyword": ";sig", "text": "Best"}], "dual_pa)",
         [](Settings& s) {
             s.snippets = {{"Sig", ";sig", "Best"}};
         },
         {},
         "snippets"},
        {"a number the cut may have shortened is dropped",
         R"({"dual_pane": true, "clipboard_keep": 20)",
         [](Settings& s) { s.dual_pane = true; },
         {},
         "dual_pane"},
        {"a number followed by more is kept",
         R"({"clipboard_keep": 20, "paste)",
         [](Settings& s) { s.clipboard_keep = 20; },
         {},
         "clipboard_keep"},
        {"zero blocks after the cut",
         "{\"onboarded\": true, \"dual_pane\": tr\0\0\0\0"s,
         [](Settings& s) { s.onboarded = true; },
         {},
         "onboarded"},
        {"broken in the middle, with a bad value before",
         R"({"show_sidebar": 3, "onboarded": true, "dual_pane": tru, "lean_drawing": false})",
         [](Settings& s) { s.onboarded = true; },
         {"show_sidebar"},
         "onboarded"},
        {"cut before any key", R"({"onbo)", [](Settings&) {}, {}, ""},
        {"whole document then junk",
         "{\"onboarded\": true}\0\xFF\xFEjunk"s,
         [](Settings& s) { s.onboarded = true; },
         {},
         std::nullopt},
        {"byte-order mark",
         "\xEF\xBB\xBF{\"dual_pane\": true}",
         [](Settings& s) { s.dual_pane = true; },
         {},
         std::nullopt},
        {"array form, cut off",
         R"([true, "/srv/files", fal)",
         [](Settings& s) {
             s.show_all_extensions = true;
             s.new_window_folder = "/srv/files";
         },
         {},
         "new_window_folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(from_json(c.doc).ok());
        std::optional<Salvaged> got = salvage_json(c.doc);
        ASSERT_TRUE(got.has_value());
        Settings expected;
        c.expect(expected);
        EXPECT_TRUE(got->settings == expected);
        EXPECT_EQ(got->reset, c.reset);
        EXPECT_EQ(got->broke_after, c.broke_after);
    }
}

// A written file cut at any byte: what is kept is the keys whose values were
// whole before the cut, each with its value, and the rest at their defaults.
// A number the text ends in may have been cut short, so it isn't whole.
TEST(SettingsSalvage, AFileCutAnywhereKeepsTheWholeKeysBeforeTheCut) {
    Settings full;
    full.show_all_extensions = true;
    full.new_window_folder = "/srv/files";
    full.sidebar.trash = false;
    full.favorites = std::vector<Favorite>{{"/srv", "Server"}};
    full.folder_views["/srv"].view = ViewKind::Icons;
    full.window_frame = std::array<float, 4>{1, 2, 300, 400};
    full.clipboard_keep = 12345;
    full.window_gap = 2.5f;
    full.snippets.push_back({"Sig", ";sig", "Best"});
    full.onboarded = true;
    full.shots.copy = false;
    const std::string text = *to_json(full);
    Settings whole;  // the keys whole so far
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        const std::string prefix = text.substr(0, cut);
        SCOPED_TRACE(prefix);
        // Closed after the last value in, the prefix reads when that value is
        // a whole member of the outer object.
        const std::string closed = (prefix.ends_with(",") ? prefix.substr(0, cut - 1) : prefix) + "}";
        const bool ends_in_number = std::isdigit(static_cast<unsigned char>(prefix.back())) != 0;
        if (auto read = from_json(closed); read && !ends_in_number)
            whole = *read;
        std::optional<Salvaged> got = salvage_json(prefix);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(got->broke_after.has_value());
        EXPECT_TRUE(got->reset.empty());
        EXPECT_TRUE(got->settings == whole);
    }
    ASSERT_TRUE(salvage_json(text).has_value());
    EXPECT_TRUE(whole == *from_json(text.substr(0, text.rfind('\n')) + "}")) << "the walk saw every key";
}

TEST(SettingsSalvage, NothingWithoutAnObjectOrArray) {
    for (std::string doc : {"", "   ", "tru", "\"onboarded\"", "42", "nul"})
        EXPECT_FALSE(salvage_json(doc).has_value()) << doc;
}

}  // namespace
}  // namespace settings
