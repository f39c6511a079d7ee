// Shortcut texts, labels, registration and suspension against a recording
// registrar, and the dispatcher's routing of pressed ids.
#include "hotkeys/hotkeys.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "support/log_capture.h"
#include "support/wait_for.h"

namespace {

using hotkeys::Combo;

// The system side: what is registered now, and combinations another
// application holds.
struct FakeSystem {
    std::map<uint32_t, Combo> registered;
    std::vector<Combo> held_elsewhere;
    int calls = 0;

    void install() {
        hotkeys::reset_for_tests();
        hotkeys::set_registrar([this](uint32_t id, int32_t code, uint32_t mods) {
            ++calls;
            registered.erase(id);
            if (code == -1)
                return true;
            const Combo c{static_cast<uint32_t>(code), mods};
            for (const auto& held : held_elsewhere)
                if (held == c)
                    return false;
            registered[id] = c;
            return true;
        });
    }
};

TEST(HotKeySpec, ParsesTheShortcutTable) {
    struct Case {
        const char* spec;
        std::optional<Combo> combo;
    };
    using hotkeys::kAlt, hotkeys::kCmd, hotkeys::kCtrl, hotkeys::kShift;
    const Case cases[] = {
        {"cmd-space", Combo{49, kCmd}},
        {"alt-cmd-space", Combo{49, kAlt | kCmd}},
        {"cmd-alt-space", Combo{49, kAlt | kCmd}},
        {"space-cmd-alt", Combo{49, kAlt | kCmd}},
        {"cmd-a-b", Combo{11, kCmd}},  // the last key word wins
        {"hyper-k", Combo{40, 0}},     // unknown words are key candidates too
        {"ctrl--", Combo{27, kCtrl}},  // an empty word is the minus key
        {"shift-cmd-4", Combo{21, kShift | kCmd}},
        {"ctrl-alt-shift-cmd-f12", Combo{111, kCtrl | kAlt | kShift | kCmd}},
        {"alt-f+5", Combo{96, kAlt}},
        {"cmd-\\", Combo{42, kCmd}},
        {"ctrl-alt-pagedown", Combo{121, kCtrl | kAlt}},
        {"cmd", std::nullopt},
        {"cmd-Q", std::nullopt},
        {"cmd-f13", std::nullopt},
        {"cmd-f0", std::nullopt},
        {"cmd-f1x", std::nullopt},
        {"cmd-hyper", std::nullopt},
        {"", Combo{27, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hotkeys::parse(c.spec), c.combo) << c.spec;
}

TEST(HotKeySpec, Labels) {
    const std::pair<const char*, const char*> cases[] = {
        {"shift-cmd-4", "⇧⌘4"},
        {"cmd-shift-ctrl-alt-left", "⌃⌥⇧⌘←"},
        {"cmd-space", "⌘Space"},
        {"alt-f5", "⌥F5"},
        {"cmd", "⌘-"},
        {"ctrl--", "⌃-"},
        {"cmd-cmd-escape", "⌘⎋"},
        {"shift-pageup", "⇧⇞"},
    };
    for (const auto& [spec, text] : cases)
        EXPECT_EQ(hotkeys::label(spec), text) << spec;
}

TEST(HotKeySpec, LinuxLabels) {
    const std::pair<const char*, const char*> cases[] = {
        {"shift-cmd-4", "Shift+Super+4"},
        {"cmd-shift-ctrl-alt-left", "Ctrl+Alt+Shift+Super+Left"},
        {"cmd-space", "Super+Space"},
        {"alt-f5", "Alt+F5"},
        {"ctrl--", "Ctrl+-"},
        {"ctrl-alt-u", "Ctrl+Alt+U"},
    };
    for (const auto& [spec, text] : cases)
        EXPECT_EQ(hotkeys::linux_label(spec), text) << spec;
}

TEST(HotKeyRegistration, SetReplacesRemovesAndReportsTaken) {
    FakeSystem sys;
    sys.install();
    EXPECT_TRUE(hotkeys::set(1, "cmd-space"));
    EXPECT_EQ(sys.registered.at(1), (Combo{49, hotkeys::kCmd}));
    // Registering the id again replaces the first combination.
    EXPECT_TRUE(hotkeys::set(1, "alt-cmd-k"));
    EXPECT_EQ(sys.registered.at(1), (Combo{40, hotkeys::kAlt | hotkeys::kCmd}));
    // Unparseable: false, and the id ends up unregistered.
    EXPECT_FALSE(hotkeys::set(1, "cmd-Q"));
    EXPECT_EQ(sys.registered.count(1), 0u);
    // Removing an id that was never registered is fine.
    EXPECT_TRUE(hotkeys::set(7, std::nullopt));
    // Held by another application.
    sys.held_elsewhere.push_back(Combo{21, hotkeys::kShift | hotkeys::kCmd});
    EXPECT_FALSE(hotkeys::set(10, "cmd-shift-4"));
    EXPECT_EQ(sys.registered.count(10), 0u);
    // Held by another id: it stays with that one, also once the refused id is
    // removed again.
    ASSERT_TRUE(hotkeys::set(11, "shift-cmd-enter"));
    EXPECT_FALSE(hotkeys::set(5, "shift-cmd-enter"));
    EXPECT_EQ(sys.registered.count(5), 0u);
    EXPECT_TRUE(hotkeys::set(5, std::nullopt));
    EXPECT_EQ(sys.registered.at(11), (Combo{36, hotkeys::kShift | hotkeys::kCmd}));
}

TEST(HotKeyRegistration, SuspendReleasesAndResumeRegistersTheTable) {
    FakeSystem sys;
    sys.install();
    ASSERT_TRUE(hotkeys::set(1, "cmd-space"));
    ASSERT_TRUE(hotkeys::set(2, "alt-cmd-v"));
    ASSERT_TRUE(hotkeys::set(3, "alt-cmd-e"));
    hotkeys::suspend(true);
    EXPECT_TRUE(sys.registered.empty());
    const int calls = sys.calls;
    hotkeys::suspend(true);  // repeating the state does nothing
    EXPECT_EQ(sys.calls, calls);
    // While suspended only the table changes.
    EXPECT_TRUE(hotkeys::set(2, std::nullopt));
    EXPECT_TRUE(hotkeys::set(4, "cmd-Q"));  // true even though it won't parse
    EXPECT_TRUE(hotkeys::set(3, "ctrl-alt-e"));
    EXPECT_EQ(sys.calls, calls);
    EXPECT_TRUE(sys.registered.empty());
    hotkeys::suspend(false);
    const std::map<uint32_t, Combo> expected = {
        {1, Combo{49, hotkeys::kCmd}},
        {3, Combo{14, hotkeys::kCtrl | hotkeys::kAlt}},
    };
    EXPECT_EQ(sys.registered, expected);
}

TEST(HotKeyDispatch, RoutesIdsToTheirFeatures) {
    auto& h = hotkeys::handlers();
    std::vector<std::string> seen;
    h.launcher = [&](int mode) { seen.push_back("launcher " + std::to_string(mode)); };
    h.launcher_selection = [&](int32_t pid) { seen.push_back("selection " + std::to_string(pid)); };
    h.capture = [&](int a) { seen.push_back("capture " + std::to_string(a)); };
    h.snap = [&](int p) { seen.push_back("snap " + std::to_string(p)); };
    h.front_pid = [] { return 4242; };
    h.accessibility = [](bool) { return true; };
    for (uint32_t id : {1u, 2u, 3u, 4u, 10u, 17u, 18u, 20u, 40u, 62u, 63u, 127u})
        hotkeys::dispatch(id);
    const std::vector<std::string> expected = {"launcher 0", "launcher 1", "launcher 2", "selection 4242",
                                               "capture 0",  "capture 7",  "snap 0",     "snap 22"};
    EXPECT_EQ(seen, expected);

    // Selected text without access: the prompt, then the plain launcher.
    seen.clear();
    std::vector<bool> prompts;
    h.accessibility = [&](bool prompt) {
        prompts.push_back(prompt);
        return false;
    };
    hotkeys::dispatch(4);
    EXPECT_EQ(prompts, (std::vector<bool>{false, true}));
    EXPECT_EQ(seen, (std::vector<std::string>{"launcher 0"}));
    h = {};
}

TEST(HotKeyDispatch, FeaturesNotBuiltSayWhatIsMissing) {
    hotkeys::handlers() = {};
    testing_support::LogCapture log;
    hotkeys::dispatch(1);
    hotkeys::dispatch(12);
    hotkeys::dispatch(41);
    hotkeys::dispatch(20);  // no feature: nothing at all
    const auto lines = log.taken();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "hot key 1 pressed: the launcher isn't built yet");
    EXPECT_EQ(lines[1], "hot key 12 pressed: screen capture isn't built yet");
    EXPECT_EQ(lines[2], "hot key 41 pressed: window snapping isn't built yet");
}

TEST(HotKeyDispatch, PressesReachTheDispatcherInOrderOnTheMainThread) {
    hotkeys::reset_for_tests();  // as at start-up, before init
    hotkeys::on_pressed(2);      // before init: dropped
    std::vector<int> modes;
    hotkeys::handlers() = {};
    hotkeys::handlers().launcher = [&](int mode) { modes.push_back(mode); };
    hotkeys::init();
    hotkeys::init();  // a second start-up keeps the first one's channel
    for (uint32_t id : {3u, 1u, 2u})
        hotkeys::on_pressed(id);
    EXPECT_TRUE(testing_support::wait_for([&] { return modes.size() == 3; }));
    EXPECT_EQ(modes, (std::vector<int>{2, 0, 1}));
    hotkeys::handlers() = {};
}

}  // namespace
