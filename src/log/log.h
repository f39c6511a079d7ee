#pragma once
// The application's log file. When standard error is not a terminal (started
// from the desktop, at login), standard output and standard error are pointed
// at <data folder>/Logs/Tolvane.log, each run starts with a header line, and a
// crash handler records the thread name, the time and a backtrace of every
// fatal error (fatal signals, std::terminate, qFatal).
//
// The namespace is `logging` because a namespace called `log` would clash with
// the C library's log() from <math.h>.
//
// Costs: init does a few system calls once at start-up; the crash handler is
// async-signal-safe as far as glibc allows (no allocation, one write(2) per
// record, a preallocated buffer and an alternate signal stack).

#include <optional>
#include <string>

#include "kestrin/fs.h"

namespace logging {

// Past this many bytes the log is rotated at the next start (a file of exactly
// this size is still appended to).
inline constexpr long long kRotateAbove = 1'048'576;

struct Options {
    // The version and build shown in the header; "0.1.6" stands in for a
    // missing version, a missing build leaves out the parentheses.
    std::optional<std::string> version;
    std::optional<std::string> build;
    // The system's version text; unset reads /etc/os-release and uname.
    std::optional<std::string> os_version;
    // Unset asks isatty(2).
    std::optional<bool> stderr_is_terminal;
};

// <data_dir>/Logs/Tolvane.log. Pure: creates and touches nothing.
std::string file(const std::string& data_dir);
// The same in the application's data folder (settings::data_dir()).
std::string file();
// The predecessor kept by rotation: <data_dir>/Logs/Tolvane.1.log.
std::string rotated_file(const std::string& data_dir);

// "1.4.2 (318)", "1.4.2", or "0.1.6" without a version.
std::string version_text(const std::optional<std::string>& version, const std::optional<std::string>& build);
// PRETTY_NAME of /etc/os-release and the kernel release, e.g.
// "Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64)"; empty when neither is known.
std::string os_version_text();
// "\n--- Tolvane <version>, Linux <os>, <YYYY-MM-DD HH:MM:SS +zzzz> ---\n".
// A leading "Version " of the system text is dropped.
std::string header(const std::string& version, const std::string& os_version, long long unix_seconds);

// Steps before the redirection: creates Logs (0700, with a missing data
// folder), rotates a file bigger than kRotateAbove to Tolvane.1.log, opens the
// log for appending (0600, close-on-exec) and writes the header. An invalid Fd
// when the file cannot be opened.
kestrin::fs::Fd open_log(const std::string& data_dir, const Options& options);

// Sets the log up: returns false and changes nothing when standard error is a
// terminal or the log cannot be opened; otherwise points descriptors 1 and 2 at
// the log, installs the crash handler and the library's log sink, and returns
// true. Call once on the main thread before other threads start.
bool init(const std::string& data_dir, const Options& options = {});
// The same in the application's data folder (settings::data_dir()).
bool init(const Options& options = {});

// Installs only the crash handler (fatal signals, std::terminate, qFatal);
// records go to descriptor 2. init calls it.
void install_crash_handler();

// Writes one line (a newline is added) to standard error in a single write(2).
void write_line(std::string_view line);

}  // namespace logging
