#include "ui/keys.h"

#include <gtest/gtest.h>

#include "ui/actions.h"
#include "ui/keymap.h"

namespace {

QKeyCombination k(Qt::KeyboardModifiers mods, Qt::Key key) {
    return QKeyCombination(mods, key);
}

TEST(Keystroke, ParsesModifierWordsInAnyOrder) {
    const struct {
        const char* text;
        std::optional<std::string> normalised;
    } cases[] = {
        {"cmd-shift-n", "shift-cmd-n"},
        {"shift-cmd-n", "shift-cmd-n"},
        {"ctrl-cmd-n", "ctrl-cmd-n"},
        {"cmd-[", "cmd-["},
        {"cmd->", "cmd->"},
        {"cmd--", "cmd--"},
        {"f5", "f5"},
        {"tab", "tab"},
        {"cmd-N", "cmd-n"},
        {"", std::nullopt},
        {"cmd", std::nullopt},
        {"cmd-cmd-n", std::nullopt},
        {"cmd-n-x", std::nullopt},
        {"cmd-nosuchkey", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = ui::parse_keystroke(c.text);
        ASSERT_EQ(parsed.has_value(), c.normalised.has_value());
        if (parsed) {
            EXPECT_EQ(ui::keystroke_text(*parsed), *c.normalised);
        }
    }
}

TEST(Keystroke, LinuxKeysOfApplicationBindings) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, meta = Qt::MetaModifier, alt = Qt::AltModifier,
                                shift = Qt::ShiftModifier;
    const struct {
        const char* text;
        QKeyCombination key;
    } cases[] = {
        {"cmd-n", k(ctrl, Qt::Key_N)},
        {"ctrl-cmd-n", k(ctrl | meta, Qt::Key_N)},
        {"cmd-alt-s", k(ctrl | alt, Qt::Key_S)},
        {"cmd-shift-]", k(ctrl | shift, Qt::Key_BracketRight)},
        {"ctrl-tab", k(ctrl, Qt::Key_Tab)},
        {"ctrl-shift-tab", k(ctrl | shift, Qt::Key_Tab)},
        {"enter", k(Qt::NoModifier, Qt::Key_Return)},
        {"f6", k(Qt::NoModifier, Qt::Key_F6)},
        // Overrides of combinations the desktop keeps.
        {"cmd-alt-t", k(shift, Qt::Key_F4)},
        {"cmd-alt-backspace", k(shift, Qt::Key_Delete)},
        {"ctrl-1", k(alt, Qt::Key_1)},
        // Moved aside for the Linux habits below, or taken away.
        {"alt-left", k(shift, Qt::Key_Left)},
        {"alt-right", k(shift, Qt::Key_Right)},
        {"alt-up", k(ctrl, Qt::Key_Home)},
        {"alt-down", k(ctrl, Qt::Key_End)},
        {"cmd-h", ui::kNoKey},
        // Linux habits that are bindings of their own: Ctrl+X cuts items,
        // Ctrl+Q quits.
        {"cmd-x", k(ctrl, Qt::Key_X)},
        {"cmd-q", k(ctrl, Qt::Key_Q)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ui::linux_key(c.text), c.key);
    }
}

// The keys Linux users press for the same actions, next to the bindings' own.
TEST(Keystroke, LinuxAliases) {
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    const struct {
        const char* text;
        std::vector<QKeyCombination> aliases;
    } cases[] = {
        {"cmd-[", {k(alt, Qt::Key_Left), k(none, Qt::Key_Backspace), k(none, Qt::Key_Back)}},
        {"cmd-]", {k(alt, Qt::Key_Right), k(none, Qt::Key_Forward)}},
        {"cmd-up", {k(alt, Qt::Key_Up)}},
        {"cmd-shift-h", {k(alt, Qt::Key_Home)}},
        {"cmd-shift-g", {k(ctrl, Qt::Key_L)}},
        {"cmd-backspace", {k(none, Qt::Key_Delete)}},
        {"enter", {k(none, Qt::Key_F2)}},
        {"cmd->", {k(ctrl, Qt::Key_H)}},
        {"f5", {}},
        {"cmd-h", {}},
        {"cmd-n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ui::linux_aliases(*ui::parse_keystroke(c.text)), c.aliases);
        const auto binding = ui::make_binding(c.text, "a::Action");
        ASSERT_TRUE(binding.has_value());
        EXPECT_EQ(binding->aliases, c.aliases);
    }
    EXPECT_EQ(ui::linux_key("f5"), k(none, Qt::Key_F5)) << "F5 stays Copy to Other Pane";
    EXPECT_TRUE(ui::make_binding("cmd-h", "menus::HideApp")->keys().empty());
}

TEST(Keystroke, GlobalShortcutsPutCmdOnSuper) {
    const Qt::KeyboardModifiers meta = Qt::MetaModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier,
                                shift = Qt::ShiftModifier;
    EXPECT_EQ(ui::global_key(*ui::parse_keystroke("cmd-space")), k(meta, Qt::Key_Space));
    EXPECT_EQ(ui::global_key(*ui::parse_keystroke("shift-cmd-4")), k(meta | shift, Qt::Key_4));
    EXPECT_EQ(ui::global_key(*ui::parse_keystroke("ctrl-alt-t")), k(ctrl | alt, Qt::Key_T))
        << "no override: the grab reports it as taken";
}

// Desktop keys that close or end something, and the keys a slipped
// modifier turns into them.
TEST(Keystroke, NearReservedKeys) {
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, meta = Qt::MetaModifier,
                                alt = Qt::AltModifier, shift = Qt::ShiftModifier;
    const struct {
        QKeyCombination key;
        bool near;
    } cases[] = {
        {k(alt | shift, Qt::Key_F4), true},
        {k(ctrl | alt, Qt::Key_F4), true},
        {k(alt | meta, Qt::Key_F4), true},
        {k(ctrl | alt | shift, Qt::Key_Backspace), true},
        {k(ctrl | alt | meta, Qt::Key_Delete), true},
        {k(alt, Qt::Key_F4), false},
        {k(shift, Qt::Key_F4), false},
        {k(none, Qt::Key_F4), false},
        {k(ctrl | shift, Qt::Key_F4), false},
        {k(shift, Qt::Key_Delete), false},
        {k(alt | shift, Qt::Key_Delete), false},
        {k(ctrl | alt | shift, Qt::Key_L), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ui::linux_key_text(c.key));
        EXPECT_EQ(ui::is_near_reserved(c.key), c.near);
    }
}

TEST(Keystroke, OverridesLeaveNoReservedKeyAndNoClash) {
    std::vector<ui::Binding> all;
    for (const auto& o : ui::key_overrides()) {
        SCOPED_TRACE(std::string(o.keystroke));
        auto parsed = ui::parse_keystroke(o.keystroke);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(ui::keystroke_text(*parsed), o.keystroke) << "override keys are written in canonical order";
        EXPECT_FALSE(ui::is_reserved(o.key));
        EXPECT_FALSE(ui::is_near_reserved(o.key)) << ui::linux_key_text(o.key);
        if (o.kind == ui::KeyOverride::Kind::Fallback)
            all.push_back({*parsed, ui::kNoKey, "action " + std::string(o.keystroke), "", {}, {o.key}});
        else
            all.push_back({*parsed, o.key, "action " + std::string(o.keystroke), ""});
    }
    EXPECT_EQ(ui::key_conflicts(all), std::vector<std::string>());
}

// Delete is Move to Trash's alias and Delete Immediately's fallback: it
// deletes for good only where nothing takes Move to Trash (the Trash).
TEST(Keystroke, FallbackKeys) {
    const auto del = k(Qt::NoModifier, Qt::Key_Delete);
    const auto now = ui::make_binding("cmd-alt-backspace", "finder::DeleteImmediately", "Finder");
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->fallbacks, std::vector<QKeyCombination>{del});
    EXPECT_EQ(now->keys(), std::vector<QKeyCombination>{k(Qt::ShiftModifier, Qt::Key_Delete)})
        << "a fallback is no key of its own";
    EXPECT_TRUE(ui::make_binding("cmd-backspace", "finder::MoveToTrash", "Finder")->fallbacks.empty());

    ui::Keymap map;
    map.add(*ui::make_binding("cmd-backspace", "finder::MoveToTrash", "Finder"));
    map.add(*now);
    const std::vector<std::vector<std::string>> path = {{}, {"Finder"}};
    ASSERT_NE(map.match({del}, path), nullptr);
    EXPECT_EQ(map.match({del}, path)->action, "finder::MoveToTrash");
    ASSERT_NE(map.match({del}, path, -1, true), nullptr);
    EXPECT_EQ(map.match({del}, path, -1, true)->action, "finder::DeleteImmediately");
    EXPECT_EQ(map.match({del}, {{}}, -1, true), nullptr) << "only in its context";
    EXPECT_TRUE(ui::key_conflicts(map.bindings()).empty());
    // A fallback needs a key to stand behind, and one binding per key.
    EXPECT_EQ(ui::key_conflicts({*now}).size(), 1u);
    auto twice = map.bindings();
    twice.push_back(*ui::make_binding("cmd-alt-backspace", "finder::DeleteImmediately", "Finder"));
    twice.back().keystroke = *ui::parse_keystroke("cmd-alt-d");
    twice.back().key = k(Qt::ControlModifier | Qt::AltModifier, Qt::Key_D);
    EXPECT_EQ(ui::key_conflicts(twice).size(), 1u);
}

TEST(Keystroke, ConflictsAreFound) {
    auto b = [](const char* text, const char* action, const char* context) {
        return *ui::make_binding(text, action, context);
    };
    ui::Binding collapsed = b("cmd-n", "a::One", "");
    collapsed.keystroke = *ui::parse_keystroke("ctrl-cmd-n");  // as if ctrl were Ctrl too
    EXPECT_EQ(ui::key_conflicts({b("cmd-n", "a::One", ""), collapsed}).size(), 1u);
    EXPECT_EQ(ui::key_conflicts({b("cmd-w", "a::One", "X"), b("cmd-w", "a::Two", "X")}).size(), 1u);
    EXPECT_TRUE(ui::key_conflicts({b("cmd-w", "a::One", "X"), b("cmd-w", "a::Two", "Y")}).empty());
    ui::Binding reserved = b("cmd-n", "a::One", "");
    reserved.key = k(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T);
    EXPECT_EQ(ui::key_conflicts({reserved}).size(), 1u);
    // An alias counts like a key: Delete taken by a binding of its own clashes.
    EXPECT_EQ(ui::key_conflicts({b("cmd-backspace", "a::One", "X"), b("delete", "a::Two", "Y")}).size(), 1u);
    // Keystrokes without a Linux key never clash.
    EXPECT_TRUE(ui::key_conflicts({b("cmd-h", "a::One", ""), b("cmd-h", "a::Two", "")}).empty());
}

TEST(Keystroke, EventKeysCoverShiftedCharacters) {
    const auto ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    auto has = [](const std::vector<QKeyCombination>& keys, QKeyCombination key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    // "cmd-shift-]" typed on a US layout arrives as Ctrl+Shift+braceright.
    EXPECT_TRUE(has(ui::event_keys(Qt::Key_BraceRight, ctrl | shift), *ui::linux_key("cmd-shift-]")));
    // "cmd->" arrives as Ctrl+Shift+greater.
    EXPECT_TRUE(has(ui::event_keys(Qt::Key_Greater, ctrl | shift), *ui::linux_key("cmd->")));
    EXPECT_TRUE(has(ui::event_keys(Qt::Key_Backtab, ctrl | shift), *ui::linux_key("ctrl-shift-tab")));
    EXPECT_TRUE(has(ui::event_keys(Qt::Key_Enter, Qt::KeypadModifier), *ui::linux_key("enter")));
    EXPECT_FALSE(has(ui::event_keys(Qt::Key_N, ctrl | shift), *ui::linux_key("cmd-n")));
}

// A menu writes Shift and an unshifted symbol as the symbol Shift types, the
// modifiers in one order with Qt's Meta as Super, and the keys by the names
// Linux desktops give them.
TEST(Keystroke, MenusWriteKeysAsLinuxDesktopsDo) {
    const auto ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier, meta = Qt::MetaModifier;
    const struct {
        QKeyCombination key;
        const char* shown;
    } cases[] = {
        {QKeyCombination(ctrl | shift, Qt::Key_Period), "Ctrl+>"},
        {QKeyCombination(ctrl | alt | shift, Qt::Key_Slash), "Ctrl+Alt+?"},
        {QKeyCombination(ctrl, Qt::Key_Greater), "Ctrl+>"},
        {QKeyCombination(ctrl | shift, Qt::Key_N), "Ctrl+Shift+N"},
        {QKeyCombination(ctrl | shift, Qt::Key_Up), "Ctrl+Shift+Up"},
        {QKeyCombination(ctrl, Qt::Key_Period), "Ctrl+."},
        {QKeyCombination(meta | ctrl, Qt::Key_S), "Ctrl+Super+S"},
        {QKeyCombination(meta | ctrl, Qt::Key_N), "Ctrl+Super+N"},
        {QKeyCombination(meta | alt | shift | ctrl, Qt::Key_K), "Ctrl+Alt+Shift+Super+K"},
        {QKeyCombination(meta, Qt::Key_1), "Super+1"},
        {QKeyCombination(shift, Qt::Key_Delete), "Shift+Del"},
        {QKeyCombination(ctrl | shift, Qt::Key_Backspace), "Ctrl+Shift+Backspace"},
        {QKeyCombination(alt | shift, Qt::Key_F4), "Alt+Shift+F4"},
        {QKeyCombination(Qt::NoModifier, Qt::Key_Return), "Return"},
        {QKeyCombination(ctrl, Qt::Key_PageDown), "Ctrl+PgDown"},
        {QKeyCombination(Qt::NoModifier, Qt::Key_Escape), "Esc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(ui::menu_key(c.key), c.shown);
        EXPECT_EQ(ui::menu_key(c.key).find("Meta"), std::string::npos);
    }
    // The context menu's key equivalent and the menu bar's keystroke meet.
    EXPECT_EQ(ui::menu_key(ui::linux_key(*ui::from_appkit(U".", ui::kAppKitCommand | ui::kAppKitShift))),
              ui::menu_key(*ui::linux_key("cmd->")));
    // The keystrokes of the tables with "ctrl" land on Super, and say so.
    EXPECT_EQ(ui::menu_key(*ui::linux_key("ctrl-cmd-s")), "Ctrl+Super+S");
    EXPECT_EQ(ui::linux_key_text(*ui::linux_key("ctrl-cmd-t")), "Ctrl+Super+T");
}

TEST(Keystroke, AppKitKeyEquivalents) {
    const struct {
        std::u32string key;
        uint64_t mask;
        const char* text;
    } cases[] = {
        {U"c", ui::kAppKitCommand, "cmd-c"},
        {U"N", ui::kAppKitCommand, "shift-cmd-n"},
        {std::u32string(1, 0x7f), ui::kAppKitCommand, "cmd-backspace"},
        {std::u32string(1, 0xF700), ui::kAppKitCommand | ui::kAppKitOption, "alt-cmd-up"},
        {std::u32string(1, 0xF708), 0, "f5"},
        {U"i", ui::kAppKitControl, "ctrl-i"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto k = ui::from_appkit(c.key, c.mask);
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(ui::keystroke_text(*k), c.text);
    }
    EXPECT_FALSE(ui::from_appkit(U"", ui::kAppKitCommand).has_value());
}

TEST(Keymap, DeepestContextWinsAndLaterBindingBreaksTies) {
    ui::Keymap map;
    EXPECT_TRUE(map.add({{"cmd-w", "tolvane::CloseWindow", "Utility"},
                         {"cmd-w", "browser::CloseTab", "Browser"},
                         {"cmd-n", "browser::NewWindow", ""},
                         {"tab", "browser::SwitchPane", "split"},
                         {"cmd-nope-x", "x::Y", ""}})
                    .size() == 1);
    const auto cmd_w = ui::event_keys(Qt::Key_W, Qt::ControlModifier);
    using Contexts = std::vector<std::vector<std::string>>;
    EXPECT_EQ(map.match(cmd_w, Contexts{{"Browser"}, {}, {"Finder"}})->action, "browser::CloseTab");
    EXPECT_EQ(map.match(cmd_w, Contexts{{"Utility"}})->action, "tolvane::CloseWindow");
    EXPECT_EQ(map.match(cmd_w, Contexts{{}, {}}), nullptr);
    const auto cmd_n = ui::event_keys(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(map.match(cmd_n, Contexts{{"Browser"}})->action, "browser::NewWindow");
    EXPECT_EQ(map.match(cmd_n, Contexts{{"Browser"}}, 0), nullptr)
        << "a field keeping the key shuts out global bindings";
    const auto tab = ui::event_keys(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(map.match(tab, Contexts{{"Browser"}}), nullptr);
    EXPECT_EQ(map.match(tab, Contexts{{"Browser", "split"}})->action, "browser::SwitchPane");
    map.add(*ui::make_binding("cmd-n", "other::NewWindow"));
    EXPECT_EQ(map.match(cmd_n, Contexts{{}})->action, "other::NewWindow");
    EXPECT_EQ(map.for_action("browser::CloseTab").size(), 1u);
}

TEST(ActionRegistry, RegistryBuildsUnitActionsFromAnyJson) {
    static const ui::RegisterAction registration{"test::Plain"};
    const auto& registry = ui::ActionRegistry::instance();
    for (const auto& value : {nlohmann::json(nullptr), nlohmann::json{{"any", 1}}, nlohmann::json(3)}) {
        auto action = registry.build("test::Plain", value);
        ASSERT_TRUE(action.has_value());
        EXPECT_EQ(*action, (ui::Action{"test::Plain", nullptr}));
    }
    EXPECT_FALSE(registry.build("test::Missing").has_value());
}

}  // namespace
