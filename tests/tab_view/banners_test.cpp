// The Trash and archive banners, offscreen: when each shows, the Empty
// button dimmed and inert on an empty Trash, the sheet or the emptying it
// starts, and Extract going to the archive's folder before extracting there.
#include "tab_view/banners.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>
#include <filesystem>

#include "archives/archives.h"
#include "finder/finder.h"
#include "finder/places/trash_can.h"
#include "finder/places/trash_empty.h"
#include "macos/files.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace tab_view {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

class Banners : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "settings");
        env_.set("HOME", dir_.mkdir("home"));
        env_.set("XDG_DATA_HOME", dir_ / "data-home");
        // Emptying empties only this Trash, never a volume's.
        finder::places::set_trash_folders([this] { return std::vector<std::string>{dir_ / "data-home/Trash"}; });
        settings::install(settings::Settings{});
        plain_ = dir_.mkdir("plain");
    }
    void TearDown() override {
        tab_.reset();
        settings::wait_for_saves();
        finder::places::set_trash_folders({});
    }
    void open(const std::string& folder) {
        tab_ = std::make_unique<finder::Finder>(folder, std::nullopt, nullptr);
        ASSERT_TRUE(wait_for([&] { return tab_->listed == folder; }));
    }
    static double opacity(QWidget* w) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        return fade ? fade->opacity() : 1.0;
    }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string plain_;
    std::unique_ptr<finder::Finder> tab_;
};

TEST_F(Banners, TrashBannerEmptiesOnlyWhatItShows) {
    const std::string files = dir_.mkdir("data-home/Trash/files");
    dir_.mkdir("data-home/Trash/info");
    open(plain_);
    TrashBanner banner(tab_.get());
    EXPECT_TRUE(banner.isHidden());

    tab_->navigate(files);
    ASSERT_TRUE(wait_for([&] { return tab_->listed == files; }));
    banner.sync();
    EXPECT_FALSE(banner.isHidden());
    auto* empty = banner.findChild<QPushButton*>("empty-trash");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "Empty");
    EXPECT_EQ(empty->accessibleName(), QString("Empty ") + QString::fromUtf8(macos::trash_word()));
    EXPECT_DOUBLE_EQ(opacity(empty), 0.5);
    QTest::mouseClick(empty, Qt::LeftButton);
    EXPECT_FALSE(tab_->sheet);

    // With items: the confirmation sheet first (the setting's default) ...
    ASSERT_TRUE(trash::put(dir_.write("plain/a.txt", "a")).ok());
    tab_->reload_folders({files});
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 1; }));
    EXPECT_DOUBLE_EQ(opacity(empty), 1.0);
    QTest::mouseClick(empty, Qt::LeftButton);
    EXPECT_EQ(tab_->sheet, finder::sheets::Sheet::EmptyTrash);

    // ... and without the warning, the Trash empties at once.
    tab_->sheet.reset();
    settings::update([](settings::Settings& s) { s.warn_empty_trash = false; });
    QTest::mouseClick(empty, Qt::LeftButton);
    EXPECT_FALSE(tab_->sheet);
    ASSERT_TRUE(wait_for([&] { return tab_->items.empty(); }));
}

TEST_F(Banners, NoTrashBannerInsideATrashedFolder) {
    dir_.mkdir("data-home/Trash/info");
    const std::string files = dir_.mkdir("data-home/Trash/files");
    auto trashed = trash::put(dir_.mkdir("plain/project"));
    ASSERT_TRUE(trashed.ok());
    open(files);
    TrashBanner banner(tab_.get());
    banner.sync();
    EXPECT_FALSE(banner.isHidden());
    tab_->navigate(*trashed);
    ASSERT_TRUE(wait_for([&] { return tab_->listed == *trashed; }));
    banner.sync();
    EXPECT_TRUE(banner.isHidden()) << "a folder in the Trash is not the Trash";
}

TEST_F(Banners, ArchiveBannerExtractsBesideTheArchive) {
    const std::string archive = dir_.write("plain/photos.zip", "zip bytes");
    // A copy in the application's cache of unpacked archives.
    const std::string root = archives::cache() + "/banner-test-" + std::to_string(::getpid());
    std::filesystem::create_directories(root);
    struct Cleanup {
        std::string path;
        ~Cleanup() { std::filesystem::remove_all(path); }
    } cleanup{root};
    archives::remember_source(root, archive);
    std::vector<std::pair<const finder::Finder*, std::string>> asked;
    auto saved = ArchiveBanner::extract_port();
    ArchiveBanner::extract_port() = [&](finder::Finder* t, const std::string& a) { asked.emplace_back(t, a); };

    open(plain_);
    ArchiveBanner banner(tab_.get());
    EXPECT_TRUE(banner.isHidden());
    tab_->navigate(root);
    ASSERT_TRUE(wait_for([&] { return tab_->listed == root; }));
    banner.sync();
    ASSERT_FALSE(banner.isHidden());
    QStringList texts;
    for (auto* l : banner.findChildren<QLabel*>())
        texts << l->text();
    EXPECT_EQ(texts,
              (QStringList{"Inside \u201cphotos.zip\u201d", "A copy: changes here aren't saved into the archive."}));
    QTest::mouseClick(banner.findChild<QPushButton*>("extract-archive"), Qt::LeftButton);
    EXPECT_EQ(tab_->folder, plain_);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(static_cast<const finder::Finder*>(tab_.get()), archive));
    ArchiveBanner::extract_port() = saved;
}

}  // namespace
}  // namespace tab_view
