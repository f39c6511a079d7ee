#pragma once
// Stand-ins the shell uses until the features that own these exist: a plain
// window showing a folder's path, and a small notice card.
//
// Main thread only.

#include <optional>
#include <string>

namespace startup {

// A window titled with the folder's name, showing its path (and the item to
// select, when given). It carries the key context "Utility" and the menu bar.
void open_folder_window(const std::string& folder, const std::optional<std::string>& item);

// A card at the bottom right of the screen with a bold title and a detail,
// stacked above cards already shown, closing after 8 seconds.
void show_notice_card(const std::string& title, const std::string& detail);

}  // namespace startup
