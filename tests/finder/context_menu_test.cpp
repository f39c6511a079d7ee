// The context menus as data: rows, separators, enabled and checked flags,
// alternates and the commands the rows carry, for the item, background and
// sidebar menus.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "finder/menu/context_menu.h"
#include "finder/menu/menu_model.h"
#include "style/texts.h"
#include "support/temp_dir.h"

namespace menu = finder::menu;
using finder::places::Virtual;
using finder::places::VirtualKind;

namespace {

// The menus name the file viewer through the platform text table.
const std::string kShowIn = style::local_text("Show in Finder");

// One row as text: submenu entries indented, "---" for separators, ">" after
// a submenu header, then [off], [x] and [alt] for the flags.
std::string line(const macos::MenuItem& row) {
    std::string s = row.in_submenu ? "  " : "";
    if (!row.title)
        return s + "---";
    s += *row.title;
    if (row.tag < 0)
        s += " >";
    if (!row.enabled)
        s += " [off]";
    if (row.checked)
        s += " [x]";
    if (row.alternate)
        s += " [alt]";
    return s;
}

std::vector<std::string> lines_without_fill(menu::Menu m) {
    m.trim();
    std::vector<std::string> out;
    for (const auto& row : m.items())
        out.push_back(line(row));
    return out;
}

// The menu with its waiting submenus filled.
std::vector<std::string> lines(menu::Menu m) {
    m.fill_now();
    return lines_without_fill(std::move(m));
}

// The Tags submenu with the given tags checked.
std::vector<std::string> tags(const std::set<std::string>& checked = {}) {
    std::vector<std::string> out{"Tags >"};
    for (const char* name : {"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"})
        out.push_back(std::string("  ") + name + (checked.count(name) ? " [x]" : ""));
    return out;
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

listing::Entry file(std::string path) {
    listing::Entry e;
    e.name = listing::SharedText(finder::last_component(path));
    e.path = std::move(path);
    return e;
}

listing::Entry folder(std::string path) {
    listing::Entry e = file(std::move(path));
    e.is_dir = true;
    return e;
}

// Answers of a made-up system: applications per file, ejectable volume roots,
// ".app" folders as packages.
struct FakeSystem {
    std::map<std::string, std::vector<std::string>> apps;
    std::set<std::string> ejectable;
    std::set<std::string> refused;
    std::optional<std::vector<std::uint8_t>> quick;

    menu::ItemServices services() const {
        menu::ItemServices s;
        s.apps_for = [this](const std::string& p) {
            auto it = apps.find(p);
            return it == apps.end() ? std::vector<std::string>{} : it->second;
        };
        s.app_name = [](const std::string& app) { return finder::last_component(app); };
        s.volume_flags = [this](const std::string& p) { return ejectable.count(p) ? 3 : 0; };
        s.is_package = [](const std::string& p) { return p.ends_with(".app"); };
        s.uninstall_refused = [this](const std::string& p) -> std::optional<std::string> {
            if (refused.count(p))
                return "comes with the system";
            return std::nullopt;
        };
        if (quick)
            s.quick_actions = [this](const std::vector<listing::Entry>&) { return *quick; };
        return s;
    }
};

const menu::ToolNames kTools{"Terminal", "Editor"};

menu::TabState plain_tab(std::string folder = "/home/u/Documents") {
    menu::TabState t;
    t.folder = std::move(folder);
    return t;
}

menu::TabState place_tab(VirtualKind kind) {
    menu::TabState t = plain_tab();
    t.place = Virtual{kind, {}};
    t.in_trash = kind == VirtualKind::Trash;
    return t;
}

menu::TabState search_tab() {
    menu::TabState t = plain_tab();
    t.searching = true;
    return t;
}

}  // namespace

TEST(MenuBuilder, SeparatorRule) {
    menu::Menu m;
    m.separator();  // nothing before it
    m.add("A", menu::Command::QuickLook{});
    m.separator();
    m.separator();  // never two in a row
    m.submenu("Sub");
    m.separator();  // never first in a submenu
    m.add("B", menu::Command::QuickLook{});
    m.separator();  // inside the submenu, after its entry
    m.end_submenu();
    m.separator();  // dropped: the last row is a separator
    m.add("C", menu::Command::QuickLook{});
    m.separator();
    m.separator();
    EXPECT_EQ(m.items().size(), 7u);  // the last separator stays until trim
    EXPECT_EQ(lines(m), (std::vector<std::string>{"A", "---", "Sub >", "  B", "  ---", "C"}));
}

TEST(MenuBuilder, TagsIndexCommandsAndHeadersNone) {
    menu::Menu m;
    m.add("A", menu::Command::EmptyTrash{});
    m.submenu("Sub");
    m.add("B", menu::Command::Rename{"/x"});
    m.end_submenu();
    m.separator();
    const auto& rows = m.items();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].tag, 0);
    EXPECT_EQ(rows[1].tag, -1);
    EXPECT_EQ(rows[2].tag, 1);
    EXPECT_EQ(rows[3].tag, 0);
    EXPECT_FALSE(rows[3].enabled);
    ASSERT_NE(m.command_of(1), nullptr);
    EXPECT_EQ(std::get<menu::Command::Rename>(m.command_of(1)->value).path, "/x");
    EXPECT_EQ(m.command_of(-1), nullptr);  // a header's tag, read unsigned, is past the end
    EXPECT_EQ(m.command_of(2), nullptr);
}

TEST(ItemMenu, RowsPerScenario) {
    FakeSystem sys;
    sys.apps["/d/notes.txt"] = {"/apps/Gedit", "/apps/Kate"};
    sys.ejectable.insert("/media/USB");
    sys.refused.insert("/opt/System.app");

    auto tools_and_trash = std::vector<std::string>{"---", "Open in Terminal", "Open in Editor", "---",
                                                    "Move to Trash", "Delete Immediately\u2026 [alt]", "---"};
    struct Case {
        const char* name;
        menu::TabState tab;
        std::vector<listing::Entry> entries;
        std::optional<std::string> other_pane;
        std::vector<std::string> expected;
    };
    listing::Entry link = file("/d/shortcut.txt");
    link.is_alias = true;
    listing::Entry server = folder("/net/files");
    server.server = listing::SharedText("smb://files.local");
    std::vector<listing::Entry> many;
    for (int i = 0; i < 1200; ++i)
        many.push_back(file("/t/f" + std::to_string(i) + ".txt"));
    const std::vector<Case> cases = {
        {"one text file",
         plain_tab(),
         {file("/d/notes.txt")},
         std::nullopt,
         join({{"Open", "Open With >", "  Gedit (default)", "  ---", "  Kate"},
               tools_and_trash,
               {"Get Info", "Rename", "Compress \u201cnotes.txt\u201d", "Duplicate", "Make Alias",
                "Quick Look \u201cnotes.txt\u201d", "---", "Cut \u201cnotes.txt\u201d", "Copy \u201cnotes.txt\u201d",
                "Copy \u201cnotes.txt\u201d as Pathname [alt]", "---"},
               tags(),
               {"---", kShowIn}})},
        {"three files in the Trash",
         place_tab(VirtualKind::Trash),
         {file("/t/a.txt"), file("/t/b.txt"), file("/t/c.txt")},
         std::nullopt,
         join({{"Open", "---", "Put Back", "Delete Immediately\u2026", "Empty Trash", "---", "Get Info",
                "Quick Look \u201ca.txt\u201d", "---", "Copy 3 Items", "Copy 3 Items as Pathnames [alt]", "---"},
               tags()})},
        {"1,200 files in the Trash: the count with a thousands separator", place_tab(VirtualKind::Trash), many,
         std::nullopt,
         join({{"Open", "---", "Put Back", "Delete Immediately\u2026", "Empty Trash", "---", "Get Info",
                "Quick Look \u201cf0.txt\u201d", "---", "Copy 1,200 Items", "Copy 1,200 Items as Pathnames [alt]",
                "---"},
               tags()})},
        {"one folder in the Trash: no Rename, Compress, Duplicate or alias",
         place_tab(VirtualKind::Trash),
         {folder("/t/Old")},
         std::nullopt,
         join({{"Open", "Open in New Tab", "Open in Other Pane", "---", "Put Back", "Delete Immediately\u2026",
                "Empty Trash", "---", "Get Info", "Quick Look \u201cOld\u201d", "---", "Copy \u201cOld\u201d",
                "Copy \u201cOld\u201d as Pathname [alt]", "---"},
               tags(),
               {"---", "Show in Enclosing Folder", "Add to Sidebar", kShowIn}})},
        {"one plain folder",
         plain_tab(),
         {folder("/d/Projects")},
         std::nullopt,
         join({{"Open", "Open in New Tab", "Open in Other Pane"},
               tools_and_trash,
               {"Get Info", "Rename", "Compress \u201cProjects\u201d", "Duplicate", "Make Alias",
                "Quick Look \u201cProjects\u201d", "---", "Cut \u201cProjects\u201d", "Copy \u201cProjects\u201d",
                "Copy \u201cProjects\u201d as Pathname [alt]", "---"},
               tags(),
               {"---", "Add to Sidebar", kShowIn}})},
        {"an ejectable volume root",
         plain_tab("/media"),
         {folder("/media/USB")},
         std::nullopt,
         join({{"Open", "Open in New Tab", "Open in Other Pane"},
               tools_and_trash,
               {"Get Info", "Rename", "Compress \u201cUSB\u201d", "Duplicate", "Make Alias",
                "Quick Look \u201cUSB\u201d", "---", "Cut \u201cUSB\u201d", "Copy \u201cUSB\u201d",
                "Copy \u201cUSB\u201d as Pathname [alt]", "---"},
               tags(),
               {"---", "Add to Sidebar", kShowIn, "---", "Eject \u201cUSB\u201d"}})},
        {"an application bundle",
         plain_tab("/opt"),
         {folder("/opt/Editor.app")},
         std::nullopt,
         join({{"Open", "Uninstall\u2026", "Show Package Contents"},
               tools_and_trash,
               {"Get Info", "Rename", "Compress \u201cEditor.app\u201d", "Duplicate", "Make Alias",
                "Quick Look \u201cEditor.app\u201d", "---", "Cut \u201cEditor.app\u201d", "Copy \u201cEditor.app\u201d",
                "Copy \u201cEditor.app\u201d as Pathname [alt]", "---"},
               tags(),
               {"---", kShowIn}})},
        {"a refused application bundle",
         plain_tab("/opt"),
         {folder("/opt/System.app")},
         std::nullopt,
         join({{"Open", "Show Package Contents"},
               tools_and_trash,
               {"Get Info", "Rename", "Compress \u201cSystem.app\u201d", "Duplicate", "Make Alias",
                "Quick Look \u201cSystem.app\u201d", "---", "Cut \u201cSystem.app\u201d", "Copy \u201cSystem.app\u201d",
                "Copy \u201cSystem.app\u201d as Pathname [alt]", "---"},
               tags(),
               {"---", kShowIn}})},
        {"a desktop entry no application opens, an application that may be uninstalled",
         plain_tab(),
         {file("/d/run.desktop")},
         std::nullopt,
         join({{"Open", "Uninstall\u2026"},
               tools_and_trash,
               {"Get Info", "Rename", "Compress \u201crun.desktop\u201d", "Duplicate", "Make Alias",
                "Quick Look \u201crun.desktop\u201d", "---", "Cut \u201crun.desktop\u201d",
                "Copy \u201crun.desktop\u201d", "Copy \u201crun.desktop\u201d as Pathname [alt]", "---"},
               tags(),
               {"---", kShowIn}})},
        {"an archive with a plain folder in the other pane",
         plain_tab(),
         {file("/d/a.zip")},
         "/other",
         join({{"Open"},
               tools_and_trash,
               {"Get Info", "Rename", "Compress \u201ca.zip\u201d", "Extract \u201ca.zip\u201d",
                "Extract to Other Pane", "Duplicate", "Make Alias", "Quick Look \u201ca.zip\u201d", "---",
                "Cut \u201ca.zip\u201d", "Copy \u201ca.zip\u201d", "Copy \u201ca.zip\u201d as Pathname [alt]", "---"},
               tags(),
               {"---", kShowIn}})},
        {"two archives, one pane",
         plain_tab(),
         {file("/d/a.zip"), file("/d/b.tar.gz")},
         std::nullopt,
         join({{"Open"},
               tools_and_trash,
               {"Get Info", "Rename\u2026", "Compress 2 Items", "Extract 2 Items", "Duplicate", "Make Aliases",
                "Quick Look \u201ca.zip\u201d", "New Folder with Selection (2 Items)", "---", "Cut 2 Items",
                "Copy 2 Items", "Copy 2 Items as Pathnames [alt]", "---"},
               tags()})},
        {"a link found by a search",
         search_tab(),
         {link},
         std::nullopt,
         join({{"Open"},
               tools_and_trash,
               {"Get Info", "Rename", "Compress \u201cshortcut.txt\u201d", "Duplicate", "Make Alias",
                "Quick Look \u201cshortcut.txt\u201d", "---", "Cut \u201cshortcut.txt\u201d",
                "Copy \u201cshortcut.txt\u201d", "Copy \u201cshortcut.txt\u201d as Pathname [alt]", "---"},
               tags(),
               {"---", "Show Original", kShowIn}})},
        {"two search results",
         search_tab(),
         {file("/d/x.txt"), file("/e/y.txt")},
         std::nullopt,
         join({{"Open"},
               tools_and_trash,
               {"Get Info", "Rename\u2026", "Compress 2 Items", "Duplicate", "Make Aliases",
                "Quick Look \u201cx.txt\u201d", "---", "Cut 2 Items", "Copy 2 Items", "Copy 2 Items as Pathnames [alt]",
                "---"},
               tags()})},
        {"a file shown in Recents",
         place_tab(VirtualKind::Recents),
         {file("/d/x.txt")},
         std::nullopt,
         join({{"Open"},
               tools_and_trash,
               {"Get Info", "Rename", "Compress \u201cx.txt\u201d", "Duplicate", "Make Alias",
                "Quick Look \u201cx.txt\u201d", "---", "Cut \u201cx.txt\u201d", "Copy \u201cx.txt\u201d",
                "Copy \u201cx.txt\u201d as Pathname [alt]", "---"},
               tags(),
               {"---", "Show in Enclosing Folder", kShowIn}})},
        {"a network server",
         place_tab(VirtualKind::Network),
         {server},
         std::nullopt,
         join({{"Open", "---", "Move to Trash", "Delete Immediately\u2026 [alt]", "---", "Get Info", "Rename",
                "Compress \u201cfiles\u201d", "Duplicate", "Make Alias", "Quick Look \u201cfiles\u201d", "---",
                "Copy \u201cfiles\u201d", "Copy \u201cfiles\u201d as Pathname [alt]", "---"},
               tags(),
               {"---", "Show in Enclosing Folder"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(menu::item_menu(c.tab, c.entries, kTools, c.other_pane, "Trash", sys.services())),
                  c.expected);
    }
}

TEST(ItemMenu, KeysAndCommandsCarryTheirData) {
    FakeSystem sys;
    sys.apps["/d/a.zip"] = {"/apps/Ark"};
    const std::vector<listing::Entry> entries{file("/d/a.zip")};
    menu::Menu m = menu::item_menu(plain_tab(), entries, kTools, "/other", "Trash", sys.services());
    m.fill_now();

    struct Row {
        std::string title;
        std::string key;
        std::uint64_t modifiers;
    };
    const std::vector<Row> keyed = {
        {"Open", "o", menu::kCommand},
        {"Open in Terminal", "t", menu::kOption | menu::kCommand},
        {"Open in Editor", "e", menu::kOption | menu::kCommand},
        {"Move to Trash", "\b", menu::kCommand},
        {"Delete Immediately\u2026", "\b", menu::kOption | menu::kCommand},
        {"Get Info", "i", menu::kCommand},
        {"Duplicate", "d", menu::kCommand},
        {"Quick Look \u201ca.zip\u201d", "y", menu::kCommand},
        {"Cut \u201ca.zip\u201d", "x", menu::kCommand},
        {"Copy \u201ca.zip\u201d", "c", menu::kCommand},
        {"Copy \u201ca.zip\u201d as Pathname", "c", menu::kOption | menu::kCommand},
        {"Rename", "", 0},
    };
    for (const auto& r : keyed) {
        SCOPED_TRACE(r.title);
        const macos::MenuItem* row = m.find(r.title);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->key, r.key);
        EXPECT_EQ(row->modifiers, r.modifiers);
    }

    const auto command = [&](std::string_view title) -> const menu::Command& {
        const macos::MenuItem* row = m.find(title);
        EXPECT_NE(row, nullptr);
        return *m.command_of(row->tag);
    };
    const menu::Paths paths{"/d/a.zip"};
    const auto& with = std::get<menu::Command::OpenWith>(command("Ark (default)").value);
    EXPECT_EQ(with.application, "/apps/Ark");
    EXPECT_EQ(with.paths, paths);
    EXPECT_EQ(m.find("Ark (default)")->icon->native(), "/apps/Ark");
    const auto& to_other = std::get<menu::Command::Extract>(command("Extract to Other Pane").value);
    EXPECT_EQ(to_other.destination, std::optional<std::string>("/other"));
    EXPECT_EQ(to_other.paths, paths);
    EXPECT_FALSE(std::get<menu::Command::Extract>(command("Extract \u201ca.zip\u201d").value).destination);
    EXPECT_EQ(std::get<menu::Command::OpenInTool>(command("Open in Editor").value).kind, 1);
    EXPECT_EQ(std::get<menu::Command::Open>(command("Open").value).entries.front().path, "/d/a.zip");
    EXPECT_EQ(std::get<menu::Command::MoveToTrash>(command("Move to Trash").value).paths, paths);
    EXPECT_EQ(std::get<menu::Command::Cut>(command("Cut \u201ca.zip\u201d").value).paths, paths);
    EXPECT_EQ(std::get<menu::Command::ShowInFinder>(command(kShowIn).value).path, "/d/a.zip");
}

// Open With is built waiting: the applications are read only when asked,
// then take the place of the greyed row, or the submenu goes when none opens
// the file.
TEST(ItemMenu, OpenWithWaitsForItsRows) {
    FakeSystem sys;
    sys.apps["/d/notes.txt"] = {"/apps/Gedit", "/apps/Kate"};
    struct Case {
        const char* path;
        std::vector<std::string> filled;
    } cases[] = {
        {"/d/notes.txt", {"Open", "Open With >", "  Gedit (default)", "  ---", "  Kate", "---", "Move to Trash"}},
        {"/d/other.txt", {"Open", "---", "Move to Trash"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        bool read = false;
        menu::ItemServices services = sys.services();
        services.apps_for = [&, real = services.apps_for](const std::string& p) {
            read = true;
            return real(p);
        };
        menu::Menu m = menu::item_menu(plain_tab(), {file(c.path)}, {}, std::nullopt, "Trash", services);
        EXPECT_FALSE(read);
        const std::vector<std::string> waiting = lines_without_fill(m);
        EXPECT_EQ(std::vector<std::string>(waiting.begin(), waiting.begin() + 5),
                  (std::vector<std::string>{"Open", "Open With >", "  \u2026 [off]", "---", "Move to Trash"}));
        ASSERT_EQ(m.later().size(), 1u);
        const menu::Menu::Later later = m.later().front();
        const std::vector<macos::MenuItem> rows = m.fill(later.header, later.read());
        EXPECT_TRUE(read);
        EXPECT_TRUE(m.later().empty());
        const std::vector<std::string> got = lines_without_fill(m);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + c.filled.size()), c.filled);
        // The rows answered carry this menu's tags.
        for (const macos::MenuItem& row : rows) {
            if (!row.title)
                continue;
            const auto* with = m.command_of(row.tag) ? std::get_if<menu::Command::OpenWith>(&m.command_of(row.tag)->value)
                                                     : nullptr;
            ASSERT_NE(with, nullptr) << *row.title;
            EXPECT_EQ(row.icon->native(), with->application);
        }
        EXPECT_TRUE(m.fill(later.header, menu::Menu{}).empty());  // filled once
    }
}

// Rows of the menu itself may wait too (a chooser that is one list): they
// take the place of the greyed row, outside any submenu, with this menu's
// tags; with none the row goes and leaves no doubled separator.
TEST(MenuModel, RowsOfTheMenuItselfWait) {
    struct Case {
        const char* name;
        std::vector<std::string> apps;
        std::vector<std::string> filled;
    } cases[] = {
        {"rows arrive", {"/apps/Gedit", "/apps/Kate"}, {"Open", "---", "Gedit", "Kate", "---", "Move to Trash"}},
        {"none", {}, {"Open", "---", "Move to Trash"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menu::Menu m;
        m.add("Open", menu::Command::Open{});
        m.separator();
        m.later_rows([apps = c.apps] {
            menu::Menu rows;
            for (const std::string& app : apps)
                rows.add(app.substr(app.rfind('/') + 1), menu::Command::OpenWith{{"/d/a.txt"}, app});
            return rows;
        });
        m.separator();
        m.add("Move to Trash", menu::Command::MoveToTrash{});
        EXPECT_EQ(lines_without_fill(m),
                  (std::vector<std::string>{"Open", "---", "\u2026 [off]", "---", "Move to Trash"}));
        EXPECT_EQ(m.command_of(m.items()[2].tag), nullptr) << "the waiting row runs nothing";
        ASSERT_EQ(m.later().size(), 1u);
        const menu::Menu::Later later = m.later().front();
        m.fill(later.header, later.read());
        EXPECT_EQ(lines_without_fill(m), c.filled);
        for (const macos::MenuItem& row : m.items()) {
            if (!row.title || !row.title->starts_with("G"))
                continue;
            EXPECT_FALSE(row.in_submenu);
            const auto* with = std::get_if<menu::Command::OpenWith>(&m.command_of(row.tag)->value);
            ASSERT_NE(with, nullptr);
            EXPECT_EQ(with->application, "/apps/Gedit");
        }
    }
}

TEST(ItemMenu, NoToolsNoOpenInGroupAndBritishTrash) {
    FakeSystem sys;
    menu::Menu m = menu::item_menu(plain_tab(), {file("/d/x.txt")}, {}, std::nullopt, "Rubbish", sys.services());
    const auto got = lines(m);
    const std::vector<std::string> head(got.begin(), got.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{"Open", "---", "Move to Rubbish", "Delete Immediately\u2026 [alt]", "---"}));
}

TEST(ItemMenu, ImagesDesktopPictureAndQuickActions) {
    FakeSystem sys;
    sys.quick = std::vector<std::uint8_t>{0, 1, 11};
    const auto tail = [&](const std::vector<listing::Entry>& entries) {
        auto got = lines(menu::item_menu(plain_tab(), entries, {}, std::nullopt, "Trash", sys.services()));
        auto at = std::find(got.begin(), got.end(), "Tags >");
        return std::vector<std::string>(at + 8, got.end());
    };
    EXPECT_EQ(tail({file("/d/p.JPG")}),
              (std::vector<std::string>{"Set Desktop Picture", "Quick Actions >", "  Rotate Left", "  Rotate Right",
                                        "  Copy Text", "---", kShowIn}));
    EXPECT_EQ(tail({file("/d/p.png"), file("/d/q.webp")}),
              (std::vector<std::string>{"Quick Actions >", "  Rotate Left", "  Rotate Right", "  Copy Text"}));
    sys.quick = std::vector<std::uint8_t>{};
    EXPECT_EQ(tail({file("/d/p.png"), file("/d/q.webp")}), std::vector<std::string>{});
    sys.quick.reset();  // a build without quick actions
    EXPECT_EQ(tail({file("/d/p.heic")}), (std::vector<std::string>{"Set Desktop Picture", "---", kShowIn}));

    for (const char* image : {"a.png", "a.JPEG", "b.tif", "b.tiff", "c.gif", "d.bmp", "e.heif", "f.webp"})
        EXPECT_TRUE(menu::is_image(image)) << image;
    for (const char* other : {"a.txt", "png", "a.png.zip", ".png.", "folder/"})
        EXPECT_FALSE(menu::is_image(other)) << other;
}

TEST(ItemMenu, TagRowsCheckAndToggle) {
    listing::Entry a = file("/d/a");
    listing::Entry b = file("/d/b");
    a.tags = {{listing::SharedText("Red"), 6}, {listing::SharedText("Blue"), 4}};
    b.tags = {{listing::SharedText("Red"), 0}};  // the colour is not compared
    menu::Menu m;
    menu::tag_items(m, {a, b});
    ASSERT_EQ(m.items().size(), 7u);
    struct Want {
        const char* name;
        std::uint8_t colour;
        bool checked;
    };
    const std::vector<Want> want = {{"Red", 6, true},  {"Orange", 7, false}, {"Yellow", 5, false}, {"Green", 2, false},
                                    {"Blue", 4, false}, {"Purple", 3, false}, {"Gray", 1, false}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        const auto& row = m.items()[i];
        EXPECT_EQ(*row.title, want[i].name);
        EXPECT_EQ(row.tag_color, want[i].colour);
        EXPECT_EQ(row.checked, want[i].checked);
        const auto& set = std::get<menu::Command::SetTag>(m.command_of(row.tag)->value);
        EXPECT_EQ(set.tag, want[i].name);
        EXPECT_EQ(set.add, !want[i].checked);
        EXPECT_EQ(set.paths, (menu::Paths{"/d/a", "/d/b"}));
    }
}

TEST(BackgroundMenu, RowsPerScenario) {
    testing_support::TempDir dir;
    const auto body = [](const char* paste, const char* move, bool off, std::vector<std::string> after) {
        std::vector<std::string> out{std::string(paste) + (off ? " [off]" : ""),
                                     std::string(move) + (off ? " [off]" : "") + " [alt]", "---", "View as >",
                                     "  Icons",  "  List [x]", "  Columns", "  Gallery", "Group By >", "  None [x]",
                                     "  Kind", "  Date Modified", "  Date Added", "  Size", "  Tags", "Sort By >",
                                     "  Name [x]", "  Kind", "  Date Modified", "  Date Created", "  Date Added",
                                     "  Date Last Opened", "  Size", "Show View Options", "Show Hidden Files"};
        out.insert(out.end(), after.begin(), after.end());
        return out;
    };
    menu::TabState plain = plain_tab(dir.path());
    menu::TabState trash_folder = plain_tab(dir.path());
    trash_folder.in_trash = true;
    struct Case {
        const char* name;
        menu::TabState tab;
        menu::ToolNames tools;
        std::size_t pasted;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a plain folder, one file on the clipboard",
         plain,
         kTools,
         1,
         join({{"New Folder", "---", "Open in Terminal", "Open in Editor", "---", "Get Info", "Tidy Up", "---"},
               body("Paste Item", "Move Item Here", false, {"---", kShowIn})})},
        {"a plain folder, three files, no tools",
         plain,
         {},
         3,
         join({{"New Folder", "---", "Get Info", "Tidy Up", "---"},
               body("Paste 3 Items", "Move 3 Items Here", false, {"---", kShowIn})})},
        {"a plain folder, nothing to paste",
         plain,
         kTools,
         0,
         join({{"New Folder", "---", "Open in Terminal", "Open in Editor", "---", "Get Info", "Tidy Up", "---"},
               body("Paste Item", "Move Item Here", true, {"---", kShowIn})})},
        {"search results",
         search_tab(),
         kTools,
         2,
         join({{"New Folder [off]", "---", "Get Info [off]", "Tidy Up [off]", "---"},
               body("Paste 2 Items", "Move 2 Items Here", true, {})})},
        {"the Trash place",
         place_tab(VirtualKind::Trash),
         kTools,
         1,
         join({{"New Folder [off]", "---", "Get Info [off]", "Tidy Up [off]", "---", "Empty Trash", "---"},
               body("Paste Item", "Move Item Here", true, {})})},
        {"the Trash folder shown as a folder",
         trash_folder,
         kTools,
         1,
         join({{"New Folder", "---", "Get Info", "Tidy Up [off]", "---", "Empty Trash", "---"},
               body("Paste Item", "Move Item Here", false, {"---", kShowIn})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(menu::background_menu(c.tab, c.tools, c.pasted, "Trash")), c.expected);
    }
}

TEST(BackgroundMenu, ChecksKeysAndCommands) {
    testing_support::TempDir dir;
    menu::TabState tab = plain_tab(dir.path());
    tab.view = settings::ViewKind::Gallery;
    tab.sort = listing::SortKey::Kind;
    tab.group = settings::GroupBy::Tags;
    tab.show_hidden = true;
    tab.in_trash = true;
    menu::Menu m = menu::background_menu(tab, {}, 0, "Rubbish");
    const auto got = lines(m);
    const auto checked = [&] {
        std::vector<std::string> out;
        for (const auto& l : got)
            if (l.ends_with("[x]"))
                out.push_back(l);
        return out;
    }();
    EXPECT_EQ(checked, (std::vector<std::string>{"  Gallery [x]", "  Tags [x]", "  Kind [x]"}));
    const auto sort_at = std::find(got.begin(), got.end(), "Sort By >");
    EXPECT_EQ(*(sort_at + 2), "  Kind [x]");  // the second sort entry
    EXPECT_NE(m.find("Hide Hidden Files"), nullptr);

    const macos::MenuItem* empty = m.find("Empty Rubbish");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->key, "\b");
    EXPECT_EQ(empty->modifiers, menu::kShift | menu::kCommand);
    EXPECT_EQ(m.find("Gallery")->key, "4");
    EXPECT_EQ(m.find("Show Hidden Files"), nullptr);
    EXPECT_EQ(m.find("Hide Hidden Files")->modifiers, menu::kShift | menu::kCommand);
    EXPECT_EQ(std::get<menu::Command::SortBy>(m.command_of(m.find("Date Last Opened")->tag)->value).key,
              listing::SortKey::LastOpened);
    const auto& info = std::get<menu::Command::GetInfo>(m.command_of(m.find("Get Info")->tag)->value);
    ASSERT_EQ(info.entries.size(), 1u);
    EXPECT_EQ(info.entries.front().path, dir.path());
    EXPECT_TRUE(info.entries.front().is_dir);
}

TEST(PlaceMenu, RowsPerPlace) {
    using finder::Loc;
    finder::places::Place favourite{2, Loc::of_folder("/home/u/Music"), "Music", {}};
    finder::places::Place disk{std::nullopt, Loc::of_folder("/media/u/Backup"), "Backup Disk", {}};
    disk.ejectable = true;
    finder::places::Place trash{std::nullopt, Loc::of_place({VirtualKind::Trash, {}}), "Trash", {}};
    finder::places::Place recents{0, Loc::of_place({VirtualKind::Recents, {}}), "Recents", {}};
    finder::places::Place tag{std::nullopt, Loc::of_place({VirtualKind::Tag, "Red"}), "Red", {}};
    struct Case {
        const char* name;
        finder::places::Place place;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"favourite folder", favourite,
         {"Open", "Open in New Tab", "Get Info", kShowIn, "---", "Remove from Sidebar"}},
        {"volume", disk, {"Open", "Open in New Tab", "Get Info", kShowIn, "---", "Eject \u201cBackup Disk\u201d"}},
        {"Trash", trash, {"Open", "---", "Empty Trash"}},
        {"Recents favourite", recents, {"Open", "---", "Remove from Sidebar"}},
        {"tag", tag, {"Open"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(menu::place_menu(c.place, "Trash")), c.expected);
    }
    menu::Menu m = menu::place_menu(favourite, "Trash");
    EXPECT_EQ(std::get<menu::Command::RemoveFromSidebar>(m.command_of(m.find("Remove from Sidebar")->tag)->value).index,
              2u);
    EXPECT_EQ(std::get<menu::Command::OpenPlace>(m.command_of(m.find("Open")->tag)->value).place.folder,
              "/home/u/Music");
    menu::Menu t = menu::place_menu(tag, "Trash");
    EXPECT_EQ(std::get<menu::Command::OpenPlace>(t.command_of(0)->value).place.place, (Virtual{VirtualKind::Tag, "Red"}));
}

TEST(MenuAvailability, RowsWithoutARunnerAreGreyedOut) {
    finder::places::Place favourite{1, finder::Loc::of_folder("/home/u/Music"), "Music", {}};
    menu::Menu bare = menu::place_menu(favourite, "Trash");
    menu::disable_unavailable(bare, menu::Ports{});
    EXPECT_EQ(lines(bare), (std::vector<std::string>{"Open", "Open in New Tab", "Get Info [off]",
                                                     kShowIn + " [off]", "---", "Remove from Sidebar [off]"}));
    menu::Ports ports;
    ports.get_info = [](const menu::Entries&) {};
    ports.show_in_file_viewer = [](const std::string&) {};
    ports.remove_from_sidebar = [](std::size_t) {};
    menu::Menu full = menu::place_menu(favourite, "Trash");
    menu::disable_unavailable(full, ports);
    EXPECT_EQ(lines(full), (std::vector<std::string>{"Open", "Open in New Tab", "Get Info", kShowIn, "---",
                                                     "Remove from Sidebar"}));
}
