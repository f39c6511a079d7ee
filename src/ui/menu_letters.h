#pragma once
// Gives the rows of a menu built by hand their mnemonics (ui/mnemonics.h),
// so a letter picks a row while the menu is open.
//
// Main thread only.

class QMenu;

namespace ui {

// Marks a letter in each row's text (separators and rows with a submenu
// included; the submenus keep their own rows as they are). Rows already
// marked are marked anew, so a second call changes nothing.
void give_mnemonics(QMenu* menu);

}  // namespace ui
