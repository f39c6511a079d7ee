#include "settings_window/pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "windows/place.h"

namespace {

using settings_window::Draft;

TEST(SettingsPages, NamesOpenTheirPagesExactly) {
    const struct {
        const char* name;
        int page;
    } cases[] = {
        {"quicklinks", 2}, {"snippets", 3}, {"permissions", 9}, {"Permissions", 0},
        {"", 0},           {"general", 0},  {"snippets ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings_window::page_for_name(c.name), c.page);
    }
}

TEST(SettingsPages, NewWindowFolderChipsCompareByComponents) {
    const std::string home = "/home/ann";
    const std::string long_name(30, 'p');
    const struct {
        const char* name;
        std::optional<std::string> stored;
        std::optional<std::string> custom;
        std::string other;
    } cases[] = {
        {"absent", std::nullopt, std::nullopt, "Other…"},
        {"home", home, std::nullopt, "Other…"},
        {"home with slash", home + "/", std::nullopt, "Other…"},
        {"desktop doubled slash", home + "//Desktop", std::nullopt, "Other…"},
        {"root", "/", std::nullopt, "Other…"},
        {"projects with slash", home + "/Projects/", home + "/Projects/", "Projects…"},
        {"long name", home + "/" + long_name, home + "/" + long_name, std::string(24, 'p') + "…"},
        {"exactly 24", home + "/" + std::string(24, 'q'), home + "/" + std::string(24, 'q'),
         std::string(24, 'q') + "…"},
        {"no last component", home + "/a/..", home + "/a/..", "Other…"},
        {"name ending in an ellipsis", "/x/wait…", "/x/wait…", "wait…"},
        {"emoji kept whole", "/x/😀😀😀", "/x/😀😀😀", "😀😀😀…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings::Settings s;
        s.new_window_folder = c.stored;
        const auto custom = settings_window::custom_new_window_folder(s, home);
        EXPECT_EQ(custom, c.custom);
        EXPECT_EQ(settings_window::other_chip_text(custom), c.other);
    }
    // Home is "/" without HOME: "/" is then the home folder, not a custom one.
    settings::Settings s;
    s.new_window_folder = "/";
    EXPECT_EQ(settings_window::custom_new_window_folder(s, "/"), std::nullopt);
}

TEST(SettingsPages, SnippetPreviewIsTheFirstLineCutByCharacters) {
    std::string emoji;
    for (int i = 0; i < 70; ++i)
        emoji += "😀";
    const struct {
        const char* name;
        std::string text;
        std::string preview;
    } cases[] = {
        {"starts with a line feed", "\nsecond", ""},
        {"carriage return before the feed", "first\r\nsecond", "first"},
        {"lone carriage return kept", "a\rb", "a\rb"},
        {"80 characters", std::string(80, 'x'), std::string(60, 'x')},
        {"emoji never split", emoji, emoji.substr(0, 60 * 4)},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings_window::snippet_preview(c.text), c.preview);
    }
}

TEST(SettingsPages, QuicklinkTilesTellAddressesFromFolders) {
    EXPECT_EQ(settings_window::quicklink_tile("https://github.com/search?q={query}").symbol, "link");
    EXPECT_EQ(settings_window::quicklink_tile("file:///tmp").color, 0x32ADE6u);
    EXPECT_EQ(settings_window::quicklink_tile("~/Downloads").symbol, "folder.fill");
    EXPECT_EQ(settings_window::quicklink_tile("~/Downloads").color, 0x0A84FFu);
}

TEST(SettingsPages, FormRefusesWhatCantBeSavedNameFirst) {
    const struct {
        const char* name;
        bool snippet;
        Draft draft;
        std::optional<std::string_view> why;
    } cases[] = {
        {"all empty", false, {}, "Give it a name."},
        {"name of spaces", false, {"   ", "", "https://x"}, "Give it a name."},
        {"link of spaces", false, {"Docs", "", "  "}, "Give it a link: a web address, or a folder's path."},
        {"quicklink ok", false, {"Docs", "", "~/Documents"}, std::nullopt},
        {"snippet empty text", true, {"Sig", ";s", ""}, "Give it some text."},
        {"snippet single space", true, {"Sig", ";s", " "}, std::nullopt},
        {"snippet no name no text", true, {"", "", ""}, "Give it a name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings_window::refusal(c.snippet, c.draft), c.why);
    }
}

TEST(SettingsPages, StoringReplacesInPlaceOrAppendsAndTrims) {
    settings::Settings s;
    s.quicklinks = {{"A", "a", "https://a"}, {"B", "b", "https://b"}, {"C", "c", "https://c"}};
    settings_window::store_item(s, false, 1, {"  Bee ", " bb ", " https://bee "});
    EXPECT_EQ(s.quicklinks[1], (settings::Quicklink{"Bee", "bb", "https://bee"}));
    EXPECT_EQ(s.quicklinks.size(), 3u);
    // An index that no longer exists adds at the end.
    settings_window::store_item(s, false, 7, {"D", "", "~/d"});
    EXPECT_EQ(s.quicklinks.back(), (settings::Quicklink{"D", "", "~/d"}));
    settings_window::store_item(s, false, std::nullopt, {"E", "", "~/e"});
    EXPECT_EQ(s.quicklinks.size(), 5u);

    s.snippets.clear();
    settings_window::store_item(s, true, std::nullopt, {" Sig ", " ;sig ", "  Best,\n{cursor}\n"});
    EXPECT_EQ(s.snippets[0], (settings::Snippet{"Sig", ";sig", "  Best,\n{cursor}\n"})) << "text kept as typed";

    settings_window::delete_item(s, false, 0);
    EXPECT_EQ(s.quicklinks.front().name, "Bee");
    const auto before = s.quicklinks;
    settings_window::delete_item(s, false, before.size());
    EXPECT_EQ(s.quicklinks, before) << "past the end removes nothing";
    settings_window::delete_item(s, true, 0);
    EXPECT_TRUE(s.snippets.empty());
}

TEST(SettingsPages, SizesAndGapsSelectWithinHalfAPoint) {
    const struct {
        float stored, value;
        bool selected;
    } cases[] = {
        {7.6f, 8, true}, {7.4f, 8, false}, {12.4f, 12, true}, {22.4f, 22, true}, {22.5f, 22, false}, {0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " vs " + std::to_string(c.value));
        EXPECT_EQ(settings_window::near(c.stored, c.value), c.selected);
    }
}

TEST(SettingsPages, PresetsGiveEachPlaceItsShortcutAndTakeItFromOthers) {
    const auto& left = windows::info(windows::Place::LeftHalf);
    ASSERT_TRUE(left.rectangle);
    settings::Settings s;
    s.quick_open_shortcut = std::string(*left.rectangle);
    s.window_shortcuts["maximize"] = "ctrl-alt-shift-cmd-m";
    settings_window::apply_preset(s, 0);
    EXPECT_EQ(s.quick_open_shortcut, "off") << "the launcher gave up the preset's shortcut";
    EXPECT_EQ(s.window_shortcuts.at("left-half"), *left.rectangle);
    for (const auto place : windows::all_places()) {
        const auto& info = windows::info(place);
        const auto it = s.window_shortcuts.find(std::string(info.key));
        EXPECT_EQ(it == s.window_shortcuts.end() ? std::nullopt : std::optional<std::string_view>(it->second),
                  info.rectangle)
            << info.key;
    }

    const auto shots = s.shots;
    s.clipboard_shortcut = "alt-cmd-v";
    settings_window::apply_preset(s, 2);
    EXPECT_TRUE(s.window_shortcuts.empty());
    EXPECT_EQ(s.shots, shots);
    EXPECT_EQ(s.clipboard_shortcut, "alt-cmd-v") << "Clear All leaves the other shortcuts";
}

}  // namespace
