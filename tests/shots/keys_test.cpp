// Registering the capture shortcuts against a fake hot-key service, the taken
// set and its messages, and collisions with the desktop's screenshot keys.
#include "shots/keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "hotkeys/hotkeys.h"
#include "settings/shots.h"

namespace {

using shots::Action;

struct FakeService {
    std::map<std::uint32_t, std::optional<std::string>> calls;  // last spec per id
    std::vector<std::uint32_t> order;
    std::set<std::string> refused;

    shots::SetHotKey setter() {
        return [this](std::uint32_t id, const std::optional<std::string>& spec) {
            calls[id] = spec;
            order.push_back(id);
            return !(spec && refused.count(*spec));
        };
    }
};

std::string stderr_of(const std::function<void(std::FILE*)>& fn) {
    std::FILE* f = std::tmpfile();
    fn(f);
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;)
        out.push_back(static_cast<char>(c));
    std::fclose(f);
    return out;
}

TEST(CaptureKeys, FirstRegistrationSetsAllEightInListingOrder) {
    FakeService service;
    shots::Registered last;
    settings::Shots s;  // area, screen and text have defaults
    std::optional<shots::Taken> taken;
    EXPECT_EQ(stderr_of([&](std::FILE* f) { taken = shots::register_keys(last, s, service.setter(), f); }), "");
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE(taken->actions.empty());
    EXPECT_EQ(service.order, (std::vector<std::uint32_t>{10, 11, 12, 13, 15, 14, 16, 17}));
    EXPECT_EQ(service.calls[10], std::optional<std::string>("shift-cmd-4"));
    EXPECT_EQ(service.calls[11], std::nullopt);
    EXPECT_EQ(last.size(), 8u);
}

TEST(CaptureKeys, UnchangedShortcutsTouchNothing) {
    FakeService service;
    shots::Registered last;
    settings::Shots s;
    ASSERT_TRUE(shots::register_keys(last, s, service.setter(), nullptr));
    service.order.clear();
    s.copy = !s.copy;  // not a shortcut
    std::optional<shots::Taken> again;
    EXPECT_EQ(stderr_of([&](std::FILE* f) { again = shots::register_keys(last, s, service.setter(), f); }), "");
    EXPECT_FALSE(again.has_value());
    EXPECT_TRUE(service.order.empty());
}

TEST(CaptureKeys, RefusedShortcutsAreTakenAndSaidOnce) {
    FakeService service;
    service.refused = {"shift-cmd-4", "alt-x"};
    shots::Registered last;
    settings::Shots s;
    s.qr = "alt-x";
    std::optional<shots::Taken> taken;
    const std::string err =
        stderr_of([&](std::FILE* f) { taken = shots::register_keys(last, s, service.setter(), f); });
    EXPECT_EQ(err,
              "Capture Area's shortcut is taken by another app\nScan QR Code's shortcut is taken by another app\n");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->actions, (std::set<Action>{Action::Area, Action::ScanQrCode}));

    // Clearing the shortcuts unregisters them and never reports them; the
    // new set is empty.
    s.area.reset();
    s.qr.reset();
    taken = shots::register_keys(last, s, service.setter(), nullptr);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->actions.empty());
    EXPECT_EQ(service.calls[10], std::nullopt);
    EXPECT_EQ(service.calls[15], std::nullopt);
}

TEST(CaptureKeys, HeldBySystemComparesTextsOfEnabledShortcuts) {
    settings::Shots defaults;
    const std::string area = hotkeys::linux_label("shift-cmd-4"), screen = hotkeys::linux_label("shift-cmd-3");
    settings::Shots reordered;
    reordered.area = "cmd-shift-4";  // same keys, other words: not a collision
    settings::Shots twice;
    twice.window = "shift-cmd-4";
    const struct {
        const char* name;
        settings::Shots shots;
        std::uint32_t mask;
        std::vector<std::string> labels;
    } cases[] = {
        {"defaults, all on", defaults, 31, {area, screen}},
        {"area key off", defaults, 31 & ~4u, {screen}},
        {"none on", defaults, 0, {}},
        {"other word order", reordered, 31, {screen}},
        {"two actions on one key", twice, 31, {area, area, screen}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shots::held_by_system(c.shots, c.mask), c.labels);
    }
}

}  // namespace
