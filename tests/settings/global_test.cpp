// The settings global: updates, observers once per event-loop turn, background saves.
#include "settings/global.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <chrono>

#include "kestrin/fs.h"
#include "settings/json.h"
#include "settings/store.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace settings {
namespace {

using testing_support::TempDir;

// Runs the event loop until `done` holds or a generous deadline passes.
template <typename F>
bool spin_until(F done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets queued calls that are already posted run.
void spin_once() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class SettingsGlobal : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        install(Settings{});
        spin_once();
    }
    void TearDown() override {
        for (ObserverId id : ids_)
            unobserve(id);
        wait_for_saves();
        spin_once();
    }
    ObserverId watch(std::function<void()> f) {
        ObserverId id = observe(std::move(f));
        ids_.push_back(id);
        return id;
    }
    std::string file_text() {
        auto bytes = kestrin::fs::read_file(file());
        return bytes.ok() ? *bytes : std::string();
    }

    TempDir dir_;
    testing_support::EnvGuard env_;
    std::vector<ObserverId> ids_;
};

TEST_F(SettingsGlobal, ObserversRunOnceAfterTheUpdatesOfOneTurn) {
    int runs = 0;
    bool saw_all = false;
    watch([&] {
        ++runs;
        saw_all = current().dual_pane && current().onboarded && current().window_gap == 4;
    });
    update([](Settings& s) { s.dual_pane = true; });
    update([](Settings& s) { s.onboarded = true; });
    update([](Settings& s) { s.window_gap = 4; });
    EXPECT_EQ(runs, 0);  // never in the middle of the turn
    EXPECT_TRUE(current().dual_pane && current().onboarded);
    ASSERT_TRUE(spin_until([&] { return runs > 0; }));
    spin_once();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(saw_all);

    update([](Settings& s) { s.dual_pane = false; });
    ASSERT_TRUE(spin_until([&] { return runs > 1; }));
    spin_once();
    EXPECT_EQ(runs, 2);
}

TEST_F(SettingsGlobal, UnobservedObserversStopAndObserversMayUnobserve) {
    int a = 0;
    int b = 0;
    ObserverId id_a = 0;
    id_a = watch([&] {
        ++a;
        unobserve(id_a);
    });
    watch([&] { ++b; });
    update([](Settings& s) { s.onboarded = true; });
    ASSERT_TRUE(spin_until([&] { return b == 1; }));
    update([](Settings& s) { s.onboarded = false; });
    ASSERT_TRUE(spin_until([&] { return b == 2; }));
    EXPECT_EQ(a, 1);
}

// An observer that remembers the value it saw last (to act only on a change)
// keeps what it remembered from one notification to the next.
TEST_F(SettingsGlobal, AnObserversOwnStateLastsBetweenCalls) {
    int runs = 0;
    std::vector<bool> changes;
    watch([&runs, &changes, last = current().dual_pane]() mutable {
        ++runs;
        if (current().dual_pane != last)
            changes.push_back(current().dual_pane);
        last = current().dual_pane;
    });
    for (const bool value : {true, true, false, true}) {
        const int before = runs;
        update([value](Settings& s) { s.dual_pane = value; });
        ASSERT_TRUE(spin_until([&] { return runs > before; }));
    }
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

TEST_F(SettingsGlobal, UpdateSavesTheWholeRecordInTheBackground) {
    env_.set("TOLVANE_SETTINGS", dir_ / "nested/data");
    update([](Settings& s) { s.folder_views["/home/u"].view = ViewKind::Columns; });
    wait_for_saves();
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "nested/data").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(file_text(), *to_json(current()));
}

TEST_F(SettingsGlobal, LaterChangeIsWhatTheFileEndsWith) {
    for (std::uint64_t i = 1; i <= 200; ++i)
        update([i](Settings& s) { s.clipboard_keep = i; });
    wait_for_saves();
    auto saved = from_json(file_text());
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->clipboard_keep, 200u);
}

TEST_F(SettingsGlobal, PathThatIsNotUtf8IsAppliedAndAnnouncedButNotSaved) {
    update([](Settings& s) { s.onboarded = true; });
    wait_for_saves();
    const std::string before = file_text();
    ASSERT_FALSE(before.empty());

    int runs = 0;
    watch([&] { ++runs; });
    update([](Settings& s) { s.new_window_folder = "/home/u/caf\xE9"; });
    wait_for_saves();
    EXPECT_EQ(current().new_window_folder, "/home/u/caf\xE9");
    ASSERT_TRUE(spin_until([&] { return runs == 1; }));
    EXPECT_EQ(file_text(), before);
}

}  // namespace
}  // namespace settings
