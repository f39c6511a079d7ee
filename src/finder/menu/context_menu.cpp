// The item context menu and its Open With, Tags and Quick Actions submenus.
// The system's Share and phone import items and the Shortcuts list have no
// counterpart on Linux, and no item is a cloud item here: those rows are
// never made.
#include "finder/menu/context_menu.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "archives/archives.h"
#include "finder/menu/operations.h"
#include "listing/format.h"
#include "macos/files.h"
#include "native/desktop_entry.h"
#include "quick_actions/quick_actions.h"
#include "style/texts.h"
#include "uninstall/uninstall.h"

namespace finder::menu {

namespace {

std::string quoted(const listing::Entry& e) {
    return "\u201c" + e.name.str() + "\u201d";
}

// "{verb} “name”" for one item, "{verb} {n} Items" for several.
std::string one_or_count(std::string_view verb, const std::vector<listing::Entry>& entries) {
    if (entries.size() == 1)
        return std::string(verb) + " " + quoted(entries.front());
    return std::string(verb) + " " + listing::thousands(entries.size()) + " Items";
}

void set_key(macos::MenuItem& row, std::string_view key, std::uint64_t modifiers) {
    row.key = std::string(key);
    row.modifiers = modifiers;
}

bool is_network(const listing::Entry& e) {
    return e.server.has_value();
}

// An application: a bundle's name (".app" after at least one other
// character) or a desktop entry file.
bool is_app_bundle(const std::string& path) {
    const std::string name = last_component(path);
    return (name.size() > 4 && name.ends_with(".app")) || (name.size() > 8 && name.ends_with(".desktop"));
}

std::string lower_extension(const std::string& path) {
    const std::string name = last_component(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

void open_with(Menu& menu, const listing::Entry& item, const Paths& paths, const ItemServices& services) {
    if (!services.apps_for)
        return;
    menu.later_submenu("Open With", [apps_for = services.apps_for, app_name = services.app_name, path = item.path,
                                     paths] {
        Menu rows;
        const std::vector<std::string> apps = apps_for(path);
        for (std::size_t i = 0; i < apps.size(); ++i) {
            std::string name = app_name ? app_name(apps[i]) : application_name(apps[i]);
            if (i == 0)
                name += " (default)";
            auto& row = rows.add(std::move(name), Command::OpenWith{paths, apps[i]});
            row.icon = apps[i];
            if (i == 0 && apps.size() > 1)
                rows.separator();
        }
        return rows;
    });
}

}  // namespace

std::string application_name(const std::string& app) {
    if (auto entry = desktop_entry::read(app)) {
        if (auto name = entry->localized("Name", desktop_entry::message_locale()); name && !name->empty())
            return *name;
    }
    std::string name = last_component(app);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

ItemServices ItemServices::system() {
    ItemServices s;
    s.apps_for = [](const std::string& path) { return macos::apps_for(path); };
    s.app_name = application_name;
    s.volume_flags = [](const std::string& path) { return macos::volume_flags(path); };
    s.is_package = [](const std::string& path) { return listing::is_package(path); };
    s.uninstall_refused = [](const std::string& path) { return uninstall::refused(path); };
    s.quick_actions = [](const std::vector<listing::Entry>& entries) {
        std::vector<std::uint8_t> kinds;
        for (auto action : quick_actions::for_items(entries))
            kinds.push_back(static_cast<std::uint8_t>(action));
        return kinds;
    };
    return s;
}

bool is_image(const std::string& path) {
    static constexpr std::array<std::string_view, 10> kImages = {"png",  "jpg",  "tif",  "gif",  "bmp",
                                                                 "jpeg", "heic", "heif", "tiff", "webp"};
    const std::string ext = lower_extension(path);
    return std::find(kImages.begin(), kImages.end(), ext) != kImages.end();
}

std::string quick_action_title(std::uint8_t kind) {
    return std::string(quick_actions::title(static_cast<quick_actions::Action>(kind)));
}

void tag_items(Menu& menu, const std::vector<listing::Entry>& entries) {
    Paths paths = paths_of(entries);
    for (const places::Place& tag : places::tag_places()) {
        const std::string& name = tag.name;
        const bool all = std::all_of(entries.begin(), entries.end(), [&](const listing::Entry& e) {
            return std::any_of(e.tags.begin(), e.tags.end(), [&](const listing::EntryTag& t) { return t.name.str() == name; });
        });
        auto& row = menu.add(name, Command::SetTag{name, !all, paths});
        row.checked = all;
        row.tag_color = tag.tag_color;
    }
}

Menu item_menu(const TabState& tab, const std::vector<listing::Entry>& entries, const ToolNames& tools,
               std::optional<std::string> other_pane, std::string_view trash, const ItemServices& services) {
    Menu menu;
    if (entries.empty())
        return menu;
    const Paths paths = paths_of(entries);
    const listing::Entry& first = entries.front();
    const bool one = entries.size() == 1;
    const std::size_t n = entries.size();
    const bool in_trash = tab.in_trash;
    const bool any_network = std::any_of(entries.begin(), entries.end(), is_network);
    // A browsed archive's items are a copy that the cache cleaning removes:
    // what would rename, tag, remove or move them, put new items beside them,
    // or keep pointing at them (the desktop picture, a sidebar place), is
    // greyed.
    const bool can_change = !tab.in_archive && !finder::menu::in_archive(paths);
    auto package = [&](const listing::Entry& e) { return e.is_dir && services.is_package && services.is_package(e.path); };

    set_key(menu.add("Open", Command::Open{entries}), "o", kCommand);
    if (one && !first.is_dir)
        open_with(menu, first, paths, services);
    if (one && first.is_dir && !package(first) && !is_network(first)) {
        menu.add("Open in New Tab", Command::OpenInNewTab{first.path});
        menu.add("Open in Other Pane", Command::OpenInOtherPane{first.path});
    }
    if (one && is_app_bundle(first.path) && !in_trash &&
        !(services.uninstall_refused && services.uninstall_refused(first.path)))
        menu.add("Uninstall\u2026", Command::Uninstall{first.path});
    if (one && package(first))
        menu.add("Show Package Contents", Command::Open{{folder_entry(first.path + "/Contents")}});
    menu.separator();

    if (!in_trash && !any_network)
        open_in_items(menu, tools, paths);
    menu.separator();

    if (in_trash) {
        menu.add("Put Back", Command::PutBack{paths});
        set_key(menu.add("Delete Immediately\u2026", Command::DeleteImmediately{paths}), kBackspace, kOption | kCommand);
        set_key(menu.add("Empty " + std::string(trash), Command::EmptyTrash{}), kBackspace, kShift | kCommand);
    } else {
        auto& trash_row = menu.add("Move to " + std::string(trash), Command::MoveToTrash{paths});
        set_key(trash_row, kBackspace, kCommand);
        trash_row.enabled = can_change;
        auto& now = menu.add("Delete Immediately\u2026", Command::DeleteImmediately{paths});
        set_key(now, kBackspace, kOption | kCommand);
        now.alternate = true;
        now.enabled = can_change;
    }
    menu.separator();

    set_key(menu.add("Get Info", Command::GetInfo{entries}), "i", kCommand);
    // Items in the Trash are only put back or deleted: a new name, archive,
    // copy or alias there would lose its way back.
    if (one && !in_trash)
        menu.add("Rename", Command::Rename{first.path}).enabled = can_change;
    else if (!in_trash)
        menu.add("Rename\u2026", Command::RenameItems{paths}).enabled = can_change;
    if (!in_trash)
        menu.add(one_or_count("Compress", entries), Command::Compress{paths}).enabled = can_change;
    const bool archives_only = std::all_of(entries.begin(), entries.end(), [](const listing::Entry& e) {
        return !e.is_dir && archives::stem(e.path).has_value();
    });
    if (!in_trash && archives_only) {
        menu.add(one_or_count("Extract", entries), Command::Extract{std::nullopt, paths}).enabled = can_change;
        if (other_pane)
            menu.add("Extract to Other Pane", Command::Extract{std::move(other_pane), paths});
    }
    if (!in_trash) {
        auto& duplicate = menu.add("Duplicate", Command::Duplicate{paths});
        set_key(duplicate, "d", kCommand);
        duplicate.enabled = can_change;
        menu.add(one ? "Make Alias" : "Make Aliases", Command::MakeAlias{paths}).enabled = can_change;
    }
    set_key(menu.add("Quick Look " + quoted(first), Command::QuickLook{}), "y", kCommand);
    if (!one && !tab.searching && tab.folder_location()) {
        auto& with_selection = menu.add("New Folder with Selection (" + listing::thousands(n) + " Items)",
                                        Command::NewFolderWithSelection{paths});
        set_key(with_selection, "n", kControl | kCommand);
        with_selection.enabled = can_change;
    }
    menu.separator();

    // Items in the Trash are put back, not moved elsewhere.
    if (!in_trash && !any_network) {
        auto& cut = menu.add(one_or_count("Cut", entries), Command::Cut{paths});
        set_key(cut, "x", kCommand);
        cut.enabled = can_change;
    }
    set_key(menu.add(one_or_count("Copy", entries), Command::Copy{paths}), "c", kCommand);
    auto& pathnames = menu.add(
        one ? "Copy " + quoted(first) + " as Pathname" : "Copy " + listing::thousands(n) + " Items as Pathnames",
        Command::CopyPathnames{paths});
    set_key(pathnames, "c", kOption | kCommand);
    pathnames.alternate = true;
    menu.separator();

    menu.submenu("Tags");
    const std::size_t first_tag = menu.items().size();
    tag_items(menu, entries);
    for (std::size_t i = first_tag; i < menu.items().size(); ++i)
        menu.items()[i].enabled = can_change;
    menu.end_submenu();
    if (one && !first.is_dir && is_image(first.path))
        menu.add("Set Desktop Picture", Command::SetDesktopPicture{first.path}).enabled = can_change;
    if (services.quick_actions) {
        const std::vector<std::uint8_t> kinds = services.quick_actions(entries);
        if (!kinds.empty()) {
            menu.submenu("Quick Actions");
            // Copy Text only reads; the others write beside the items or over them.
            for (std::uint8_t kind : kinds)
                menu.add(quick_action_title(kind), Command::QuickAction{kind, paths}).enabled =
                    can_change || kind == static_cast<std::uint8_t>(quick_actions::Action::CopyText);
            menu.end_submenu();
        }
    }
    menu.separator();

    if (one && first.is_alias)
        set_key(menu.add("Show Original", Command::ShowOriginal{first.path}), "r", kCommand);
    if (one && !first.is_alias && (tab.searching || !tab.folder_location()))
        set_key(menu.add("Show in Enclosing Folder", Command::ShowInEnclosingFolder{first.path}), "r", kCommand);
    const bool all_plain_folders = std::all_of(entries.begin(), entries.end(), [&](const listing::Entry& e) {
        return e.is_dir && !package(e) && !is_network(e);
    });
    if (all_plain_folders) {
        auto& sidebar = menu.add("Add to Sidebar", Command::AddToSidebar{paths});
        set_key(sidebar, "t", kControl | kCommand);
        sidebar.enabled = can_change;
    }
    if (one && !is_network(first))
        menu.add(style::local_text("Show in Finder"), Command::ShowInFinder{first.path});
    if (one && first.is_dir && services.volume_flags && (services.volume_flags(first.path) & 2)) {
        menu.separator();
        set_key(menu.add("Eject " + quoted(first), Command::Eject{first.path}), "e", kCommand);
    }
    return menu;
}

}  // namespace finder::menu
