#pragma once
// Small start-up chores and observers of the shell that need no window.

#include <functional>
#include <string>

namespace startup {

// Keeps the newest `keep` entries of `folder` (by modification time, links not
// followed) and deletes the others; entries whose time can't be read are
// passed over; a missing or unreadable folder does nothing. Answers how many
// were deleted.
int prune_folder(const std::string& folder, size_t keep);
inline constexpr size_t kScreenshotsKept = 50;

// The drawables observer: applies 2 (lean) or 3 drawables once at start and
// again only when lean_drawing changes.
class DrawablesObserver {
public:
    DrawablesObserver(bool lean, std::function<void(int)> apply);
    void changed(bool lean);

private:
    bool lean_;
    std::function<void(int)> apply_;
};

}  // namespace startup
