#pragma once
// The tidy-up planner: which loose files of one folder go into which category
// subfolder ("Images", "Videos", "Audio", "Documents", "Installers",
// "Archives", or "Screenshots" by name prefix), and under which free name.
//
// It only plans: one listing of the folder, one lstat per entry and one per
// candidate name; nothing is created or moved. Whoever carries the plan out
// must still move without replacing (fileops::move_tracked), since a planned
// name can be taken by the time of the move. Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidy {

using Move = std::pair<std::string, std::string>;  // (from, to)

// The plan for `folder`, in the byte order of the entries' names; empty when
// the folder can't be listed or nothing in it is loose. A file with an
// unfinished download beside it ("a.pdf" and "a.pdf.part") stays.
std::vector<Move> plan(const std::string& folder);

// The category folder name for a file named `name`, or none when the file
// stays (hidden, unfinished download, no or unknown extension).
std::optional<std::string_view> category_of(std::string_view name);

}  // namespace tidy
