#pragma once
// Context menus as plain data: a Menu is a list of rows (macos::MenuItem)
// beside a list of commands, where a row's tag is the index of its command
// (-1 for a submenu header, 0 for separators). Built here, shown by
// tab_view/popup_menu.h, tested without a display.
//
// Builders for the background menu of a tab and the menu of a sidebar row
// read a TabState (plain values taken from the tab once, when the menu is
// built); the item menu is in context_menu.h.
//
// The separator rule: a separator is added only after a row that is neither
// a separator nor a submenu header, so no menu or submenu starts with one and
// none has two in a row; trailing separators are dropped before showing.
// Submenus are one level deep.
//
// A submenu may wait for its rows: later_submenu gives it a function that
// reads them (off the main thread, since it may read the disk) and one greyed
// "…" row until fill puts the rows read in that row's place. later_rows does
// the same for rows of the menu itself (a chooser that is one list).
//
// Plain values, no I/O except folder_entry (one lstat). Any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "finder/menu/command.h"
#include "finder/places.h"
#include "finder/places/sidebar_places.h"
#include "listing/entry.h"
#include "listing/sort_key.h"
#include "macos/menu.h"
#include "settings/enums.h"

namespace finder::menu {

// Modifier bits of a key equivalent (AppKit's values; shown in their Linux form).
inline constexpr std::uint64_t kShift = 0x20000;
inline constexpr std::uint64_t kControl = 0x40000;
inline constexpr std::uint64_t kOption = 0x80000;
inline constexpr std::uint64_t kCommand = 0x100000;
// The key equivalent of the Delete commands (backspace).
inline constexpr std::string_view kBackspace = "\b";

class Menu {
public:
    // Appends a row that runs `command`; its tag is the command's index. The
    // row is enabled, unchecked, without key; set the rest on the result,
    // which stays valid until the next row is added.
    macos::MenuItem& add(std::string title, Command command);
    // Appends a separator unless the separator rule says no.
    void separator();
    // Appends a submenu header; the rows after it go into that submenu until end_submenu.
    void submenu(std::string title);
    void end_submenu() { in_submenu_ = false; }
    // Appends a submenu whose rows `read` adds to a menu of its own, later;
    // until then the submenu holds one greyed "…" row. The submenu ends here.
    void later_submenu(std::string title, std::function<Menu()> read);
    // Appends one greyed "…" row of this menu (outside any submenu) that the
    // rows `read` adds take the place of, later. Its Later's header is kTopRows.
    void later_rows(std::function<Menu()> read);
    // Drops separators at the end.
    void trim();

    const std::vector<macos::MenuItem>& items() const { return items_; }
    std::vector<macos::MenuItem>& items() { return items_; }
    const std::vector<Command>& commands() const { return commands_; }
    // The command of a chosen tag; none for tags that name no command.
    const Command* command_of(std::int32_t tag) const;
    // The row whose title is `title` (first match), for callers that adjust
    // a row after building; null when there is none.
    macos::MenuItem* find(std::string_view title);

    // A submenu waiting for its rows: the tag of its header (below -1) and
    // what reads the rows (any thread; it must not touch this menu).
    struct Later {
        std::int32_t header;
        std::function<Menu()> read;
    };
    // The header of rows waiting in the menu itself (no submenu has it).
    static constexpr std::int32_t kTopRows = 0;
    const std::vector<Later>& later() const { return later_; }
    // Puts the rows of `read` (separators trimmed at its end) in place of the
    // "…" row of the submenu headed by `header` (of the menu itself for
    // kTopRows), their commands after this menu's; without rows the submenu
    // (or the row) goes, and a separator it leaves doubled with it. Answers the rows as they now stand in this menu;
    // none when no submenu waits under `header`.
    std::vector<macos::MenuItem> fill(std::int32_t header, Menu read);
    // Reads and fills every waiting submenu at once, on this thread.
    void fill_now();

private:
    std::vector<macos::MenuItem> items_;
    std::vector<Command> commands_;
    std::vector<Later> later_;
    bool in_submenu_ = false;
};

// What the menus read of a tab, taken once when a menu is built.
struct TabState {
    std::string folder;                    // the shown folder (kept while a place is shown)
    std::optional<places::Virtual> place;  // a virtual place shown instead of `folder`
    bool searching = false;
    bool in_trash = false;
    bool in_archive = false;  // the folder lies in a browsed archive's copy
    settings::ViewKind view = settings::ViewKind::List;
    listing::SortKey sort = listing::SortKey::Name;
    settings::GroupBy group = settings::GroupBy::None;
    bool show_hidden = false;

    // A folder is shown, not a virtual place.
    bool folder_location() const { return !place.has_value(); }
    // A plain folder: a folder location and no search results.
    bool plain() const { return folder_location() && !searching; }
};

// The display names of the chosen terminal and code editor.
struct ToolNames {
    std::optional<std::string> terminal;
    std::optional<std::string> editor;
};

// What a context menu is for.
struct Target {
    struct Place {
        places::Place place;
    };
    struct Items {};
    struct Background {};
    std::variant<Place, Items, Background> value;
};

Paths paths_of(const std::vector<listing::Entry>& entries);
// An entry for a folder: listing::Entry::from_path, or a bare folder entry
// (path, shown name, folder flag) when the folder can't be examined.
listing::Entry folder_entry(const std::string& path);
// "Open in {terminal}" and "Open in {editor}" for the paths, each when that tool exists.
void open_in_items(Menu& menu, const ToolNames& tools, const Paths& paths);

// "Trash", or "Rubbish" for British English.
std::string trash_word();

// The menu of a tab's empty area. `pasted` is the number of files on the
// clipboard; `trash` the Trash word.
Menu background_menu(const TabState& tab, const ToolNames& tools, std::size_t pasted, std::string_view trash);
// The menu of a sidebar row; its Eject row names the row's shown name.
Menu place_menu(const places::Place& place, std::string_view trash);

// Greys out rows whose command has nothing to run it in this build (a port
// the application did not install).
void disable_unavailable(Menu& menu, const Ports& ports);

}  // namespace finder::menu
