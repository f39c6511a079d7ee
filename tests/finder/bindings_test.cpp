// The tab's key table: its rows as the tab's keys are documented, the Linux
// keys they land on, and the table merged with the window, application and
// menu bindings.
#include "finder/bindings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "browser/registry.h"
#include "main/menus.h"
#include "ui/keys.h"

namespace finder::actions {
namespace {

struct Row {
    const char* keystroke;
    const char* action;
    const char* context;
};

// Keystroke, action name, context, in the order of registration.
constexpr Row kExpected[] = {
    {"cmd-[", "finder::GoBack", "Finder"},
    {"cmd-]", "finder::GoForward", "Finder"},
    {"cmd-up", "finder::GoUp", "Finder"},
    {"cmd-down", "finder::OpenSelected", "Finder"},
    {"cmd-o", "finder::OpenSelected", "Finder"},
    {"cmd-p", "finder::QuickOpen", "Finder"},
    {"cmd-alt-t", "finder::OpenInTerminal", "Finder"},
    {"cmd-alt-e", "finder::OpenInEditor", "Finder"},
    {"enter", "finder::RenameSelected", "Finder"},
    {"cmd-r", "finder::RevealSelected", "Finder"},
    {"down", "finder::SelectNext", "Finder"},
    {"up", "finder::SelectPrev", "Finder"},
    {"left", "finder::SelectLeft", "Finder"},
    {"right", "finder::SelectRight", "Finder"},
    {"home", "finder::SelectFirst", "Finder"},
    {"end", "finder::SelectLast", "Finder"},
    {"alt-up", "finder::SelectFirst", "Finder"},
    {"alt-down", "finder::SelectLast", "Finder"},
    {"pageup", "finder::PageUp", "Finder"},
    {"pagedown", "finder::PageDown", "Finder"},
    {"alt-right", "finder::ExpandAll", "Finder"},
    {"alt-left", "finder::CollapseAll", "Finder"},
    {"shift-down", "finder::ExtendNext", "Finder"},
    {"shift-up", "finder::ExtendPrev", "Finder"},
    {"cmd-a", "finder::SelectAll", "Finder"},
    {"cmd-z", "finder::Undo", "Finder"},
    {"cmd-shift-z", "finder::Redo", "Finder"},
    {"cmd-alt-v", "finder::MoveItemsHere", "Finder"},
    {"cmd-y", "finder::TogglePreview", "Finder"},
    {"cmd-1", "finder::ViewAsIcons", "Finder"},
    {"cmd-2", "finder::ViewAsList", "Finder"},
    {"cmd-3", "finder::ViewAsColumns", "Finder"},
    {"cmd-4", "finder::ViewAsGallery", "Finder"},
    {"cmd-f", "finder::FocusSearch", "Finder"},
    {"escape", "finder::ClearSearch", "Finder"},
    {"cmd->", "finder::ToggleHidden", "Finder"},
    {"cmd-backspace", "finder::MoveToTrash", "Finder"},
    {"cmd-alt-backspace", "finder::DeleteImmediately", "Finder"},
    {"cmd-shift-backspace", "finder::EmptyTrash", "Finder"},
    {"cmd-d", "finder::Duplicate", "Finder"},
    {"cmd-i", "finder::GetInfo", "Finder"},
    {"cmd-alt-i", "finder::ShowInspector", "Finder"},
    {"cmd-c", "finder::CopyItem", "Finder"},
    {"cmd-x", "finder::CutItem", "Finder"},
    {"cmd-alt-c", "finder::CopyPathname", "Finder"},
    {"cmd-v", "finder::PasteItems", "Finder"},
    {"cmd-shift-n", "finder::NewFolder", "Finder"},
    {"ctrl-cmd-n", "finder::NewFolderWithSelection", "Finder"},
    {"ctrl-cmd-t", "finder::AddToSidebar", "Finder"},
    {"cmd-e", "finder::Eject", "Finder"},
    {"cmd-,", "finder::OpenSettings", ""},
    {"cmd-alt-p", "finder::TogglePathBar", "Finder"},
    {"cmd-/", "finder::ToggleStatusBar", "Finder"},
    {"cmd-shift-p", "finder::TogglePreviewPane", "Finder"},
    {"ctrl-cmd-s", "finder::ToggleSidebar", "Finder"},
    {"cmd-j", "finder::ShowViewOptions", "Finder"},
    {"cmd-shift-f", "finder::GoRecents", "Finder"},
    {"cmd-shift-c", "finder::GoComputer", "Finder"},
    {"cmd-shift-r", "finder::GoAirDrop", "Finder"},
    {"cmd-shift-k", "finder::GoNetwork", "Finder"},
    {"cmd-shift-i", "finder::GoICloud", "Finder"},
    {"cmd-shift-u", "finder::GoUtilities", "Finder"},
    {"cmd-shift-l", "finder::GoLibrary", "Finder"},
    {"cmd-shift-g", "finder::GoToFolder", "Finder"},
    {"cmd-k", "finder::ConnectToServer", "Finder"},
    {"cmd-shift-h", "finder::GoHome", "Finder"},
    {"cmd-shift-d", "finder::GoDesktop", "Finder"},
    {"cmd-shift-o", "finder::GoDocuments", "Finder"},
    {"cmd-alt-l", "finder::GoDownloads", "Finder"},
    {"cmd-shift-a", "finder::GoApplications", "Finder"},
    {"ctrl-1", "finder::Tag1", "Finder"},
    {"ctrl-2", "finder::Tag2", "Finder"},
    {"ctrl-3", "finder::Tag3", "Finder"},
    {"ctrl-4", "finder::Tag4", "Finder"},
    {"ctrl-5", "finder::Tag5", "Finder"},
    {"ctrl-6", "finder::Tag6", "Finder"},
    {"ctrl-7", "finder::Tag7", "Finder"},
    {"ctrl-0", "finder::ClearTags", "Finder"},
    {"cmd-+", "finder::ZoomIn", "Finder"},
    {"cmd-=", "finder::ZoomIn", "Finder"},
    {"cmd--", "finder::ZoomOut", "Finder"},
    {"cmd-0", "finder::ResetZoom", "Finder"},
};

TEST(TabKeys, BindKeysAddsTheRowsInOrder) {
    ui::Keymap map;
    bind_keys(map);
    const auto& got = map.bindings();
    ASSERT_EQ(got.size(), std::size(kExpected));
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Row& want = kExpected[i];
        SCOPED_TRACE(std::to_string(i + 1) + " " + want.keystroke);
        EXPECT_EQ(got[i].keystroke, *ui::parse_keystroke(want.keystroke));
        EXPECT_EQ(got[i].action, want.action);
        EXPECT_EQ(got[i].context, want.context);
        EXPECT_EQ(got[i].key, *ui::linux_key(want.keystroke));
        // Every bound action builds from its name.
        EXPECT_TRUE(ui::ActionRegistry::instance().build(got[i].action).has_value());
    }
}

TEST(TabKeys, FourActionsHaveNoKeyAndFourHaveTwo) {
    std::map<std::string_view, int> keys_of;
    for (const auto& row : key_table())
        ++keys_of[name_of(row.action)];
    std::set<std::string_view> without, twice;
    for (const auto& r : records()) {
        if (!keys_of.count(r.name))
            without.insert(r.name);
        else if (keys_of[r.name] == 2)
            twice.insert(r.name);
    }
    EXPECT_EQ(without, (std::set<std::string_view>{"finder::GoTrash", "finder::SearchTips", "finder::TidyUp",
                                                   "finder::CustomizeToolbar"}));
    EXPECT_EQ(twice, (std::set<std::string_view>{"finder::OpenSelected", "finder::SelectFirst", "finder::SelectLast",
                                                 "finder::ZoomIn"}));
}

// The Linux keys: the rows that would land on keys the desktop keeps take
// their key from the override table, and the "cmd"/"ctrl" rows stay apart.
TEST(TabKeys, LinuxKeysAvoidDesktopKeys) {
    ui::Keymap map;
    bind_keys(map);
    std::map<std::string, QKeyCombination> by_text;
    for (const auto& b : map.bindings())
        by_text[ui::keystroke_text(b.keystroke)] = b.key;
    const std::pair<const char*, QKeyCombination> cases[] = {
        {"cmd-down", QKeyCombination(Qt::ControlModifier, Qt::Key_Down)},
        {"cmd-1", QKeyCombination(Qt::ControlModifier, Qt::Key_1)},
        {"ctrl-cmd-n", QKeyCombination(Qt::ControlModifier | Qt::MetaModifier, Qt::Key_N)},
        {"enter", QKeyCombination(Qt::NoModifier, Qt::Key_Return)},
    };
    for (const auto& [text, key] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(by_text.at(ui::keystroke_text(*ui::parse_keystroke(text))), key);
    }
    for (const char* text : {"ctrl-1", "ctrl-7", "ctrl-0", "cmd-alt-t", "cmd-alt-l", "cmd-alt-backspace"}) {
        SCOPED_TRACE(text);
        const QKeyCombination key = by_text.at(ui::keystroke_text(*ui::parse_keystroke(text)));
        EXPECT_FALSE(ui::is_reserved(key)) << ui::linux_key_text(key);
    }
}

// Tab, window, application and menu bindings together: no two keystrokes on
// one Linux key, no reserved key, and none of the tab's keys is taken by the
// other tables. Menu items that show a tab key show the tab's own binding.
TEST(TabKeys, MergedWithTheOtherTablesWithoutDuplicates) {
    ui::Keymap tab;
    bind_keys(tab);
    browser::init();
    std::vector<ui::Binding> others;
    for (const auto& b : ui::Keymap::app().bindings())
        if (!b.action.starts_with("finder::"))
            others.push_back(b);
    ASSERT_GE(others.size(), 13u) << "the window's bindings";
    for (const auto& rows : {menus::menu_keys(), menus::application_keys()})
        for (const auto& row : rows)
            others.push_back(*ui::make_binding(row.keystroke, row.action, row.context));

    std::vector<ui::Binding> merged = tab.bindings();
    merged.insert(merged.end(), others.begin(), others.end());
    EXPECT_EQ(ui::key_conflicts(merged), std::vector<std::string>());
    for (const auto& o : others)
        for (const auto& t : tab.bindings())
            EXPECT_NE(o.key, t.key) << ui::keystroke_text(o.keystroke) << " is a tab key";

    std::set<std::tuple<std::string, std::string, std::string>> tab_rows;
    for (const auto& t : tab.bindings())
        tab_rows.insert({ui::keystroke_text(t.keystroke), t.action, t.context});
    for (const auto& menu : menus::menu_bar("Trash"))
        for (const auto& item : menu.items) {
            if (!item.action.starts_with("finder::"))
                continue;
            for (const auto& key : item.keys)
                EXPECT_TRUE(tab_rows.count({ui::keystroke_text(*ui::parse_keystroke(key)), item.action, item.context}))
                    << item.title << " shows " << key;
        }
}

}  // namespace
}  // namespace finder::actions
