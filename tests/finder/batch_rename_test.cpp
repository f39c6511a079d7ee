// The Rename Items plan: new names per mode, checks, collisions and chains.

#include "finder/batch_rename.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace {

using finder::rename_items::Numbering;
using finder::rename_items::Plan;
using finder::rename_items::RenameItems;
using finder::rename_items::RenameMode;
using finder::rename_items::TextPlace;
using testing_support::TempDir;

const char* const bad_start = "Numbers start at a whole number, like 1.";

// A sheet over items made in `t` (a trailing "/" makes a folder).
RenameItems sheet(const TempDir& t, const std::vector<std::string>& names) {
    RenameItems r;
    for (std::string name : names) {
        bool folder = name.ends_with('/');
        if (folder) {
            name.pop_back();
            t.mkdir(name);
        } else {
            t.write(name, "x");
        }
        // A folder named like a package is a package, not a plain folder.
        r.items.push_back({t / name, folder && !name.ends_with(".app")});
    }
    return r;
}

// The new names of the plan's moves, by last component.
std::vector<std::pair<std::string, std::string>> names_of(const Plan& plan) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [from, to] : plan.moves)
        out.emplace_back(from.substr(from.rfind('/') + 1), to.substr(to.rfind('/') + 1));
    return out;
}

struct Case {
    std::string title;
    std::vector<std::string> items;
    RenameMode mode;
    TextPlace place;
    Numbering numbering;
    finder::rename_items::Texts texts;
    std::vector<std::pair<std::string, std::string>> moves;
    std::optional<std::string> problem;
    bool chained = false;
};

void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir t;
        RenameItems r = sheet(t, c.items);
        r.mode = c.mode;
        r.place = c.place;
        r.numbering = c.numbering;
        r.texts = c.texts;
        r.update_plan();
        EXPECT_EQ(names_of(r.plan), c.moves);
        EXPECT_EQ(r.plan.problem, c.problem);
        EXPECT_EQ(r.plan.chained, c.chained);
        for (const auto& [from, to] : r.plan.moves)
            EXPECT_EQ(from.substr(0, from.rfind('/')), to.substr(0, to.rfind('/')));
    }
}

TEST(BatchRenamePlan, NewNamesPerMode) {
    using M = RenameMode;
    using P = TextPlace;
    using N = Numbering;
    run_cases({
        {"opening: nothing changes",
         {"a.txt", "b.txt"},
         M::Replace,
         P::After,
         N::Index,
         {"", "", "", "", "1"},
         {},
         std::nullopt},
        {"replace searches the extension too",
         {"a.b.txt", "c"},
         M::Replace,
         P::After,
         N::Index,
         {".", "_", "", "", "1"},
         {{"a.b.txt", "a_b_txt"}},
         std::nullopt},
        {"replace is case-sensitive, left to right, no overlaps",
         {"aaaa.txt", "AAA"},
         M::Replace,
         P::After,
         N::Index,
         {"aa", "b", "", "", "1"},
         {{"aaaa.txt", "bb.txt"}},
         std::nullopt},
        {"add after keeps extensions, not of plain folders",
         {"report.pdf", "Letters.old/", "Tool.app/"},
         M::Add,
         P::After,
         N::Index,
         {"", "", " final", "", "1"},
         {{"report.pdf", "report final.pdf"}, {"Letters.old", "Letters.old final"}, {"Tool.app", "Tool final.app"}},
         std::nullopt},
        {"add before",
         {".profile", "x"},
         M::Add,
         P::Before,
         N::Index,
         {"", "", "x-", "", "1"},
         {{".profile", "x-.profile"}, {"x", "x-x"}},
         std::nullopt},
        {"notes. keeps its dot",
         {"notes.", "y"},
         M::Add,
         P::After,
         N::Index,
         {"", "", "2", "", "1"},
         {{"notes.", "notes2."}, {"y", "y2"}},
         std::nullopt},
        {"format after",
         {"b.png", "a.jpg"},
         M::Format,
         P::After,
         N::Index,
         {"", "", "", "", "1"},
         {{"b.png", "1.png"}, {"a.jpg", "2.jpg"}},
         std::nullopt},
        {"format counter",
         {"b.png", "a.jpg"},
         M::Format,
         P::After,
         N::Counter,
         {"", "", "", "", "1"},
         {{"b.png", "00001.png"}, {"a.jpg", "00002.jpg"}},
         std::nullopt},
        {"format before",
         {"b.png", "a.jpg"},
         M::Format,
         P::Before,
         N::Index,
         {"", "", "", "Photo ", "1"},
         {{"b.png", "1Photo .png"}, {"a.jpg", "2Photo .jpg"}},
         std::nullopt},
        {"counter beyond five digits",
         {"p", "q"},
         M::Format,
         P::After,
         N::Counter,
         {"", "", "", "", "123456"},
         {{"p", "123456"}, {"q", "123457"}},
         std::nullopt},
        {"start trimmed and signed",
         {"p", "q"},
         M::Format,
         P::After,
         N::Index,
         {"", "", "", "n", " +7\u3000"},
         {{"p", "n7"}, {"q", "n8"}},
         std::nullopt},
        {"an unchanged item still takes its number",
         {"a1", "x", "y"},
         M::Format,
         P::After,
         N::Index,
         {"", "", "", "a", "1"},
         {{"x", "a2"}, {"y", "a3"}},
         std::nullopt},
        {"the largest start",
         {"p", "q"},
         M::Format,
         P::After,
         N::Index,
         {"", "", "", "", "18446744073709551615"},
         {{"p", "18446744073709551615"}, {"q", "18446744073709551616"}},
         std::nullopt},
        {"typed texts are not trimmed",
         {"p", "q"},
         M::Add,
         P::After,
         N::Index,
         {"", "", " ", "", "1"},
         {{"p", "p "}, {"q", "q "}},
         std::nullopt},
    });
}

TEST(BatchRenamePlan, StartMustBeAWholeNumberInEveryMode) {
    for (std::string start : {"", "+", "-", "-1", "1.5", "twelve", "++1", "18446744073709551616", "1 2"}) {
        for (RenameMode mode : {RenameMode::Replace, RenameMode::Add, RenameMode::Format}) {
            SCOPED_TRACE("start '" + start + "' mode " + std::to_string(static_cast<int>(mode)));
            TempDir t;
            RenameItems r = sheet(t, {"a", "b"});
            r.mode = mode;
            r.texts = {"a", "c", "x", "y", start};
            r.update_plan();
            EXPECT_EQ(r.plan, (Plan{{}, std::string(bad_start), false}));
        }
    }
}

TEST(BatchRenamePlan, ChecksKeepTheMovesBefore) {
    using M = RenameMode;
    using P = TextPlace;
    using N = Numbering;
    run_cases({
        {"deleting the whole name",
         {"ab", "abab"},
         M::Replace,
         P::After,
         N::Index,
         {"ab", "", "", "", "1"},
         {},
         "A name can't be empty."},
        {"white space only",
         {"x1", "ab"},
         M::Replace,
         P::After,
         N::Index,
         {"ab", "\u00a0\u2003", "", "", "1"},
         {},
         "A name can't be empty."},
        {"a colon",
         {"ok", "also"},
         M::Add,
         P::After,
         N::Index,
         {"", "", "12:30", "", "1"},
         {},
         "Names can't contain “/” or “:”."},
        {"empty after a good move",
         {"aq", "q"},
         M::Replace,
         P::After,
         N::Index,
         {"q", "", "", "", "1"},
         {{"aq", "a"}},
         "A name can't be empty."},
        {"a slash on the second item",
         {"q1", "q2"},
         M::Replace,
         P::After,
         N::Index,
         {"2", "/", "", "", "1"},
         {},
         "Names can't contain “/” or “:”."},
        {"hidden",
         {".profile", "a"},
         M::Add,
         P::Before,
         N::Index,
         {"", "", ".", "", "1"},
         {},
         "Names can't start with “.”: those are hidden."},
        // One byte past the file system's longest name (255 here), then
        // exactly the longest: only the first is refused, before anything
        // is renamed.
        {"too long",
         {"b", "ab"},
         M::Add,
         P::After,
         N::Index,
         {"", "", std::string(254, 'x'), "", "1"},
         {{"b", "b" + std::string(254, 'x')}},
         "The name is too long: names here can be at most 255 bytes, and this one is 256. Please choose a shorter "
         "name."},
        {"the longest name",
         {"a", "b"},
         M::Add,
         P::Before,
         N::Index,
         {"", "", std::string(254, 'x'), "", "1"},
         {{"a", std::string(254, 'x') + "a"}, {"b", std::string(254, 'x') + "b"}},
         std::nullopt},
        {"hidden after a good move",
         {"ab", "b"},
         M::Replace,
         P::After,
         N::Index,
         {"b", ".b", "", "", "1"},
         {{"ab", "a.b"}},
         "Names can't start with “.”: those are hidden."},
    });
}

TEST(BatchRenamePlan, MovesBeforeAFailingItemStay) {
    TempDir t;
    RenameItems r = sheet(t, {"one", "two", "three"});
    r.mode = RenameMode::Replace;
    r.texts = {"t", "/", "", "", "1"};
    // "one" is unchanged, "two" fails at once.
    r.update_plan();
    EXPECT_TRUE(r.plan.moves.empty());
    r.texts = {"o", "0", "", "", "1"};
    r.items.push_back({t / "w:o", false});  // a name that will keep its colon
    t.write("w:o", "x");
    r.update_plan();
    EXPECT_EQ(names_of(r.plan), (std::vector<std::pair<std::string, std::string>>{{"one", "0ne"}, {"two", "tw0"}}));
    EXPECT_EQ(r.plan.problem, std::optional<std::string>("Names can't contain “/” or “:”."));
}

TEST(BatchRenamePlan, CollisionsIgnoreLetterCase) {
    using M = RenameMode;
    using P = TextPlace;
    using N = Numbering;
    finder::rename_items::Texts drop_x = {"X", "", "", "", "1"};
    run_cases({
        {"the later name, as built",
         {"NotesX.txt", "notesX.txt"},
         M::Replace,
         P::After,
         N::Index,
         drop_x,
         {{"NotesX.txt", "Notes.txt"}, {"notesX.txt", "notes.txt"}},
         "More than one item would be named “notes.txt”."},
        {"umlauts",
         {"ÄRGERX", "ärgerX"},
         M::Replace,
         P::After,
         N::Index,
         drop_x,
         {{"ÄRGERX", "ÄRGER"}, {"ärgerX", "ärger"}},
         "More than one item would be named “ärger”."},
        {"greek",
         {"ΣΟΦΙΑX", "σοφιαX"},
         M::Replace,
         P::After,
         N::Index,
         drop_x,
         {{"ΣΟΦΙΑX", "ΣΟΦΙΑ"}, {"σοφιαX", "σοφια"}},
         "More than one item would be named “σοφια”."},
        {"dotted capital I lowers to i and a combining dot",
         {"İXa", "i\u0307Xa"},
         M::Replace,
         P::After,
         N::Index,
         drop_x,
         {{"İXa", "İa"}, {"i\u0307Xa", "i\u0307a"}},
         "More than one item would be named “i\u0307a”."},
        {"sharp s is not ss when lowering",
         {"StraßeX", "STRASSEX"},
         M::Replace,
         P::After,
         N::Index,
         drop_x,
         {{"StraßeX", "Straße"}, {"STRASSEX", "STRASSE"}},
         std::nullopt},
    });

    // The same name in two folders is fine.
    TempDir t;
    RenameItems r;
    for (const char* n : {"left/NotesX", "right/notesX"}) {
        t.write(n, "x");
        r.items.push_back({t / n, false});
    }
    r.texts = drop_x;
    r.update_plan();
    EXPECT_EQ(r.plan.moves.size(), 2u);
    EXPECT_FALSE(r.plan.problem);
}

TEST(BatchRenamePlan, NamesOnDiskChainsAndTakenNames) {
    using M = RenameMode;
    using P = TextPlace;
    using N = Numbering;
    // Swapping two names: each new name is the other item's.
    run_cases({
        {"swap",
         {"2.txt", "1.txt"},
         M::Format,
         P::After,
         N::Index,
         {"", "", "", "", "1"},
         {{"2.txt", "1.txt"}, {"1.txt", "2.txt"}},
         std::nullopt,
         true},
        {"a rotation of three",
         {"b", "c", "a"},
         M::Format,
         P::Before,
         N::Index,
         {"", "", "", "", "1"},
         {{"b", "1"}, {"c", "2"}, {"a", "3"}},
         std::nullopt,
         false},
        {"an unchanged item keeps its name",
         {"x", "y"},
         M::Replace,
         P::After,
         N::Index,
         {"y", "x", "", "", "1"},
         {{"y", "x"}},
         "The name “x” is already taken."},
    });

    TempDir t;
    RenameItems r = sheet(t, {"a", "b"});
    t.write("c", "someone else's");
    r.texts = {"a", "c", "", "", "1"};
    r.update_plan();
    EXPECT_EQ(names_of(r.plan), (std::vector<std::pair<std::string, std::string>>{{"a", "c"}}));
    EXPECT_EQ(r.plan.problem, std::optional<std::string>("The name “c” is already taken."));

    // A dangling link takes its name too.
    ASSERT_EQ(::symlink("nowhere", (t / "d").c_str()), 0);
    r.texts = {"b", "d", "", "", "1"};
    r.update_plan();
    EXPECT_EQ(r.plan.problem, std::optional<std::string>("The name “d” is already taken."));

    // The item itself under its new name (a volume that ignores case, played
    // here by a second hard link): not taken, not chained.
    TempDir c;
    RenameItems photo = sheet(c, {"Photo.JPG", "other"});
    ASSERT_EQ(::link((c / "Photo.JPG").c_str(), (c / "Photo.jpg").c_str()), 0);
    photo.texts = {"JPG", "jpg", "", "", "1"};
    photo.update_plan();
    EXPECT_EQ(names_of(photo.plan), (std::vector<std::pair<std::string, std::string>>{{"Photo.JPG", "Photo.jpg"}}));
    EXPECT_FALSE(photo.plan.problem);
    EXPECT_FALSE(photo.plan.chained);

    // A chain found before a taken name stays set.
    TempDir k;
    RenameItems chain = sheet(k, {"2", "1", "z"});
    k.write("3", "outside");
    chain.mode = RenameMode::Format;
    chain.texts = {"", "", "", "", "1"};
    chain.update_plan();
    EXPECT_EQ(chain.plan.problem, std::optional<std::string>("The name “3” is already taken."));
    EXPECT_TRUE(chain.plan.chained);
    EXPECT_EQ(chain.plan.moves.size(), 3u);
}

TEST(BatchRenamePlan, LowerCasing) {
    using finder::rename_items::lower_case;
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Notes.TXT", "notes.txt"},
        {"ÄRGER", "ärger"},
        {"İ", "i\u0307"},          // one letter becomes two code points
        {"ΟΔΟΣ", "οδος"},          // a final capital sigma lowers to the final form
        {"ΣΑ", "σα"},              // not at the end of a word
        {"ΟΔΟΣ.TXT", "οδοσ.txt"},  // a dot is case-ignorable: the word goes on
        {"Σ", "σ"},                // alone: no cased letter before it
        {"Straße", "straße"},
        {"caf\xe9", "caf\ufffd"},  // invalid bytes read as U+FFFD
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(lower_case(c.in), c.out);
    }
}

TEST(BatchRenamePlan, TextHelpers) {
    using finder::rename_items::parse_start;
    using finder::rename_items::trim_white_space;
    EXPECT_EQ(trim_white_space("\u2028\t x y \u00a0\u3000"), "x y");
    EXPECT_EQ(trim_white_space("\u200bx"), "\u200bx");  // a zero-width space is no White_Space
    EXPECT_EQ(trim_white_space("\xff "), "\xff");
    EXPECT_EQ(parse_start("\u2003 42\u0085"), std::optional<std::uint64_t>(42));
    EXPECT_EQ(parse_start("007"), std::optional<std::uint64_t>(7));
    EXPECT_EQ(parse_start("\u0661"), std::nullopt);  // only ASCII digits
    EXPECT_EQ(finder::rename_items::name_parts("Tool.app", false),
              std::make_pair(std::string("Tool"), std::string(".app")));
    EXPECT_EQ(finder::rename_items::name_parts("My.Folder", true),
              std::make_pair(std::string("My.Folder"), std::string()));
}

}  // namespace

namespace {

// The sheet's items: the shown entries asked for, in shown order, paths
// compared by components; a package is no plain folder.
TEST(BatchRenameItems, TheShownEntriesAskedForInShownOrder) {
    TempDir t;
    auto entry = [](std::string path, bool dir) {
        listing::Entry e;
        e.path = std::move(path);
        e.is_dir = dir;
        return e;
    };
    const std::string tools = t.mkdir("Tools"), mail = t.mkdir("Mail.app");
    const std::string a = t.write("a.txt", "a"), z = t.write("z.txt", "z");
    const std::vector<listing::Entry> shown = {entry(a, false), entry(tools, true), entry(mail, true), entry(z, false)};
    const auto items = finder::rename_items::items_of(shown, {z, mail + "/", t / "./Tools", t / "elsewhere"});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].path, tools);
    EXPECT_TRUE(items[0].plain_folder);
    EXPECT_EQ(items[1].path, mail);
    EXPECT_FALSE(items[1].plain_folder) << "a package";
    EXPECT_EQ(items[2].path, z);
    EXPECT_FALSE(items[2].plain_folder);
}

}  // namespace
