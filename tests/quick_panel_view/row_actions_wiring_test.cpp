// Clipboard and screenshot row actions through the application's own ports
// and result producer: a capture saved to the chosen folder and deleted from
// the capture folder after the question, a clip pinned and removed in the
// history file, and the guard that keeps deleting inside the capture folder.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "clips/history.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel_view/app_wiring.h"
#include "search/search.h"
#include "settings/global.h"
#include "shots/files.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::wait_for;

std::optional<std::size_t> shot_row(const QuickPanel& panel, const std::string& path) {
    for (std::size_t i = 0; i < panel.items.size(); ++i)
        if (auto* c = panel.items[i].as<Item::Clip>())
            if (auto* image = std::get_if<clips::What::Image>(&c->clip.what.value); image && image->file == path)
                return i;
    return std::nullopt;
}

TEST(RowActionsWiring, ACaptureIsSavedToTheChosenFolderAndDeletedAfterTheQuestion) {
    TempDir save;
    settings::Settings s;
    s.shots.folder = save / "Keep";
    settings::install(s);

    const fs::path captures = shots::capture_dir();
    fs::create_directories(captures);
    const std::string shot = captures / "Screenshot wiring.png";
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(shot), "PNG"));

    std::vector<std::string> notes;
    QuickPanel panel(app_wiring(&notes), Mode::Screenshots);
    panel.type("wiring");
    ASSERT_TRUE(wait_for([&] { return shot_row(panel, shot).has_value(); }));
    panel.selected = *shot_row(panel, shot);

    bool offered = false;
    for (const auto& a : panel.actions())
        offered = offered || (a.act == Act::SaveTo && a.label == "Save to Keep");
    EXPECT_TRUE(offered) << "the entry names the save folder";

    panel.perform(Act::SaveTo);
    const fs::path copy = save / "Keep/Screenshot wiring.png";
    ASSERT_EQ(notes, std::vector<std::string>{"Saved | " + copy.string()});
    EXPECT_EQ(read_file(copy), read_file(shot));

    // Saving again never replaces the first copy.
    notes.clear();
    panel.perform(Act::SaveTo);
    ASSERT_EQ(notes, std::vector<std::string>{"Saved | " + (save / "Keep/Screenshot wiring (2).png")});

    panel.perform(Act::Delete);
    EXPECT_TRUE(fs::exists(shot)) << "nothing is deleted before the answer";
    panel.enter(false);
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_TRUE(fs::exists(copy)) << "the saved copy is the user's";
    EXPECT_TRUE(wait_for([&] { return !shot_row(panel, shot).has_value(); }));
}

TEST(RowActionsWiring, AClipIsPinnedAndRemovedInTheHistory) {
    if (!settings::installed())
        settings::install(settings::Settings{});
    clips::Clip clip;
    clip.id = 77, clip.at = 77, clip.what = clips::What{clips::What::Text{"wiring clip text"}};
    clips::history().change([&](std::vector<clips::Clip>& list) {
        list = {clip};
        return true;
    });
    auto stored = [] {
        auto list = clips::list();
        return list.empty() ? std::optional<clips::Clip>() : std::optional<clips::Clip>(list.front());
    };

    std::vector<std::string> notes;
    QuickPanel panel(app_wiring(&notes), Mode::Clipboard);
    panel.type("wiring");
    ASSERT_TRUE(wait_for([&] { return panel.items.size() == 1 && panel.items[0].is<Item::Clip>(); }));
    panel.selected = 0;
    panel.perform(Act::Pin);
    ASSERT_TRUE(stored());
    EXPECT_TRUE(stored()->pinned);
    ASSERT_TRUE(wait_for([&] {
        return panel.items.size() == 1 && panel.items[0].is<Item::Clip>() && panel.items[0].as<Item::Clip>()->clip.pinned;
    })) << "the rows are made again from the history";
    panel.selected = 0;
    panel.perform(Act::Unpin);
    EXPECT_FALSE(stored()->pinned);

    panel.perform(Act::Delete);
    EXPECT_TRUE(stored()) << "asked first";
    panel.perform(Act::Delete);
    EXPECT_FALSE(stored());
}

TEST(RowActionsWiring, DeletingACaptureStaysInsideTheCaptureFolder) {
    TempDir dir;
    const std::string folder = dir.mkdir("Screenshots");
    const std::string other = dir.write("Other/keep.png", "other");
    dir.write("Screenshots/a.png", "a");
    dir.mkdir("Screenshots/sub");
    fs::create_symlink(other, dir / "Screenshots/link.png");

    struct Case {
        std::string path;
        bool deleted;
        std::string survivor;  // a file that must still be there
    };
    const std::vector<Case> cases = {
        {dir / "Screenshots/link.png", false, other},
        {dir / "Screenshots/../Other/keep.png", false, other},
        {other, false, other},
        {dir / "Screenshots/sub", false, dir / "Screenshots/sub"},
        {dir / "Screenshots/missing.png", false, folder},
        {dir / "Screenshots/a.png", true, other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(delete_capture(c.path, folder), c.deleted) << c.path;
        EXPECT_TRUE(fs::exists(c.survivor)) << c.path;
    }
    EXPECT_FALSE(fs::exists(dir / "Screenshots/a.png"));
    EXPECT_TRUE(fs::is_symlink(dir / "Screenshots/link.png"));
}

}  // namespace
}  // namespace quick_panel
