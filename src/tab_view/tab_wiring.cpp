#include "tab_view/tab_wiring.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "archives/archives.h"
#include "finder/actions.h"
#include "finder/finder.h"
#include "finder/menu/command.h"
#include "finder/menu/operations.h"
#include "finder/places/network.h"
#include "finder/places/sending.h"
#include "finder/places/sidebar_places.h"
#include "info/info_window.h"
#include "macos/files.h"
#include "settings/global.h"
#include "tab_view/sidebar.h"
#include "ui/dispatch.h"

namespace tab_view {

namespace {

namespace fa = finder::actions;
using finder::menu::Command;
using F = finder::Finder;

std::string home_folder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
}

// A user folder by its xdg-user-dirs key ("DOCUMENTS"), else home + `fallback`.
std::string user_folder(const char* key, const char* fallback) {
    return finder::places::user_dir(places_environment(), key, fallback);
}

bool plain_folder(const F& t) {
    return !t.place && !t.searching;
}

// The folder above `path`, by whole components; none at a root.
std::optional<std::string> parent_of(const std::string& path) {
    std::filesystem::path p(path);
    while (p.has_relative_path() && p.filename().empty())
        p = p.parent_path();
    if (!p.has_relative_path())
        return std::nullopt;
    return p.parent_path().string();
}

void go_folder(F& t, const std::string& path) {
    t.navigate(path);
    Q_EMIT t.focus_requested();
}

void reveal(F& t) {
    const listing::Entry* item = t.cursor && *t.cursor < t.items.size() ? &t.items[*t.cursor] : nullptr;
    if (!item)
        t.run(Command::ShowInFinder{t.folder});
    else if (item->is_alias)
        t.run(Command::ShowOriginal{item->path});
    else if (t.searching || t.place)
        t.run(Command::ShowInEnclosingFolder{item->path});
    else
        t.run(Command::ShowInFinder{item->path});
}

// What Open in Terminal and Open in Editor open: the selected items, else a
// plain folder that is not in the Trash, else nothing.
finder::menu::Paths tool_paths(const F& t) {
    auto paths = t.selection_paths();
    if (paths.empty() && plain_folder(t) && !t.in_trash())
        paths.push_back(t.folder);
    return paths;
}

// What Add to Sidebar adds: the selected folders, else the tab's folder.
finder::menu::Paths sidebar_folders(const F& t) {
    finder::menu::Paths folders;
    for (const auto& e : t.selected_entries())
        if (e.is_dir)
            folders.push_back(e.path);
    if (folders.empty())
        folders.push_back(t.folder);
    return folders;
}

// Items one Page Up/Down moves, from the window's height: rows of 20 px in
// the list views, rows of icon_size + 48 px in the Icons view.
long page_size(const F& t, float height) {
    if (t.view == settings::ViewKind::Icons) {
        const long rows = std::max(static_cast<long>((height - 180.0f) / (t.icon_size + 48.0f)), 1L);
        return rows * static_cast<long>(std::max<std::size_t>(t.grid_columns, 1));
    }
    return std::max(static_cast<long>((height - 180.0f) / 20.0f), 1L);
}

// The volume Eject acts on: the cursor item when it is the root of an
// ejectable volume, else the nearest ejectable mount holding the folder.
std::optional<std::string> volume_to_eject(const F& t) {
    constexpr int kEjectable = 2;
    if (t.cursor && *t.cursor < t.items.size()) {
        const std::string& path = t.items[*t.cursor].path;
        if (macos::volume_flags(path) & kEjectable)
            return path;
    }
    for (std::optional<std::string> dir = t.folder; dir; dir = finder::parent_of(*dir))
        if (macos::volume_flags(*dir) & kEjectable)
            return dir;
    return std::nullopt;
}

// Takes every tag off the selected items, stopping at the first refusal.
void clear_tags(F& t) {
    const auto paths = t.selection_paths();
    for (const auto& path : paths) {
        if (auto error = macos::set_tags(path, {})) {
            t.show_notice(*error);
            return;
        }
    }
    t.select_after = paths;
    t.reload_folders(finder::menu::parents(paths));
}

// A sheet that opens afresh (a new input), replacing any sheet open.
void open_sheet(F& t, finder::sheets::Sheet which) {
    if (t.sheet) {
        t.sheet.reset();
        Q_EMIT t.changed();
    }
    t.sheet = which;
    Q_EMIT t.changed();
}

// A sheet that opens, or closes when it is the one already open.
void toggle_sheet(F& t, finder::sheets::Sheet which) {
    if (t.sheet == which)
        t.sheet.reset();
    else
        t.sheet = which;
    Q_EMIT t.changed();
}

void flip_setting(bool settings::Settings::*field) {
    if (!settings::installed())
        return;
    settings::update([field](settings::Settings& s) { s.*field = !(s.*field); });
}

}  // namespace

namespace {

QuickOpenPort& quick_open_port() {
    static QuickOpenPort port;
    return port;
}

}  // namespace

void set_quick_open(QuickOpenPort port) {
    quick_open_port() = std::move(port);
}

void install_tab_wiring(QWidget* root, finder::Finder* tab) {
    QPointer<finder::Finder> weak(tab);
    // `focused`: only while the root itself holds the keyboard focus.
    auto on = [root, weak](fa::Id id, bool focused, auto step) {
        ui::on_action(root, std::string(fa::name_of(id)), [root, weak, focused, step](const ui::Action&) {
            if (!weak || (focused && QApplication::focusWidget() != root))
                return false;
            step(*weak);
            return true;
        });
    };
    const bool any = false;
    const bool focused = true;

    on(fa::Id::GoBack, any, [](F& t) { t.go_back(); });
    on(fa::Id::GoForward, any, [](F& t) { t.go_forward(); });
    ui::enable_action_when(root, fa::name_of(fa::Id::GoBack), [weak] { return weak && !weak->back.empty(); });
    ui::enable_action_when(root, fa::name_of(fa::Id::GoForward), [weak] { return weak && !weak->forward.empty(); });
    on(fa::Id::GoUp, any, [](F& t) {
        if (t.place)
            return;
        // Above a browsed archive's copy is the folder holding the archive, as
        // the path bar shows it, not the cache the copy lives in.
        if (auto source = archives::of(t.folder); source && finder::same_path(source->root, t.folder)) {
            if (auto up = parent_of(source->archive))
                t.navigate(*up, source->archive);
            return;
        }
        if (auto up = parent_of(t.folder))
            t.navigate(*up, t.folder);
    });
    on(fa::Id::GoHome, any, [](F& t) { go_folder(t, home_folder()); });
    // The user's folders as xdg-user-dirs names them; the computer's top is
    // the root file system; installed applications are their desktop
    // entries. Each Go key counts only while its folder exists: a missing
    // one greys its menu row and its key does nothing. The user's Library,
    // Utilities and iCloud Drive have no counterpart here and get no handler.
    const std::pair<fa::Id, std::function<std::string()>> folders[] = {
        {fa::Id::GoDesktop, [] { return user_folder("DESKTOP", "Desktop"); }},
        {fa::Id::GoDocuments, [] { return user_folder("DOCUMENTS", "Documents"); }},
        {fa::Id::GoDownloads, [] { return user_folder("DOWNLOAD", "Downloads"); }},
        {fa::Id::GoComputer, [] { return std::string("/"); }},
        {fa::Id::GoApplications, [] { return std::string("/usr/share/applications"); }},
    };
    for (const auto& [id, where] : folders) {
        on(id, any, [where = where](F& t) { go_folder(t, where()); });
        ui::enable_action_when(root, fa::name_of(id), [where = where] {
            return finder::places::Environment::is_folder_on_disk(where());
        });
    }
    on(fa::Id::GoToFolder, any, [](F& t) { open_sheet(t, finder::sheets::Sheet::GoToFolder); });
    on(fa::Id::ConnectToServer, any, [](F& t) { open_sheet(t, finder::sheets::Sheet::Connect); });
    using finder::places::VirtualKind;
    const std::pair<fa::Id, VirtualKind> places[] = {{fa::Id::GoRecents, VirtualKind::Recents},
                                                     {fa::Id::GoNetwork, VirtualKind::Network},
                                                     {fa::Id::GoTrash, VirtualKind::Trash},
                                                     {fa::Id::GoAirDrop, VirtualKind::AirDrop}};
    for (const auto& [id, kind] : places)
        on(id, any, [kind = kind](F& t) { t.go_virtual(finder::places::Virtual{kind, {}}); });
    // Network and AirDrop only where the Go menu offers them: with a way to
    // find computers, with a way to send.
    ui::enable_action_when(root, fa::name_of(fa::Id::GoNetwork),
                           [] { return finder::places::network_note().empty(); });
    ui::enable_action_when(root, fa::name_of(fa::Id::GoAirDrop), [] { return finder::sending::installed(); });

    on(fa::Id::RevealSelected, any, reveal);
    on(fa::Id::OpenInTerminal, any, [](F& t) { t.run(Command::OpenInTool{0, tool_paths(t)}); });
    on(fa::Id::OpenInEditor, any, [](F& t) { t.run(Command::OpenInTool{1, tool_paths(t)}); });

    using settings::ViewKind;
    const std::pair<fa::Id, ViewKind> views[] = {{fa::Id::ViewAsIcons, ViewKind::Icons},
                                                 {fa::Id::ViewAsList, ViewKind::List},
                                                 {fa::Id::ViewAsColumns, ViewKind::Columns},
                                                 {fa::Id::ViewAsGallery, ViewKind::Gallery}};
    for (const auto& [id, view] : views)
        on(id, any, [view = view](F& t) { t.run(Command::SetView{view}); });
    on(fa::Id::ToggleHidden, any, [](F& t) { t.run(Command::ToggleHidden{}); });
    const std::pair<fa::Id, bool settings::Settings::*> switches[] = {
        {fa::Id::ToggleSidebar, &settings::Settings::show_sidebar},
        {fa::Id::TogglePathBar, &settings::Settings::show_path_bar},
        {fa::Id::ToggleStatusBar, &settings::Settings::show_status_bar},
        {fa::Id::TogglePreviewPane, &settings::Settings::show_preview_pane}};
    for (const auto& [id, field] : switches)
        on(id, any, [field = field](F&) { flip_setting(field); });
    on(fa::Id::ClearSearch, any, [](F& t) { t.escape(); });

    // The selection commands, Paste, Open, Undo and Redo live in tab_commands
    // (they refuse while a text field has the focus). The handlers below that
    // share an action with it run only when it declined: from the search field
    // for the actions without a focus condition, or for a case it leaves open.
    on(fa::Id::DeleteImmediately, focused, [](F& t) {
        if (auto paths = t.selection_paths(); !paths.empty())
            t.run(Command::DeleteImmediately{std::move(paths)});
    });
    // Nothing of a browsed archive's copy is deleted, renamed or tagged, and
    // no new folder goes there (the rows greyed, the keys passed by); the
    // other commands that would change it are greyed in tab_commands.
    const auto changeable = [weak] { return weak && !finder::menu::in_archive(weak->selection_paths()); };
    ui::enable_action_when(root, fa::name_of(fa::Id::DeleteImmediately),
                           [weak, changeable] { return weak && !weak->selection_paths().empty() && changeable(); });
    on(fa::Id::NewFolder, any, [](F& t) {
        if (plain_folder(t))
            t.run(Command::NewFolder{});
    });
    on(fa::Id::EmptyTrash, any, [](F& t) { t.run(Command::EmptyTrash{}); });
    on(fa::Id::GetInfo, any, [](F& t) {
        auto entries = t.selected_entries();
        if (entries.empty()) {
            if (auto here = listing::Entry::from_path(t.folder)) {
                entries.push_back(std::move(*here));
            } else {
                listing::Entry folder;
                folder.path = t.folder;
                folder.name = listing::SharedText(std::filesystem::path(t.folder).filename().string());
                folder.is_dir = true;
                entries.push_back(std::move(folder));
            }
        }
        t.run(Command::GetInfo{std::move(entries)});
    });
    on(fa::Id::AddToSidebar, any, [](F& t) { t.run(Command::AddToSidebar{sidebar_folders(t)}); });
    // A browsed archive's copy goes with the cache cleaning: no place of the sidebar leads there.
    ui::enable_action_when(root, fa::name_of(fa::Id::AddToSidebar),
                           [weak] { return weak && !finder::menu::in_archive(sidebar_folders(*weak)); });
    on(fa::Id::TidyUp, any, [](F& t) { t.run(Command::TidyUp{}); });
    if (quick_open_port()) {
        QPointer<QWidget> window_of(root);
        on(fa::Id::QuickOpen, any, [window_of](F& t) {
            if (quick_open_port() && window_of)
                quick_open_port()(window_of->window(), &t);
        });
    }
    on(fa::Id::Eject, any, [](F& t) {
        if (auto volume = volume_to_eject(t))
            t.run(Command::Eject{*volume});
    });
    ui::enable_action_when(root, fa::name_of(fa::Id::Eject),
                           [weak] { return weak && volume_to_eject(*weak).has_value(); });
    on(fa::Id::ClearTags, focused, clear_tags);
    on(fa::Id::ShowInspector, any, [](F& t) { info::toggle_inspector(t.selected_entries()); });
    on(fa::Id::ShowViewOptions, any, [](F& t) { toggle_sheet(t, finder::sheets::Sheet::ViewOptions); });
    on(fa::Id::CustomizeToolbar, any, [](F& t) { toggle_sheet(t, finder::sheets::Sheet::CustomizeToolbar); });
    const std::pair<fa::Id, int> zooms[] = {{fa::Id::ZoomIn, 1}, {fa::Id::ZoomOut, -1}, {fa::Id::ResetZoom, 0}};
    for (const auto& [id, step] : zooms)
        on(id, any, [step = step](F& t) { t.zoom(step); });
    const std::pair<fa::Id, long> pages[] = {{fa::Id::PageUp, -1}, {fa::Id::PageDown, 1}};
    for (const auto& [id, sign] : pages)
        on(id, focused, [root, sign = sign](F& t) {
            t.select_by(sign * page_size(t, static_cast<float>(root->window()->height())));
        });
    // Two or more selected items: the Rename Items sheet.
    on(fa::Id::RenameSelected, focused, [](F& t) {
        if (auto paths = t.selection_paths(); paths.size() >= 2)
            t.run(Command::RenameItems{std::move(paths)});
    });
    ui::enable_action_when(root, fa::name_of(fa::Id::NewFolder), [weak] { return weak && !weak->in_archive(); });
    for (fa::Id id : {fa::Id::RenameSelected, fa::Id::ClearTags, fa::Id::Tag1, fa::Id::Tag2, fa::Id::Tag3, fa::Id::Tag4,
                      fa::Id::Tag5, fa::Id::Tag6, fa::Id::Tag7})
        ui::enable_action_when(root, fa::name_of(id), changeable);
}

}  // namespace tab_view
