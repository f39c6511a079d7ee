// Choosing rows: what each kind copies, pastes, opens or runs, whether the
// panel closes and hands the focus back, command confirmation, the recents
// and the lately chosen emoji.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "fakes.h"
#include "quick_panel/emoji_lately.h"
#include "quick_panel/quick_panel.h"
#include "recent/recent.h"
#include "settings/global.h"
#include "settings/store.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

using testing::answer;
using testing::Fake;
using testing_support::wait_for;

struct ChoosePanel {
    Fake fake;
    QuickPanel panel;
    // Every query answers the same rows, so choosing can go on after a re-run.
    explicit ChoosePanel(Items items, Mode mode = Mode::Normal) : panel(fake.ports(), mode, fake.origin()) {
        fake.fallback = Output{items, {}, {}};
        panel.items = std::move(items);
    }
};

Item command(std::string title, commands::Run run, std::optional<std::string> confirm = std::nullopt,
             std::optional<std::string> key = std::nullopt) {
    return Item::Command{
        commands::Command{std::move(title), "", {}, std::move(run), std::move(confirm), std::move(key), "Command"}};
}

struct PasteOnReturn {
    explicit PasteOnReturn(bool on) {
        settings::Settings s = settings::installed() ? settings::current() : settings::Settings{};
        s.paste_on_return = on;
        settings::install(s);
    }
    ~PasteOnReturn() {
        settings::Settings s = settings::current();
        s.paste_on_return = true;
        settings::install(s);
    }
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ChooseRows, AnAnswerCopiesItsValueAndHandsTheFocusBack) {
    ChoosePanel p({answer("2 + 2 = 4")});
    p.panel.choose(0, false);
    EXPECT_EQ(p.fake.copied, std::vector<std::string>{"=2 + 2 = 4"});
    EXPECT_EQ(p.fake.events, std::vector<std::string>{"close+hand back"});
    // An index past the rows, a hint row and a waiting row do nothing.
    ChoosePanel q({Item::Unfinished{"in", "Type a city", "World Clock", "clock", 0},
             Item::Pending{"Looking…", Fetch{Fetch::PublicIp{}}, "", "", 0}});
    q.panel.choose(0, false);
    q.panel.choose(1, false);
    q.panel.choose(7, false);
    EXPECT_TRUE(q.fake.events.empty());
}

TEST(ChooseRows, CardsCopyOrOpenByTheirMainAction) {
    auto card = [](std::optional<std::string> copy, std::optional<std::string> link, bool link_first) {
        Card c;
        c.title = "card";
        c.copy = std::move(copy);
        c.link = std::move(link);
        c.link_first = link_first;
        return Item::Card{c};
    };
    struct Case {
        const char* name;
        Item item;
        bool alternate;
        std::vector<std::string> copied;
        std::vector<std::string> urls;
        std::vector<std::string> events;
    } cases[] = {
        {"copy card, plain", card("text", std::nullopt, false), false, {"text"}, {}, {"close+hand back"}},
        {"copy card, alternate falls back to copying",
         card("text", std::nullopt, false),
         true,
         {"text"},
         {},
         {"close+hand back"}},
        {"link only, plain opens it",
         card(std::nullopt, "https://x.example", false),
         false,
         {},
         {"https://x.example"},
         {"close"}},
        {"both, alternate opens the link",
         card("text", "https://x.example", false),
         true,
         {},
         {"https://x.example"},
         {"close"}},
        {"link first, plain opens",
         card("text", "https://w.example", true),
         false,
         {},
         {"https://w.example"},
         {"close"}},
        {"link first, alternate copies",
         card("text", "https://w.example", true),
         true,
         {"text"},
         {},
         {"close+hand back"}},
        {"neither: the panel stays", card(std::nullopt, std::nullopt, false), false, {}, {}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChoosePanel p({c.item});
        p.panel.choose(0, c.alternate);
        EXPECT_EQ(p.fake.copied, c.copied);
        EXPECT_EQ(p.fake.urls, c.urls);
        EXPECT_EQ(p.fake.events, c.events);
    }
    Card secret;
    secret.copy = "hunter2";
    secret.secret = true;
    Card picture;
    picture.copy = "qr text";
    picture.image = "/tmp/qr.png";
    Card nul;
    nul.copy = std::string("a\0b", 3);  // a text the clipboard can't take is not copied
    ChoosePanel p({Item::Card{secret}, Item::Card{picture}, Item::Card{nul}});
    p.panel.choose(0, false);
    p.panel.choose(1, false);
    p.panel.choose(2, false);
    EXPECT_EQ(p.fake.copied, (std::vector<std::string>{"secret:hunter2", "image:/tmp/qr.png"}));
}

TEST(ChooseRows, ACommandWithAQuestionRunsOnTheSecondChoiceOnly) {
    ChoosePanel p({command("Empty Trash", commands::Run::OpenUrl{"trash:///"}, "Erase it for good?", "trash:empty"),
             answer("other")});
    p.panel.choose(0, false);
    EXPECT_EQ(p.panel.confirming, 0u);
    EXPECT_EQ(p.fake.closes, 0);
    EXPECT_TRUE(p.fake.ran.empty());
    // Moving away starts over.
    p.panel.step(1);
    p.panel.step(1);
    EXPECT_FALSE(p.panel.confirming);
    p.panel.choose(0, false);
    EXPECT_TRUE(p.fake.ran.empty());
    p.panel.choose(0, false);
    EXPECT_EQ(p.fake.ran, std::vector<std::string>{"open-url:trash:///"});
    EXPECT_EQ(p.fake.events, (std::vector<std::string>{"close", "deferred"}));
    EXPECT_EQ(recent::list().front(), recent::Chosen::command("trash:empty"));

    // Without a key nothing is remembered; without a question it runs at once.
    auto before = recent::list();
    ChoosePanel q({command("Open Site", commands::Run::OpenUrl{"https://a.example"})});
    q.panel.choose(0, false);
    EXPECT_EQ(q.fake.ran, std::vector<std::string>{"open-url:https://a.example"});
    EXPECT_EQ(recent::list(), before);
}

// A command the runner couldn't carry out (it said why) is not remembered.
TEST(ChooseRows, OnlyACommandThatRanIsRemembered) {
    const struct {
        const char* name;
        bool runs;
    } cases[] = {{"ran", true}, {"couldn't run", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = std::string("tidy:") + c.name;
        ChoosePanel p({command("Tidy Up Downloads", commands::Run::TidyUp{"/nowhere/Downloads"}, std::nullopt, key)});
        p.fake.runs = c.runs;
        p.panel.choose(0, false);
        EXPECT_EQ(p.fake.ran, std::vector<std::string>{"run"});
        const auto list = recent::list();
        EXPECT_EQ(std::find(list.begin(), list.end(), recent::Chosen::command(key)) != list.end(), c.runs);
    }
}

TEST(ChooseRows, CommandsThatActOnThePanelKeepItOpen) {
    ChoosePanel p({command("Ask", commands::Run::Ask{"time in "}), command("Emoji", commands::Run::ShowMode{2}),
             command("Bad mode", commands::Run::ShowMode{9})});
    int replaced = 0;
    QObject::connect(&p.panel, &QuickPanel::query_replaced, [&] { ++replaced; });
    p.panel.choose(0, false);
    EXPECT_EQ(p.panel.query, "time in ");
    ASSERT_TRUE(wait_for([&] { return p.fake.seen() == std::vector<std::string>{"time in "}; }));
    p.panel.choose(1, false);
    EXPECT_EQ(p.panel.mode, Mode::Emoji);
    EXPECT_EQ(p.panel.query, "");
    p.panel.choose(2, false);
    EXPECT_EQ(p.panel.mode, Mode::Normal);
    EXPECT_EQ(replaced, 3);
    EXPECT_EQ(p.fake.closes, 0);
    EXPECT_TRUE(recent::list().empty() || recent::list().front().text != "time in ");
}

TEST(ChooseRows, PastingCommandsCloseHandBackAndPasteOrCopy) {
    {
        ChoosePanel p({command("Paste as Plain Text", commands::Run::PastePlain{})});
        p.panel.choose(0, false);
        EXPECT_EQ(p.fake.events, std::vector<std::string>{"close+hand back"});
        EXPECT_EQ(p.fake.notes, std::vector<std::string>{"Nothing to Paste"});
        p.fake.clipboard = "plain words";
        p.panel.choose(0, false);
        ASSERT_EQ(p.fake.pasted.size(), 1u);
        EXPECT_EQ(p.fake.pasted[0]->text, "plain words");
    }
    {
        ChoosePanel p({command("Paste", commands::Run::Paste{"hello"})});
        p.fake.trusted = false;  // no way to send keys: the text waits on the clipboard
        p.panel.choose(0, false);
        EXPECT_TRUE(p.fake.pasted.empty());
        EXPECT_EQ(p.fake.copied, std::vector<std::string>{"hello"});
    }
    {
        ChoosePanel p({command("Signature", commands::Run::Snippet{"Best,{cursor} Ann"})});
        p.panel.choose(0, false);
        ASSERT_EQ(p.fake.pasted.size(), 1u);
        EXPECT_EQ(p.fake.pasted[0]->text, "Best, Ann");
        EXPECT_EQ(p.fake.pasted[0]->lefts, 4u);
        p.panel.choose(0, true);  // alternate: copy only
        EXPECT_EQ(p.fake.pasted.size(), 1u);
        EXPECT_EQ(p.fake.copied, std::vector<std::string>{"Best, Ann"});
    }
    {
        PasteOnReturn off(false);
        ChoosePanel p({command("Signature", commands::Run::Snippet{"Hi"})});
        p.panel.choose(0, false);
        EXPECT_TRUE(p.fake.pasted.empty());
        EXPECT_EQ(p.fake.copied, std::vector<std::string>{"Hi"});
    }
}

TEST(ChooseRows, UseSelectedTextShowsRowsForTheSelectionOrSaysWhy) {
    ChoosePanel p({command("Use Selected Text", commands::Run::UseSelectedText{})});
    p.fake.selection = "bonjour";
    p.panel.query = "sel";
    p.panel.choose(0, false);
    EXPECT_EQ(p.panel.selected_text, "bonjour");
    EXPECT_EQ(p.panel.query, "");
    EXPECT_EQ(p.fake.closes, 0);
    ASSERT_TRUE(wait_for([&] { return p.fake.seen().size() == 1; }));
    {
        std::lock_guard l(p.fake.mutex);
        EXPECT_EQ(p.fake.extras.front().selected, "bonjour");
    }
    p.fake.selection.reset();
    p.panel.choose(0, false);
    EXPECT_EQ(p.fake.notes, std::vector<std::string>{"Nothing Selected"});
    EXPECT_EQ(p.fake.hand_backs, 1);
    p.fake.trusted = false;
    p.panel.choose(0, false);
    EXPECT_EQ(p.fake.notes.back(), "Allow Accessibility");
    EXPECT_EQ(p.fake.closes, 1);
}

TEST(ChooseRows, FilesOpenAppsLaunchAndFoldersGoToTheOriginTab) {
    testing_support::TempDir tmp;
    std::string report = tmp.write("Documents/report.pdf", "%PDF");
    std::string folder = tmp / "Documents";
    std::string app = tmp.write("apps/org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nExec=ed\n");
    auto entry = [](const std::string& path) { return *listing::Entry::from_path(path); };
    ChoosePanel p({Item::File{entry(report)}, Item::File{entry(folder)}, Item::App{entry(app)}});

    p.panel.choose(0, false);
    EXPECT_EQ(p.fake.opened, std::vector<std::string>{report});
    EXPECT_EQ(p.fake.events, std::vector<std::string>{"close"});
    EXPECT_EQ(p.fake.used, std::vector<std::string>{report});
    EXPECT_EQ(recent::list().front(), recent::Chosen::path(report));

    p.panel.choose(1, false);
    ASSERT_EQ(p.fake.navigated.size(), 1u);
    EXPECT_EQ(p.fake.navigated[0], (std::pair<std::string, std::optional<std::string>>{folder, std::nullopt}));

    p.panel.choose(0, true);  // reveal: the folder with the file selected
    ASSERT_EQ(p.fake.navigated.size(), 2u);
    EXPECT_EQ(p.fake.navigated[1], (std::pair<std::string, std::optional<std::string>>{folder, report}));
    EXPECT_EQ(p.fake.opened.size(), 1u);

    p.panel.choose(2, false);
    EXPECT_EQ(p.fake.launched, std::vector<std::string>{app});
    EXPECT_EQ(recent::list().front(), recent::Chosen::path(app));

    p.fake.origin_alive = false;  // the tab closed while the launcher was open
    p.panel.choose(1, false);
    ASSERT_EQ(p.fake.windows.size(), 1u);
    EXPECT_EQ(p.fake.windows[0].first, folder);
}

TEST(ChooseRows, RepositoriesOpenTheirPageOrRevealTheirFolder) {
    testing_support::TempDir tmp;
    std::string root = tmp.mkdir("src/app");
    ChoosePanel p({Item::Repo{dev::Repo{root, "app", "main", "https://git.example/app"}},
             Item::Repo{dev::Repo{root, "app", std::nullopt, std::nullopt}}});
    p.panel.choose(0, false);
    EXPECT_EQ(p.fake.urls, std::vector<std::string>{"https://git.example/app"});
    p.panel.choose(0, true);
    ASSERT_EQ(p.fake.navigated.size(), 1u);
    EXPECT_EQ(p.fake.navigated[0].first, tmp / "src");
    EXPECT_EQ(p.fake.navigated[0].second, root);
    p.panel.choose(1, false);  // no web address: its folder
    ASSERT_EQ(p.fake.navigated.size(), 2u);
    EXPECT_EQ(p.fake.navigated[1].first, root);
}

TEST(ChooseRows, ClipsAreCopiedMovedUpAndPastedUnlessAlternateOrOff) {
    clips::Clip text{(1ull << 16) | 7, clips::What{clips::What::Text{"copied text"}}, {}, {}, 1, false};
    clips::Clip gone{
        (2ull << 16) | 9, clips::What{clips::What::Image{"/nonexistent/shot.png", 1, 1, 5}}, {}, {}, 1, false};
    ChoosePanel p({Item::Clip{text}, Item::Clip{gone}}, Mode::Clipboard);
    p.panel.choose(0, false);
    EXPECT_EQ(p.fake.copied, std::vector<std::string>{"copied text"});
    EXPECT_EQ(p.fake.touched, std::vector<std::uint64_t>{text.id});
    EXPECT_EQ(p.fake.events, (std::vector<std::string>{"close+hand back", "paste"}));

    p.fake.events.clear();
    p.panel.choose(1, false);  // its picture was removed: nothing to paste, but it still moves up
    EXPECT_EQ(p.fake.touched.back(), gone.id);
    EXPECT_EQ(p.fake.events, std::vector<std::string>{"close+hand back"});

    p.fake.events.clear();
    p.panel.choose(0, true);
    EXPECT_EQ(p.fake.events, std::vector<std::string>{"close+hand back"});

    // Without a way to send keys the clip waits on the clipboard and a note says so.
    p.fake.trusted = false;
    p.fake.events.clear();
    p.panel.choose(0, false);
    EXPECT_EQ(p.fake.events, std::vector<std::string>{"close+hand back"});
    EXPECT_EQ(p.fake.notes, std::vector<std::string>{"Copied"});

    PasteOnReturn off(false);
    p.fake.trusted = true;
    p.fake.events.clear();
    p.panel.choose(0, false);
    EXPECT_EQ(p.fake.events, std::vector<std::string>{"close+hand back"});
    EXPECT_EQ(p.fake.touched.size(), 5u);
    EXPECT_EQ(p.fake.notes.size(), 1u);
}

TEST(ChooseRows, EmojiAreRememberedOnceEachAndAtMostTwentySeven) {
    static const std::string glyphs[] = {"😀",    "😁",    "😂",    "🤣", "😃",    "😄", "😅",    "😆", "😉",    "😊",
                                         "😋",    "😎",    "😍",    "😘",    "🥰", "😗", "😙",    "😚", "🙂", "🤗",
                                         "🤩", "🤔", "🤨", "😐",    "😑",    "😶", "🙄", "😏"};
    static std::vector<emoji::Emoji> table;
    for (const auto& g : glyphs)
        table.push_back({g, "face", "Smileys", ""});
    Items rows;
    for (const auto& e : table)
        rows.push_back(Item::Emoji{&e});
    ChoosePanel p(rows, Mode::Emoji);
    p.panel.choose(1, false);
    p.panel.choose(1, false);
    EXPECT_EQ(p.fake.copied, (std::vector<std::string>{"😁", "😁"}));
    EXPECT_EQ(p.fake.pasted.size(), 2u);
    auto lately = emoji_lately();
    EXPECT_EQ(std::count(lately.begin(), lately.end(), "😁"), 1);
    EXPECT_EQ(lately.front(), "😁");

    for (std::size_t i = 0; i < rows.size(); ++i)
        p.panel.choose(i, true);
    lately = emoji_lately();
    ASSERT_EQ(lately.size(), 27u);
    EXPECT_EQ(lately.front(), "😏");
    EXPECT_EQ(std::find(lately.begin(), lately.end(), "😀"), lately.end());  // the oldest one dropped
    std::string file = slurp(settings::data_dir() + "/emoji-lately.json");
    EXPECT_EQ(file.find(' '), std::string::npos);
    EXPECT_EQ(file.find('\n'), std::string::npos);
    EXPECT_EQ(file.rfind("[\"😏\",\"🙄\"", 0), 0u);
}

TEST(ChooseRows, TheActionsListFollowsTheSelectedRow) {
    Card card;
    card.copy = "72°";
    card.copy_label = "Copy";
    card.link = "https://weather.example";
    card.link_label = "Open Weather";
    card.link_first = true;
    ChoosePanel p({answer("4"), Item::Card{card}, command("Lock Screen", commands::Run::OpenUrl{"x"}),
             Item::Repo{dev::Repo{"/src/app", "app", "main", "https://git.example/app"}},
             Item::Unfinished{"in", "hint", "t", "s", 0}});
    auto acts = [&](std::size_t row) {
        p.panel.selected = row;
        std::vector<std::string> out;
        for (const auto& a : p.panel.actions())
            out.push_back(a.label + "|" + std::string(a.key));
        return out;
    };
    EXPECT_EQ(acts(0), std::vector<std::string>{"Copy Answer|↩"});
    EXPECT_EQ(acts(1), (std::vector<std::string>{"Open Weather|↩", "Copy|⌘↩"}));
    EXPECT_EQ(acts(2), std::vector<std::string>{"Lock Screen|↩"});
    auto repo = acts(3);
    ASSERT_GE(repo.size(), 3u);
    EXPECT_EQ(repo.front(), "Open on GitHub|↩");
    EXPECT_EQ(repo[repo.size() - 2], "Copy Branch Name (main)|");
    EXPECT_EQ(repo.back(), "Copy Path|⇧⌘C");
    EXPECT_TRUE(acts(4).empty());
    EXPECT_TRUE(acts(9).empty());

    // Enter with the list open performs its highlighted entry.
    p.panel.selected = 1;
    p.panel.actions_at = 1;
    p.panel.enter(false);
    EXPECT_EQ(p.fake.copied, std::vector<std::string>{"72°"});
    EXPECT_FALSE(p.panel.actions_at);
    p.panel.selected = 3;
    p.panel.actions_at = repo.size() - 2;
    p.panel.enter(false);
    EXPECT_EQ(p.fake.copied.back(), "main");
    p.panel.actions_at = 99;  // outside the list: nothing
    p.panel.enter(false);
    EXPECT_EQ(p.fake.copied.size(), 2u);
}

}  // namespace
}  // namespace quick_panel
