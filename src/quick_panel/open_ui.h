#pragma once
// Opening, placing and closing the launcher panel, and the ways in: the
// launcher's hot keys, the status menu, the file manager's Quick Open command
// and the command line.
//
// At most one panel exists. open() toggles it; show_mode(), show_query() and
// show_with_selection() put it into a state whether or not it is open. Every
// open makes a new window and a new panel (nothing of an earlier one is
// kept). The panel opens on the display the setting quick_open_screen names,
// takes the keyboard focus from the window in front and gives it back when it
// closes by Escape, by its hot key or because another window became active.
//
// Main thread; needs a QApplication.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "quick_panel/quick_panel.h"

class QWidget;

namespace quick_panel {

// Opens the panel in `mode` (0 normal, 1 clipboard history, 2 emoji, 3
// screenshots), or closes an open one and gives the focus back (then mode and
// origin are ignored). Nothing opens without a display.
void open(std::optional<Origin> origin, uint8_t mode);
// The panel in `mode`: an open panel already in it closes (its hot key
// toggles it), an open panel in another mode switches; else a new panel.
void show_mode(uint8_t mode);
// The panel (opened in the normal mode when none is open) searching `text`;
// its mode stays.
void show_query(const std::string& text);
// The panel (opened when none is open) listing what can be done with text
// selected in another application.
void show_with_selection(const std::string& text);

// The selected-text key: reads the front application's selection (PRIMARY)
// off the main thread, then shows it, or opens the panel and calls `notice`
// with "Nothing Selected" when there is none. With `pid` this process, the
// plain panel opens (or closes).
void show_selected(int32_t pid, std::function<void(const std::string& title, const std::string& detail)> notice);

// The open panel's window, null when none is open.
QWidget* panel_window();

// What every new panel acts through (the application's ports, installed at
// start-up; tests install their own).
void set_ports(std::function<Ports()> make);

}  // namespace quick_panel
