#pragma once
// Starting the application's search service at process start: the engine on
// the index folder (TOLVANE_INDEX_DIR, else $XDG_CACHE_HOME/kestrin) over the
// whole disk, or only over TOLVANE_INDEX_ROOT when that names a folder by its
// absolute path other than "/" (tests keep the program to their own files),
// with the home folder (HOME when set and valid UTF-8, else "/"), the git
// watcher on the home folder and the frecency store of the data folder.

#include <memory>
#include <string>

#include "kestrin/result.h"
#include "search/search.h"

namespace search {

// The options the application starts with, read from the environment. The
// root is TOLVANE_INDEX_ROOT without trailing slashes; none (the whole disk)
// when that is unset, not absolute, not valid UTF-8, "/" or no folder.
StartOptions application_options();
// Search::start with application_options().
kestrin::Result<std::shared_ptr<Search>> start_application();

}  // namespace search
