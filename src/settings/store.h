#pragma once
// Where settings.json lies, the start-up load and the save of one snapshot.
//
// The data folder is $TOLVANE_SETTINGS when set (to any value, even empty),
// else $XDG_DATA_HOME/tolvane, else $HOME/.local/share/tolvane ("/" standing
// in for an unset HOME). It holds settings.json and the application's other
// data files; it is created 0700 by the first save, settings.json is 0600.
//
// A settings.json that exists but cannot be read whole is never lost: the load
// keeps what it can of it (settings::salvage_json), logs one line, and the
// first save afterwards keeps the file as settings.json.bad (replacing an
// older one) before writing the new file. The same holds for a file changed
// by hand while the application runs (changed_elsewhere).

#include <optional>
#include <string>

#include "kestrin/result.h"
#include "settings/settings.h"

namespace settings {

// The settings file's path. Reads the environment on every call.
std::string file();
// The folder that holds the settings file ("" when the path has no folder).
std::string data_dir();
// Where an unreadable settings file is kept: file() + ".bad".
std::string bad_file(const std::string& settings_file);

// The start-up read of file(): the record; the defaults when the file is
// missing (silently) or cannot be read; of a file that cannot be parsed whole,
// what salvage_json keeps (with one log line). Never fails. When the file
// existed but some or all of it couldn't be used, `reset` gets a few
// sentences for the user saying what is back at its default; otherwise it is
// left as it was.
Settings load(std::string* reset = nullptr);

// Saves `snapshot` to file() at once, after load() reset something, and
// gives the sentence for the user that says what became of the old file:
// "The old file is kept as settings.json.bad." when the save went through;
// when it failed (the failure is logged), "Changes can't be saved
// (permission denied); the old file stays." or, when only the new file
// couldn't be written, "The old file is kept as settings.json.bad, but
// changes can't be saved (…)."
// Blocking I/O; not while a SaveQueue may be writing (the start-up step).
std::string save_after_reset(const Settings& snapshot);

// settings.json as something other than this process (a text editor) left
// it since this process last loaded or saved it: the record it reads as, or
// why it can't be read whole (the next save then keeps it as
// settings.json.bad instead of replacing it). None while it holds what this
// process read or wrote there, is missing, or stays as unreadable as it was
// last asked. Blocking I/O (one small read).
std::optional<kestrin::Result<Settings>> changed_elsewhere();

// Writes `snapshot` to `settings_file` whole: creates the missing folders
// (0700), keeps an unreadable file found by load() as settings.json.bad, then
// writes settings.json.tmp (0600), flushes it and renames it over the file.
// On any failure the old file is left as it was. Blocking I/O; any thread,
// one save at a time (SaveQueue serialises them).
kestrin::Status save(const std::string& settings_file, const Settings& snapshot);

}  // namespace settings
