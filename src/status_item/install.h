#pragma once
// Installs the status item with its fixed rows and connects the model's
// title, live rows and tick loop to it. Once, by the run sequence; main thread.

namespace status_item {

void install();

}  // namespace status_item
