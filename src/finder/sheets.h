#pragma once
// The tab's modal sheets as a model: the texts of the confirmation sheets
// (Empty Trash, Delete Immediately, extension change) and what their buttons
// and the Enter key do to the tab. The sheet slot itself is
// finder::Finder::sheet; the widgets live in tab_view/sheet_layer.h.
//
// A button that acts on a sheet first takes the sheet out of the slot (the
// slot is empty from then on) and acts only when the taken sheet is the kind
// the button was made for; otherwise it only closes whatever sheet was there.
//
// Texts are pure functions, any thread; the actions are main-thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "finder/places.h"

namespace finder {
class Finder;
}

namespace finder::sheets {

// ---- texts ----
// "Are you sure you want to delete “a.txt”?" for one path, "… these 3 items?"
// for any other count.
std::string delete_title(const std::vector<std::string>& paths);
inline constexpr std::string_view kDeleteDetail = "This item will be deleted immediately. You can't undo this action.";
// "Are you sure you want to permanently erase the items in the Trash?"
std::string empty_title(std::string_view trash_word);
inline constexpr std::string_view kEmptyDetail = "You can't undo this action.";

// The extension of a path's last component with its dot (".txt", "." for a
// name ending in a dot); none without a last component, for "..", without a
// dot, or when the only dot is the first character (".profile").
std::optional<std::string> extension_of(std::string_view path);
// "Are you sure you want to change the extension from “.txt” to “.md”?"; an
// empty first pair of quotes without a current extension, "(none)" without
// a new one.
std::string change_extension_title(std::string_view path, std::string_view typed);
inline constexpr std::string_view kChangeExtensionDetail =
    "If you make this change, your document may open in a different app.";
// "Keep .txt" ("Keep " when the item has no extension).
std::string keep_label(std::string_view path);
// "Use .md", or "Remove" when the typed name has no extension.
std::string use_label(std::string_view typed);
// The typed name with the item's own extension: summary.md for report.txt
// gives summary.txt. Without a current extension it is the typed stem alone.
std::string kept_extension_name(std::string_view path, std::string_view typed);

// True for the sheets that ask one yes/no question (Enter answers yes).
bool is_confirmation(Sheet sheet);

// ---- actions on a tab ----
// Enter on a sheet the user can see: takes a confirmation sheet and does what
// its primary button does; true when it did. Any other sheet stays open.
bool confirm(Finder& tab);
// The primary button of the Empty Trash sheet: empties the slot, then the Trash.
void empty_pressed(Finder& tab);
// The Delete button: takes the sheet; deletes its paths when it was Delete Now.
void delete_pressed(Finder& tab);
// The Keep and Use buttons of the extension sheet: take the sheet; rename
// with the item's extension kept, or as typed.
void keep_pressed(Finder& tab);
void use_pressed(Finder& tab);

}  // namespace finder::sheets
