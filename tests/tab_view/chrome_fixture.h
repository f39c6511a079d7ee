#pragma once
// A tab body on a scripted search engine for the chrome tests: a temp folder
// with two files, settings, home and Trash in the temp folder, and a helper
// that finds the tab's widgets by their element ids.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "finder/fake_port.h"
#include "finder/finder.h"
#include "finder/places/trash_empty.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "tab_view/tab_view.h"

namespace tab_view::testing {

class Chrome : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        // Items go to the Trash in data-home, on the temp folder's disk, and
        // the Trash lists and empties only that one: never a volume's Trash.
        env_.set("HOME", dir_.mkdir("home"));
        env_.set("XDG_DATA_HOME", dir_ / "data-home");
        finder::places::set_trash_folders([this] { return std::vector<std::string>{dir_ / "data-home/Trash"}; });
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        dir_.write("root/a.txt", "a");
        dir_.write("root/b.txt", "b");
        port_ = std::make_shared<finder::testing::FakePort>();
    }
    void TearDown() override {
        view_.reset();
        tab_.reset();
        settings::wait_for_saves();
        finder::places::set_trash_folders({});
    }

    // Builds the tab and its body, `width` wide, shown and active.
    TabView& open(int width = 1000) {
        tab_ = std::make_unique<finder::Finder>(root_, std::nullopt, port_);
        view_ = std::make_unique<TabView>(tab_.get(), nullptr);
        view_->resize(width, 600);
        view_->show();
        view_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view_.get()));
        EXPECT_TRUE(testing_support::wait_for([&] { return tab_->items.size() == 2; }));
        QApplication::processEvents();
        return *view_;
    }

    template <typename W = QWidget>
    W* find(const char* id) const {
        return view_->findChild<W*>(id);
    }

    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    testing_support::EnvGuard env_;
    testing_support::TempDir dir_;
    std::string root_;
    std::shared_ptr<finder::testing::FakePort> port_;
    std::unique_ptr<finder::Finder> tab_;
    std::unique_ptr<TabView> view_;
};

}  // namespace tab_view::testing
