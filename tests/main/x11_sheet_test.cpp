// The real program on a private X server with a window manager, driven by
// keys only from a cold start: Delete Immediately asks before deleting,
// Escape takes the question back (Return then renames), and Return answers it.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/onboarded.h"
#include "support/wait_for.h"
#include "support/x_program.h"

namespace {

using testing_support::wait_for;

class X11Sheet : public testing_support::XProgramTest {
protected:
    void SetUp() override {
        set_up_x(true);
        if (IsSkipped() || HasFatalFailure())
            return;
        testing_support::mark_onboarded(data_dir());
    }

    static void key(const QString& keys) { testing_support::xdotool({"key", "--clearmodifiers", keys}); }
};

TEST_F(X11Sheet, DeleteImmediatelyAsksAndReturnAnswers) {
    const std::string folder = dir_.mkdir("sheet-folder");
    const std::string doomed = dir_.write("sheet-folder/a-doomed.txt", "a");
    const std::string kept = dir_.write("sheet-folder/b-kept.txt", "b");
    ASSERT_NO_FATAL_FAILURE(start({QString::fromStdString(folder)}));
    // Mapped and focused by the window manager, so the keys below reach it.
    ASSERT_FALSE(testing_support::wait_shown_and_focused("sheet-folder").isEmpty());

    // The first item, then Delete Immediately (Shift+Delete here) and Escape:
    // the question goes away, so Return then renames the item instead of
    // deleting it; the renamed file shows the keys were handled in order.
    key("Down");
    key("shift+Delete");
    key("Escape");
    key("Return");
    testing_support::xdotool({"type", "--delay", "50", "renamed"});
    key("Return");
    const std::string renamed = folder + "/renamed.txt";
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(renamed); }, 20000));
    EXPECT_FALSE(std::filesystem::exists(doomed));
    // Asked again and answered with Return: deleted for good.
    key("shift+Delete");
    EXPECT_TRUE(std::filesystem::exists(renamed));
    key("Return");
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(renamed); }, 20000));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(app_.state(), QProcess::Running);
}

}  // namespace
