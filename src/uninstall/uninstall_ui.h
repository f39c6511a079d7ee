#pragma once
// The uninstaller window: the application's icon and name, what it takes,
// the list of what it leaves in the home folder with a tick box and size per
// row, the total to free, and the Cancel and Move to Trash buttons. Drawn
// from a uninstall::Uninstaller; one window per opening.
//
// Main thread only.

#include <QtWidgets/QWidget>
#include <functional>
#include <string>

#include "uninstall/uninstaller.h"

namespace uninstall {

using Notice = std::function<void(const std::string& title, const std::string& detail)>;

// Opens an uninstaller window for the desktop entry at `entry`, or shows the
// notice "Can't Uninstall" with the reason when it may not be uninstalled.
// The window, or null when refused. `ports` are for tests; unset ports take
// the system's answers, an unset notice the application's notice card.
QWidget* open(const std::string& entry, Uninstaller::Ports ports = {});

// Sets the notice the windows use when their ports leave it unset.
void set_notice(Notice notice);

}  // namespace uninstall
