// The launcher with the application's own ports (no X server, so pasting
// falls back to copying): a snippet found by the result producer is resolved
// when chosen, and choosing a clipboard clip moves it to the top of the file
// without the clipboard watcher recording the copy again.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>

#include "clips/history.h"
#include "clips/recording.h"
#include "clips/watch.h"
#include "kestrin/fs.h"
#include "native/tl_pasteboard.h"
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

std::vector<clips::Clip> on_disk() {
    auto text = kestrin::fs::read_file(clips::index().string());
    return text.ok() ? clips::from_json(*text) : std::vector<clips::Clip>{};
}

// A clip or emoji chosen in the panel is put on the clipboard by us; the
// watcher leaves that copy alone: the chosen clip keeps its id and the
// application that copied it, and no clip of the emoji appears. A copy made
// afterwards is recorded as usual, which shows the watcher has looked.
TEST(LauncherClips, AChosenClipOrEmojiIsNotRecordedAsANewCopy) {
    if (!settings::installed())
        settings::install(settings::Settings{});
    clips::init();
    const clips::What text{clips::What::Text{"chosen text"}};
    const clips::What link{clips::What::Link{"https://example.org/chosen"}};
    struct Case {
        const char* what;
        Mode mode;
        std::string query;
        std::optional<clips::What> clip;
    };
    const Case cases[] = {
        {"a text clip", Mode::Clipboard, "chosen text", text},
        {"a link clip", Mode::Clipboard, "example.org", link},
        {"an emoji", Mode::Emoji, "grinning", std::nullopt},
    };
    int copies = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clips::Clip a, b;
        a.id = 11, a.at = 11, a.what = text, a.app = "Editor";
        b.id = 12, b.at = 12, b.what = link, b.app = "Browser";
        clips::history().change([&](std::vector<clips::Clip>& list) {
            list = {b, a};
            return true;
        });
        QuickPanel panel(app_wiring(), c.mode);
        panel.type(c.query);
        std::optional<std::size_t> row;
        std::string emoji;
        ASSERT_TRUE(wait_for([&] {
            for (std::size_t i = 0; i < panel.items.size() && !row; ++i) {
                if (const auto* clip = panel.items[i].as<Item::Clip>(); clip && c.clip && clip->clip.what == *c.clip)
                    row = i;
                if (const auto* e = panel.items[i].as<Item::Emoji>(); e && e->emoji && !c.clip)
                    row = i, emoji = e->emoji->text;
            }
            return row.has_value();
        }));
        const std::int64_t before = tl_pasteboard_count();
        panel.choose(*row, true);
        ASSERT_GT(tl_pasteboard_count(), before) << "nothing was copied";
        // What the watcher reads of the clipboard now: nothing to record.
        char* snapshot = tl_pasteboard_take(nullptr);
        EXPECT_EQ(snapshot, nullptr) << snapshot;
        std::free(snapshot);
        ASSERT_TRUE(wait_for([&] { return clips::SEEN.load() == tl_pasteboard_count(); }));
        const std::string later = "copied later " + std::to_string(++copies);
        QGuiApplication::clipboard()->setText(QString::fromStdString(later));
        ASSERT_TRUE(wait_for([&] {
            auto list = on_disk();
            return !list.empty() && list.front().what == clips::What{clips::What::Text{later}};
        }));
        for (const auto& clip : on_disk()) {
            if (clip.what == text) {
                EXPECT_TRUE(clip.id == 11 && clip.app == "Editor") << clip.id;
            } else if (clip.what == link) {
                EXPECT_TRUE(clip.id == 12 && clip.app == "Browser") << clip.id;
            } else if (!c.clip) {
                EXPECT_NE(clip.what, clips::What{clips::What::Text{emoji}});
            }
        }
    }
}

}  // namespace
