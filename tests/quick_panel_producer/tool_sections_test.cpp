// The Password section and the ports question through the producer, and
// choosing their rows in a panel whose ports come from set_producer_ports.
#include <gtest/gtest.h>

#include <algorithm>

#include "dev/repo.h"
#include "emoji/table.h"
#include "fixture.h"
#include "passwords/passwords.h"
#include "quick_panel/producer_ports.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel/tool_rows.h"
#include "search/fixture.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using testing::rows_of;
using testing::titles;

const commands::Command& command_at(const Output& out, std::size_t i) {
    return out.items.at(i).as<Item::Command>()->command;
}

TEST(PasswordSection, RowsForTheRequests) {
    Fixture f;
    struct Case {
        std::string query;
        std::vector<std::string> subtitles;
    };
    const Case cases[] = {
        {"new password", {"Strong, and easy to type on a phone", "20 letters, digits and symbols"}},
        {"password generator 32", {"32 letters, digits and symbols"}},
        {"pin 4", {"A 4-digit PIN"}},
        {"password", {}},
        {"new password please", {}},
    };
    for (const auto& c : cases) {
        const Output out = f.run(c.query);
        const auto rows = rows_of(out, "Password");
        ASSERT_EQ(rows.size(), c.subtitles.size()) << c.query;
        if (c.subtitles.empty()) {
            const auto shown = titles(out);
            EXPECT_EQ(std::count(shown.begin(), shown.end(), "Password"), 0) << c.query;
            continue;
        }
        const auto start = std::find_if(out.sections.begin(), out.sections.end(), [](const Section& s) {
                               return s.title.view() == "Password";
                           })->start;
        for (std::size_t i = 0; i < c.subtitles.size(); ++i) {
            const auto& cmd = command_at(out, start + i);
            EXPECT_EQ(cmd.subtitle, c.subtitles[i]);
            EXPECT_EQ(cmd.kind, "Password");
            EXPECT_FALSE(cmd.key) << "a password is never recorded as a recent command";
            EXPECT_FALSE(cmd.confirm);
            EXPECT_EQ(std::get<commands::Icon::Symbol>(cmd.icon.value).name, "key.fill");
            const auto* copy = cmd.run.as<commands::Run::CopyPassword>();
            ASSERT_NE(copy, nullptr) << "copied concealed, never as plain text";
            EXPECT_EQ(copy->text, cmd.title) << "the row copies the text it shows";
        }
    }
    // Every keystroke draws anew.
    EXPECT_NE(command_at(f.run("pin 12"), 0).title, command_at(f.run("pin 12"), 0).title);
}

TEST(RepoRows, FirstThreeCandidatesThatAreRepositories) {
    testing_support::TempDir dir;
    std::vector<std::string> ranked;
    for (const char* name : {"plain", "one", "two", "three", "four"}) {
        dir.mkdir(name);
        if (std::string_view(name) != "plain")
            dir.write(std::string(name) + "/.git/HEAD", "ref: refs/heads/main\n");
        ranked.push_back(dir / name);
    }
    if (dev::repo_at(dir.path()))
        GTEST_SKIP() << "the temporary folder lies inside a repository";
    const Items rows = repo_rows(ranked);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].as<Item::Repo>()->repo.name, "one");
    EXPECT_EQ(rows[1].as<Item::Repo>()->repo.name, "two");
    EXPECT_EQ(rows[1].as<Item::Repo>()->repo.branch, "main");
}

TEST(PortsGate, TheSectionIsTheWholeResult) {
    Fixture f;
    const std::vector<listening::Listener> all = {
        {"cupsd", 50, 631, true}, {"node", 700, 3000, false}, {"python3", 701, 8000, false}};
    f.sources.listeners = [&] { return all; };

    Output out = f.run("ports");
    EXPECT_EQ(titles(out), std::vector<std::string>{"Listening Ports"});
    EXPECT_EQ(rows_of(out, "Listening Ports"),
              (std::vector<std::string>{"Stop node on Port 3000", "Stop python3 on Port 8000"}));
    EXPECT_EQ(command_at(out, 0).subtitle, "pid 700");
    EXPECT_EQ(command_at(out, 0).kind, "Process");
    EXPECT_EQ(command_at(out, 0).confirm, "Return again to stop node on port 3000.");

    out = f.run(":631");
    EXPECT_EQ(titles(out), std::vector<std::string>{"Listening on That Port"});
    ASSERT_EQ(out.items.size(), 1u);
    EXPECT_EQ(command_at(out, 0).kind, "App");
    EXPECT_EQ(command_at(out, 0).confirm, "cupsd is an app, not a server of yours: Return again to stop it.");

    // Nothing on the port: no rows and no headers, not the normal sections.
    out = f.run("kill port 9999");
    EXPECT_TRUE(out.items.empty());
    EXPECT_TRUE(out.sections.empty());

    // Not a ports question: the normal sections follow (the web search at least).
    out = f.run("port 0");
    EXPECT_FALSE(out.items.empty());
    EXPECT_EQ(titles(out).back(), "Web");
}

// Choosing a password row hands the concealed copy to the runner; the panel
// itself neither copies it nor shows it.
TEST(PasswordSection, ChoosingHandsTheConcealedCopyToTheRunner) {
    search::testing::Home home;
    home.start();
    Ports ports;
    set_producer_ports(ports);
    ports.search = [&] { return home.search; };
    std::vector<std::string> copied, notes;
    ports.copy_secret = [&](const std::string& t) {
        copied.push_back(t);
        return true;
    };
    ports.copy_text = [&](const std::string& t) {
        copied.push_back(t);
        return true;
    };
    ports.note = [&](const std::string& title, const std::string& detail, const std::optional<std::string>&) {
        notes.push_back(title + " | " + detail);
    };
    std::vector<commands::Run> ran;
    ports.run_command = [&](const commands::Run& r) {
        ran.push_back(r);
        return true;
    };
    ports.close = [](bool) {};
    ports.defer = [](std::function<void()> fn) { fn(); };
    QuickPanel panel(ports, Mode::Normal);
    panel.type("pin 8");
    std::size_t row = 0;
    ASSERT_TRUE(testing_support::wait_for([&] {
        for (row = 0; row < panel.items.size(); ++row)
            if (const auto* c = panel.items[row].as<Item::Command>(); c && c->command.kind == "Password")
                return true;
        return false;
    }));
    const std::string pin = panel.items[row].as<Item::Command>()->command.title;
    ASSERT_EQ(pin.size(), 8u);
    panel.selected = row;
    panel.enter(false);
    EXPECT_EQ(ran, std::vector<commands::Run>{commands::Run::CopyPassword{pin}});
    EXPECT_TRUE(copied.empty());
    EXPECT_TRUE(notes.empty());
}

// A listener's row stops that process, as the row showed it.
TEST(PortsGate, StoppingNamesTheProcessTheRowShowed) {
    const listening::Listener l{"node", 700, 3000, false};
    EXPECT_EQ(stop_run(l), (commands::Run{commands::Run::StopListener{3000, 700, "node"}}));
}

}  // namespace
}  // namespace quick_panel

namespace quick_panel {
namespace {

std::vector<std::string> glyphs(const Output& out, std::size_t n) {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < out.items.size() && i < n; ++i)
        v.emplace_back(out.items[i].as<Item::Emoji>()->emoji->text);
    return v;
}

TEST(EmojiMode, MatchesBestFirstOrTheTableByGroup) {
    testing::Fixture f;
    std::vector<std::string> lately = {"\xE2\x9D\xA4\xEF\xB8\x8F", "not an emoji", "\xF0\x9F\x98\x80"};
    f.sources.emoji_lately = [&] { return lately; };
    auto run = [&](std::string_view q) { return produce(q, Mode::Emoji, nullptr, {}, ui::StopFlag(), f.sources); };

    Output out = run("  Smile ");
    ASSERT_EQ(testing::titles(out), std::vector<std::string>{"Emoji and Symbols"});
    float last = 1000;
    // Best first: the scores never rise down the list.
    const auto matches = emoji::index().search("smile");
    for (const auto& row : out.items) {
        const auto* e = row.as<Item::Emoji>()->emoji;
        const auto m =
            std::find_if(matches.begin(), matches.end(), [&](const emoji::Match& x) { return x.entry == e; });
        ASSERT_NE(m, matches.end());
        EXPECT_LE(m->score, last);
        last = m->score;
    }
    EXPECT_TRUE(run("qxzqxz").items.empty());
    EXPECT_TRUE(run("qxzqxz").sections.empty());

    out = run("");
    const auto shown = testing::titles(out);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Used Lately");
    EXPECT_EQ(glyphs(out, 2), (std::vector<std::string>{lately[0], lately[2]})) << "unknown texts are skipped";
    EXPECT_EQ(shown[1], "Smileys & Emotion");
    EXPECT_EQ(out.sections[1].start, 2u);
    EXPECT_EQ(shown.back(), "Text Symbols");
    EXPECT_EQ(out.items.size(), emoji::table().size() + 2);

    lately.clear();
    out = run("");
    EXPECT_EQ(testing::titles(out).front(), "Smileys & Emotion");
    EXPECT_EQ(out.sections.front().start, 0u);
}

// Emoji the font can't draw are left out of matches, the emoji used lately
// and the table; a group with none left has no header.
TEST(EmojiMode, OnlyEmojiThatCanBeDrawnAreListed) {
    testing::Fixture f;
    const std::string grinning = "\xF0\x9F\x98\x80", heart = "\xE2\x9D\xA4\xEF\xB8\x8F";
    f.sources.emoji_lately = [&] { return std::vector<std::string>{grinning, heart}; };
    f.sources.emoji_shown = [&](std::string_view glyph) {
        const auto e = std::find_if(emoji::table().begin(), emoji::table().end(),
                                    [&](const emoji::Emoji& x) { return x.text == glyph; });
        return glyph != grinning && e->group != "Flags";
    };
    auto run = [&](std::string_view q) { return produce(q, Mode::Emoji, nullptr, {}, ui::StopFlag(), f.sources); };
    const auto listed = [](const Output& out, const std::string& glyph) {
        return std::any_of(out.items.begin(), out.items.end(),
                           [&](const Item& i) { return i.as<Item::Emoji>()->emoji->text == glyph; });
    };

    Output out = run("grinning");
    EXPECT_FALSE(out.items.empty());
    EXPECT_FALSE(listed(out, grinning));
    out = run("flag france");
    EXPECT_TRUE(out.items.empty());
    EXPECT_TRUE(out.sections.empty());

    out = run("");
    EXPECT_EQ(glyphs(out, 1), std::vector<std::string>{heart});
    EXPECT_FALSE(listed(out, grinning));
    const auto titles = testing::titles(out);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Flags"), 0);
    EXPECT_EQ(titles[1], "Smileys & Emotion");
    const auto flags = std::count_if(emoji::table().begin(), emoji::table().end(),
                                     [](const emoji::Emoji& e) { return e.group == "Flags"; });
    // The table without the flags and the grinning face, after the heart used lately.
    EXPECT_EQ(out.items.size(), 1 + emoji::table().size() - flags - 1);
}

}  // namespace
}  // namespace quick_panel
