// The run sequence's settings step as this build wires it: a settings file
// that can't be read whole is saved at once, and the notice card says what
// became of the old file, also when the save fails (a folder in the way
// makes it fail, for root too).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrin/fs.h"
#include "main/hooks.h"
#include "main/steps.h"
#include "settings/global.h"
#include "settings/json.h"
#include "settings/store.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

using testing_support::TempDir;
using testing_support::wait_for;

std::string contents(const std::string& path) {
    auto bytes = kestrin::fs::read_file(path);
    return bytes.ok() ? *bytes : std::string("<unreadable>");
}

TEST(SettingsStep, TheCardSaysWhatBecameOfAnUnreadableFile) {
    const std::string damaged = R"({"onboarded": true, "show_path_bar": "yes"})";
    const std::string reset = "This couldn't be read and was dropped: show_path_bar. ";
    const struct {
        const char* name;
        const char* in_the_way;  // a folder, with a file in it, in the data folder
        std::string said;        // the card's text
        bool kept;
    } cases[] = {
        {"saved", nullptr, reset + "The old file is kept as settings.json.bad.", true},
        {"the old file can't be kept", "settings.json.bad",
         reset + "Changes can't be saved (is a directory); the old file stays.", false},
    };
    // The settings step alone.
    startup::RunSequence sequence;
    startup::wire(sequence);
    for (std::string_view step : startup::kSteps)
        if (step != "settings")
            sequence.provide(step, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        testing_support::EnvGuard env;
        env.set("TOLVANE_SETTINGS", dir / "data");
        const std::string file = dir.write("data/settings.json", damaged);
        if (c.in_the_way)
            dir.write(std::string("data/") + c.in_the_way + "/inside", "x");

        std::vector<std::pair<std::string, std::string>> told;
        startup::hooks().notice = [&](const std::string& title, const std::string& detail) {
            told.emplace_back(title, detail);
        };
        startup::StartState state;
        EXPECT_EQ(sequence.run(state), std::vector<std::string>{"settings"});
        ASSERT_TRUE(wait_for([&] { return !told.empty(); }));
        QCoreApplication::processEvents();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, "Settings Couldn't Be Read");
        EXPECT_EQ(told[0].second, c.said);
        if (c.kept) {
            EXPECT_EQ(contents(file + ".bad"), damaged);
            EXPECT_TRUE(settings::current().onboarded);
        } else {
            EXPECT_EQ(contents(file), damaged);
            EXPECT_TRUE(std::filesystem::is_directory(file + ".bad"));
        }
        settings::wait_for_saves();
        startup::hooks().notice = nullptr;
    }
}

// settings.json edited by hand while the application runs: what reads
// whole is taken up (and kept by the next change), what doesn't is said and
// kept aside by the next change, never lost under the settings in use.
TEST(SettingsStep, AFileEditedWhileRunningIsTakenUpNotOverwritten) {
    startup::RunSequence sequence;
    startup::wire(sequence);
    for (std::string_view step : startup::kSteps)
        if (step != "settings")
            sequence.provide(step, {});
    TempDir dir;
    testing_support::EnvGuard env;
    env.set("TOLVANE_SETTINGS", dir / "data");
    const std::string file = dir.write("data/settings.json", R"({"window_gap": 4.0})");
    std::vector<std::pair<std::string, std::string>> told;
    startup::hooks().notice = [&](const std::string& title, const std::string& detail) {
        told.emplace_back(title, detail);
    };
    startup::StartState state;
    ASSERT_EQ(sequence.run(state), std::vector<std::string>{"settings"});
    ASSERT_EQ(settings::current().window_gap, 4.0f);

    // An editor replaces the file (written beside it, renamed over it).
    dir.write("data/settings.json.edit", R"({"window_gap": 12.0, "onboarded": true})");
    std::filesystem::rename(dir / "data/settings.json.edit", file);
    ASSERT_TRUE(wait_for([] { return settings::current().window_gap == 12.0f; }));
    EXPECT_TRUE(settings::current().onboarded);
    // A change made in the application afterwards keeps the edit.
    settings::update([](settings::Settings& s) { s.show_path_bar = false; });
    settings::wait_for_saves();
    auto saved = settings::from_json(contents(file));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->window_gap, 12.0f);
    EXPECT_TRUE(saved->onboarded);
    EXPECT_FALSE(saved->show_path_bar);
    EXPECT_TRUE(told.empty());

    // An edit that breaks the file, written in place.
    const std::string broken = R"({"window_gap": 20.0, "onboarded": tru)";
    { std::ofstream(file, std::ios::trunc) << broken; }
    ASSERT_TRUE(wait_for([&] { return !told.empty(); }));
    EXPECT_EQ(told[0].first, "Settings Couldn't Be Read");
    EXPECT_EQ(settings::current().window_gap, 12.0f);
    settings::update([](settings::Settings& s) { s.show_path_bar = true; });
    settings::wait_for_saves();
    EXPECT_EQ(contents(file + ".bad"), broken);
    saved = settings::from_json(contents(file));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->window_gap, 12.0f);
    EXPECT_TRUE(saved->show_path_bar);
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1u);
    startup::hooks().notice = nullptr;
}

}  // namespace
