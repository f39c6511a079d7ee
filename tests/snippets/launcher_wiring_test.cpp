// The launcher with the application's own ports (no X server, so pasting
// falls back to copying): a snippet found by the result producer is resolved
// when chosen, and choosing a clipboard clip moves it to the top of the file.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "clips/history.h"
#include "kestrin/fs.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel_view/app_wiring.h"
#include "search/search.h"
#include "settings/global.h"
#include "support/wait_for.h"

namespace {

using namespace quick_panel;
using testing_support::wait_for;

std::optional<std::size_t> row_titled(const QuickPanel& panel, const std::string& title) {
    for (std::size_t i = 0; i < panel.items.size(); ++i)
        if (const auto* c = panel.items[i].as<Item::Command>(); c && c->command.title == title)
            return i;
    return std::nullopt;
}

TEST(LauncherSnippets, ChosenSnippetRowIsResolvedThroughTheApplicationsPorts) {
    settings::Settings s;
    s.snippets = {{"Greeting Card", ";gc", "Dear {cursor}friend"}, {"Other", ";zz", "x"}};
    settings::install(s);
    QuickPanel panel(app_wiring(), Mode::Normal);
    panel.type("greeting");
    ASSERT_TRUE(wait_for([&] { return row_titled(panel, "Greeting Card").has_value(); }));
    const std::size_t row = *row_titled(panel, "Greeting Card");
    EXPECT_FALSE(row_titled(panel, "Other"));
    std::string section;
    for (const auto& s : panel.sections)
        if (s.start <= row)
            section = s.title.str();
    EXPECT_EQ(section, "Snippets");
    panel.choose(row, false);
    EXPECT_TRUE(wait_for([] { return QGuiApplication::clipboard()->text() == "Dear friend"; }))
        << "without X11 the resolved text is copied, its mark removed";
}

TEST(LauncherClips, ChoosingAClipMovesItToTheTopOfTheFile) {
    if (!settings::installed())
        settings::install(settings::Settings{});
    clips::Clip older, newer;
    older.id = 1, older.at = 1, older.what = clips::What{clips::What::Text{"older"}};
    newer.id = 2, newer.at = 2, newer.what = clips::What{clips::What::Text{"newer"}};
    clips::history().change([&](std::vector<clips::Clip>& list) {
        list = {newer, older};
        return true;
    });
    Ports p = app_wiring();
    ASSERT_TRUE(p.touch_clip);
    p.touch_clip(1);
    EXPECT_TRUE(wait_for([] {
        auto text = kestrin::fs::read_file(clips::index().string());
        auto list = text.ok() ? clips::from_json(*text) : std::vector<clips::Clip>{};
        return !list.empty() && list.front().id == 1 && list.front().at > 2;
    }));
}

}  // namespace
