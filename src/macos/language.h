#pragma once
// Typed wrappers of the user's languages. Any thread.

#include <string>
#include <vector>

namespace macos {

// The preferred languages in order ("en-GB" style codes).
std::vector<std::string> preferred_languages();
// The preferred languages and then the keyboard layouts' languages, as
// tl_mac_languages gives them (on a worker: as of the main thread's last call).
std::vector<std::string> mac_languages();

}  // namespace macos
