#pragma once
// The context menu of a tab's selected items: one menu for one item or for
// several, whose rows depend on what the items are (folder, package,
// application bundle, archive, image, link, volume root, network server), on
// where the tab is (the Trash, search results, a virtual place) and on what
// the machine offers (applications that open the file, a terminal and an
// editor). Each row's command carries copies of the data it needs, taken
// when the menu is built.
//
// The questions asked of the system go through ItemServices, so tests give
// their own answers. Main thread; the default services read the disk briefly
// (mount flags). The Open With submenu waits for its rows (Menu::later):
// apps_for and app_name read desktop entries, off the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "finder/menu/menu_model.h"
#include "listing/entry.h"

namespace finder::menu {

struct ItemServices {
    // Desktop entry files of the applications that open a file, the default
    // first. Any thread, as is app_name.
    std::function<std::vector<std::string>(const std::string& path)> apps_for;
    // The name shown for an application (its desktop entry's Name).
    std::function<std::string(const std::string& app)> app_name;
    // Bit 0: a mount point; bit 1: ejectable.
    std::function<int(const std::string& path)> volume_flags;
    std::function<bool(const std::string& path)> is_package;
    // Why an application bundle may not be uninstalled; none when it may.
    std::function<std::optional<std::string>(const std::string& path)> uninstall_refused;
    // The quick actions offered for the entries, in menu order; unset when
    // this build has none (then the Quick Actions submenu is left out).
    std::function<std::vector<std::uint8_t>(const std::vector<listing::Entry>&)> quick_actions;

    // The answers of this system.
    static ItemServices system();
};

// The name shown for an application (a desktop entry file): the entry's Name
// in the user's language, else the file name without its extension. Reads
// the file; any thread.
std::string application_name(const std::string& app);

// An image file by its lower-cased extension (png, jpg, jpeg, tif, tiff,
// gif, bmp, heic, heif, webp).
bool is_image(const std::string& path);

// "Rotate Left" … "Copy Text" for quick-action kinds 0 to 11; "" beyond.
std::string quick_action_title(std::uint8_t kind);

// The menu of `entries` (at least one, in display order). `other_pane` is the
// folder of the other pane's tab when it shows a plain folder.
Menu item_menu(const TabState& tab, const std::vector<listing::Entry>& entries, const ToolNames& tools,
               std::optional<std::string> other_pane, std::string_view trash, const ItemServices& services);

// One row per standard tag: checked when every entry carries it; choosing a
// checked tag removes it from the items, an unchecked one adds it.
void tag_items(Menu& menu, const std::vector<listing::Entry>& entries);

}  // namespace finder::menu
