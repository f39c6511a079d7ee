#pragma once
// File-system event source: tells the apply loop which folders changed.
//
// A Stream is an inotify watch manager over a set of root folders: one watch
// per folder, the home folder first, then the rest. Changes are delivered as
// batches of folder records (`Event`), one record per changed folder. Records
// name folders, never files: the receiver relists the folder.
//
// Two kinds of change travel at two speeds:
// - Names (a file or folder made, deleted or moved): gathered for `latency`
//   after the first one, so a burst becomes one batch.
// - Contents (a file closed after writing, or its attributes changed): gathered
//   per folder for `settle` after the first one, so a file written all the time
//   costs one record per `settle`. A folder that has a name change goes out
//   with the names. Writes are seen when the file is closed, not while it is
//   written (no IN_MODIFY): a build or a browser cache writing costs one event
//   per file, not one per write.
// The queue is read at most once per `latency`, and at most once per
// `content_pace` after a read that found only content changes: a flood of
// events wakes the thread about 1/latency times a second, a file written and
// closed all the time about 1/content_pace times. With nothing to do the thread sleeps
// in poll() without a time-out, unless folders without a watch are re-checked.
//
// Guarantees:
// - Watch first, list second: a new folder (created or moved in) is watched,
//   with everything below it, before the record of its parent is sent, so a
//   relisting that follows the record misses nothing created in between.
// - Moves inside the watched area are paired by cookie and keep their watches;
//   a folder moved out loses its watches; a folder moved in gains them.
// - A full event queue (IN_Q_OVERFLOW) re-checks the watch tree, then sends a
//   root record flagged kMustScanSubDirs | kKernelDropped: "events dropped".
// - When watches run out (the kernel's max_user_watches, or Options::max_watches),
//   the remaining folders are re-checked by modification time every
//   `recheck_interval` instead, and one log line says how to raise the limit.
// - Linux keeps no event history. A stream asked to start from an id older
//   than this process reports "history unavailable" (a root record flagged
//   kMustScanSubDirs) once its watches are in place. Every stream ends its
//   start with a kHistoryDone record.
// - Event ids are real-time nanoseconds, strictly increasing within the
//   process, so ids of different processes compare by time.
//
// Threads: one "kestrin-events" thread per stream; the destructor stops and
// joins it. Cost: one watch (about 1 KiB of kernel memory) per folder; the
// start walks every folder under the roots once on the caller's thread
// (about 3.5 µs per folder plus the listing).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/channel.h"

namespace kestrin::fsevents {

// Record flags, as the apply loop reads them.
inline constexpr uint32_t kMustScanSubDirs = 0x01;  // everything below may have changed; on "/": records lost
inline constexpr uint32_t kUserDropped = 0x02;      // records lost because they were not read in time
inline constexpr uint32_t kKernelDropped = 0x04;    // records lost inside the system (queue overflow)
inline constexpr uint32_t kHistoryDone = 0x10;      // the stream's start is complete

// One change record.
struct Event {
    std::string path;  // the changed folder, bytes as reported, no trailing "/" (the root is "/")
    uint64_t id = 0;
    uint32_t flags = 0;
    uint32_t generation = 0;  // of the stream that sent it

    bool operator==(const Event&) const = default;
};

using Batch = std::vector<Event>;
using EventSender = Sender<Batch>;
using EventReceiver = Receiver<Batch>;

// A fresh event id: CLOCK_REALTIME in nanoseconds, raised to one above the
// last id handed out when the clock has not moved on. Any thread.
uint64_t current_event_id();
// The first id of this process (taken at load time). Ids below it were handed
// out by earlier processes, whose changes this process never saw.
uint64_t process_start_id();

struct Options {
    // Folders watched with everything below them, on their own mount only.
    std::vector<std::string> roots = {"/"};
    // Watched first when it lies below a root, so it keeps its watches when they run out.
    std::string home;
    // Folders never watched or opened, with everything below them, besides
    // those of walk::SKIP.
    std::vector<std::string> skip;
    // Most watches this stream adds; 0 leaves the limit to the kernel.
    size_t max_watches = 0;
    // How long a batch of name changes gathers after its first change; also
    // the shortest time between two reads of the event queue.
    std::chrono::milliseconds latency{10};
    // The shortest time between two reads of the event queue after a read
    // that found only content changes: a file closed after every write costs
    // about 1/content_pace reads a second. Names that come meanwhile wait at
    // most this long.
    std::chrono::milliseconds content_pace{50};
    // How long content changes of a folder gather after the first one.
    std::chrono::milliseconds settle{1000};
    // How often folders without a watch are re-checked.
    std::chrono::milliseconds recheck_interval{std::chrono::minutes(5)};
    // Set once the "watches ran out" advice has been logged; the advice is
    // logged once per flag. nullptr: the process-wide flag.
    std::atomic<bool>* shortfall_logged = nullptr;
};

// The most watches the engine's streams take: three quarters of the kernel's
// per-user limit (the text of /proc/sys/fs/inotify/max_user_watches), so the
// user's other programs keep watches of their own. 0 (no limit of its own)
// when the text holds no limit.
size_t watch_budget(std::string_view max_user_watches);

// One running watch manager. Not movable: its thread refers to it.
class Stream {
public:
    // Adds the watches on the calling thread, then starts the event thread,
    // which sends the start records (see above) and then the changes.
    // Records go to `events`; a closed channel drops them.
    static std::unique_ptr<Stream> start(Options options, EventSender events, uint64_t since, uint32_t generation);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    uint32_t generation() const;
    size_t watch_count() const;      // folders with a watch
    size_t unwatched_count() const;  // folders re-checked by time instead
    // Folders listed for their subfolders so far: at the start, for new
    // folders, and by re-checks for folders new below a changed one.
    uint64_t folders_listed() const;
    // Events read from the kernel's queue so far.
    uint64_t events_read() const;
    // Whether `folder` is re-checked by time instead of watched (no watch
    // was free for it), or nothing is watched at all. Any thread.
    bool rechecks(const std::string& folder) const;
    // Makes the event thread act as if the kernel's queue had overflowed.
    void inject_overflow();
    // Changes the roots: the event thread drops the watches of roots gone
    // (watching their folders again where a remaining root reaches them) and
    // watches the new ones with everything below them. Returns once the new
    // watches are in place.
    void set_roots(std::vector<std::string> roots);

    struct Impl;

private:
    explicit Stream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The state a restart of the stream writes and the apply loop reads.
struct StreamState {
    std::atomic<uint64_t> since{0};       // the id the current stream started from
    std::atomic<uint32_t> generation{0};  // streams started so far; the first has 1
    std::atomic<bool> replaying{false};   // set by every start, cleared on kHistoryDone

    // Marks a new start from `since`; returns the new generation.
    uint32_t begin(uint64_t since);
};

// The event source as the engine holds it: the sending end of the event
// channel, the running stream and its state.
class Source {
public:
    Source(EventSender events, Options options);

    // Starts a new stream from `since`, then stops the previous one (both run
    // for a moment; a change may be reported twice). Apply thread only.
    void watch(uint64_t since);

    StreamState& state() { return state_; }
    // The roots now, and a change of them: see Stream::set_roots; a later
    // stream starts with them. Apply thread only.
    std::vector<std::string> roots();
    void set_roots(std::vector<std::string> roots);
    // Forwards to the running stream; false when none runs.
    bool inject_overflow();
    size_t watch_count();
    size_t unwatched_count();
    // Whether a change in `folder` (an absolute path) is reported as it
    // happens: the folder is the home folder or a root, or lies below one on
    // its mount without a link on the way, is never skipped, and the running
    // stream (if any yet) holds a watch for it rather than re-checking it by
    // time. Stats the folders from the root down to it. Any thread.
    bool follows(std::string_view folder);

private:
    EventSender events_;
    Options options_;
    StreamState state_;
    std::mutex mutex_;
    std::unique_ptr<Stream> stream_;
};

}  // namespace kestrin::fsevents
