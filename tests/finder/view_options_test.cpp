// The values behind View Options and Customize Toolbar: size steppers with
// clamping, list columns, the toolbar order, Use as Defaults, and a folder's
// presentation coming back when the folder is opened again.
#include "finder/view_options.h"

#include <gtest/gtest.h>

#include "finder/finder.h"
#include "settings/global.h"
#include "settings/store.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder::view_options {
namespace {

using settings::Column;
using settings::Tool;
using testing_support::TempDir;
using testing_support::wait_for;

TEST(ViewOptions, SteppersStepThenClampBothSizes) {
    const struct {
        const char* name;
        Sizes from;
        bool icon;
        bool up;
        Sizes to;
    } cases[] = {
        {"icon up", {64, 13}, true, true, {80, 13}},
        {"icon stops at 128", {128, 13}, true, true, {128, 13}},
        {"icon stops at 32", {32, 13}, true, false, {32, 13}},
        {"text stops at 16", {64, 16}, false, true, {64, 16}},
        {"text stops at 10", {64, 10}, false, false, {64, 10}},
        {"a stored 22 comes into range", {64, 22}, true, true, {80, 16}},
        {"icon out of range pulled in by text", {200, 12}, false, true, {128, 13}},
        {"fractions kept", {64, 13.5f}, false, false, {64, 12.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stepped(c.from, c.icon, c.up), c.to);
    }
}

// The zoom keys change the size the view draws its items with, in the
// steppers' steps and ranges; reset goes back to the default view's size.
TEST(ViewOptions, ZoomStepsTheSizeOfTheShownViewAndResetsToTheDefault) {
    using settings::ViewKind;
    const Sizes defaults{64, 13};
    const struct {
        const char* name;
        Sizes from;
        ViewKind view;
        int step;
        Sizes to;
    } cases[] = {
        {"icons in", {64, 13}, ViewKind::Icons, 1, {80, 13}},
        {"icons out", {64, 13}, ViewKind::Icons, -1, {48, 13}},
        {"icons stop at 128", {128, 13}, ViewKind::Icons, 1, {128, 13}},
        {"icons stop at 32", {32, 13}, ViewKind::Icons, -1, {32, 13}},
        {"icons reset keeps the text", {112, 15}, ViewKind::Icons, 0, {64, 15}},
        {"list zooms its rows", {64, 13}, ViewKind::List, 1, {64, 14}},
        {"columns zoom out", {64, 13}, ViewKind::Columns, -1, {64, 12}},
        {"gallery stops at 16", {64, 16}, ViewKind::Gallery, 1, {64, 16}},
        {"list reset keeps the icons", {96, 11}, ViewKind::List, 0, {96, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zoomed(c.from, c.view, c.step, defaults), c.to);
    }
    // A default view of the user's own is where reset goes, kept in range.
    EXPECT_EQ(zoomed({48, 13}, ViewKind::Icons, 0, {96, 12}), (Sizes{96, 13}));
    EXPECT_EQ(zoomed({48, 13}, ViewKind::Icons, 0, {400, 12}), (Sizes{128, 13}));
    EXPECT_EQ(zoomed({48, 13}, ViewKind::List, 0, {96, 12}), (Sizes{48, 12}));
}

TEST(ViewOptions, ToolsKeepTheirOrderWhateverTheClickOrder) {
    const struct {
        const char* name;
        std::vector<Tool> from;
        Tool clicked;
        std::vector<Tool> to;
    } cases[] = {
        {"add to empty", {}, Tool::Search, {Tool::Search}},
        {"added in order", {Tool::Search}, Tool::BackForward, {Tool::BackForward, Tool::Search}},
        {"New Folder between Action and Search",
         settings::default_toolbar(),
         Tool::NewFolder,
         {Tool::BackForward, Tool::View, Tool::Group, Tool::Share, Tool::Tags, Tool::Action, Tool::NewFolder,
          Tool::Search}},
        {"Delete before Search", {Tool::Search}, Tool::Delete, {Tool::Delete, Tool::Search}},
        {"removing takes every copy", {Tool::View, Tool::Share, Tool::View}, Tool::View, {Tool::Share}},
        {"last one goes", {Tool::Search}, Tool::Search, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toggled_tool(c.from, c.clicked), c.to);
    }
}

class ViewOptionsTab : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", t_ / "data");
        root_ = t_.mkdir("root");
        other_ = t_.mkdir("other");
        t_.write("root/a.txt", "a");
        settings::install(settings::Settings{});
    }
    void TearDown() override { settings::wait_for_saves(); }
    std::unique_ptr<Finder> open(const std::string& folder) {
        auto tab = std::make_unique<Finder>(folder, std::nullopt, nullptr);
        EXPECT_TRUE(wait_for([&] { return tab->listed.has_value(); }));
        return tab;
    }

    testing_support::EnvGuard env_;
    TempDir t_;
    std::string root_, other_;
};

TEST_F(ViewOptionsTab, ColumnsSwitchOffEveryCopyAndComeBackLastWithTheirWidth) {
    settings::update([](settings::Settings& s) {
        s.columns = {{Column::Size, 99}, {Column::Kind, 150}, {Column::Size, 120}};
    });
    auto tab = open(root_);
    tab->toggle_column(Column::Size);
    EXPECT_EQ(settings::current().columns, (std::vector<settings::ColumnWidth>{{Column::Kind, 150}}));
    tab->toggle_column(Column::Size);
    tab->toggle_column(Column::DateAdded);
    EXPECT_EQ(settings::current().columns,
              (std::vector<settings::ColumnWidth>{{Column::Kind, 150}, {Column::Size, 80}, {Column::DateAdded, 170}}));
}

TEST_F(ViewOptionsTab, AFolderComesBackAsItWasLeft) {
    {
        auto tab = open(root_);
        tab->set_view(settings::ViewKind::Icons);
        tab->step_size(true, true);    // icon 80
        tab->step_size(false, false);  // text 12
        tab->group = settings::GroupBy::Kind;
        tab->save_folder_view();
        tab->set_sort(listing::SortKey::Size);
    }
    settings::wait_for_saves();
    // Read back from the file, as after a restart.
    settings::install(settings::load());
    auto again = open(root_);
    EXPECT_EQ(again->view, settings::ViewKind::Icons);
    EXPECT_EQ(again->icon_size, 80);
    EXPECT_EQ(again->text_size, 12);
    EXPECT_EQ(again->group, settings::GroupBy::Kind);
    EXPECT_EQ(again->sort, listing::SortKey::Size);
    // Another folder keeps the default.
    auto other = open(other_);
    EXPECT_EQ(other->icon_size, 64);
    EXPECT_EQ(other->group, settings::GroupBy::None);
}

TEST_F(ViewOptionsTab, UseAsDefaultsForgetsEveryFolder) {
    for (int i = 0; i < 10; ++i) {
        auto tab = open(t_.mkdir("f" + std::to_string(i)));
        tab->step_size(false, true);
    }
    ASSERT_EQ(settings::current().folder_views.size(), 10u);
    auto tab = open(root_);
    tab->set_view(settings::ViewKind::Columns);
    tab->step_size(false, false);
    tab->use_as_defaults();
    EXPECT_TRUE(settings::current().folder_views.empty());
    EXPECT_EQ(settings::current().default_view.view, settings::ViewKind::Columns);
    EXPECT_EQ(settings::current().default_view.text_size, 12);
    EXPECT_EQ(tab->notice, std::optional<std::string>("This view is now the default for folders."));
    auto later = open(t_ / "f3");
    EXPECT_EQ(later->view, settings::ViewKind::Columns);
    EXPECT_EQ(later->text_size, 12);
}

TEST_F(ViewOptionsTab, CalculateAllSizesFlipsTheSetting) {
    auto tab = open(root_);
    const bool before = settings::current().calculate_sizes;
    tab->flip_calculate_sizes();
    EXPECT_NE(settings::current().calculate_sizes, before);
    tab->flip_calculate_sizes();
    EXPECT_EQ(settings::current().calculate_sizes, before);
}

}  // namespace
}  // namespace finder::view_options
