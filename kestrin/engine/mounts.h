#pragma once
// Drives mounted and unmounted while the engine runs.
//
// The "kestrin-mounts" thread sleeps in poll() on /proc/self/mountinfo, which
// the kernel marks (POLLPRI | POLLERR) when the mount table changes; it then
// works the roots out again and, when they differ, wakes the apply loop. At
// its next pass the loop moves the event source to the new roots (watches
// first) and relists whole the roots added or gone: a new drive is walked in
// under the shared lock, so searches go on; a drive gone leaves the folder it
// covered. Nothing runs while the mount table stays as it is.
//
// The `roots` file next to index.bin lists the roots the saved index covers
// (encoded as the `skipped` file), so a start compares them with the mount
// table of the day as if the drives had changed while it ran.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::engine {

struct Shared;

// The roots given a mount table: walk::index_roots for the whole disk; for an
// engine limited to `root`, the root and the roots of the table below it.
std::vector<std::string> roots_for(const std::optional<std::string>& root, std::string_view mountinfo);

// Opens the mount table, reads the first roots into the engine and starts the
// thread that follows them. Before the event source starts.
void watch_mounts(const std::shared_ptr<Shared>& shared);
// Ends the thread.
void stop_mounts(Shared& shared);

// Apply thread, once per pass: when the mount table's roots differ from those
// the live index covers, moves the event source and the live index to them and
// returns the folders to relist whole (none that lies below another).
std::vector<std::string> mounts_changed(Shared& shared);

// The roots the saved index covers; none without a file.
std::optional<std::vector<std::string>> saved_roots(const std::string& dir);
void note_roots(const std::string& dir, const std::vector<std::string>& roots);

}  // namespace kestrin::engine
