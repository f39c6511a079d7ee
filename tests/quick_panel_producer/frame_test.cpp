// The producer's frame: modes and gates, the sections of the empty query,
// Go to Folder, and the order of the sections of a typed query.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using testing::rows_of;
using testing::titles;
using Strings = std::vector<std::string>;

TEST(PushSection, RecordsAHeaderOnlyForRows) {
    Items rows;
    Sections sections;
    push_section(rows, sections, "Empty", {});
    Items two;
    two.push_back(Item::Answer{"a", "a", "", "K", "s", 0});
    two.push_back(Item::Answer{"b", "b", "", "K", "s", 0});
    push_section(rows, sections, "Calendar", std::move(two));
    Items one;
    one.push_back(Item::Answer{"c", "c", "", "K", "s", 0});
    push_section(rows, sections, "Calendar", std::move(one));
    ASSERT_EQ(sections.size(), 2u);  // two sections of one title stay two headers
    EXPECT_EQ(sections[0].start, 0u);
    EXPECT_EQ(sections[1].start, 2u);
    EXPECT_EQ(rows.size(), 3u);
}

TEST(Frame, OtherModesListNothingYetAndColonWordsListEmoji) {
    Fixture f;
    for (Mode mode : {Mode::Clipboard, Mode::Screenshots, static_cast<Mode>(9)}) {
        const auto out = produce("2+2", mode, nullptr, {}, ui::StopFlag(), f.sources);
        EXPECT_TRUE(out.items.empty());
        EXPECT_TRUE(out.sections.empty());
    }
    // ":word" lists Emoji & Symbols alone.
    for (std::string_view q : {":smile", ": heart"}) {
        const auto out = f.run(q);
        EXPECT_EQ(titles(out), Strings{"Emoji and Symbols"}) << q;
        EXPECT_FALSE(out.items.empty()) << q;
        for (const auto& row : out.items)
            EXPECT_TRUE(row.is<Item::Emoji>()) << q;
    }
    // A lone colon goes on to the normal sections; a colon before digits is
    // a ports question, answered by its section alone (empty: nothing listens).
    f.sources.listeners = [] { return std::vector<listening::Listener>{}; };
    EXPECT_EQ(titles(f.run(":")), Strings{"Web"});
    EXPECT_EQ(titles(f.run(":8080")), Strings{});
}

TEST(EmptyQuery, RecentFavoritesAndApplications) {
    Fixture f;
    const std::string editor = f.app("editor.desktop", "Editor");
    f.app("viewer.desktop", "Viewer");
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(f.tmp.write("docs/file" + std::to_string(i) + ".txt", "x"));
    std::filesystem::remove(files[2]);
    for (const auto& p : files)
        f.recents.push_back(recent::Chosen::path(p));
    f.recents.insert(f.recents.begin() + 1, recent::Chosen::command("lock-screen"));
    const std::string folder_app = f.tmp.mkdir("docs/Thing.app");  // a folder, not an application here

    Extra extra;
    extra.favorites = {folder_app, f.tmp / "missing", editor};
    const auto out = f.run("  ", extra);
    EXPECT_EQ(titles(out), (Strings{"Recent", "Favorites", "Applications"}));
    // The deleted file and the command key give no rows; the eighth file fills the seventh place.
    EXPECT_EQ(rows_of(out, "Recent"), (Strings{files[0], files[1], files[3], files[4], files[5], files[6], files[7]}));
    EXPECT_EQ(rows_of(out, "Favorites"), (Strings{folder_app, "app:Editor"}));
    EXPECT_EQ(rows_of(out, "Applications"), (Strings{"app:Editor", "app:Viewer"}));
    const auto* app = out.items[out.sections[1].start + 1].as<Item::App>();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->entry.path, editor);
}

TEST(EmptyQuery, NoFavoritesNoHeaderAndASelectionShowsOnlyItsRows) {
    Fixture f;
    f.recents.push_back(recent::Chosen::path(f.tmp.write("a.txt")));
    EXPECT_EQ(titles(f.run("")), Strings{"Recent"});
    Extra extra;
    extra.selected = "some text";
    extra.favorites = {f.tmp / "a.txt"};
    const auto out = f.run("", extra);
    EXPECT_EQ(titles(out), Strings{"Selected Text"});
}

TEST(GoToFolder, TypedPathFirstThenCompletionsOnce) {
    Fixture f;
    const std::string base = f.tmp.mkdir("base");
    f.tmp.mkdir("base/alpha");
    f.tmp.mkdir("base/alps");
    f.tmp.mkdir("base/beta");
    const std::string app = f.tmp.write("base/tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\nExec=x\n");

    // An existing folder that is also its own completion is listed once, first.
    auto out = f.run(base + "/alp");
    EXPECT_EQ(titles(out), Strings{"Go to Folder"});
    EXPECT_EQ(rows_of(out, "Go to Folder"), (Strings{base + "/alpha", base + "/alps"}));
    out = f.run(base + "/alpha");
    EXPECT_EQ(rows_of(out, "Go to Folder"), (Strings{base + "/alpha"}));
    // A desktop entry typed as a path is an application row.
    out = f.run(app);
    EXPECT_EQ(rows_of(out, "Go to Folder"), (Strings{"app:Tool"}));
    // Nothing there: the header alone, and no other section.
    out = f.run(base + "/nothing-here/x");
    EXPECT_EQ(titles(out), Strings{"Go to Folder"});
    EXPECT_TRUE(out.items.empty());
}

TEST(GoToFolder, AtMostNineRowsAndTildeIsHome) {
    Fixture f;
    const std::string base = f.tmp.mkdir("many");
    for (int i = 0; i < 12; ++i)
        f.tmp.mkdir("many/d" + std::to_string(i));
    // Completions stop at 8; with the typed folder first that makes 9.
    auto out = f.run(base);
    EXPECT_EQ(out.items.size(), 1u);  // no trailing slash: only the folder itself (and its namesakes)
    out = f.run(base + "/");
    ASSERT_EQ(out.items.size(), 9u);
    EXPECT_TRUE(recent::same_path(rows_of(out, "Go to Folder").front(), base));

    const std::string home = std::getenv("HOME");
    std::filesystem::create_directories(home + "/Projects");
    out = f.run("~/Proj");
    EXPECT_EQ(rows_of(out, "Go to Folder"), (Strings{home + "/Projects"}));
}

TEST(Order, AnswersThenApplicationsThenWeb) {
    Fixture f;
    f.app("calculator.desktop", "Calculator");
    // "2+2": a calculation, no application matches.
    EXPECT_EQ(titles(f.run("2+2")), (Strings{"Calculator", "Web"}));
    // "calc": the application (a name prefix) before the weaker command match.
    EXPECT_EQ(titles(f.run("calc")), (Strings{"Applications", "Commands", "Web"}));
    EXPECT_EQ(rows_of(f.run("calc"), "Commands"), Strings{"Tip & Split the Bill"});
    // A bill and a kitchen question may come together with the others.
    const auto out = f.run("flip a coin");
    EXPECT_EQ(titles(out), (Strings{"Coin Flip", "Web"}));
}

TEST(Order, ApplicationVerbsEndTheResultEarly) {
    Fixture f;
    f.app("mail.desktop", "Mail");
    f.app("quitter.desktop", "Quitter");
    for (const char* q : {"quit mail", "quitting", "Force Quit mail", "uninstall mail", "restart mail", "reopen x"})
        EXPECT_EQ(titles(f.run(q)), Strings{}) << q;
    // Not verbs: "uninstall" and "restart" need their trailing space.
    EXPECT_EQ(titles(f.run("restart")), (Strings{"Commands", "Web"}));
    EXPECT_EQ(rows_of(f.run("restart"), "Commands").front(), "Restart");
    EXPECT_EQ(titles(f.run("mail")), (Strings{"Applications", "Commands", "Web"}));
}

TEST(Order, VerbCaseTable) {
    struct Case {
        const char* lowered;
        bool verb;
    } cases[] = {{"quit", true},        {"quitting", true}, {"force quitter", true}, {"uninstall", false},
                 {"uninstall x", true}, {"restart", false}, {"restart ", true},      {"relaunch a", true},
                 {"reopen b", true},    {"quick", false},   {" quit", false}};
    for (const auto& c : cases)
        EXPECT_EQ(verb_case(c.lowered), c.verb) << c.lowered;
}

TEST(Order, WebRowSearchesForTheTrimmedQuery) {
    Fixture f;
    const auto out = f.run("  caf\xC3\xA9 & co ");
    ASSERT_FALSE(out.items.empty());
    const auto* web = out.items.back().as<Item::Command>();
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->command.title,
              "Search the web for \u201C"
              "caf\xC3\xA9 & co\u201D");
    EXPECT_EQ(web->command.kind, "Web Search");
    const auto* open = web->command.run.as<commands::Run::OpenUrl>();
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->address.ends_with("/search?q=caf%C3%A9+%26+co")) << open->address;
}

TEST(Order, AStoppedQueryEndsEarly) {
    Fixture f;
    ui::StopFlag stop;
    stop.stop();
    const auto out = produce("2+2", Mode::Normal, nullptr, {}, stop, f.sources);
    EXPECT_TRUE(titles(out).empty());
}

}  // namespace
}  // namespace quick_panel
