#pragma once
// quick_panel::Extra: the snapshot of context the panel controller takes on
// the UI thread for each query and moves into the result producer, which owns
// it on its background thread and never touches the panel.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dev/repo.h"
#include "settings/settings.h"

namespace quick_panel {

struct Extra {
    // Paths of the sidebar favourites in their order, saved searches left out.
    std::vector<std::string> favorites;
    std::vector<settings::Quicklink> quicklinks;
    std::vector<settings::Snippet> snippets;
    // The repository of the folder the launcher was opened over.
    std::optional<dev::Repo> repo;
    // Text selected in another application, handed over by the selection hot key.
    std::optional<std::string> selected;
    // The moment the query was sent: answers that read the clock use it, so
    // one query sees one time.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    // Seed for answers that draw at random (coins, dice, picks).
    std::uint64_t seed = 0;
};

}  // namespace quick_panel
