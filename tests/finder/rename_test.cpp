// The tab's inline rename state: which item, the preselected stem, what a
// confirm hands on, Escape, a rename that waits for its item, and a new
// listing dropping an open rename.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "finder/finder.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

TEST(RenameSelectEnd, StopsBeforeTheExtensionOfFilesAndPackagesOnly) {
    struct Case {
        const char* name;
        bool is_dir, package;
        int end;
    };
    const Case cases[] = {
        {"report.final.pdf", false, false, 12},
        {"Photos.app", true, true, 6},
        {".zshrc", false, false, 6},
        {"Notes", false, false, 5},
        {"my.folder", true, false, 9},
        {"draft.", false, false, 5},
        {"\xc3\xa9t\xc3\xa9.txt", false, false, 3},  // counted in characters, not bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rename_select_end(c.name, c.is_dir, c.package), c.end);
    }
}

class Rename : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "data");
        settings::install(settings::Settings{});
        root_ = dir_.mkdir("root");
        dir_.write("root/a.txt", "a");
        dir_.write("root/report.final.pdf", "p");
        dir_.mkdir("root/Photos.app");
        dir_.mkdir("root/sub");
        tab_ = std::make_unique<Finder>(root_, std::nullopt, nullptr);
        EXPECT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
        QObject::connect(
            tab_.get(), &Finder::rename_committed,
            [this](const std::string& path, const std::string& name) { committed_.emplace_back(path, name); });
        QObject::connect(tab_.get(), &Finder::focus_requested, [this] { ++focus_requests_; });
    }
    void TearDown() override {
        tab_.reset();
        settings::wait_for_saves();
        QCoreApplication::processEvents();
    }
    std::size_t index_of(const std::string& name) const {
        for (std::size_t i = 0; i < tab_->items.size(); ++i) {
            if (tab_->items[i].name.str() == name)
                return i;
        }
        ADD_FAILURE() << name << " not shown";
        return 0;
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string root_;
    std::unique_ptr<Finder> tab_;
    std::vector<std::pair<std::string, std::string>> committed_;
    int focus_requests_ = 0;
};

TEST_F(Rename, StartSelectsTheItemAloneAndPreselectsItsStem) {
    tab_->select_only(index_of("a.txt"));
    const std::string path = root_ + "/report.final.pdf";
    tab_->start_rename(path + "/");  // paths compare by components
    ASSERT_TRUE(tab_->renaming);
    EXPECT_EQ(tab_->renaming->path, path);
    EXPECT_EQ(tab_->renaming->text, "report.final.pdf");
    EXPECT_EQ(tab_->renaming->select_end, 12);
    EXPECT_EQ(tab_->selection_paths(), std::vector<std::string>{path});
    EXPECT_EQ(tab_->cursor, index_of("report.final.pdf"));

    tab_->start_rename(root_ + "/Photos.app");
    EXPECT_EQ(tab_->renaming->select_end, 6);
    tab_->start_rename(root_ + "/sub");
    EXPECT_EQ(tab_->renaming->select_end, 3);
    EXPECT_TRUE(committed_.empty());  // a replaced rename is dropped, not committed

    // An item that is not shown: nothing changes.
    tab_->start_rename(root_ + "/missing.txt");
    EXPECT_EQ(tab_->renaming->path, root_ + "/sub");
    EXPECT_EQ(tab_->selection_paths(), std::vector<std::string>{root_ + "/sub"});
}

TEST_F(Rename, ConfirmRenamesToATrimmedChangedNameOnce) {
    const std::string path = root_ + "/a.txt";
    struct Case {
        const char* typed;
        bool commit;
        std::optional<std::string> handed_on;
    };
    const Case cases[] = {
        {"a.txt", true, std::nullopt},   // unchanged
        {"   ", true, std::nullopt},     // empty after trimming
        {"c.txt", false, std::nullopt},  // cancelled
        {"  b.txt \t", true, "b.txt"},  // renamed on disk: last, a.txt is gone after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        committed_.clear();
        const int focus_before = focus_requests_;
        tab_->start_rename(path);
        ASSERT_TRUE(tab_->renaming);
        tab_->renaming->text = QString::fromUtf8(c.typed);
        tab_->finish_rename(c.commit);
        EXPECT_FALSE(tab_->renaming);
        EXPECT_EQ(focus_requests_, focus_before + 1);
        if (c.handed_on) {
            ASSERT_EQ(committed_.size(), 1u);
            EXPECT_EQ(committed_[0], std::make_pair(path, *c.handed_on));
        } else {
            EXPECT_TRUE(committed_.empty());
        }
        tab_->finish_rename(true);  // a second call (the focus loss) does nothing
        EXPECT_EQ(focus_requests_, focus_before + 1);
        EXPECT_LE(committed_.size(), 1u);
    }
}

TEST_F(Rename, EscapeEndsTheRenameWithoutRenaming) {
    tab_->start_rename(root_ + "/a.txt");
    tab_->renaming->text = "other.txt";
    tab_->escape();
    EXPECT_FALSE(tab_->renaming);
    EXPECT_TRUE(committed_.empty());
    EXPECT_EQ(tab_->selection_paths(), std::vector<std::string>{root_ + "/a.txt"});  // the selection stays
}

TEST_F(Rename, PendingRenameWaitsForItsItemAndANewFolderDropsAnOpenOne) {
    const std::string made = root_ + "/untitled folder";
    tab_->pending_rename = made;
    EXPECT_FALSE(tab_->take_pending_rename());
    EXPECT_TRUE(tab_->pending_rename);
    EXPECT_FALSE(tab_->renaming);

    dir_.mkdir("root/untitled folder");
    tab_->load();
    ASSERT_TRUE(wait_for([&] {
        for (const auto& e : tab_->items) {
            if (e.path == made)
                return true;
        }
        return false;
    }));
    EXPECT_TRUE(tab_->take_pending_rename());
    EXPECT_FALSE(tab_->pending_rename);
    ASSERT_TRUE(tab_->renaming);
    EXPECT_EQ(tab_->renaming->path, made);

    int changes = 0;
    QObject::connect(tab_.get(), &Finder::renaming_changed, [&] { ++changes; });
    tab_->navigate(root_ + "/sub");
    EXPECT_FALSE(tab_->renaming);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(committed_.empty());
}

}  // namespace
}  // namespace finder
