// The ⌘K list of clipboard and screenshot rows: what each offers, pinning
// and deleting clips (deleting asks first), and editing, pinning and saving
// captures through the panel's ports.
#include <gtest/gtest.h>

#include "fakes.h"
#include "quick_panel/quick_panel.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

using testing::Fake;
using testing_support::wait_for;

clips::Clip text_clip(std::uint64_t id, std::string text, bool pinned = false) {
    clips::Clip c;
    c.id = id;
    c.at = id;
    c.pinned = pinned;
    c.what = clips::What{clips::What::Text{std::move(text)}};
    return c;
}

clips::Clip link_clip(std::uint64_t id, std::string url, bool pinned) {
    clips::Clip c = text_clip(id, "", pinned);
    c.what = clips::What{clips::What::Link{std::move(url)}};
    return c;
}

clips::Clip image_clip(std::uint64_t id, std::string file) {
    clips::Clip c = text_clip(id, "");
    c.what = clips::What{clips::What::Image{std::move(file), 10, 10, id}};
    return c;
}

Output rows_of(std::vector<clips::Clip> list) {
    Output out;
    for (auto& c : list)
        out.items.push_back(Item::Clip{std::move(c)});
    return out;
}

// The fake's ports plus recorders for the clip and capture ports.
struct Rig {
    Fake fake;
    std::vector<std::pair<std::uint64_t, bool>> pins;
    std::vector<std::uint64_t> removed;
    std::vector<std::string> shots;  // "edit:", "pin:", "save:", "delete:" + path
    bool save_works = true;

    Ports ports() {
        Ports p = fake.ports();
        p.pin_clip = [this](std::uint64_t id, bool pinned) { pins.emplace_back(id, pinned); };
        p.remove_clip = [this](std::uint64_t id) { removed.push_back(id); };
        p.edit_shot = [this](const std::string& path) { shots.push_back("edit:" + path); };
        p.pin_shot = [this](const std::string& path) { shots.push_back("pin:" + path); };
        p.save_shot = [this](const std::string& path, std::string& out) {
            shots.push_back("save:" + path);
            out = save_works ? "/home/u/Desktop/a.png" : "Permission denied";
            return save_works;
        };
        p.save_folder_name = [] { return std::string("Desktop"); };
        p.delete_shot = [this](const std::string& path) {
            shots.push_back("delete:" + path);
            return true;
        };
        return p;
    }

    // A panel in `mode` showing `list`, the first row selected.
    std::unique_ptr<QuickPanel> open(Mode mode, std::vector<clips::Clip> list) {
        fake.fallback = rows_of(std::move(list));
        auto panel = std::make_unique<QuickPanel>(ports(), mode);
        panel->type("x");
        EXPECT_TRUE(wait_for([&] { return !panel->items.empty(); }));
        panel->selected = 0;
        return panel;
    }

    std::size_t queries() { return fake.seen().size(); }
};

// The entries after "Copy to Clipboard", which the paste setting decides.
std::vector<std::string> extra_labels(const QuickPanel& panel) {
    std::vector<std::string> out;
    bool after = false;
    for (const auto& a : panel.actions()) {
        if (after)
            out.push_back(a.label);
        after = after || a.label == "Copy to Clipboard";
    }
    return out;
}

TEST(ClipRowActions, EachKindOfRowOffersItsOwnEntries) {
    struct Case {
        const char* name;
        Mode mode;
        clips::Clip clip;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {"unpinned text", Mode::Clipboard, text_clip(1, "hi"), {"Pin (Keep for Good)", "Delete from History"}},
        {"pinned text", Mode::Clipboard, text_clip(2, "hi", true), {"Unpin", "Delete from History"}},
        {"pinned link",
         Mode::Clipboard,
         link_clip(3, "https://example.org", true),
         {"Open Link", "Unpin", "Delete from History"}},
        {"capture",
         Mode::Screenshots,
         image_clip(4, "/data/Screenshots/s.png"),
         {"Edit", "Pin to Screen", "Save to Desktop", "Delete Screenshot"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        auto panel = rig.open(c.mode, {c.clip});
        EXPECT_EQ(extra_labels(*panel), c.labels) << c.name;
    }
}

TEST(ClipRowActions, PinAndUnpinKeepThePanelOpenAndRunTheQueryAgain) {
    for (bool pinned : {false, true}) {
        Rig rig;
        auto panel = rig.open(Mode::Clipboard, {text_clip(7, "keep", pinned)});
        const std::size_t before = rig.queries();
        panel->actions_at = 0;
        panel->perform(pinned ? Act::Unpin : Act::Pin);
        EXPECT_EQ(rig.pins, (std::vector<std::pair<std::uint64_t, bool>>{{7, !pinned}}));
        EXPECT_EQ(rig.fake.closes, 0);
        EXPECT_FALSE(panel->actions_at) << "the list closes";
        EXPECT_TRUE(wait_for([&] { return rig.queries() > before; })) << "the rows are made again";
    }
}

TEST(ClipRowActions, DeletingAsksFirstAndEscapeCancels) {
    struct Case {
        const char* name;
        Mode mode;
        clips::Clip clip;
        std::vector<std::uint64_t> removed;
        std::vector<std::string> shots;
    };
    const std::vector<Case> cases = {
        {"history clip", Mode::Clipboard, text_clip(9, "gone"), {9}, {}},
        {"capture", Mode::Screenshots, image_clip(5, "/data/Screenshots/s.png"), {}, {"delete:/data/Screenshots/s.png"}},
    };
    for (const auto& c : cases) {
        for (bool by_enter : {false, true}) {
            Rig rig;
            auto panel = rig.open(c.mode, {c.clip, text_clip(99, "other")});
            panel->perform(Act::Delete);
            EXPECT_EQ(panel->confirming, std::optional<std::size_t>(0)) << c.name;
            EXPECT_TRUE(rig.removed.empty() && rig.shots.empty()) << c.name << ": nothing before the answer";

            panel->escape();
            EXPECT_FALSE(panel->confirming) << c.name;
            EXPECT_EQ(rig.fake.closes, 0) << c.name << ": Escape only cancels the question";

            panel->perform(Act::Delete);
            EXPECT_TRUE(rig.removed.empty() && rig.shots.empty()) << c.name << ": asked again after the cancel";
            const std::size_t before = rig.queries();
            if (by_enter)
                panel->enter(false);
            else
                panel->perform(Act::Delete);
            EXPECT_EQ(rig.removed, c.removed) << c.name;
            EXPECT_EQ(rig.shots, c.shots) << c.name;
            EXPECT_FALSE(panel->confirming) << c.name;
            EXPECT_TRUE(rig.fake.copied.empty()) << c.name << ": confirming never copies the row";
            EXPECT_EQ(rig.fake.closes, 0) << c.name;
            EXPECT_TRUE(wait_for([&] { return rig.queries() > before; })) << c.name;
        }
    }
}

TEST(ClipRowActions, ConfirmingIsForTheAskedRowOnly) {
    Rig rig;
    auto panel = rig.open(Mode::Clipboard, {text_clip(1, "a"), text_clip(2, "b")});
    panel->perform(Act::Delete);
    panel->step(1);  // moving on drops the question
    panel->perform(Act::Delete);
    EXPECT_TRUE(rig.removed.empty()) << "the second row is asked about, not deleted";
    panel->perform(Act::Delete);
    EXPECT_EQ(rig.removed, std::vector<std::uint64_t>{2});
}

TEST(ScreenshotRowActions, EditPinAndSaveHandTheCaptureToTheirPorts) {
    const std::string shot = "/data/Screenshots/Screenshot 1.png";
    struct Case {
        Act act;
        bool save_works;
        std::string effect;
        std::vector<std::string> notes;
    };
    const std::vector<Case> cases = {
        {Act::Edit, true, "edit:" + shot, {}},
        {Act::PinToScreen, true, "pin:" + shot, {}},
        {Act::SaveTo, true, "save:" + shot, {"Saved"}},
        {Act::SaveTo, false, "save:" + shot, {"Couldn't Save"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.save_works = c.save_works;
        auto panel = rig.open(Mode::Screenshots, {image_clip(1, shot)});
        panel->perform(c.act);
        EXPECT_EQ(rig.shots, std::vector<std::string>{c.effect});
        EXPECT_EQ(rig.fake.notes, c.notes);
        EXPECT_EQ(rig.fake.hand_backs, 1) << "the panel closes and hands the focus back";
    }
}

TEST(ScreenshotRowActions, KeysReachEditAndSaveOnlyInTheScreenshotsMode) {
    const std::string shot = "/data/Screenshots/s.png";
    Rig rig;
    auto panel = rig.open(Mode::Screenshots, {image_clip(1, shot)});
    EXPECT_TRUE(panel->key(Key{"s", true}));
    EXPECT_EQ(rig.shots, std::vector<std::string>{"save:" + shot});

    Rig again;
    panel = again.open(Mode::Screenshots, {image_clip(1, shot)});
    EXPECT_TRUE(panel->key(Key{"e", true}));
    EXPECT_EQ(again.shots, std::vector<std::string>{"edit:" + shot});

    // A clipboard image keeps its file in the history folder by name: no
    // capture actions, and asking for them does nothing.
    Rig history;
    panel = history.open(Mode::Clipboard, {image_clip(1, "3f2a.png")});
    panel->key(Key{"s", true});
    panel->perform(Act::Edit);
    panel->perform(Act::PinToScreen);
    EXPECT_TRUE(history.shots.empty());
    EXPECT_EQ(history.fake.closes, 0);
}

}  // namespace
}  // namespace quick_panel
