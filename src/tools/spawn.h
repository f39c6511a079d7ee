#pragma once
// Starting a program detached from this process, from an argument vector of
// bytes (paths need not be UTF-8). Never through a shell.
//
// The program runs in its own session and is reparented to init, so no zombie
// is left behind. Blocks only for the short-lived intermediate child.

#include <string>
#include <vector>

#include "kestrin/result.h"

namespace tools {

// Starts argv[0] (looked up in $PATH when it has no slash) with `argv`, in
// `workdir` when that is not empty. Fails when the program cannot be found or
// started, or the folder cannot be entered.
kestrin::Status spawn_detached(const std::vector<std::string>& argv, const std::string& workdir);

}  // namespace tools
