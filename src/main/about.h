#pragma once
// About, updates, acknowledgements and the log file: the handlers of the
// about:: actions. What can't be done is explained in the notice card.
//
// Main thread only (texts: any thread).

#include <string>

namespace about {

// The About panel's credits, four lines.
std::string credits();

struct Notice {
    std::string title, detail;
};
// The cards of this module.
Notice updates_off();
Notice no_log();
Notice no_acknowledgements();

void show();
// Linux packages update through the system's package manager: the check
// explains that in a notice.
void check();
void show_log();
void acknowledgements();

// Application-wide handlers of the four about:: actions.
void install_actions();

// "updates on" / "updates off (not a release build)" after starting the updater.
std::string start_updates();
// The updater started: the menu offers "Check for Updates…" only then.
bool updater_on();

}  // namespace about
