#pragma once
// quick_panel::results: the launcher's result producer. Turns the typed query
// into ordered sections of rows for the panel's mode.
//
// Runs synchronously on a background thread and touches no panel: everything
// it needs comes in the arguments (the Extra snapshot is owned) or is read
// under its owner's lock (the launcher recents, the installed applications).
// Several calls may overlap when queries arrive quickly.

#include <optional>
#include <string>
#include <string_view>

#include "quick_panel/extra.h"
#include "quick_panel/item.h"
#include "ui/executor.h"

namespace search {
class Search;
}

namespace quick_panel {

struct Output {
    Items items;
    Sections sections;
    // The file search's error text (a query its language rejects, an engine
    // failure). The answer rows found before it are kept in `items`; the
    // panel shows the text as its notice.
    std::optional<std::string> error;
};

// `query` is already folded with apps::plain_width. `search` is the app's
// search handle; null leaves the files section out. `stop` is set when a newer
// query superseded this one: the producer checks it between sections and may
// return early with what it has (the caller drops that output).
Output results(std::string_view query, Mode mode, const search::Search* search, Extra extra, const ui::StopFlag& stop);

}  // namespace quick_panel
