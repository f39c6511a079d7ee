#pragma once
// Small start-up chores and observers of the shell that need no window.

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace startup {

// Keeps the newest `keep` entries of `folder` (by modification time, links not
// followed) and deletes the others; entries whose time can't be read are
// passed over; a missing or unreadable folder does nothing. Answers how many
// were deleted.
int prune_folder(const std::string& folder, size_t keep);
inline constexpr size_t kScreenshotsKept = 50;

// Whether a file name is one the capture actions give:
// "Screenshot 2026-03-07 at 09.05.07.png", optionally with " (2)" and up before ".png".
bool capture_name(std::string_view name);
// The screenshot history's pruning: like prune_folder, but only regular files
// with capture names take part, and files in `pinned` (absolute paths) are
// never deleted. Anything else in the folder stays and doesn't count.
int prune_captures(const std::string& folder, size_t keep, const std::set<std::string>& pinned);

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
