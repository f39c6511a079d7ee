#pragma once
// The command line: which folder the first window shows.
//
// Walking the arguments after the program's name: one that begins with "-psn"
// is skipped alone; any other that begins with '-' is skipped together with
// the argument after it; the first remaining one is the folder, canonicalised
// (absolute, links resolved) when that succeeds, else kept as given. Later
// arguments are ignored. Arguments are bytes and stay bytes.

#include <optional>
#include <string>
#include <vector>

namespace startup {

std::optional<std::string> first_folder(const std::vector<std::string>& args);
// "--quick-open" asks for the launcher panel; the argument after it, when
// there is one that doesn't begin with '-', is the text to search. None
// without the option.
std::optional<std::string> quick_open_request(const std::vector<std::string>& args);
// The arguments of main() after the program's name.
std::vector<std::string> arguments(int argc, char** argv);

}  // namespace startup
