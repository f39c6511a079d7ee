// The guide's rules without a window: moving between steps, key labels as a
// Linux user reads them, which window-shortcut set is in force and applying
// one through the settings, and the capture lines.
#include "onboarding/guide.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "hotkeys/hotkeys.h"
#include "settings/global.h"
#include "settings/store.h"
#include "support/wait_for.h"

namespace onboarding {
namespace {

TEST(Nav, FooterMovesAlongTheLineAndRemembersTheStepBefore) {
    enum Op { Next, Back, Dot };
    const struct {
        const char* name;
        std::vector<std::pair<Op, uint64_t>> ops;
        uint64_t step, previous;
        bool last_changed;
    } cases[] = {
        {"next from the start", {{Next, 0}}, 1, 0, true},
        {"back at the start does nothing", {{Back, 0}}, 0, 0, false},
        {"next at the last step does nothing", {{Dot, 4}, {Next, 0}}, 4, 0, false},
        {"a dot jumps", {{Next, 0}, {Dot, 3}}, 3, 1, true},
        {"the dot of the shown step keeps the step before", {{Next, 0}, {Dot, 3}, {Dot, 3}}, 3, 1, false},
        {"a dot past the end lands on the last step", {{Dot, 9}}, 4, 0, true},
        {"back from a jump", {{Dot, 4}, {Back, 0}, {Back, 0}}, 2, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Nav nav;
        bool changed = false;
        for (const auto& [op, arg] : c.ops)
            changed = op == Next ? nav.next() : op == Back ? nav.back() : nav.change(arg);
        EXPECT_EQ(nav.step, c.step);
        EXPECT_EQ(nav.previous_step, c.previous);
        EXPECT_EQ(changed, c.last_changed);
    }
}

TEST(Nav, NextLabelAndHeadingFollowTheStep) {
    EXPECT_EQ(next_label(0), "Get Started");
    for (uint64_t s : {1, 2, 3})
        EXPECT_EQ(next_label(s), "Continue");
    EXPECT_EQ(next_label(4), "Start Using Tolvane");
    EXPECT_EQ(heading(7), heading(4));  // past the end draws the last step
    EXPECT_EQ(heading(3), "Keys that work anywhere.");
}

TEST(KeyLabel, GlobalModifiersReadAsLinuxKeys) {
    const struct {
        const char* spec;
        const char* label;
        std::vector<std::string> caps;
    } cases[] = {
        {"cmd-space", "Super+Space", {"Super", "Space"}},
        {"shift-cmd-4", "Shift+Super+4", {"Shift", "Super", "4"}},
        {"ctrl-alt-space", "Ctrl+Alt+Space", {"Ctrl", "Alt", "Space"}},
        {"alt-cmd-left", "Alt+Super+\u2190", {"Alt", "Super", "\u2190"}},
        {"f5", "F5", {"F5"}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(key_label(c.spec), c.label);
        EXPECT_EQ(key_caps(c.spec), c.caps);
    }
    EXPECT_EQ(choice_label("off"), "Off");
}

// The guide and the settings window name the same keys: only the key's cap
// may differ (a glyph), never the modifiers or their order.
TEST(KeyLabel, AgreesWithTheHotKeysLinuxNames) {
    for (const char* spec : {"cmd-space", "shift-cmd-4", "cmd-shift-ctrl-alt-left", "ctrl-alt-enter", "alt-f5",
                             "ctrl--", "ctrl-alt-backspace", "shift-cmd-home"}) {
        SCOPED_TRACE(spec);
        auto caps = key_caps(spec);
        auto keys = hotkeys::linux_keys(spec);
        ASSERT_EQ(caps.size(), keys.size());
        EXPECT_EQ(caps.back(), hotkeys::key_symbol(spec));
        caps.pop_back(), keys.pop_back();
        EXPECT_EQ(caps, keys);
        if (hotkeys::key_symbol(spec) == hotkeys::linux_keys(spec).back()) {
            EXPECT_EQ(key_label(spec), hotkeys::linux_label(spec));
        }
    }
}

TEST(Presets, TheSetInForceNeedsEveryPlaceToMatch) {
    const auto rect = preset_shortcuts(Preset::Rectangle);
    const auto spect = preset_shortcuts(Preset::Spectacle);
    ASSERT_FALSE(rect.empty());
    ASSERT_NE(rect, spect);
    auto changed = rect;
    changed.begin()->second = "ctrl-alt-shift-f12";
    auto missing = rect;
    missing.erase(missing.begin());
    auto extra_key = rect;
    extra_key["not-a-place"] = "cmd-f1";
    auto extra_place = rect;
    extra_place["full-screen"] = extra_place.count("full-screen") ? extra_place["full-screen"] + "x" : "cmd-f2";
    const struct {
        const char* name;
        std::map<std::string, std::string> shortcuts;
        InForce in_force;
    } cases[] = {
        {"empty", {}, InForce::None},
        {"rectangle", rect, InForce::Rectangle},
        {"spectacle", spect, InForce::Spectacle},
        {"one shortcut changed", changed, InForce::Own},
        {"one place missing", missing, InForce::Own},
        {"a key that isn't a place", extra_key, InForce::Rectangle},
        {"a place the preset leaves out", extra_place, InForce::Own},
        {"one hand-made shortcut", {{"left-half", "cmd-f3"}}, InForce::Own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preset_in_force(c.shortcuts), c.in_force);
    }
}

QJsonObject saved() {
    settings::wait_for_saves();
    QFile f(QString::fromStdString(settings::file()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object();
}

TEST(Presets, ApplyingOneReplacesEveryWindowShortcutAndIsSaved) {
    settings::install(settings::Settings{});
    settings::update([](settings::Settings& s) { s.window_shortcuts = {{"left-half", "cmd-f3"}, {"custom", "x"}}; });
    apply_preset(Preset::Spectacle);
    EXPECT_EQ(settings::current().window_shortcuts, preset_shortcuts(Preset::Spectacle));
    const auto file = saved()["window_shortcuts"].toObject();
    EXPECT_FALSE(file.contains("custom"));
    EXPECT_EQ(static_cast<size_t>(file.size()), preset_shortcuts(Preset::Spectacle).size());

    apply_preset(std::nullopt);
    EXPECT_TRUE(settings::current().window_shortcuts.empty());
    EXPECT_TRUE(saved()["window_shortcuts"].toObject().isEmpty());
}

TEST(QuickOpen, ChoosingWritesTheSettingThatRegistersTheHotKey) {
    settings::install(settings::Settings{});
    int observed = 0;
    const auto id = settings::observe([&] { ++observed; });
    choose_quick_open("ctrl-alt-space");
    EXPECT_EQ(settings::current().quick_open_shortcut, "ctrl-alt-space");
    EXPECT_TRUE(testing_support::wait_for([&] { return observed > 0; }));
    EXPECT_EQ(saved()["quick_open_shortcut"].toString(), "ctrl-alt-space");
    settings::unobserve(id);

    settings::Settings s;
    for (const char* off : {"off", ""}) {
        s.quick_open_shortcut = off;
        EXPECT_FALSE(quick_open_set(s)) << off;
    }
}

TEST(Screenshots, LinesForTheCapturesThatHaveAShortcut) {
    settings::Shots shots;
    shots.area = "shift-cmd-4";
    shots.screen = std::nullopt;
    shots.text = "";
    shots.window = "shift-cmd-5";  // not described
    EXPECT_EQ(screenshot_labels(shots), std::vector<std::string>{"Shift+Super+4 an area"});
    shots.screen = "shift-cmd-3";
    shots.text = "shift-cmd-o";
    EXPECT_EQ(screenshot_labels(shots), (std::vector<std::string>{"Shift+Super+4 an area", "Shift+Super+3 the screen",
                                                                  "Shift+Super+O the text in an area"}));
}

TEST(Permissions, CountLine) {
    EXPECT_EQ(allowed_line(4, 4), "All set: every part of Tolvane can work.");
    EXPECT_EQ(allowed_line(0, 4), "0 of 4 allowed. This updates as you allow them.");
}

}  // namespace
}  // namespace onboarding
