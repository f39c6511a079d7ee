// What the launcher view shows for rows: card measures, the line layout,
// titles, the footer, the ghost completion and a clip's preview details.

#include "quick_panel/rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "commands/catalog.h"
#include "quick_panel/layout.h"
#include "style/symbols.h"

namespace quick_panel {
namespace {

Item answer(std::string title) {
    return Item::Answer{std::move(title), "4", "", "Calculator", "equal", 0x0A84FF};
}
Item card(Card c) {
    return Item::Card{std::move(c)};
}
Item app(std::string name, std::string path) {
    listing::Entry e;
    e.name = listing::SharedText(std::move(name));
    e.path = std::move(path);
    return Item::App{std::move(e)};
}
Item file(std::string path, bool dir) {
    listing::Entry e;
    e.path = path;
    e.name = listing::SharedText(std::filesystem::path(path).filename().string());
    e.is_dir = dir;
    return Item::File{std::move(e)};
}
Item command(std::string title, std::string_view kind, commands::Run run = commands::Run::Copy{"x"}) {
    commands::Command c{std::move(title),
                        "",
                        commands::Icon{commands::Icon::Symbol{0x8E8E93, "gearshape"}},
                        std::move(run),
                        std::nullopt,
                        std::nullopt,
                        kind};
    return Item::Command{std::move(c)};
}
const emoji::Emoji kGrin{"😀", "grinning face", "Smileys & Emotion", "smile happy"};
Item grin() {
    return Item::Emoji{&kGrin};
}
Item clip(clips::What::Value what, std::optional<std::string> from = std::nullopt) {
    clips::Clip c;
    c.what.value = std::move(what);
    c.app = std::move(from);
    return Item::Clip{std::move(c)};
}

TEST(CardMeasures, LinesUnderLinesAndHeight) {
    EXPECT_EQ(Card::lines("", 58), 0u);
    EXPECT_EQ(Card::lines("a\r\nb", 58), 2u);
    EXPECT_EQ(Card::lines("a\n", 58), 1u);
    EXPECT_EQ(Card::lines("a\n\nb", 58), 3u);  // an empty line counts one
    EXPECT_EQ(Card::lines(std::string(200, 'x'), 58), 4u);
    EXPECT_EQ(Card::lines("ääää", 2), 2u);  // characters, not bytes
    EXPECT_EQ(Card::lines("abc\ndef", 0), 2u);

    using U = std::vector<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(Card::under_lines("a\n\n   \nb"), (U{{"a", 1}, {"b", 1}}));
    EXPECT_EQ(Card::under_lines(std::string(300, 'x')), (U{{std::string(300, 'x'), 2}}));
    std::string eight;
    for (char c = 'a'; c < 'i'; ++c)
        eight += std::string(1, c) + "\n";
    EXPECT_EQ(Card::under_lines(eight).size(), 6u);

    Card c;
    c.title = "4";
    EXPECT_EQ(Card::height(c), 46);
    c.heading = "Paris";
    EXPECT_EQ(Card::height(c), 64);
    c.heading.clear();
    c.title = std::string(200, 'x');
    EXPECT_EQ(Card::height(c), 24 + 66);
    c.title.clear();
    EXPECT_EQ(Card::height(c), 46);  // an empty title keeps one line
    c.under = "a\n\n   \nb";
    EXPECT_EQ(Card::height(c), 46 + 42);
    c.image = "/tmp/qr.png";
    EXPECT_EQ(Card::height(c), 156);
}

TEST(LayOut, SectionsHeadersCardsAndGrids) {
    auto kinds = [](const Lines& lines) {
        std::string out;
        for (const Line& l : lines) {
            if (auto* h = std::get_if<Line::Header>(&l.value))
                out += "H(" + h->title.str() + ") ";
            else if (auto* r = std::get_if<Line::Row>(&l.value))
                out += "R" + std::to_string(r->index) + " ";
            else if (auto* s = std::get_if<Line::Sized>(&l.value))
                out += "C" + std::to_string(s->index) + ":" + std::to_string(static_cast<int>(s->height)) + " ";
            else if (auto* g = std::get_if<Line::Grid>(&l.value))
                out += "G" + std::to_string(g->start) + "-" + std::to_string(g->end) + " ";
        }
        return out;
    };
    const Items three = {answer("a"), answer("b"), answer("c")};
    EXPECT_EQ(kinds(lay_out(three, {})), "R0 R1 R2 ");
    const Items four = {answer("a"), answer("b"), answer("c"), answer("d")};
    EXPECT_EQ(kinds(lay_out(four, {{0, "Applications"}, {2, "Files"}})), "H(Applications) R0 R1 H(Files) R2 R3 ");
    EXPECT_EQ(kinds(lay_out(three, {{1, "Files"}})), "R0 H(Files) R1 R2 ");
    EXPECT_EQ(kinds(lay_out(three, {{0, ""}, {1, "Files"}})), "R0 H(Files) R1 R2 ");
    EXPECT_EQ(kinds(lay_out(three, {{0, "A"}, {0, "B"}})), "H(A) H(B) R0 R1 R2 ");
    Card c;
    c.title = "4";
    EXPECT_EQ(kinds(lay_out({answer("a"), card(c), answer("b")}, {})), "R0 C1:46 R2 ");
    Items emoji(20, grin());
    EXPECT_EQ(kinds(lay_out(emoji, {{0, "Emoji"}})), "H(Emoji) G0-9 G9-18 G18-20 ");
    EXPECT_TRUE(lay_out({}, {}).empty());
    EXPECT_EQ(lines_height(lay_out(four, {{0, "Applications"}, {2, "Files"}})), 2 * 30 + 4 * 40);
}

TEST(Titles, ByKind) {
    EXPECT_EQ(title(app("Safari.app", "/Applications/Safari.app")), "Safari");
    EXPECT_EQ(title(app("Firefox", "/usr/share/applications/firefox.desktop")), "Firefox");
    EXPECT_EQ(title(app(".app", "/x/.app")), ".app");  // the stem of a dot name is the whole name
    EXPECT_EQ(title(file("/home/u/notes.txt", false)), "notes.txt");
    EXPECT_EQ(title(grin()), "Grinning face");
    EXPECT_EQ(title(clip(clips::What::Text{"\n  \n  Hello  \nworld"})), "Hello");
    EXPECT_EQ(title(clip(clips::What::Link{"https://example.org"})), "https://example.org");
    EXPECT_EQ(title(clip(clips::What::Files{{"/a", "/b", "/c"}})), "3 Files");
    EXPECT_EQ(title(clip(clips::What::Files{{"/home/u/one.pdf"}})), "one.pdf");
    EXPECT_EQ(title(clip(clips::What::Files{{"/"}})), "/");
    EXPECT_EQ(title(clip(clips::What::Image{"", 1440, 900, 0})), "Image (1440×900)");
    EXPECT_EQ(title(clip(clips::What::Image{"/d/Screenshot 2026-01-03 at 14.05.09.png", 1, 1, 0})), "3 Jan, 14:05:09");
    EXPECT_EQ(title(clip(clips::What::Image{"/d/Screenshot 2026-01-03 at 14.05.09 (2).png", 1, 1, 0})),
              "3 Jan, 14:05:09 (2)");
    EXPECT_EQ(title(clip(clips::What::Image{"/d/Screenshot 2026-02-30 at 14.05.09.png", 1, 1, 0})),
              "Screenshot 2026-02-30 at 14.05.09");
    EXPECT_EQ(title(clip(clips::What::Image{"/d/holiday.png", 1, 1, 0})), "holiday");
    const std::string long_line(300, 'x');
    EXPECT_EQ(title(clip(clips::What::Text{long_line})).size(), 200u);
}

TEST(Footer, EnterLabelsFollowTheSelectedRow) {
    Card link_first;
    link_first.link_first = true;
    link_first.copy = "t";
    link_first.copy_label = "Copy";
    Card both = link_first;
    both.link = "https://x";
    both.link_label = "Open Weather";
    Card neither;
    dev::Repo web{"/r", "r", "main", "https://github.com/u/r"};
    dev::Repo local{"/r", "r", "main", std::nullopt};
    struct Case {
        Item item;
        bool paste;
        std::optional<std::string> front;
        std::string want;
    };
    const Case cases[] = {
        {answer("4"), true, {}, "Copy Answer"},
        {card(link_first), true, {}, "Copy"},  // no link: the copy label
        {card(both), true, {}, "Open Weather"},
        {card(neither), true, {}, ""},
        {app("Firefox", "/f.desktop"), true, {}, "Open Application"},
        {file("/home/u/docs", true), true, {}, "Open Folder"},
        {file("/home/u/a.txt", false), true, {}, "Open File"},
        {grin(), true, std::nullopt, "Paste to the App"},
        {grin(), true, "Firefox", "Paste to Firefox"},
        {grin(), false, "Firefox", "Copy to Clipboard"},
        {Item::Repo{web}, true, {}, "Open on GitHub"},
        {Item::Repo{local}, true, {}, "Show Repo"},
        {command("Cancel Timer 5 min", "Timer"), true, {}, "Cancel Timer"},
        {command("cancel it", "Timer"), true, {}, "Start Timer"},
        {command("Canc", "Timer"), true, {}, "Start Timer"},
        {command("Quit Firefox", "Quit App"), true, {}, "Run Command"},
        {command("Search files", "Web Search"), true, {}, "Search the Web"},
        {command("Define", "Dictionary", commands::Run::Ask{"define "}), true, {}, "Type What to Look For"},
        {command("Sig", "Snippet", commands::Run::Snippet{"x"}), false, {}, "Copy Snippet"},
        {command("Lock Screen", "Command"), true, {}, "Run Command"},
        {Item::Pending{"Looking…", {}, "IP", "network", 0}, true, {}, ""},
        {Item::Unfinished{"10 usd in eur", "Exchange rates can't be reached", "Calculator", "equal", 0}, true, {}, ""},
    };
    for (const auto& c : cases) {
        Items items = {c.item};
        FooterFacts f;
        f.items = &items;
        f.paste_on_return = c.paste;
        f.front_app = c.front;
        const Footer out = footer(f);
        EXPECT_EQ(out.enter, c.want) << title(c.item);
        EXPECT_EQ(out.secondary, (std::pair<std::string, std::string>{"Actions", "⌘K"}));
    }
    // A settings page as the catalogue lists it, in this desktop's words.
    const auto entries = commands::catalog();
    const auto pane = std::find_if(entries.begin(), entries.end(), [](const commands::Entry& e) {
        return e.command.run.as<commands::Run::OpenSettingsPane>() != nullptr;
    });
    ASSERT_NE(pane, entries.end());
    Items settings_page = {Item::Command{pane->command}};
    FooterFacts page_facts;
    page_facts.items = &settings_page;
    EXPECT_EQ(footer(page_facts).enter, "Open Settings") << pane->command.title;
    // A package folder opens as a file.
    Items pkg = {file("/opt/Thing.app", true)};
    FooterFacts f;
    f.items = &pkg;
    f.is_package_folder = true;
    EXPECT_EQ(footer(f).enter, "Open File");
}

TEST(Footer, ActionsListAndConfirmation) {
    Items items = {answer("4")};
    const std::vector<Action> acts = {{Act::CopyAnswer, "Copy Answer", ""}, {Act::Open, "Open", "↩"}};
    FooterFacts f;
    f.items = &items;
    f.actions = &acts;
    f.actions_at = 1;
    EXPECT_EQ(footer(f), (Footer{"Open", std::pair<std::string, std::string>{"Back", "esc"}}));
    f.actions_at = 5;  // beyond the list
    EXPECT_EQ(footer(f), (Footer{"", std::pair<std::string, std::string>{"Back", "esc"}}));
    f.actions_at.reset();
    f.confirming = 0;
    EXPECT_EQ(footer(f), (Footer{"Confirm", std::pair<std::string, std::string>{"Cancel", "esc"}}));
    Items none;
    FooterFacts empty;
    empty.items = &none;
    EXPECT_EQ(footer(empty), Footer{});
    // Out of range: no label, the actions key stays.
    f.confirming.reset();
    f.selected = 3;
    EXPECT_EQ(footer(f), (Footer{"", std::pair<std::string, std::string>{"Actions", "⌘K"}}));
}

TEST(Footer, ActionSymbols) {
    EXPECT_EQ(action_symbol(Act::RotateLeft), "wand.and.stars");
    EXPECT_EQ(action_symbol(Act::ShowIn), "folder");
    EXPECT_EQ(action_symbol(Act::MoveToTrash), "trash");
    EXPECT_EQ(action_symbol(Act::Unpin), "pin.slash");
    // Every entry's symbol has an icon to draw.
    for (int n = 0; n < 64; ++n) {
        const std::string_view symbol = action_symbol(static_cast<Act>(n));
        if (!symbol.empty()) {
            EXPECT_TRUE(style::symbol_file(symbol).has_value()) << n << " " << symbol;
        }
    }
    EXPECT_TRUE(destructive(Act::MoveToTrash));
    EXPECT_TRUE(destructive(Act::ForceQuit));
    EXPECT_TRUE(destructive(Act::Delete));
    EXPECT_FALSE(destructive(Act::Uninstall));
    EXPECT_EQ(right_label(file("/opt/Thing.app", true), true), "File");
    EXPECT_EQ(right_label(file("/home/u/docs", true), false), "Folder");
}

TEST(Ghost, CompletesTheSelectedRow) {
    Items items = {app("Safari", "/s.desktop"), file("/home/u/Documents", true), file("/home/u/a.txt", false),
                   command("Search the web", "Web Search"),
                   command("Define", "Dictionary", commands::Run::Ask{"define "})};
    auto g = [&](std::string_view query, size_t selected) {
        GhostFacts f;
        f.query = query;
        f.items = &items;
        f.selected = selected;
        f.home = "/home/u";
        return ghost(f);
    };
    EXPECT_EQ(g("sa", 0), "fari");
    EXPECT_EQ(g("SA", 0), "fari");
    EXPECT_EQ(g("s", 0), std::nullopt);
    EXPECT_EQ(g("safari", 0), std::nullopt);
    EXPECT_EQ(g("~/Doc", 1), "uments/");
    EXPECT_EQ(g("/home/u/D", 1), "ocuments/");
    EXPECT_EQ(g("Doc", 1), std::nullopt);
    EXPECT_EQ(g("/home/u/a", 2), ".txt");
    EXPECT_EQ(g("se", 3), std::nullopt);
    EXPECT_EQ(g("de", 4), "fine ");
    EXPECT_EQ(g("sa", 9), std::nullopt);

    GhostFacts f;
    f.query = "x";
    f.items = &items;
    f.hint = "y in tokyo";
    EXPECT_EQ(ghost(f), "y in tokyo");  // a preset hint for any non-empty query
    f.composing = true;
    EXPECT_EQ(ghost(f), std::nullopt);
    f.composing = false;
    f.mode = 2;
    EXPECT_EQ(ghost(f), std::nullopt);
    f.mode = 0;
    f.actions_open = true;
    EXPECT_EQ(ghost(f), std::nullopt);
}

TEST(Preview, ClipDetails) {
    using D = std::vector<std::pair<std::string, std::string>>;
    const auto text = clip(clips::What::Text{"  two   words   "});
    EXPECT_EQ(clip_details(text.as<Item::Clip>()->clip, "5m", false),
              (D{{"Type", "Text"}, {"Copied", "5m"}, {"Characters", "16"}, {"Words", "2"}}));
    std::vector<std::string> paths(45, "/x");
    const auto files = clip(clips::What::Files{paths}, "Files");
    EXPECT_EQ(clip_details(files.as<Item::Clip>()->clip, "1h", false),
              (D{{"From", "Files"}, {"Type", "Files"}, {"Copied", "1h"}, {"Files", "45"}}));
    const auto one = clip(clips::What::Files{{"/x"}});
    EXPECT_EQ(clip_details(one.as<Item::Clip>()->clip, "1h", false)[0],
              (std::pair<std::string, std::string>{"Type", "File"}));
    const auto image = clip(clips::What::Image{"/s.png", 1440, 900, 0});
    EXPECT_EQ(clip_details(image.as<Item::Clip>()->clip, "2d", true),
              (D{{"Type", "Image"}, {"Taken", "2d"}, {"Size", "1440 × 900"}}));
}

}  // namespace
}  // namespace quick_panel
