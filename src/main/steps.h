#pragma once
// The run sequence's steps as this build has them: each feature of the
// application that exists gives its step a body here.

#include "main/run_sequence.h"

namespace startup {

// Fills the steps of the shell itself and of the features built so far.
void wire(RunSequence& sequence);

// Opens the windows of a batch of URLs (one per acted-on URL).
void open_urls(const std::vector<std::string>& urls);
// The reopen event: a window on the new-window folder when no window is open.
void reopen();

}  // namespace startup
