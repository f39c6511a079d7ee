// Choosing a file or folder in Quick Open ranks it for later searches through
// the application's shared search handle and puts it in the Recent list; a
// browsed archive's copy in the archive cache is only kept for a while, so
// what lies in it is neither ranked nor kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "archives/archive_maker.h"
#include "archives/archives.h"
#include "browser/registry.h"
#include "kestrin/frecency.h"
#include "listing/entry.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel_view/app_wiring.h"
#include "recent/recent.h"
#include "search/finder_port.h"
#include "search/search.h"
#include "settings/global.h"
#include "support/temp_dir.h"

namespace quick_panel {
namespace {

std::uint32_t now() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

TEST(RecordUseWiring, RanksAndKeepsWhatIsChosenButNothingInABrowsedArchivesCopy) {
    settings::install(settings::Settings{});
    testing_support::TempDir dir;
    const std::string plain = dir.write("plain.txt", "x");
    const std::string folder = dir.mkdir("folder");
    const std::string zip = dir / "Photos.zip";
    archives_test::make_archive(zip, archives_test::Format::Zip,
                                {{"inside.txt", archives_test::Kind::File, "y"},
                                 {"deeper", archives_test::Kind::Folder},
                                 {"deeper/more.txt", archives_test::Kind::File, "z"}});
    auto copy = archives::open_for_browsing(zip);
    ASSERT_TRUE(copy.ok()) << copy.error().text;

    auto frecency = kestrin::frecency::Frecency::load(dir / "frecency");
    auto facade = std::make_shared<search::Search>(nullptr, dir.path(), nullptr, frecency);
    browser::set_shared(std::make_shared<search::FinderPort>(facade));

    Ports p = app_wiring();
    p.open_path = [](const std::string&, std::function<void()>) {};
    p.open_window = [](const std::string&, const std::optional<std::string>&) {};
    QuickPanel panel(p, Mode::Normal);

    // Ranked and kept alike.
    const struct {
        std::string path;
        bool lasting;
    } cases[] = {
        {plain, true},
        {folder, true},
        {zip, true},
        {*copy, false},
        {*copy + "/inside.txt", false},
        {*copy + "/deeper", false},
        {*copy + "/deeper/more.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto entry = listing::Entry::from_path(c.path);
        ASSERT_TRUE(entry.has_value());
        panel.go(*entry, false);
        EXPECT_EQ(frecency->score(c.path, now()) > 0, c.lasting);
        const auto recent = recent::list();
        EXPECT_EQ(std::find(recent.begin(), recent.end(), recent::Chosen::path(c.path)) != recent.end(), c.lasting);
    }
    browser::set_shared(nullptr);
}

}  // namespace
}  // namespace quick_panel
