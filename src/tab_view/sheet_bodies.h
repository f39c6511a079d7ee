#pragma once
// The cards of the sheets that are more than a question (sheet_layer.h):
//   Go to Folder       title, the input ("sheet-input"), the heading
//                      ("sheet-heading": "Recent Folders" while the input is
//                      blank, else "Folders"), a row per folder ("go-0", …),
//                      Cancel and Go. Completions are read off the main thread.
//   Connect to Server  title, the input (starting with "smb://"), "Recent
//                      Servers" and a row per server ("server-0", …) when
//                      there are any, Browse at the left, Cancel and Connect.
//   Customize Toolbar  title, a note, one check row per tool ("tool-Search"),
//                      Use Defaults at the left and Done.
//   Rename Items       rename_sheet.cpp.
// Each returns the card (a child of `parent`), or null for a sheet it does
// not draw.
//
// Main thread only.

#include "finder/places.h"

class QWidget;

namespace finder {
class Finder;
}

namespace tab_view {

QWidget* sheet_body(finder::Finder* tab, finder::sheets::Sheet sheet, QWidget* parent);
QWidget* rename_items_card(finder::Finder* tab, QWidget* parent);
// Makes a card take the height its content needs after rows came or went.
void refit(QWidget* card);

}  // namespace tab_view
