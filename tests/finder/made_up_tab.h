#pragma once
// A fixture for the selection and keyboard tests: settings in a temp folder
// and tabs on an empty folder whose shown items are made-up entries
// "/v/<name>", so the operations can be driven without a disk listing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "finder/finder.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder {

// A preview panel that only records what it was asked to show.
class RecordingPreview : public PreviewPort {
public:
    bool visible() const override { return shown; }
    void show(const std::vector<std::string>& paths, std::size_t) override {
        shown = true;
        last = paths;
    }
    void close() override { shown = false; }
    bool shown = false;
    std::vector<std::string> last;
};

class MadeUpTab : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        empty_ = dir_.mkdir("empty");
    }
    void TearDown() override {
        set_preview_port(nullptr);
        settings::wait_for_saves();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<Finder> tab_with(const std::vector<std::string>& names) {
        auto tab = std::make_unique<Finder>(empty_, std::nullopt, nullptr);
        EXPECT_TRUE(testing_support::wait_for([&] { return tab->listed.has_value(); }));
        for (const auto& n : names) {
            listing::Entry e;
            e.path = "/v/" + n;
            e.name = listing::SharedText(n);
            tab->items.push_back(e);
        }
        return tab;
    }

    testing_support::EnvGuard env_;
    testing_support::TempDir dir_;
    std::string empty_;
};

}  // namespace finder
