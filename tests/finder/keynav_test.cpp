// Keyboard navigation of a tab: type-to-select (prefix window on an injected
// clock, byte-order fallback, non-ASCII names), the keys that may start it,
// Space and the preview, End, the tag shortcut's choice, and expand-all's
// tree listing with its cap.
#include "finder/keynav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "finder/finder.h"
#include "finder/made_up_tab.h"
#include "macos/files.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::TempDir;
using testing_support::wait_for;

TEST(TypeToSelect, MatchTable) {
    struct Case {
        std::vector<std::string> names;  // as shown, display order
        const char* typed;
        std::optional<std::size_t> want;
    };
    const Case cases[] = {
        {{"Readme.md", "report.pdf"}, "r", 0},
        {{"Readme.md", "report.pdf"}, "re", 0},
        {{"Readme.md", "report.pdf"}, "rep", 1},
        {{"apple", "nut", "zebra"}, "m", 1},  // smallest name after the prefix
        {{"apple", "nut", "zebra"}, "z", 2},
        {{"apple", "nut", "zebra"}, "zz", std::nullopt},
        {{"file9", "file10"}, "file1", 1},
        {{"file9", "file10"}, "file5", 0},  // byte order, not number order
        {{"b", "a", "b"}, "aa", 0},         // first of equal names wins
        {{"zeta", "b", "B"}, "a", 1},
        {{"Äpfel", "Zug"}, "ä", 0},  // Unicode lower-casing
        {{"Zug", "Ωmega"}, "ω", 1},
        {{"élan", "eel"}, "é", 0},  // no accent folding
        {{"élan", "zz"}, "f", 1},   // byte order: "zz" comes before "é" (0xC3 ...)
        {{"élan", "zz"}, "zzz", 0},
        {{}, "a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed ") + c.typed);
        std::vector<std::string> lowered;
        for (const auto& n : c.names)
            lowered.push_back(keys::lower(n));
        EXPECT_EQ(keys::type_match(lowered, c.typed), c.want);
    }
}

TEST(TypeToSelect, PrefixWindowOnAnInjectedClock) {
    const Clock::time_point t0{};
    EXPECT_EQ(keys::extend_prefix("", std::nullopt, t0, "B"), "b");
    EXPECT_EQ(keys::extend_prefix("b", t0, t0 + 900ms, "c"), "bc") << "exactly 900 ms keeps the prefix";
    EXPECT_EQ(keys::extend_prefix("b", t0, t0 + 901ms, "c"), "c");
    EXPECT_EQ(keys::extend_prefix("b", t0, t0 + 1s, "c"), "c");
    EXPECT_EQ(keys::extend_prefix("", t0, t0 + 10ms, "É"), "é");
}

TEST(TypeToSelect, WhichTextsCount) {
    const std::pair<const char*, bool> cases[] = {
        {"a", true},      {"A", true},         {"é", true},   {"7", true},     {"", false},
        {" ", false},     {"\t", false},       {"\r", false}, {"\x7f", false}, {"\xc2\x85", false},
        {"a\x01", false}, {"\xc2\xa0", false},  // no-break space: white space only
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(keys::selectable_text(text), want);
    }
}

TEST(TagShortcut, AddUnlessAllCarryIt) {
    auto entry = [](const char* path, std::vector<const char*> tags) {
        listing::Entry e;
        e.path = path;
        for (const char* t : tags)
            e.tags.push_back({listing::SharedText(t), 0});
        return e;
    };
    struct Case {
        const char* name;
        std::vector<listing::Entry> selected;
        std::size_t index;
        std::optional<bool> add;  // none: nothing happens
    };
    const Case cases[] = {
        {"one of two carries Red", {entry("/a", {"Red"}), entry("/b", {})}, 0, true},
        {"both carry Red", {entry("/a", {"Red", "Blue"}), entry("/b", {"Red"})}, 0, false},
        {"case counts", {entry("/a", {"red"})}, 0, true},
        {"gray is the seventh", {entry("/a", {"Gray"})}, 6, false},
        {"nothing selected", {}, 2, std::nullopt},
        {"no eighth tag", {entry("/a", {})}, 7, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto change = keys::tag_change(c.selected, c.index);
        ASSERT_EQ(change.has_value(), c.add.has_value());
        if (!change)
            continue;
        EXPECT_EQ(change->add, *c.add);
        EXPECT_EQ(change->name, keys::kTagShortcuts[c.index].name);
        EXPECT_EQ(change->paths.size(), c.selected.size());
    }
}

class Keys : public MadeUpTab {
protected:
    static keys::KeyPress key(const char* text) { return keys::KeyPress{text}; }
};

TEST_F(Keys, TypingSelectsByPrefixWithinTheWindow) {
    struct Step {
        const char* text;
        std::chrono::milliseconds after;  // since the previous key
        const char* want;                 // the selected name afterwards
    };
    const std::vector<Step> steps = {
        {"r", 0ms, "Readme.md"}, {"e", 100ms, "Readme.md"}, {"p", 100ms, "report.pdf"},
        {"b", 2000ms, "banana"}, {"c", 1000ms, "cherry"},  // a second later: a new prefix
        {"C", 900ms, "cherry"},                            // "cc": nothing starts with it, "cherry" sorts after
        {"z", 2000ms, "zebra"},  {"z", 10ms, "Été"},       // "zz": "été" sorts after it byte-wise
        {"É", 2000ms, "Été"},    {"ÿ", 2000ms, "Été"},     // nothing starts with or sorts after "ÿ"
    };
    auto tab = tab_with({"banana", "cherry", "Readme.md", "report.pdf", "zebra", "Été"});
    Clock::time_point now{};
    int scrolls = 0;
    QObject::connect(tab.get(), &Finder::scroll_requested, [&](int, Placement) { ++scrolls; });
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.text) + " -> " + s.want);
        now += s.after;
        EXPECT_TRUE(tab->key_down(key(s.text), now));
        auto sel = tab->selection_paths();
        ASSERT_EQ(sel.size(), 1u);
        EXPECT_EQ(sel.front(), std::string("/v/") + s.want);
    }
    EXPECT_EQ(scrolls, static_cast<int>(steps.size()) - 1) << "the unmatched key moves nothing";
}

TEST_F(Keys, ModifiersAndControlTextsLeaveTheSelection) {
    auto tab = tab_with({"alpha", "beta"});
    tab->select_only(1);
    keys::KeyPress option_a = key("a");
    option_a.option = true;
    keys::KeyPress ctrl_a = key("a");
    ctrl_a.control = true;
    const Clock::time_point t{};
    EXPECT_FALSE(tab->key_down(option_a, t));
    EXPECT_FALSE(tab->key_down(ctrl_a, t));
    EXPECT_FALSE(tab->key_down(key("\x1b"), t));
    EXPECT_FALSE(tab->key_down(key(""), t));
    EXPECT_EQ(tab->selection_paths(), std::vector<std::string>{"/v/beta"});
    EXPECT_TRUE(tab->typed.empty());
    EXPECT_TRUE(tab->key_down(key("A"), t)) << "shift-A selects like a";
    EXPECT_EQ(tab->selection_paths(), std::vector<std::string>{"/v/alpha"});
}

TEST_F(Keys, SpaceTogglesThePreviewAlsoWhenTypingSearches) {
    RecordingPreview preview;
    set_preview_port(&preview);
    settings::update([](settings::Settings& s) { s.typing_searches = true; });
    auto tab = tab_with({"one", "two"});
    tab->select_only(1);
    keys::KeyPress space = key(" ");
    space.space = true;
    ASSERT_TRUE(tab->key_down(space, Clock::time_point{}));
    ASSERT_TRUE(wait_for([&] { return preview.shown; }));
    EXPECT_EQ(preview.last, std::vector<std::string>{"/v/two"});
    ASSERT_TRUE(tab->key_down(space, Clock::time_point{}));
    ASSERT_TRUE(wait_for([&] { return !preview.shown; }));

    // A letter goes to the search field instead of selecting.
    int focus_asks = 0;
    QObject::connect(tab.get(), &Finder::search_focus_requested, [&] { ++focus_asks; });
    tab->query = "old";
    EXPECT_TRUE(tab->key_down(key("o"), Clock::time_point{}));
    EXPECT_EQ(tab->query, "o");
    EXPECT_EQ(focus_asks, 1);
    EXPECT_EQ(tab->selection_paths(), std::vector<std::string>{"/v/two"});
}

TEST_F(Keys, SelectEnd) {
    auto none = tab_with({});
    none->select_end();
    EXPECT_FALSE(none->cursor);

    auto tab = tab_with({"a", "b", "c"});
    tab->rows = {Line{listing::SharedText("Group"), 0}, Line{std::nullopt, 0}, Line{listing::SharedText("Other"), 0},
                 Line{std::nullopt, 1}, Line{std::nullopt, 2}};
    std::vector<int> scrolled;
    QObject::connect(tab.get(), &Finder::scroll_requested, [&](int row, Placement) { scrolled.push_back(row); });
    tab->select_end();
    EXPECT_EQ(tab->cursor, 2u);
    EXPECT_EQ(tab->selection_paths(), std::vector<std::string>{"/v/c"});
    EXPECT_EQ(scrolled, std::vector<int>{4});
}

TEST_F(Keys, TagShortcutTagsAllThenRemovesFromAll) {
    const std::string root = dir_.mkdir("tagged");
    dir_.write("tagged/one.txt", "1");
    dir_.write("tagged/two.txt", "2");
    if (macos::set_tags(root + "/one.txt", {"Red"}))
        GTEST_SKIP() << "this file system keeps no tags";
    auto tab = std::make_unique<Finder>(root, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab->items.size() == 2; }));
    auto names_of = [](const std::string& path) {
        std::vector<std::string> out;
        for (const auto& t : macos::tags(path))
            out.push_back(t.name);
        return out;
    };
    using V = std::vector<std::string>;
    tab->tag_shortcut(2);  // nothing selected: nothing happens
    EXPECT_EQ(names_of(root + "/two.txt"), V{});

    tab->select_only(0);
    tab->extend_to(1);
    tab->tag_shortcut(0);
    EXPECT_EQ(names_of(root + "/one.txt"), V{"Red"}) << "a single copy";
    EXPECT_EQ(names_of(root + "/two.txt"), V{"Red"});
    ASSERT_TRUE(wait_for([&] {
        return tab->items.size() == 2 &&
               std::all_of(tab->items.begin(), tab->items.end(), [](const auto& e) { return e.tags.size() == 1; });
    })) << "the shown items carry the new tags";

    ASSERT_EQ(tab->selection_paths().size(), 2u);
    tab->tag_shortcut(0);
    EXPECT_EQ(names_of(root + "/one.txt"), V{});
    EXPECT_EQ(names_of(root + "/two.txt"), V{});

    // A refusal shows the system's text as the notice and stops there.
    tab->set_tag({root + "/gone.txt", root + "/one.txt"}, "Blue", true);
    ASSERT_TRUE(tab->notice.has_value());
    EXPECT_FALSE(tab->notice->empty());
    EXPECT_EQ(names_of(root + "/one.txt"), V{}) << "nothing after the first failure";
}

TEST(ExpandAll, TreeListingStopsAtTheCap) {
    TempDir dir;
    // A chain a/b/c/d: depth first, so a cap of 2 lists a and b.
    dir.mkdir("chain/a/b/c/d");
    const std::string a = dir / "chain/a";
    auto two = keys::list_trees({a}, 2);
    EXPECT_EQ(two.size(), 2u);
    EXPECT_TRUE(two.count(a));
    EXPECT_TRUE(two.count(a + "/b"));
    // Unreadable or missing folders count as empty.
    auto missing = keys::list_trees({dir / "nope"});
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_TRUE(missing.begin()->second.empty());
}

TEST_F(Keys, ExpandAllListsFourHundredFoldersAndCollapsesOnlyBelow) {
    const std::string root = dir_.mkdir("tree");
    dir_.mkdir("tree/sel/.hidden/x");
    dir_.mkdir("tree/other/inner");
    for (int i = 0; i < 450; ++i)
        dir_.mkdir("tree/sel/d" + std::to_string(i));
    auto tab = std::make_unique<Finder>(root, std::nullopt, nullptr);
    ASSERT_TRUE(wait_for([&] { return tab->listed.has_value() && tab->items.size() == 2; }));
    tab->view = settings::ViewKind::List;
    auto index_of = [&](const std::string& path) {
        for (std::size_t i = 0; i < tab->items.size(); ++i)
            if (tab->items[i].path == path)
                return i;
        return tab->items.size();
    };
    tab->set_expanded(index_of(root + "/other"), true);
    ASSERT_TRUE(wait_for([&] { return tab->children.count(root + "/other") > 0; }));

    tab->select_only(index_of(root + "/sel"));
    tab->expand_all(true);
    ASSERT_TRUE(wait_for([&] { return tab->expanded.size() > 1 + 1; }));
    const std::string sel = root + "/sel";
    std::size_t below = std::count_if(tab->expanded.begin(), tab->expanded.end(),
                                      [&](const std::string& p) { return at_or_below(p, sel); });
    EXPECT_EQ(below, 400u) << "the selected folder and the first 399 the stack reaches";
    EXPECT_FALSE(tab->expanded.count(sel + "/.hidden")) << "hidden folders are not walked";
    EXPECT_TRUE(tab->expanded.count(root + "/other"));
    EXPECT_GT(tab->items.size(), 400u) << "the rows show the expanded trees";

    tab->select_only(index_of(sel));
    tab->expand_all(false);
    EXPECT_EQ(tab->expanded, (std::set<std::string>{root + "/other"})) << "the sibling stays expanded";
    EXPECT_TRUE(tab->children.count(sel)) << "listings stay cached";

    // Not in the List view: nothing happens.
    tab->view = settings::ViewKind::Icons;
    tab->select_only(index_of(sel));
    tab->expand_all(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->expanded.size(), 1u);
}

}  // namespace
}  // namespace finder
