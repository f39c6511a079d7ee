// The menu builder and the background and sidebar menus.
#include "finder/menu/menu_model.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "listing/format.h"
#include "macos/files.h"
#include "style/texts.h"

namespace finder::menu {

macos::MenuItem& Menu::add(std::string title, Command command) {
    macos::MenuItem item;
    item.title = std::move(title);
    item.tag = static_cast<std::int32_t>(commands_.size());
    item.in_submenu = in_submenu_;
    commands_.push_back(std::move(command));
    items_.push_back(std::move(item));
    return items_.back();
}

void Menu::separator() {
    if (items_.empty())
        return;
    const macos::MenuItem& last = items_.back();
    if (!last.title)
        return;
    if (in_submenu_ && !last.in_submenu)
        return;  // the last row is the submenu's header
    macos::MenuItem sep = macos::MenuItem::separator();
    sep.enabled = false;
    sep.in_submenu = in_submenu_;
    items_.push_back(std::move(sep));
}

void Menu::submenu(std::string title) {
    macos::MenuItem head;
    head.title = std::move(title);
    head.tag = -1;
    items_.push_back(std::move(head));
    in_submenu_ = true;
}

void Menu::later_submenu(std::string title, std::function<Menu()> read) {
    submenu(std::move(title));
    const auto header = static_cast<std::int32_t>(-2 - static_cast<std::int64_t>(later_.size()));
    items_.back().tag = header;
    macos::MenuItem waiting;
    waiting.title = "\u2026";
    waiting.enabled = false;
    waiting.in_submenu = true;
    items_.push_back(std::move(waiting));
    in_submenu_ = false;
    later_.push_back({header, std::move(read)});
}

void Menu::later_rows(std::function<Menu()> read) {
    in_submenu_ = false;
    macos::MenuItem waiting;
    waiting.title = "\u2026";
    waiting.enabled = false;
    waiting.tag = std::numeric_limits<std::int32_t>::max();  // names no command
    items_.push_back(std::move(waiting));
    later_.push_back({kTopRows, std::move(read)});
}

std::vector<macos::MenuItem> Menu::fill(std::int32_t header, Menu read) {
    const auto later = std::find_if(later_.begin(), later_.end(), [&](const Later& l) { return l.header == header; });
    if (later == later_.end())
        return {};
    later_.erase(later);
    const bool top = header == kTopRows;
    // The "…" row at the top, else the submenu's header before it.
    const auto waiting = std::find_if(items_.begin(), items_.end(), [&](const macos::MenuItem& row) {
        if (top)
            return row.title && !row.enabled && !row.in_submenu && *row.title == "\u2026";
        return row.title && row.tag == header;
    });
    if (waiting == items_.end() || (!top && waiting + 1 == items_.end()))
        return {};
    read.trim();
    const auto offset = static_cast<std::int32_t>(commands_.size());
    std::vector<macos::MenuItem> rows = std::move(read.items_);
    for (macos::MenuItem& row : rows) {
        row.in_submenu = !top;
        if (row.title && row.tag >= 0)
            row.tag += offset;
    }
    std::move(read.commands_.begin(), read.commands_.end(), std::back_inserter(commands_));
    // Without rows the submenu's header goes with its "…" row.
    const auto at = waiting - items_.begin();
    items_.erase(top ? waiting : waiting + 1);
    if (!rows.empty()) {
        items_.insert(items_.begin() + at + (top ? 0 : 1), rows.begin(), rows.end());
        return rows;
    }
    if (!top)
        items_.erase(items_.begin() + at);
    const auto is_separator = [&](std::ptrdiff_t i) {
        return i >= 0 && i < static_cast<std::ptrdiff_t>(items_.size()) && !items_[i].title;
    };
    if (is_separator(at) && (at == 0 || is_separator(at - 1)))
        items_.erase(items_.begin() + at);
    return rows;
}

void Menu::fill_now() {
    while (!later_.empty()) {
        const Later next = later_.front();
        fill(next.header, next.read());
    }
}

void Menu::trim() {
    while (!items_.empty() && !items_.back().title)
        items_.pop_back();
}

const Command* Menu::command_of(std::int32_t tag) const {
    const auto index = static_cast<std::uint32_t>(tag);
    return index < commands_.size() ? &commands_[index] : nullptr;
}

macos::MenuItem* Menu::find(std::string_view title) {
    for (auto& item : items_) {
        if (item.title && *item.title == title)
            return &item;
    }
    return nullptr;
}

Paths paths_of(const std::vector<listing::Entry>& entries) {
    Paths out;
    out.reserve(entries.size());
    for (const auto& e : entries)
        out.push_back(e.path);
    return out;
}

listing::Entry folder_entry(const std::string& path) {
    if (auto entry = listing::Entry::from_path(path))
        return std::move(*entry);
    listing::Entry bare;
    bare.path = path;
    bare.name = listing::SharedText(display_name(path));
    bare.is_dir = true;
    return bare;
}

void open_in_items(Menu& menu, const ToolNames& tools, const Paths& paths) {
    if (tools.terminal) {
        auto& row = menu.add("Open in " + *tools.terminal, Command::OpenInTool{0, paths});
        row.key = "t";
        row.modifiers = kOption | kCommand;
    }
    if (tools.editor) {
        auto& row = menu.add("Open in " + *tools.editor, Command::OpenInTool{1, paths});
        row.key = "e";
        row.modifiers = kOption | kCommand;
    }
}

std::string trash_word() {
    return macos::trash_word();
}

namespace {

void set_key(macos::MenuItem& row, std::string_view key, std::uint64_t modifiers) {
    row.key = std::string(key);
    row.modifiers = modifiers;
}

}  // namespace

Menu background_menu(const TabState& tab, const ToolNames& tools, std::size_t pasted, std::string_view trash) {
    Menu menu;
    const bool plain = tab.plain();
    // Nothing new lands in a browsed archive's copy.
    const bool takes_items = plain && !tab.in_archive;

    auto& new_folder = menu.add("New Folder", Command::NewFolder{});
    set_key(new_folder, "n", kShift | kCommand);
    new_folder.enabled = takes_items;
    menu.separator();

    if (plain && !tab.in_trash) {
        const std::size_t before = menu.items().size();
        open_in_items(menu, tools, Paths{tab.folder});
        if (menu.items().size() != before)
            menu.separator();
    }

    auto& info = menu.add("Get Info", Command::GetInfo{{folder_entry(tab.folder)}});
    set_key(info, "i", kCommand);
    info.enabled = plain;
    menu.add("Tidy Up", Command::TidyUp{}).enabled = plain && !tab.in_trash;
    menu.separator();

    if (tab.in_trash) {
        auto& empty = menu.add("Empty " + std::string(trash), Command::EmptyTrash{});
        set_key(empty, kBackspace, kShift | kCommand);
        menu.separator();
    }

    const bool can_paste = takes_items && pasted >= 1;
    auto& paste = menu.add(pasted <= 1 ? std::string("Paste Item") : "Paste " + listing::thousands(pasted) + " Items",
                           Command::Paste{});
    set_key(paste, "v", kCommand);
    paste.enabled = can_paste;
    auto& move =
        menu.add(pasted <= 1 ? std::string("Move Item Here") : "Move " + listing::thousands(pasted) + " Items Here",
                 Command::MoveHere{});
    set_key(move, "v", kOption | kCommand);
    move.enabled = can_paste;
    move.alternate = true;
    menu.separator();

    static constexpr std::array<std::string_view, 4> kViews = {"Icons", "List", "Columns", "Gallery"};
    menu.submenu("View as");
    for (std::size_t i = 0; i < kViews.size(); ++i) {
        const auto view = static_cast<settings::ViewKind>(i);
        auto& row = menu.add(std::string(kViews[i]), Command::SetView{view});
        set_key(row, std::string(1, static_cast<char>('1' + i)), kCommand);
        row.checked = tab.view == view;
    }
    menu.end_submenu();

    static constexpr std::array<std::string_view, 6> kGroups = {"None", "Kind", "Date Modified",
                                                                "Date Added", "Size", "Tags"};
    menu.submenu("Group By");
    for (std::size_t i = 0; i < kGroups.size(); ++i) {
        const auto group = static_cast<settings::GroupBy>(i);
        menu.add(std::string(kGroups[i]), Command::GroupBy{group}).checked = tab.group == group;
    }
    menu.end_submenu();

    using listing::SortKey;
    static constexpr std::array<std::pair<std::string_view, SortKey>, 7> kSorts = {{
        {"Name", SortKey::Name},
        {"Kind", SortKey::Kind},
        {"Date Modified", SortKey::Modified},
        {"Date Created", SortKey::Created},
        {"Date Added", SortKey::Added},
        {"Date Last Opened", SortKey::LastOpened},
        {"Size", SortKey::Size},
    }};
    menu.submenu("Sort By");
    for (const auto& [title, key] : kSorts)
        menu.add(std::string(title), Command::SortBy{key}).checked = tab.sort == key;
    menu.end_submenu();

    set_key(menu.add("Show View Options", Command::ShowViewOptions{}), "j", kCommand);
    set_key(menu.add(tab.show_hidden ? "Hide Hidden Files" : "Show Hidden Files", Command::ToggleHidden{}), ".",
            kShift | kCommand);

    if (plain) {
        menu.separator();
        menu.add(style::local_text("Show in Finder"), Command::ShowInFinder{tab.folder});
    }
    return menu;
}

Menu place_menu(const places::Place& place, std::string_view trash) {
    Menu menu;
    menu.add("Open", Command::OpenPlace{place.loc});
    const bool folder = place.loc.is_folder();
    if (folder) {
        menu.add("Open in New Tab", Command::OpenInNewTab{place.loc.folder});
        menu.add("Get Info", Command::GetInfo{{folder_entry(place.loc.folder)}});
        menu.add(style::local_text("Show in Finder"), Command::ShowInFinder{place.loc.folder});
    }
    if (place.loc.place && place.loc.place->kind == places::VirtualKind::Trash) {
        menu.separator();
        menu.add("Empty " + std::string(trash), Command::EmptyTrash{});
    }
    if (place.favorite) {
        menu.separator();
        menu.add("Remove from Sidebar", Command::RemoveFromSidebar{*place.favorite});
    }
    if (folder && place.ejectable) {
        menu.separator();
        menu.add("Eject \u201c" + place.name + "\u201d", Command::Eject{place.loc.folder});
    }
    return menu;
}

void disable_unavailable(Menu& menu, const Ports& ports) {
    for (auto& row : menu.items()) {
        if (!row.title || row.tag < 0)
            continue;
        const Command* command = menu.command_of(row.tag);
        if (!command)
            continue;
        const bool runs = std::visit(
            [&](const auto& c) -> bool {
                using T = std::decay_t<decltype(c)>;
                using C = Command;
                if constexpr (std::is_same_v<T, C::GetInfo>)
                    return bool(ports.get_info);
                else if constexpr (std::is_same_v<T, C::OpenInTool>)
                    return bool(ports.open_in_tool);
                else if constexpr (std::is_same_v<T, C::Uninstall>)
                    return bool(ports.uninstall);
                else if constexpr (std::is_same_v<T, C::Copy>)
                    return bool(ports.copy_files);
                else if constexpr (std::is_same_v<T, C::Cut>)
                    return bool(ports.cut_files);
                else if constexpr (std::is_same_v<T, C::CopyPathnames>)
                    return bool(ports.copy_text);
                else if constexpr (std::is_same_v<T, C::Paste> || std::is_same_v<T, C::MoveHere>)
                    return bool(ports.pasted_files);
                else if constexpr (std::is_same_v<T, C::ShowInFinder>)
                    return bool(ports.show_in_file_viewer);
                else if constexpr (std::is_same_v<T, C::OpenInOtherPane>)
                    return bool(ports.show_in_other_pane);
                else if constexpr (std::is_same_v<T, C::AddToSidebar>)
                    return bool(ports.add_to_sidebar);
                else if constexpr (std::is_same_v<T, C::RemoveFromSidebar>)
                    return bool(ports.remove_from_sidebar);
                else if constexpr (std::is_same_v<T, C::QuickAction>)
                    return c.action == 11 ? bool(ports.copy_item_text) : bool(ports.quick_action);
                else if constexpr (std::is_same_v<T, C::RunShortcut> || std::is_same_v<T, C::DownloadNow> ||
                                   std::is_same_v<T, C::RemoveDownload>)
                    return false;
                else
                    return true;
            },
            command->value);
        if (!runs)
            row.enabled = false;
    }
}

}  // namespace finder::menu
