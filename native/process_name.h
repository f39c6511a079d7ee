#pragma once
// A process's whole name. The kernel keeps only the first 15 bytes of the
// name a process was started by (/proc/PID/comm); a name that long may be
// cut, so the file name it started is taken instead: the command line's
// program or script, else the executable's.

#include <string>

namespace process_name {

// The name of the process whose /proc folder is `proc` ("/proc/1234") and
// whose executable is `exe`; empty when /proc tells nothing.
std::string whole(const std::string& proc, const std::string& exe);

}  // namespace process_name
