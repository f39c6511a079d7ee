#pragma once
// Smart Folders: a tab's search saved as a ".savedSearch" file (an XML
// property list written atomically by the platform layer, tl_places.cpp) in
// "Saved Searches" of the data folder and added to the sidebar's favourites;
// and reading such a file back as a query and its folders. The data folder
// keeps them out of the user's own folders (and, below the hidden ".local",
// out of the Smart Folders' results).
//
// `plan_saved_search` is pure; `save_search` creates the folder, writes the
// file and edits the settings: main thread (the file is small).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "finder/places.h"

namespace finder::places {

// A saved search as the listing runs it.
struct SavedQuery {
    std::string query;                 // the raw query
    std::vector<std::string> folders;  // the folders searched; empty: everywhere
    bool operator==(const SavedQuery&) const = default;
};

// The saved search of a file (tl_saved_search: the query, then one folder a
// line); none when it can't be read or holds no query.
std::optional<SavedQuery> read_saved_search(const std::string& path);
// The same from the platform layer's text ("\r" before "\n" dropped).
std::optional<SavedQuery> split_saved_search(std::string_view text);

// What saving a search writes.
struct SavePlan {
    std::string name;                  // the Smart Folder's name (no "/" or ":")
    std::string file;                  // the first free path in `folder`
    std::string query;                 // raw_query of the text and chips
    std::optional<std::string> scope;  // the folder searched; none: everywhere
};

// "Saved Searches" in the data folder (settings::data_dir).
std::string saved_searches_folder();

// The plan for a tab's search (`text` as typed, `scope` none for a search of
// everything) saved in `folder`, or none when the trimmed text is empty and
// no chip is set. `taken` says whether something exists at a path.
std::optional<SavePlan> plan_saved_search(std::string_view text, const filters::Filters& chips,
                                          std::optional<std::string> scope, const std::string& folder,
                                          const std::function<bool(const std::string&)>& taken);

// Saves the search: writes the file and adds it to the sidebar. None when
// nothing was to be saved; else the notice to show: the error text, or
// "Saved “NAME” as a Smart Folder in the sidebar.".
std::optional<std::string> save_search(std::string_view text, const filters::Filters& chips,
                                       std::optional<std::string> scope);

}  // namespace finder::places
