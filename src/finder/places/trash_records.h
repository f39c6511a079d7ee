#pragma once
// The Put Back records: for every item this application moved to a Trash,
// where it came from. They live in trash.json in the data folder, one JSON
// object whose members map an item's path in a Trash to its former path,
// written compactly ({} when empty).
//
// The freedesktop Trash keeps the same fact in each item's .trashinfo, which
// other programs write and remove too. Reading reconciles the two: a record
// whose item is no longer in its Trash (its .trashinfo vanished) is dropped,
// and where the .trashinfo names another origin (another item took the name)
// the .trashinfo wins. An item with a .trashinfo but no record is found
// through origin_of.
//
// Guarantees: reading never fails (a missing, unreadable or malformed file is
// an empty set); writing replaces the file whole (temporary file + rename) and
// never reports. A file that is there but can't be read is never written
// over (its records come back once it can be read), and a malformed one is
// first kept beside it as "trash.json.bad-SECONDS". Read-modify-write calls
// are serialised in this process (a mutex) and between processes (flock on
// trash.json.lock).
// Paths that are not valid UTF-8 are left out of the file; their .trashinfo
// still knows them. Blocking file I/O; main thread in practice, any thread safe.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace finder::places {

// Trashed path -> former path.
using Records = std::map<std::string, std::string>;
// (former path, path in the Trash), as trashing and undo report them.
using TrashedPair = std::pair<std::string, std::string>;

// trash.json in the data folder ($TOLVANE_SETTINGS when set, else the
// settings' data folder). Reads the environment on every call.
std::string records_file();

// The records of records_file(), reconciled with the .trashinfo files.
Records trash_records();
// Writes the records to records_file() (folders made 0700, file 0600).
void save_records(Records records);
// Adds (replacing) a record per pair, in order, then saves; saves also when
// `pairs` is empty.
void remember_trashed(const std::vector<TrashedPair>& pairs);
// Drops the records of the given trashed paths (compared by components),
// then saves; saves also when nothing matched.
void forget_trashed(const std::vector<std::string>& trashed);

// Where an item in a Trash came from: its record, else its .trashinfo.
std::optional<std::string> origin_of(const Records& records, const std::string& trashed);

// The file format alone. parse_records gives an empty set for anything but
// one JSON object of strings with only white space around it.
Records parse_records(std::string_view text);
std::string records_text(const Records& records);

}  // namespace finder::places
