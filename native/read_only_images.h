#pragma once
// Internal to the platform layer: which mounts are read-only disk images.

#include <string>
#include <vector>

#include "native/tl_mounts.h"

namespace tl_internal {

// The mount points of `mounts` whose source is a loop device (or a partition
// of one) with "1" in <sys_block>/<loopN>/ro, in mount order.
std::vector<std::string> read_only_image_points(const std::vector<Mount>& mounts, const std::string& sys_block);

}  // namespace tl_internal
