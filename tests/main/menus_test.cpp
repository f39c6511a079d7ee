#include "main/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "ui/keymap.h"

namespace {

using Kind = menus::Item::Kind;

std::vector<std::string> titles(const menus::Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items)
        out.push_back(item.kind == Kind::Separator ? "-" : item.kind == Kind::Services ? "[Services]" : item.title);
    return out;
}

TEST(MenuBar, TitlesOrderAndSeparators) {
    const auto bar = menus::menu_bar("Trash");
    std::vector<std::string> names;
    for (const auto& m : bar)
        names.push_back(m.title);
    EXPECT_EQ(names, (std::vector<std::string>{"Tolvane", "File", "Edit", "View", "Go", "Window", "Help"}));
    EXPECT_EQ(titles(bar[0]),
              (std::vector<std::string>{"About Tolvane", "-", "Welcome to Tolvane\u2026", "-", "Settings\u2026",
                                        "Empty Trash", "-", "[Services]", "-", "Hide Tolvane", "Hide Others",
                                        "Show All", "-", "Close All Windows", "Quit Tolvane"}));
    EXPECT_EQ(titles(bar[2]), (std::vector<std::string>{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Move Item Here",
                                                        "Copy as Pathname", "Select All"}));
    EXPECT_EQ(titles(bar[5]), (std::vector<std::string>{"Minimize", "Zoom", "-", "Disk Usage", "-", "Show Previous Tab",
                                                        "Show Next Tab"}));
    EXPECT_EQ(titles(bar[6]), (std::vector<std::string>{"Search Tips", "Welcome to Tolvane\u2026", "-",
                                                        "Acknowledgements", "Show Log File"}));
    const std::map<std::string, std::pair<size_t, size_t>> sizes = {
        {"File", {26, 4}}, {"View", {23, 4}}, {"Go", {15, 2}}};
    for (const auto& m : bar) {
        auto it = sizes.find(m.title);
        if (it == sizes.end())
            continue;
        SCOPED_TRACE(m.title);
        size_t separators = 0;
        for (const auto& item : m.items)
            separators += item.kind == Kind::Separator;
        EXPECT_EQ(m.items.size(), it->second.first);
        EXPECT_EQ(separators, it->second.second);
    }
    // Two separators in a row in View, not one.
    EXPECT_EQ(bar[3].items[4].kind, Kind::Separator);
    EXPECT_EQ(bar[3].items[5].kind, Kind::Separator);
    EXPECT_EQ(bar[1].items[20].title, "Move to Trash");
    EXPECT_EQ(bar[4].items[11].title, "Trash");
}

// A row is offered only where it leads somewhere: "Check for Updates…" with
// an updater of our own, AirDrop with a way to send, Network with a way to
// find computers; iCloud Drive, Utilities and Library never.
TEST(MenuBar, RowsThatLeadNowhereStayOut) {
    struct Case {
        const char* label;
        menus::Offers offers;
        std::vector<std::string> app_head, go_places;
    };
    const std::vector<std::string> common = {"Recents", "Documents", "Desktop", "Downloads", "Home", "Computer"};
    auto places = [&](std::vector<std::string> extra) {
        std::vector<std::string> out = common;
        out.insert(out.end(), extra.begin(), extra.end());
        out.insert(out.end(), {"Applications", "Trash"});
        return out;
    };
    const Case cases[] = {
        {"nothing extra", {}, {"About Tolvane", "-"}, places({})},
        {"an updater", {true, false, false}, {"About Tolvane", "Check for Updates\u2026"}, places({})},
        {"a sender", {false, true, false}, {"About Tolvane", "-"}, places({"AirDrop"})},
        {"network browsing", {false, false, true}, {"About Tolvane", "-"}, places({"Network"})},
        {"everything", {true, true, true}, {"About Tolvane", "Check for Updates\u2026"}, places({"AirDrop", "Network"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto bar = menus::menu_bar("Trash", c.offers);
        const auto app = titles(bar[0]);
        EXPECT_EQ(std::vector<std::string>(app.begin(), app.begin() + 2), c.app_head);
        const auto go = titles(bar[4]);
        const auto first = std::find(go.begin(), go.end(), "Recents");
        const auto last = std::find(go.begin(), go.end(), "Trash");
        ASSERT_TRUE(first != go.end() && last != go.end());
        EXPECT_EQ(std::vector<std::string>(first, last + 1), c.go_places);
        EXPECT_EQ(go.back(), "Connect to Server\u2026");
        for (const auto& m : bar)
            for (const auto& item : m.items)
                for (const char* gone : {"iCloud Drive", "Utilities", "Library"})
                    EXPECT_NE(item.title, gone) << m.title;
    }
}

// Ctrl+Q quits, as in other Linux applications; Close All Windows has no key.
TEST(MenuBar, QuitHoldsTheQuitKey) {
    const auto bar = menus::menu_bar("Trash");
    const auto& app = bar[0].items;
    EXPECT_EQ(app.back().action, "tolvane::Quit");
    EXPECT_EQ(app.back().keys, std::vector<std::string>{"cmd-q"});
    EXPECT_TRUE(app[app.size() - 2].keys.empty());
    const auto keys = menus::application_keys();
    ASSERT_EQ(keys.front().keystroke, "cmd-q");
    EXPECT_EQ(keys.front().action, "tolvane::Quit");
}

// Cut is a Linux habit: Ctrl+X cuts items, or text in a text field.
TEST(MenuBar, EditRolesOnSixItemsWithCut) {
    const auto bar = menus::menu_bar("Trash");
    std::vector<std::string> with_role;
    for (const auto& m : bar)
        for (const auto& item : m.items) {
            if (item.role != menus::Role::None)
                with_role.push_back(item.title);
            if (item.title == "Cut") {
                EXPECT_EQ(item.role, menus::Role::Cut);
                EXPECT_EQ(item.action, "finder::CutItem");
                EXPECT_EQ(item.keys, std::vector<std::string>{"cmd-x"});
            }
        }
    EXPECT_EQ(with_role, (std::vector<std::string>{"Undo", "Redo", "Cut", "Copy", "Paste", "Select All"}));
}

TEST(MenuBar, BritishTrashWord) {
    const auto bar = menus::menu_bar("Rubbish");
    EXPECT_EQ(bar[0].items[5].title, "Empty Rubbish");
    EXPECT_EQ(bar[1].items[20].title, "Move to Rubbish");
    EXPECT_EQ(bar[4].items[11].title, "Rubbish");
}

TEST(MenuBar, MnemonicsTakeFreeLettersOnce) {
    auto bar = [](std::vector<std::string> titles) {
        std::vector<menus::Menu> out;
        for (auto& t : titles)
            out.push_back({std::move(t), {}});
        return out;
    };
    const struct {
        std::vector<std::string> titles;
        std::string taken;
        std::vector<std::string> want;
    } cases[] = {
        {{"File", "Edit", "View"}, "", {"&File", "&Edit", "&View"}},
        {{"File", "Find"}, "", {"&File", "F&ind"}},
        {{"File", "Edit"}, "f", {"F&ile", "&Edit"}},
        {{"Go", "Go"}, "", {"&Go", "G&o"}},
        {{"Ab", "Ba"}, "", {"&Ab", "&Ba"}},
        {{"Ab", "Ba", "A"}, "", {"&Ab", "&Ba", "A"}},
        {{"Save & Quit"}, "s", {"S&ave && Quit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want.front());
        EXPECT_EQ(menus::mnemonic_titles(bar(c.titles), [&](char l) { return c.taken.find(l) != std::string::npos; }),
                  c.want);
    }
    // The real bar: every title gets a letter of its own.
    const auto real = menus::mnemonic_titles(menus::menu_bar("Trash"), {});
    std::set<char> letters;
    for (const auto& title : real) {
        const auto amp = title.find('&');
        ASSERT_NE(amp, std::string::npos) << title;
        EXPECT_TRUE(letters.insert(static_cast<char>(std::tolower(title[amp + 1]))).second) << title;
    }
}

TEST(MenuBar, RowsTakeALetterOfTheirOwnWithinTheirMenu) {
    auto menu = [](std::vector<std::string> titles) {
        menus::Menu out{"M", {}};
        for (auto& t : titles)
            out.items.push_back(
                t.empty() ? menus::Item{}
                          : menus::Item{menus::Item::Kind::Action, std::move(t), {}, menus::Role::None, {}, {}});
        return out;
    };
    const struct {
        std::vector<std::string> titles;  // "" is a separator
        std::vector<std::string> want;
    } cases[] = {
        {{"Back", "Forward", "", "Home"}, {"&Back", "&Forward", "", "&Home"}},
        // A word's first letter before any other; then the title's letters in order.
        {{"Documents", "Desktop", "Downloads"}, {"&Documents", "D&esktop", "D&ownloads"}},
        {{"Go to Folder", "Connect to Server"}, {"&Go to Folder", "&Connect to Server"}},
        {{"Hide Tolvane", "Hide Others", "Show All"}, {"&Hide Tolvane", "Hide &Others", "&Show All"}},
        {{"Save & Quit", "Save"}, {"&Save && Quit", "S&ave"}},
        {{"Ab", "Ba", "ab"}, {"&Ab", "&Ba", "ab"}},
        {{"\u201cx\u201d 2"}, {"\u201c&x\u201d 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want.front());
        const menus::Menu m = menu(c.titles);
        const std::vector<char> letters = menus::row_mnemonics(m);
        ASSERT_EQ(letters.size(), c.titles.size());
        std::vector<std::string> got;
        for (std::size_t i = 0; i < c.titles.size(); ++i)
            got.push_back(c.titles[i].empty() ? "" : menus::marked(c.titles[i], letters[i]));
        EXPECT_EQ(got, c.want);
    }
    // A row named anew keeps its letter where the new title has it.
    EXPECT_EQ(menus::marked("Undo Rename of \u201ca.txt\u201d", 'u'), "&Undo Rename of \u201ca.txt\u201d");
    EXPECT_EQ(menus::marked("Close Tab", 'w'), "Close Tab");

    // The real menus: every row has a letter, none twice in one menu.
    for (const auto& m : menus::menu_bar("Trash", menus::Offers{true, true, true})) {
        const std::vector<char> letters = menus::row_mnemonics(m);
        std::set<char> seen;
        for (std::size_t i = 0; i < m.items.size(); ++i) {
            if (m.items[i].kind != menus::Item::Kind::Action)
                continue;
            SCOPED_TRACE(m.title + " > " + m.items[i].title);
            EXPECT_NE(letters[i], '\0');
            EXPECT_TRUE(seen.insert(letters[i]).second);
            EXPECT_NE(menus::marked(m.items[i].title, letters[i]).find('&'), std::string::npos);
        }
    }
}

// Every key the menu bar shows, with the bindings of the menu and the
// application: no two keystrokes share a Linux key, none lands on a key the
// desktop keeps, and every keystroke parses.
TEST(MenuBar, MergedKeyTableHasNoDuplicates) {
    std::vector<ui::Binding> merged;
    auto add = [&](const std::string& keystroke, const std::string& action, const std::string& context) {
        auto binding = ui::make_binding(keystroke, action, context);
        ASSERT_TRUE(binding.has_value()) << keystroke;
        merged.push_back(*binding);
    };
    for (const auto& m : menus::menu_bar("Trash"))
        for (const auto& item : m.items)
            for (const auto& key : item.keys)
                add(key, item.action, item.context);
    for (const auto& row : menus::menu_keys())
        add(row.keystroke, row.action, row.context);
    for (const auto& row : menus::application_keys())
        add(row.keystroke, row.action, row.context);
    EXPECT_GT(merged.size(), 70u);
    EXPECT_EQ(ui::key_conflicts(merged), std::vector<std::string>());
    // Nor a desktop's key, or one a slipped modifier away from one that
    // closes the window or ends the session.
    for (const auto& b : merged)
        for (const QKeyCombination key : b.keys()) {
            SCOPED_TRACE(b.action + " " + ui::linux_key_text(key));
            EXPECT_FALSE(ui::is_reserved(key));
            EXPECT_FALSE(ui::is_near_reserved(key));
        }
}

}  // namespace
