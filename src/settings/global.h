#pragma once
// The settings global: the one Settings value the application reads, its only
// way of changing (update) and the observers told about changes.
//
// Everything here is main-thread only and needs a QCoreApplication: observers
// run from the main event loop, once per event-loop turn in which the global
// changed, after the update(s) of that turn have returned. Each update saves
// the whole record in the background (SaveQueue); saves never block the caller.
//
//   settings::install(settings::load());
//   auto id = settings::observe([] { apply(settings::current()); });
//   settings::update([](settings::Settings& s) { s.dual_pane = true; });

#include <cstdint>
#include <functional>
#include <string>

#include "settings/settings.h"

namespace settings {

// Sets the global (the run sequence installs load()'s result once).
void install(Settings s);
bool installed();
// The global, read in place; valid until the next install or update.
const Settings& current();

// Marks the global changed (observers run in a later turn of the event loop),
// runs `change` on it in place, then queues a copy to be saved to file().
void update(const std::function<void(Settings&)>& change);

using ObserverId = std::uint64_t;
// Registers an observer; it runs on the main thread once after the update(s)
// that changed the global. An observer may update, observe or unobserve.
ObserverId observe(std::function<void()> observer);
void unobserve(ObserverId id);

// Blocks until every save queued so far has finished (tests, quitting).
void wait_for_saves();

// Follows settings.json while the application runs. When something else
// (a text editor) changes it, a file that reads whole becomes the global, as
// an update would make it but without saving it back; one that doesn't
// leaves the global as it is, `unreadable` gets a sentence for the user, and
// the next save keeps that file as settings.json.bad. A later call replaces
// the earlier one (and looks at the settings file's folder of that moment).
void follow_file(std::function<void(const std::string& note)> unreadable);

}  // namespace settings
