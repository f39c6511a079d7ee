// The tab's command handlers, driven through the real action dispatcher on an
// offscreen tab body: view modes, going places, the layout switches, hidden
// items, the file commands and their focus and plain-folder conditions.

#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMimeDatabase>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "finder/actions.h"
#include "finder/menu/command.h"
#include "finder/places/network.h"
#include "finder/places/sending.h"
#include "finder/transfer/registry.h"
#include "finder/transfer/transfer.h"
#include "info/info_window.h"
#include "item_views/column_view.h"
#include "item_views/file_area.h"
#include "item_views/list_view.h"
#include "macos/files.h"
#include "tab_view/chrome_fixture.h"
#include "tab_view/popup_menu.h"
#include "tab_view/toolbar.h"
#include "ui/dispatch.h"

namespace tab_view::testing {
namespace {

namespace fa = finder::actions;
namespace fs = std::filesystem;
using settings::ViewKind;
using testing_support::wait_for;

std::string canon(const std::string& p) {
    return fs::weakly_canonical(p).string();
}

class TabWiring : public Chrome {
protected:
    void SetUp() override {
        Chrome::SetUp();
        home_ = dir_.mkdir("home");
        for (const char* sub : {"Desktop", "Documents", "Downloads", "Library"})
            dir_.mkdir(std::string("home/") + sub);
        env_.set("HOME", home_);
    }
    // The tab body installs the desktop's ports; these record what reaches them.
    void open_recording() {
        open();
        // The desktop's ports are installed once per process: put back after.
        saved_ports_ = finder::menu::ports();
        finder::menu::Ports ports;
        ports.get_info = [this](const finder::menu::Entries& e) {
            for (const auto& x : e)
                info_paths_.push_back(x.path);
        };
        ports.add_to_sidebar = [this](const finder::menu::Paths& p) { sidebar_adds_ = p; };
        ports.open_in_tool = [this](std::uint8_t kind, const finder::menu::Paths& p) {
            tool_kind_ = kind;
            tool_paths_ = p;
            return std::optional<std::string>();
        };
        ports.copy_files = [this](const finder::menu::Paths& p) { copied_ = p; };
        ports.show_in_file_viewer = [this](const std::string& p) { shown_ = p; };
        finder::menu::set_ports(std::move(ports));
    }
    void TearDown() override {
        if (saved_ports_)
            finder::menu::set_ports(std::move(*saved_ports_));
        Chrome::TearDown();
    }

    void focus_root() {
        view_->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), view_.get());
    }
    QWidget* focus_search() {
        QWidget* field = view_->toolbar()->search_field();
        field->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), field);
        return field;
    }
    // Dispatches from the focused widget, as a key or menu item would.
    bool send(fa::Id id) { return ui::dispatch(fa::make(id), QApplication::focusWidget()); }
    // The column view on the root with sub as the current column and
    // sub/inner, the selected folder, in the column after it.
    item_views::ColumnView* show_column_strip() {
        focus_root();
        EXPECT_TRUE(send(fa::Id::ViewAsColumns));
        auto* columns = find<item_views::ColumnView>("columns");
        if (!columns)
            return nullptr;
        tab_->column_into(root_ + "/sub", root_ + "/sub/inner");
        if (!wait_for([&] { return tab_->selection_paths() == std::vector<std::string>{root_ + "/sub/inner"}; }))
            return nullptr;
        return columns;
    }
    // The names a column of the strip shows, in its order.
    static std::vector<std::string> column_names(const item_views::ColumnView& view, std::size_t column) {
        std::vector<std::string> out;
        const auto& cols = view.strip().columns;
        if (column < cols.size()) {
            for (const auto& e : cols[column].entries)
                out.push_back(e.name.str());
        }
        return out;
    }
    void select(std::size_t index) { tab_->select_only(index); }
    // Relists the root until `path`, made in it, shows, then selects it alone
    // in the focused tab.
    bool select_new(const std::string& path) {
        tab_->reload_folders({root_});
        std::size_t row = 0;
        const bool listed = wait_for([&] {
            for (row = 0; row < tab_->items.size(); ++row)
                if (tab_->items[row].path == path)
                    return true;
            return false;
        });
        if (!listed)
            return false;
        focus_root();
        select(row);
        return true;
    }

    std::string home_;
    std::vector<std::string> info_paths_;
    finder::menu::Paths sidebar_adds_;
    std::optional<std::uint8_t> tool_kind_;
    finder::menu::Paths tool_paths_;
    finder::menu::Paths copied_;
    std::optional<std::string> shown_;
    std::optional<finder::menu::Ports> saved_ports_;
};

// Open on a file no application is set for hands it to xdg-open; when that
// finds nothing to open it with, the tab's notice says so. A default
// application set for the file whose program can't be started is told too.
// (One test: the tab's desktop ports are installed once a run.)
TEST_F(TabWiring, OpenSaysWhyTheDefaultApplicationFailed) {
    const std::string bin = dir_.mkdir("bin");
    const std::string script = dir_.write("bin/xdg-open", "#!/bin/sh\nexit 3\n");
    ::chmod(script.c_str(), 0755);
    env_.set("PATH", bin + ":/usr/bin:/bin");
    // No desktop entries: nothing is the file's default application.
    const std::string data = dir_.mkdir("data");
    env_.set("XDG_DATA_HOME", data);
    env_.set("XDG_DATA_DIRS", dir_ / "no-data");
    env_.set("XDG_CONFIG_HOME", dir_ / "config");
    const std::string a = root_ + "/a.txt";
    // The type as the program reads it (the MIME database is read once a run).
    const std::string type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(a)).name().toStdString();
    const auto set_default = [&] {
        dir_.write("data/applications/org.example.Gone.desktop",
                   "[Desktop Entry]\nType=Application\nName=Gone\nExec=" + (dir_ / "no-such-editor") +
                       " %f\nMimeType=" + type + ";\n");
        dir_.write("config/mimeapps.list", "[Default Applications]\n" + type + "=org.example.Gone.desktop\n");
        ASSERT_EQ(macos::default_app(a), std::optional<std::string>(data + "/applications/org.example.Gone.desktop"));
    };
    // A script that isn't executable opens as text; xdg-mime names no editor.
    const auto add_script = [&] {
        const std::string xdg_mime = dir_.write("bin/xdg-mime", "#!/bin/sh\nexit 0\n");
        ::chmod(xdg_mime.c_str(), 0755);
        dir_.write("root/s.sh", "#!/bin/sh\necho hi\n");
        tab_->reload_folders({root_});
        ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 3; }));
    };
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::size_t row;
        std::string notice;
    } cases[] = {
        {"no app for it", [] {}, 0,
         "\u201ca.txt\u201d couldn\u2019t be opened. No app is set to open this kind of file."},
        {"its app doesn't start", set_default, 0,
         "\u201ca.txt\u201d couldn\u2019t be opened. The app set to open it didn\u2019t start."},
        {"no text editor", add_script, 2, "\u201cs.sh\u201d couldn\u2019t be opened. No app is set to open text."},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        tab_->notice.reset();
        focus_root();
        select(c.row);
        ASSERT_TRUE(send(fa::Id::OpenSelected));
        ASSERT_TRUE(wait_for([&] { return tab_->notice.has_value(); }));
        EXPECT_EQ(*tab_->notice, c.notice);
    }
}

// Open hands the file to its default application as the name's bytes: one
// that isn't UTF-8 (an old Latin-1 name) reaches the program unchanged.
TEST_F(TabWiring, OpenHandsTheDefaultApplicationTheNameAsItIs) {
    const std::string log = dir_ / "argv.log";
    const std::string program = dir_.write(
        "bin/logger", "#!/bin/sh\nprintf '%s\\0' \"$@\" >" + log + ".part && mv " + log + ".part " + log + "\n");
    ::chmod(program.c_str(), 0755);
    const std::string data = dir_.mkdir("data");
    env_.set("XDG_DATA_HOME", data);
    env_.set("XDG_DATA_DIRS", dir_ / "no-data");
    env_.set("XDG_CONFIG_HOME", dir_ / "config");
    open();
    const std::string odd = dir_.write("root/caf\xe9.txt", "x");
    const std::string type = QMimeDatabase().mimeTypeForFile(QFile::decodeName(odd.c_str())).name().toStdString();
    dir_.write("data/applications/org.example.Logger.desktop",
               "[Desktop Entry]\nType=Application\nName=Logger\nExec=" + program + " %f\nMimeType=" + type + ";\n");
    dir_.write("config/mimeapps.list", "[Default Applications]\n" + type + "=org.example.Logger.desktop\n");
    ASSERT_TRUE(select_new(odd));
    ASSERT_TRUE(send(fa::Id::OpenSelected));
    ASSERT_TRUE(wait_for([&] { return fs::exists(log); }));
    EXPECT_EQ(testing_support::read_file(log), odd + '\0');
    EXPECT_FALSE(tab_->notice.has_value());
}

// Copy and Paste through the clipboard bring a file whose name holds a line
// feed across whole, with its name as it was.
TEST_F(TabWiring, CopyAndPasteKeepANameWithALineFeed) {
    open();
    finder::transfer::Registry::instance().attach(tab_.get());  // as its window does
    const std::string odd = dir_.write("root/new\nline.txt", "x");
    const std::string dest = dir_.mkdir("root/dest");
    ASSERT_TRUE(select_new(odd));
    ASSERT_TRUE(send(fa::Id::CopyItem));
    tab_->navigate(dest);
    ASSERT_TRUE(wait_for([&] { return tab_->items.empty() && canon(tab_->here().folder) == canon(dest); }));
    focus_root();
    ASSERT_TRUE(send(fa::Id::PasteItems));
    EXPECT_TRUE(wait_for([&] { return fs::exists(dest + "/new\nline.txt"); }));
    EXPECT_FALSE(fs::exists(dest + "/new"));
    EXPECT_EQ(tab_->notice, std::nullopt);
}

TEST_F(TabWiring, ViewActionsSetTheViewFromEveryStartingView) {
    open();
    struct Case {
        fa::Id action;
        ViewKind start;
        ViewKind expected;
    };
    const Case cases[] = {
        {fa::Id::ViewAsIcons, ViewKind::List, ViewKind::Icons},
        {fa::Id::ViewAsList, ViewKind::Icons, ViewKind::List},
        {fa::Id::ViewAsColumns, ViewKind::List, ViewKind::Columns},
        {fa::Id::ViewAsGallery, ViewKind::Columns, ViewKind::Gallery},
        {fa::Id::ViewAsList, ViewKind::List, ViewKind::List},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(fa::name_of(c.action)));
        tab_->set_view(c.start);
        // No focus condition: the search field may hold the focus.
        focus_search();
        EXPECT_TRUE(send(c.action));
        EXPECT_EQ(tab_->view, c.expected);
    }
}

TEST_F(TabWiring, GoActionsOpenFixedFoldersAndGiveTheFocusBack) {
    open();
    const std::pair<fa::Id, std::string> cases[] = {
        {fa::Id::GoHome, home_},
        {fa::Id::GoDesktop, home_ + "/Desktop"},
        {fa::Id::GoDocuments, home_ + "/Documents"},
        {fa::Id::GoDownloads, home_ + "/Downloads"},
        {fa::Id::GoComputer, "/"},
    };
    for (const auto& [action, folder] : cases) {
        SCOPED_TRACE(std::string(fa::name_of(action)));
        focus_search();
        EXPECT_TRUE(send(action));
        EXPECT_EQ(canon(tab_->folder), canon(folder));
        EXPECT_FALSE(tab_->place.has_value());
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), view_.get()) << "the file area has the focus again";
    }
}

// The user's folders are the ones xdg-user-dirs names; a Go key whose folder
// is missing does nothing and greys its menu row, and the folders Linux has
// no counterpart for (Library, Utilities, iCloud Drive) have no Go key here,
// even where a folder of that name happens to exist.
TEST_F(TabWiring, GoKeysLeadOnlyToFoldersThatExist) {
    const std::string config = dir_.mkdir("config");
    env_.set("XDG_CONFIG_HOME", config);
    dir_.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
    dir_.mkdir("home/Papers");
    open();
    focus_root();
    const struct {
        fa::Id action;
        std::optional<std::string> folder;  // none: the key does nothing
    } cases[] = {
        {fa::Id::GoDocuments, home_ + "/Papers"}, {fa::Id::GoDownloads, std::nullopt},
        {fa::Id::GoDesktop, home_ + "/Desktop"},  {fa::Id::GoLibrary, std::nullopt},
        {fa::Id::GoUtilities, std::nullopt},      {fa::Id::GoICloud, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(fa::name_of(c.action)));
        tab_->navigate(root_);
        const std::string before = tab_->folder;
        EXPECT_EQ(ui::can_dispatch(fa::name_of(c.action), view_.get()), c.folder.has_value()) << "its menu row";
        EXPECT_EQ(send(c.action), c.folder.has_value());
        EXPECT_EQ(canon(tab_->folder), canon(c.folder.value_or(before)));
        EXPECT_FALSE(tab_->notice.has_value());
    }
}

TEST_F(TabWiring, HistoryEnclosingFolderAndPlaces) {
    open();
    focus_root();
    const std::string start = canon(root_);

    // Enclosing folder: the parent, with the folder just left selected once listed.
    EXPECT_TRUE(send(fa::Id::GoUp));
    EXPECT_EQ(canon(tab_->folder), canon(dir_.path()));
    ASSERT_TRUE(wait_for([&] { return tab_->cursor && canon(tab_->items[*tab_->cursor].path) == start; }));

    EXPECT_TRUE(send(fa::Id::GoBack));
    EXPECT_EQ(canon(tab_->folder), start);
    EXPECT_TRUE(send(fa::Id::GoForward));
    EXPECT_EQ(canon(tab_->folder), canon(dir_.path()));

    using finder::places::VirtualKind;
    // Without a way to find computers or to send, the Network and AirDrop
    // keys do nothing, as the Go menu has no row for them.
    finder::places::set_network_source({[] { return std::string("no Avahi"); },
                                        [](std::chrono::milliseconds, const std::function<bool()>&) {
                                            return std::vector<finder::places::Service>{};
                                        }});
    const std::vector<fa::Id> unoffered = finder::sending::installed()
                                              ? std::vector<fa::Id>{fa::Id::GoNetwork}
                                              : std::vector<fa::Id>{fa::Id::GoNetwork, fa::Id::GoAirDrop};
    for (fa::Id action : unoffered) {
        SCOPED_TRACE(std::string(fa::name_of(action)));
        EXPECT_FALSE(send(action));
        EXPECT_FALSE(tab_->place.has_value());
    }

    // With them, they go there.
    finder::places::set_network_source({[] { return std::string(); },
                                        [](std::chrono::milliseconds, const std::function<bool()>&) {
                                            return std::vector<finder::places::Service>{};
                                        }});
    finder::sending::set_sender({[] { return std::vector<finder::sending::Device>{}; },
                                 [](const finder::sending::Device&, const std::string&) { return false; }});
    const std::pair<fa::Id, VirtualKind> places[] = {{fa::Id::GoTrash, VirtualKind::Trash},
                                                     {fa::Id::GoRecents, VirtualKind::Recents},
                                                     {fa::Id::GoNetwork, VirtualKind::Network},
                                                     {fa::Id::GoAirDrop, VirtualKind::AirDrop}};
    for (const auto& [action, kind] : places) {
        SCOPED_TRACE(std::string(fa::name_of(action)));
        EXPECT_TRUE(send(action));
        ASSERT_TRUE(tab_->place.has_value());
        EXPECT_EQ(tab_->place->kind, kind);
        // On a place there is no enclosing folder: nothing changes.
        const std::size_t back = tab_->back.size();
        send(fa::Id::GoUp);
        EXPECT_EQ(tab_->place->kind, kind);
        EXPECT_EQ(tab_->back.size(), back);
    }

    finder::places::set_network_source(finder::places::avahi_source());
    finder::sending::set_sender(finder::sending::kde_connect());

    // At the root there is no enclosing folder either.
    tab_->navigate("/");
    const std::size_t back = tab_->back.size();
    send(fa::Id::GoUp);
    EXPECT_EQ(tab_->folder, "/");
    EXPECT_EQ(tab_->back.size(), back);
}

TEST_F(TabWiring, SwitchesFlipSettingsAndHiddenItems) {
    open();
    focus_search();
    using B = bool settings::Settings::*;
    const std::pair<fa::Id, B> switches[] = {{fa::Id::ToggleSidebar, &settings::Settings::show_sidebar},
                                             {fa::Id::TogglePathBar, &settings::Settings::show_path_bar},
                                             {fa::Id::ToggleStatusBar, &settings::Settings::show_status_bar},
                                             {fa::Id::TogglePreviewPane, &settings::Settings::show_preview_pane}};
    for (const auto& [action, field] : switches) {
        SCOPED_TRACE(std::string(fa::name_of(action)));
        const bool before = settings::current().*field;
        EXPECT_TRUE(send(action));
        EXPECT_EQ(settings::current().*field, !before);
        EXPECT_TRUE(send(action));
        EXPECT_EQ(settings::current().*field, before);
    }

    dir_.write("root/.secret", "s");
    tab_->load();
    ASSERT_TRUE(wait_for([&] { return tab_->entries.size() == 3; }));
    ASSERT_EQ(tab_->items.size(), 2u);
    EXPECT_TRUE(send(fa::Id::ToggleHidden));
    EXPECT_TRUE(tab_->show_hidden);
    EXPECT_EQ(tab_->items.size(), 3u);
    EXPECT_TRUE(send(fa::Id::ToggleHidden));
    EXPECT_EQ(tab_->items.size(), 2u);
}

// The columns left of the current one and the column of the selected folder
// hold listings of their own: hidden items come and go there too.
TEST_F(TabWiring, HiddenItemsFollowInEveryColumn) {
    open();
    dir_.mkdir("root/sub/inner");
    dir_.write("root/sub/inner/.deep", "d");
    dir_.write("root/sub/inner/seen.txt", "s");
    dir_.write("root/sub/.secret", "s");
    dir_.write("root/sub/plain.txt", "p");
    dir_.write("root/.hide-me", "h");
    tab_->load();
    ASSERT_TRUE(wait_for([&] { return tab_->entries.size() == 4 && tab_->items.size() == 3; }));
    auto* columns = show_column_strip();
    ASSERT_NE(columns, nullptr);
    auto names = [&](std::size_t column) {
        auto out = column_names(*columns, column);
        std::sort(out.begin(), out.end());
        return out;
    };
    auto shows = [&](std::vector<std::string> left, std::vector<std::string> extra) {
        return wait_for([&] {
            QApplication::processEvents();
            return columns->strip().columns.size() == 3 && names(0) == left && names(2) == extra;
        });
    };
    const struct {
        bool hidden;
        std::vector<std::string> left, extra;
    } steps[] = {
        {false, {"a.txt", "b.txt", "sub"}, {"seen.txt"}},
        {true, {".hide-me", "a.txt", "b.txt", "sub"}, {".deep", "seen.txt"}},
        {false, {"a.txt", "b.txt", "sub"}, {"seen.txt"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.hidden ? "hidden items shown" : "hidden items left out");
        if (tab_->show_hidden != step.hidden) {
            EXPECT_TRUE(send(fa::Id::ToggleHidden));
        }
        EXPECT_TRUE(shows(step.left, step.extra))
            << "root: " << ::testing::PrintToString(names(0)) << " inner: " << ::testing::PrintToString(names(2));
        EXPECT_EQ(tab_->items.size(), step.hidden ? 3u : 2u) << "the current column";
    }
}

// A new sort order reaches the columns left of the current one and the
// column of the selected folder, not only the current column.
TEST_F(TabWiring, SortOrderFollowsInEveryColumn) {
    open();
    dir_.mkdir("root/sub/inner");
    dir_.write("root/sub/inner/one.txt", "1");
    dir_.write("root/sub/inner/two.txt", "2");
    // Older first by name, newer first by date.
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& [file, age] : std::vector<std::pair<std::string, int>>{
             {"root/a.txt", 3}, {"root/b.txt", 2}, {"root/sub/inner/one.txt", 3}, {"root/sub/inner/two.txt", 2}})
        std::filesystem::last_write_time(dir_ / file, now - std::chrono::hours(age));
    tab_->load();
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 3; }));
    auto* columns = show_column_strip();
    ASSERT_NE(columns, nullptr);
    auto names = [&](std::size_t column) { return column_names(*columns, column); };
    using Names = std::vector<std::string>;
    auto shows = [&](const Names& left, const Names& extra) {
        return wait_for([&] {
            QApplication::processEvents();
            return columns->strip().columns.size() == 3 && names(0) == left && names(2) == extra;
        });
    };
    EXPECT_TRUE(shows({"sub", "a.txt", "b.txt"}, {"one.txt", "two.txt"}))
        << ::testing::PrintToString(names(0)) << " " << ::testing::PrintToString(names(2));
    tab_->run(finder::menu::Command::SortBy{listing::SortKey::Modified});
    ASSERT_EQ(tab_->sort, listing::SortKey::Modified);
    EXPECT_TRUE(shows({"sub", "b.txt", "a.txt"}, {"two.txt", "one.txt"}))
        << ::testing::PrintToString(names(0)) << " " << ::testing::PrintToString(names(2));
}

TEST_F(TabWiring, FocusConditionKeepsSelectionCommandsInTheFileArea) {
    open_recording();
    select(0);
    const std::string first = tab_->items[0].path;
    struct Case {
        fa::Id action;
        bool from_search;
        bool delete_sheet;
        bool copied;
    };
    const Case cases[] = {
        {fa::Id::DeleteImmediately, true, false, false},
        {fa::Id::CopyItem, true, false, false},
        {fa::Id::DeleteImmediately, false, true, false},
        {fa::Id::CopyItem, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(fa::name_of(c.action)) + (c.from_search ? " from the search field" : ""));
        tab_->sheet.reset();
        copied_.clear();
        if (c.from_search)
            focus_search();
        else
            focus_root();
        send(c.action);
        EXPECT_EQ(tab_->sheet == finder::sheets::Sheet::DeleteNow, c.delete_sheet);
        EXPECT_EQ(copied_ == finder::menu::Paths{first}, c.copied);
    }

    // Nothing selected: the selection commands do nothing even when focused.
    tab_->sheet.reset();
    tab_->select_only(std::nullopt);
    focus_root();
    send(fa::Id::DeleteImmediately);
    EXPECT_FALSE(tab_->sheet.has_value());

    // Delete Immediately shows its question over the tab; Enter answers it.
    select(0);
    send(fa::Id::DeleteImmediately);
    ASSERT_EQ(tab_->sheet, finder::sheets::Sheet::DeleteNow);
    auto* layer = find("sheet-layer");
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->isVisible());
    auto* title = find<QLabel>("sheet-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromUtf8("Are you sure you want to delete \u201ca.txt\u201d?"));
    EXPECT_TRUE(fs::exists(first));
    send(fa::Id::RenameSelected);
    EXPECT_FALSE(tab_->sheet.has_value());
    EXPECT_TRUE(wait_for([&] { return !fs::exists(first); }));
    EXPECT_TRUE(wait_for([&] { return !layer->isVisible(); }));
}

TEST_F(TabWiring, NewFolderNeedsAPlainFolderButNotTheFocus) {
    open();
    // On a place the command is ignored; back in the folder it acts from the search field.
    focus_root();
    send(fa::Id::GoTrash);
    ASSERT_TRUE(tab_->place.has_value());
    send(fa::Id::NewFolder);
    send(fa::Id::GoBack);
    ASSERT_FALSE(tab_->place.has_value());
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 2; }));
    focus_search();
    send(fa::Id::NewFolder);
    auto folders = [&] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(root_))
            n += e.is_directory();
        return n;
    };
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 3; }));
    EXPECT_EQ(folders(), 1u);
}

TEST_F(TabWiring, CommandsAreEnabledOnlyWhereTheyCanAct) {
    // What a menu row asks before it opens: whether a handler on the focus
    // path would take the action.
    open();
    focus_root();
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 2; }));
    auto enabled = [](fa::Id id) { return ui::can_dispatch(fa::name_of(id), QApplication::focusWidget()); };
    struct Row {
        fa::Id id;
        bool selected, none_selected, selected_in_trash;
    };
    const Row rows[] = {
        {fa::Id::Eject, false, false, false},  // an ordinary folder on the root volume
        {fa::Id::Duplicate, true, false, false},
        {fa::Id::MoveToTrash, true, false, true},  // tries and says why not
        {fa::Id::CutItem, true, false, false},
        {fa::Id::CopyItem, true, false, true},
        {fa::Id::CopyPathname, true, false, true},
        {fa::Id::OpenSelected, true, false, true},
        {fa::Id::DeleteImmediately, true, false, true},
        {fa::Id::GetInfo, true, true, true},  // the shown folder's, with nothing selected
    };
    select(0);
    for (const auto& r : rows)
        EXPECT_EQ(enabled(r.id), r.selected) << "in the folder: " << fa::name_of(r.id);
    tab_->select_only(std::nullopt);
    for (const auto& r : rows)
        EXPECT_EQ(enabled(r.id), r.none_selected) << "nothing selected: " << fa::name_of(r.id);
    EXPECT_FALSE(enabled(fa::Id::NewFolderWithSelection));
    // Paste wants items on the clipboard; Back and Forward somewhere to go.
    QApplication::clipboard()->clear();
    for (fa::Id id : {fa::Id::PasteItems, fa::Id::MoveItemsHere, fa::Id::GoBack, fa::Id::GoForward})
        EXPECT_FALSE(enabled(id)) << "a fresh tab, nothing copied: " << fa::name_of(id);
    select(1);
    ASSERT_TRUE(send(fa::Id::CopyItem));
    EXPECT_TRUE(enabled(fa::Id::PasteItems));
    EXPECT_TRUE(enabled(fa::Id::MoveItemsHere));

    select(0);
    ASSERT_TRUE(send(fa::Id::MoveToTrash));
    send(fa::Id::GoTrash);
    ASSERT_TRUE(tab_->place.has_value());
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 1; }));
    select(0);
    for (const auto& r : rows)
        EXPECT_EQ(enabled(r.id), r.selected_in_trash) << "in the Trash: " << fa::name_of(r.id);
    EXPECT_FALSE(enabled(fa::Id::PasteItems)) << "nothing is put into the Trash";
    EXPECT_TRUE(enabled(fa::Id::GoBack));
    EXPECT_FALSE(enabled(fa::Id::GoForward));
    // A disabled command passes its key on instead of acting.
    EXPECT_FALSE(send(fa::Id::Eject));
    ASSERT_TRUE(send(fa::Id::GoBack));
    ASSERT_TRUE(wait_for([&] { return !tab_->place.has_value(); }));
    EXPECT_TRUE(enabled(fa::Id::GoForward));
    EXPECT_TRUE(enabled(fa::Id::PasteItems));
}

TEST_F(TabWiring, InfoSidebarAndToolsTakeTheSelectionOrTheFolder) {
    open_recording();
    const std::string sub = dir_.mkdir("root/sub");
    tab_->load();
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 3; }));
    focus_search();

    send(fa::Id::GetInfo);
    EXPECT_EQ(info_paths_, std::vector<std::string>{tab_->folder}) << "nothing selected: the folder";
    send(fa::Id::AddToSidebar);
    EXPECT_EQ(sidebar_adds_, finder::menu::Paths{tab_->folder});

    // Every item selected: Get Info on all, the sidebar only takes the folder.
    focus_root();
    send(fa::Id::SelectAll);
    info_paths_.clear();
    send(fa::Id::GetInfo);
    EXPECT_EQ(info_paths_, tab_->selection_paths());
    send(fa::Id::AddToSidebar);
    ASSERT_EQ(sidebar_adds_.size(), 1u);
    EXPECT_EQ(canon(sidebar_adds_[0]), canon(sub));

    // The terminal and the editor open the selection, else the shown folder.
    const std::pair<fa::Id, std::uint8_t> tools[] = {{fa::Id::OpenInTerminal, 0}, {fa::Id::OpenInEditor, 1}};
    for (bool selected : {true, false}) {
        if (!selected)
            tab_->select_only(std::nullopt);
        for (const auto& [action, kind] : tools) {
            SCOPED_TRACE(std::string(fa::name_of(action)) + (selected ? " with a selection" : ""));
            tool_kind_.reset();
            send(action);
            EXPECT_EQ(tool_kind_, kind);
            EXPECT_EQ(tool_paths_, selected ? tab_->selection_paths() : finder::menu::Paths{tab_->folder});
        }
    }
}

TEST_F(TabWiring, RevealDecidesOnTheCursorItem) {
    const std::string other = dir_.mkdir("other");
    dir_.write("other/target.txt", "t");
    open_recording();
    fs::create_symlink(other + "/target.txt", root_ + "/link");
    tab_->load();
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 3; }));
    focus_search();

    // No cursor: the folder is shown in the desktop's file viewer.
    tab_->select_only(std::nullopt);
    send(fa::Id::RevealSelected);
    EXPECT_EQ(shown_, tab_->folder);

    // A plain file in a plain folder: the file itself.
    shown_.reset();
    select(0);
    const std::string file = tab_->items[0].path;
    send(fa::Id::RevealSelected);
    EXPECT_EQ(shown_, file);

    // A link: its original, opened in this tab with the original selected.
    shown_.reset();
    std::optional<std::size_t> link;
    for (std::size_t i = 0; i < tab_->items.size(); ++i)
        if (tab_->items[i].is_alias)
            link = i;
    ASSERT_TRUE(link.has_value());
    select(*link);
    send(fa::Id::RevealSelected);
    EXPECT_FALSE(shown_.has_value());
    EXPECT_EQ(canon(tab_->folder), canon(other));
    EXPECT_TRUE(wait_for([&] { return tab_->cursor && tab_->items[*tab_->cursor].path.ends_with("target.txt"); }));
}

TEST_F(TabWiring, EnterRenamesAndEscapeLeavesTheSearch) {
    open();
    focus_root();
    // One selected item under the cursor: the inline rename starts.
    select(1);
    send(fa::Id::RenameSelected);
    ASSERT_TRUE(tab_->renaming.has_value());
    EXPECT_EQ(tab_->renaming->path, tab_->items[1].path);
    tab_->finish_rename(false);

    // One selected item but the cursor elsewhere: nothing.
    select(1);
    tab_->cursor = 0;
    focus_root();
    send(fa::Id::RenameSelected);
    EXPECT_FALSE(tab_->renaming.has_value());

    // Two or more selected: the Rename Items sheet.
    focus_root();
    send(fa::Id::SelectAll);
    send(fa::Id::RenameSelected);
    EXPECT_EQ(tab_->sheet, finder::sheets::Sheet::RenameItems);
    EXPECT_FALSE(tab_->renaming.has_value());
    tab_->sheet.reset();

    // A confirmation sheet on show takes Enter before any rename.
    tab_->sheet = finder::sheets::Sheet::EmptyTrash;
    Q_EMIT tab_->changed();
    select(0);
    focus_root();
    send(fa::Id::RenameSelected);
    EXPECT_FALSE(tab_->sheet.has_value());
    EXPECT_FALSE(tab_->renaming.has_value());

    // Escape bound in the tab clears the search.
    tab_->set_query("a");
    ASSERT_TRUE(wait_for([&] { return tab_->searching; }));
    send(fa::Id::ClearSearch);
    EXPECT_FALSE(tab_->searching);
    EXPECT_TRUE(tab_->query.empty());
}

// Without the engine a name search says so in place of the items; leaving
// the search, by Escape or by emptying the field, shows the folder again.
TEST_F(TabWiring, LeavingASearchWithoutTheEngineShowsTheFolderAgain) {
    port_.reset();  // the engine didn't start
    const struct {
        const char* way;
        Qt::Key key;
        int presses;
    } ways[] = {{"Escape", Qt::Key_Escape, 1}, {"emptied field", Qt::Key_Backspace, 3}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        open();
        QWidget* field = focus_search();
        QTest::keyClicks(field, "abc");
        ASSERT_EQ(tab_->query, "abc");
        EXPECT_EQ(item_views::area_message(*tab_),
                  std::optional<std::string>("kestrin failed to start; see the terminal"));
        for (int i = 0; i < w.presses; ++i)
            QTest::keyClick(field, w.key);
        EXPECT_TRUE(tab_->query.empty());
        EXPECT_EQ(item_views::area_message(*tab_), std::nullopt) << "the note hides the folder's items";
        EXPECT_EQ(tab_->items.size(), 2u);
        view_.reset();
        tab_.reset();
    }
}

TEST_F(TabWiring, PagesFollowTheWindowHeightAndTheView) {
    open();
    for (int i = 0; i < 60; ++i)
        dir_.write("root/f" + std::to_string(100 + i), "x");
    tab_->load();
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 62; }));
    ASSERT_EQ(view_->window()->height(), 600);
    struct Case {
        ViewKind view;
        std::size_t columns;
        fa::Id action;
        std::size_t from;
        std::size_t to;
    };
    const Case cases[] = {
        {ViewKind::List, 1, fa::Id::PageDown, 0, 21},  // (600 - 180) / 20 rows
        {ViewKind::List, 1, fa::Id::PageUp, 30, 9},
        {ViewKind::Icons, 5, fa::Id::PageDown, 0, 15},  // 3 rows of 112 px, 5 a row
        {ViewKind::Columns, 1, fa::Id::PageUp, 5, 0},   // clamped at the top
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(fa::name_of(c.action)) + " from " + std::to_string(c.from));
        tab_->set_view(c.view);
        tab_->icon_size = 64;
        select(c.from);
        focus_root();
        tab_->grid_columns = c.columns;  // after the layout, which sets its own
        send(c.action);
        EXPECT_EQ(tab_->cursor, std::optional<std::size_t>(c.to));
    }
    // From the search field the page keys leave the cursor alone.
    select(0);
    tab_->set_view(ViewKind::List);
    focus_search();
    send(fa::Id::PageDown);
    EXPECT_EQ(tab_->cursor, std::optional<std::size_t>(0));
}

TEST_F(TabWiring, ViewOptionsAndCustomizeToolbarToggleTheirSheets) {
    open();
    using finder::sheets::Sheet;
    struct Case {
        std::optional<Sheet> start;
        fa::Id action;
        std::optional<Sheet> expected;
    };
    const Case cases[] = {
        {std::nullopt, fa::Id::ShowViewOptions, Sheet::ViewOptions},
        {Sheet::ViewOptions, fa::Id::ShowViewOptions, std::nullopt},
        {Sheet::GoToFolder, fa::Id::ShowViewOptions, Sheet::ViewOptions},
        {std::nullopt, fa::Id::CustomizeToolbar, Sheet::CustomizeToolbar},
        {Sheet::CustomizeToolbar, fa::Id::CustomizeToolbar, std::nullopt},
        {Sheet::ViewOptions, fa::Id::CustomizeToolbar, Sheet::CustomizeToolbar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(fa::name_of(c.action)));
        tab_->sheet = c.start;
        focus_search();
        EXPECT_TRUE(send(c.action));
        EXPECT_EQ(tab_->sheet, c.expected);
    }
}

TEST_F(TabWiring, ClearTagsTakesEveryTagOffTheSelection) {
    open();
    const std::string a = tab_->items[0].path, b = tab_->items[1].path;
    for (const auto& p : {a, b})
        ASSERT_FALSE(macos::set_tags(p, {"Red", "Work"}).has_value());
    ASSERT_EQ(macos::tags(a).size(), 2u);

    // Not from the search field.
    tab_->select_only(0);
    tab_->extend_to(1);
    focus_search();
    send(fa::Id::ClearTags);
    EXPECT_EQ(macos::tags(a).size(), 2u);

    focus_root();
    send(fa::Id::ClearTags);
    EXPECT_TRUE(macos::tags(a).empty());
    EXPECT_TRUE(macos::tags(b).empty());
    EXPECT_FALSE(tab_->notice.has_value());
    // The same items are selected again once the folder is listed anew.
    EXPECT_TRUE(wait_for([&] { return tab_->selection_paths().size() == 2; }));
}

TEST_F(TabWiring, ShowInspectorOpensAndClosesTheOneInspector) {
    open();
    select(0);
    focus_search();
    ASSERT_EQ(info::inspector(), nullptr);
    EXPECT_TRUE(send(fa::Id::ShowInspector));
    info::InfoWindow* inspector = info::inspector();
    ASSERT_NE(inspector, nullptr);
    ASSERT_EQ(inspector->state().entries().size(), 1u);
    EXPECT_EQ(inspector->state().entries()[0].path, tab_->items[0].path);

    view_->activateWindow();
    focus_root();
    EXPECT_TRUE(send(fa::Id::ShowInspector));
    EXPECT_TRUE(wait_for([] { return info::inspector() == nullptr; }));
}

// The menu key and Shift+F10 open the selection's menu below its item, and the
// folder's menu at the top left of the view when nothing is selected; the
// context-menu event X11 sends ahead of the menu key's press adds no second one.
TEST_F(TabWiring, TheMenuKeyAndShiftF10OpenTheContextMenuAtTheSelection) {
    open_recording();
    set_item_services(finder::menu::ItemServices{});
    struct Shown {
        std::string first;
        std::optional<macos::ScreenPoint> at;
    };
    std::vector<Shown> shown;
    set_menu_shower([&](const std::vector<macos::MenuItem>& rows, std::optional<macos::ScreenPoint> at) {
        shown.push_back({rows.empty() ? "" : rows.front().title.value_or(""), at});
        return std::optional<std::int32_t>();
    });
    focus_root();
    select(1);
    const std::optional<QRect> frame = view_->file_area()->item_frame(1);
    ASSERT_TRUE(frame);

    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Menu, Qt::NoModifier},
                                                              {Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& [key, mods] : keys) {
        shown.clear();
        QContextMenuEvent ahead(QContextMenuEvent::Keyboard, QPoint(1, 1), view_->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(view_.get(), &ahead);
        QTest::keyClick(view_.get(), key, mods);
        ASSERT_TRUE(wait_for([&] { return !shown.empty(); })) << key;
        QTest::qWait(100);
        ASSERT_EQ(shown.size(), 1u) << key;
        EXPECT_EQ(shown[0].first, "Open") << key;
        ASSERT_TRUE(shown[0].at) << key;
        EXPECT_EQ(shown[0].at->y, frame->bottom() + 1) << key;
        EXPECT_GE(shown[0].at->x, frame->left()) << key;
        EXPECT_LE(shown[0].at->x, frame->right()) << key;
    }
    EXPECT_EQ(tab_->selection.size(), 1u);

    shown.clear();
    tab_->select_only(std::nullopt);
    QTest::keyClick(view_.get(), Qt::Key_Menu);
    ASSERT_TRUE(wait_for([&] { return !shown.empty(); }));
    EXPECT_EQ(shown[0].first, "New Folder");
    ASSERT_TRUE(shown[0].at);
    const QWidget* area = view_->file_area();
    EXPECT_TRUE(QRect(area->mapToGlobal(QPoint(0, 0)), area->size()).contains(QPoint(shown[0].at->x, shown[0].at->y)));
    set_menu_shower({});
    set_item_services(std::nullopt);
}

// The "already exists" prompt gives the keys back to its tab once it is
// answered, by Return or by a click on one of its buttons: the arrows move
// the selection again, instead of reaching a hidden button of the prompt.
TEST_F(TabWiring, AnAnsweredConflictPromptGivesTheKeysBackToTheTab) {
    open();
    finder::transfer::Registry::instance().attach(tab_.get());  // as its window does
    const std::string src = dir_.mkdir("src");
    dir_.write("src/a.txt", "new");
    auto* prompt = find<QWidget>("conflict-prompt");
    ASSERT_NE(prompt, nullptr);
    const struct {
        const char* what;
        std::function<void()> answer;
    } cases[] = {
        {"Return", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"a click on Keep Both", [this] { click(find<QWidget>("keep-both")); }},
        {"a click on Stop", [this] { click(find<QWidget>("stop")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        focus_root();
        tab_->transfer({src + "/a.txt"}, root_, finder::transfer::kCopy);
        ASSERT_TRUE(prompt->isVisible());
        ASSERT_TRUE(prompt->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == prompt);
        c.answer();
        QApplication::processEvents();
        EXPECT_FALSE(prompt->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), view_.get())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    }
}

// A double click on a file hands it to the desktop's default application, as
// Open does: xdg-open gets the name's own bytes, and when it can't open the
// file (no app for it, or no xdg-open at all) the tab's notice says why.
TEST_F(TabWiring, DoubleClickHandsAFileToTheDefaultApplication) {
    // No desktop entries: nothing is the file's own application.
    env_.set("XDG_DATA_HOME", dir_.mkdir("no-data-home"));
    env_.set("XDG_DATA_DIRS", dir_ / "no-data");
    env_.set("XDG_CONFIG_HOME", dir_ / "no-config");
    const std::string bin = dir_.mkdir("bin");
    const std::string out = dir_ / "argument";
    const std::string odd = root_ + "/caf\xe9.txt";  // Latin-1, not UTF-8
    const struct {
        const char* what;
        std::string file;
        std::string xdg_open;  // the stand-in's script, none: not installed
        std::string notice;    // none: opened
    } cases[] = {
        {"opened", odd,
         "#!/bin/sh\nprintf '%s' \"$1\" > \"" + out + ".tmp\" && mv \"" + out + ".tmp\" \"" + out + "\"\n", ""},
        {"no app for it", root_ + "/a.txt", "#!/bin/sh\nexit 3\n",
         "\u201ca.txt\u201d couldn\u2019t be opened. No app is set to open this kind of file."},
        {"no xdg-open", root_ + "/a.txt", "", "\u201ca.txt\u201d couldn\u2019t be opened. xdg-open isn't installed."},
    };
    open();
    dir_.write("root/caf\xe9.txt", "x");
    tab_->reload_folders({root_});
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 3; }));
    auto* rows = view_->file_area()->list()->rows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t row = 0;
        while (row < tab_->items.size() && tab_->items[row].path != c.file)
            ++row;
        ASSERT_LT(row, tab_->items.size());
        const QPoint at = rows->visualRect(rows->model()->index(static_cast<int>(row), 0)).center();
        std::filesystem::remove(bin + "/xdg-open");
        if (!c.xdg_open.empty())
            ::chmod(dir_.write("bin/xdg-open", c.xdg_open).c_str(), 0755);
        env_.set("PATH", c.xdg_open.empty() ? bin : bin + ":/usr/bin:/bin");
        tab_->notice.reset();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, at);
        if (c.notice.empty()) {
            ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(out); }));
            QFile got(QString::fromStdString(out));
            ASSERT_TRUE(got.open(QIODevice::ReadOnly));
            EXPECT_EQ(got.readAll().toStdString(), odd);
            EXPECT_FALSE(tab_->notice);
        } else {
            ASSERT_TRUE(wait_for([&] { return tab_->notice.has_value(); }));
            EXPECT_EQ(*tab_->notice, c.notice);
        }
        QTest::qWait(QApplication::doubleClickInterval() + 50);  // the next two clicks are a double click again
    }
}

}  // namespace
}  // namespace tab_view::testing
