// The shortcut recorder: key presses become shortcut texts, a recorded
// combination is freed from every other slot (compared parsed), the settings
// are saved, and hot keys stay suspended while recording.
#include "hotkeys/recorder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <map>

#include "hotkeys/hotkeys.h"
#include "hotkeys/slots.h"
#include "settings/global.h"
#include "settings/store.h"
#include "support/wait_for.h"

namespace {

using hotkeys::KeyPress;
using hotkeys::Recorder;
using hotkeys::Recording;

KeyPress press(std::string key, std::string_view mods = "") {
    KeyPress p;
    p.key = std::move(key);
    p.ctrl = mods.find('^') != std::string_view::npos;
    p.alt = mods.find('~') != std::string_view::npos;
    p.shift = mods.find('+') != std::string_view::npos;
    p.cmd = mods.find('@') != std::string_view::npos;
    return p;
}

TEST(RecorderSpec, KeyPressesBecomeShortcutTexts) {
    struct Case {
        KeyPress press;
        std::optional<std::string> spec;
    };
    const Case cases[] = {
        {press("5", "+@"), "shift-cmd-5"},
        {press("space", "~@"), "alt-cmd-space"},
        {press("?", "+@"), "shift-cmd-/"},  // the shifted symbol is recorded as its key
        {press("%", "+@"), "shift-cmd-5"},
        {press("|", "^+"), "ctrl-shift-\\"},
        {press("A", "@"), "cmd-a"},
        {press("a"), std::nullopt},
        {press("a", "+"), std::nullopt},
        {press("f6"), "f6"},
        {press("f6", "+"), "shift-f6"},
        {press("f"), std::nullopt},  // the letter f is no function key
        {press("f", "@"), "cmd-f"},
        {press("f13", "@"), std::nullopt},
        {press("escape", "@"), "cmd-escape"},
        {press("t", "^~"), "ctrl-alt-t"},
        {press("left", "^~+@"), "ctrl-alt-shift-cmd-left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hotkeys::spec_of(c.press), c.spec) << c.press.key;
}

TEST(RecorderSpec, QtKeysHaveTheRecordersNames) {
    const std::pair<int, const char*> cases[] = {
        {Qt::Key_A, "a"},          {Qt::Key_Question, "?"},   {Qt::Key_Exclam, "!"},    {Qt::Key_F6, "f6"},
        {Qt::Key_Space, "space"},  {Qt::Key_Return, "enter"}, {Qt::Key_Backtab, "tab"}, {Qt::Key_PageDown, "pagedown"},
        {Qt::Key_Backslash, "\\"}, {Qt::Key_Shift, ""},       {Qt::Key_Super_L, ""},
    };
    for (const auto& [key, name] : cases)
        EXPECT_EQ(hotkeys::key_name(key), name) << key;
}

TEST(RecorderTake, FreesTheSameCombinationEverywhereElse) {
    settings::Settings s;
    s.clipboard_shortcut = "cmd-alt-v";  // another spelling of the same combination
    s.shots.area = "alt-cmd-v";
    s.window_shortcuts["left-half"] = "v-alt-cmd";
    s.window_shortcuts["right-half"] = "ctrl-alt-right";
    hotkeys::take(s, {Recording::Emoji, 0}, "alt-cmd-v");
    EXPECT_EQ(s.emoji_shortcut, "alt-cmd-v");
    EXPECT_EQ(s.clipboard_shortcut, std::nullopt);
    EXPECT_EQ(s.shots.area, std::nullopt);
    EXPECT_EQ(s.window_shortcuts.count("left-half"), 0u);
    EXPECT_EQ(s.window_shortcuts.at("right-half"), "ctrl-alt-right");

    // Quick Open has no "none": clearing it writes "off".
    s.quick_open_shortcut = "cmd-space";
    hotkeys::take(s, {Recording::Place, 3}, "space-cmd");
    EXPECT_EQ(s.quick_open_shortcut, "off");
    EXPECT_EQ(s.window_shortcuts.at("bottom-half"), "space-cmd");
    // Clearing a slot frees nothing else.
    hotkeys::take(s, {Recording::Shot, 2}, std::nullopt);
    EXPECT_EQ(s.shots.screen, std::nullopt);
    EXPECT_EQ(s.emoji_shortcut, "alt-cmd-v");
}

class RecorderFlow : public ::testing::Test {
protected:
    void SetUp() override {
        hotkeys::reset_for_tests();
        hotkeys::set_registrar([this](uint32_t id, int32_t code, uint32_t) {
            if (code == -1)
                registered.erase(id);
            else
                registered[id] = code;
            return true;
        });
        settings::install(settings::Settings{});
        hotkeys::set(1, settings::current().quick_open_shortcut);
    }
    std::map<uint32_t, int32_t> registered;
};

TEST_F(RecorderFlow, RecordsSavesAndResumes) {
    Recorder r;
    EXPECT_TRUE(r.click(Recording::Clipboard, 0));
    EXPECT_TRUE(hotkeys::suspended());
    EXPECT_TRUE(registered.empty());  // pressing Quick Open's keys now does nothing
    EXPECT_EQ(r.key_down(press("a")), Recorder::Outcome::Ignored);
    EXPECT_TRUE(r.active());
    EXPECT_EQ(r.key_down(press("space", "@")), Recorder::Outcome::Recorded);
    EXPECT_FALSE(r.active());
    EXPECT_FALSE(hotkeys::suspended());
    EXPECT_EQ(settings::current().clipboard_shortcut, "cmd-space");
    EXPECT_EQ(settings::current().quick_open_shortcut, "off");
    settings::wait_for_saves();
    const auto saved = settings::load();
    EXPECT_EQ(saved.clipboard_shortcut, "cmd-space");
    EXPECT_EQ(saved.quick_open_shortcut, "off");
}

TEST_F(RecorderFlow, EscapeCancelsDeleteClearsAndClicksMoveOrStop) {
    Recorder r;
    settings::update([](settings::Settings& s) { s.shots.window = "shift-cmd-w"; });
    r.click(Recording::Shot, 1);
    EXPECT_EQ(r.key_down(press("escape")), Recorder::Outcome::Cancelled);
    EXPECT_EQ(settings::current().shots.window, "shift-cmd-w");
    EXPECT_FALSE(hotkeys::suspended());

    r.click(Recording::Shot, 1);
    EXPECT_EQ(r.key_down(press("backspace")), Recorder::Outcome::Recorded);
    EXPECT_EQ(settings::current().shots.window, std::nullopt);

    // Another field moves recording there; the same field twice stops it.
    EXPECT_TRUE(r.click(Recording::Shot, 1));
    EXPECT_TRUE(r.click(Recording::Shot, 2));
    EXPECT_EQ(r.recording(), (Recording{Recording::Shot, 2}));
    EXPECT_TRUE(hotkeys::suspended());
    EXPECT_TRUE(r.click(Recording::Emoji, 0));
    EXPECT_FALSE(r.click(Recording::Emoji, 5));  // launcher fields have no index
    EXPECT_FALSE(hotkeys::suspended());
    EXPECT_EQ(r.key_down(press("k", "@")), Recorder::Outcome::Idle);
}

}  // namespace
