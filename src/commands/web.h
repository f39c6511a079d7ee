#pragma once
// The last-resort web search: a command that opens a search engine's results
// page for the typed text. Pure; any thread.

#include <string>
#include <string_view>

#include "commands/command.h"

namespace commands {

// The search engine's address before the encoded query.
inline constexpr std::string_view kWebSearch = "https://www.google.com/search?q=";

// Form encoding: ASCII letters, digits and "-._~" stay, a space becomes "+",
// every other byte "%XX" (upper-case hex).
std::string form_encode(std::string_view text);

// "Search the web for “TEXT”" (the text trimmed), opening the results page.
Command web(std::string_view text);

}  // namespace commands
