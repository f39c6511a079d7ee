#pragma once
// Carrying out a Rename Items plan on disk. Every rename is one rename in the
// same folder that never replaces anything (fileops::rename_noreplace). A
// chained plan (a new name is another item's old one) goes through hidden
// temporary names first: ".Tolvane-rename-{pid}-{i}-{random}", so a leftover
// of a crashed run can't be hit. The first failure stops the run and every
// rename done is reverted, newest first.
//
// Blocking file I/O on the calling thread (the tab's: main thread).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "finder/batch_rename.h"
#include "finder/undo.h"

namespace finder::rename_items {

struct Applied {
    std::vector<std::pair<std::string, std::string>> done;  // renames kept, in order (empty after a failure)
    std::optional<std::string> notice;                      // the failure's notice
};

// Applies `plan` (which must have no problem). `ports` reverts after a failure.
Applied apply(const Plan& plan, const undo::Ports& ports = undo::Ports::system());

}  // namespace finder::rename_items
