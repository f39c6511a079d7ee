#pragma once
// Internal to the platform layer: the mounts of /proc/self/mountinfo.

#include <string>
#include <vector>

namespace tl_internal {

// One mount: where (escapes undone), what file system, from which source.
struct Mount {
    std::string point;
    std::string fstype;
    std::string source;
};

// In mountinfo order (a later mount on the same point hides an earlier one).
std::vector<Mount> read_mounts();

}  // namespace tl_internal
