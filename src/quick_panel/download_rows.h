#pragma once
// The launcher's Latest Downloads section: what the user downloaded last,
// when asked in so many words ("latest downloads", "my downloads").

#include <string>
#include <string_view>
#include <vector>

namespace quick_panel {

// Whether the query asks for the latest downloads.
bool downloads_asked(std::string_view query);

// The newest 6 items of a folder by the time each was added (a file moved
// or saved into the folder changes its status time then); hidden items and
// downloads still in progress (".part", ".crdownload", ".download") are left out.
std::vector<std::string> latest_in(const std::string& folder);

// The desktop's download folder (xdg-user-dirs; $HOME/Downloads by default).
std::string download_folder();

}  // namespace quick_panel
