#pragma once
// The run sequence's steps as this build has them: each feature of the
// application that exists gives its step a body here.

#include <functional>
#include <string>
#include <vector>

#include "main/run_sequence.h"

namespace startup {

// Fills the steps of the shell itself and of the features built so far.
void wire(RunSequence& sequence);

// Runs the steps up to the first window now, and the later ones once a
// window of the application has been shown and painted (at the latest
// kLaterStepsWaitMs from now, should none be). The names of the steps run
// now; `later` gets those of the later steps. The sequence and the state must
// outlive the wait.
std::vector<std::string> start(const RunSequence& sequence, StartState& state,
           std::function<void(std::vector<std::string>)> later = {});
inline constexpr int kLaterStepsWaitMs = 3000;

// Opens the windows of a batch of URLs (one per acted-on URL).
void open_urls(const std::vector<std::string>& urls);
// The reopen event: a window on the new-window folder when no window is open.
void reopen();

}  // namespace startup
