#pragma once
// A file area on a folder of a temporary tree, for the tests of the Icons,
// Gallery and Columns views: settings in the tree, opening ports that record
// instead of starting programs, and mouse helpers on a view's viewport.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "finder/finder.h"
#include "item_views/clicks.h"
#include "item_views/file_area.h"
#include "item_views/opening_ports.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace item_views {

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        opening_ = std::make_unique<OpeningPorts>();
    }
    void TearDown() override {
        opening_.reset();
        settings::wait_for_saves();
    }

    // A file area `width` × `height` on the tab, once its folder is listed.
    std::unique_ptr<FileArea> open(finder::Finder& tab, int width = 900, int height = 500) {
        auto area = std::make_unique<FileArea>(&tab);
        area->set_focus_callbacks([this] { return focused_; }, [this] { ++focus_calls_; });
        area->resize(width, height);
        area->show();
        EXPECT_TRUE(
            testing_support::wait_for([&] { return tab.listed && finder::same_path(*tab.listed, tab.folder); }));
        return area;
    }
    static void click(QWidget* viewport, QPoint at, Qt::KeyboardModifiers mods = {},
                      Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(viewport, button, mods, at);
    }
    // Two clicks within the double-click interval: a click count of 2.
    static void double_click(QWidget* viewport, QPoint at) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    }
    // Paints a widget now (offscreen widgets paint on grab).
    static void paint(QWidget* w) { (void)w->grab(); }

    testing_support::EnvGuard env_;
    testing_support::TempDir dir_;
    std::unique_ptr<OpeningPorts> opening_;
    bool focused_ = false;
    int focus_calls_ = 0;
};

}  // namespace item_views
