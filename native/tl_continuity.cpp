#include "native/tl_continuity.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "native/read_only_images.h"
#include "native/tl_mounts.h"

namespace {

std::atomic<void (*)(const char*)> saved_callback{nullptr};

}  // namespace

namespace tl_internal {

std::vector<std::string> read_only_image_points(const std::vector<Mount>& mounts, const std::string& sys_block) {
    std::vector<std::string> points;
    for (const auto& m : mounts) {
        // Sources look like /dev/loop3; partitions of an image (loop3p1) count as the image.
        const std::string prefix = "/dev/loop";
        if (m.source.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string name = m.source.substr(5);
        if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
            continue;
        const size_t part = name.find('p', 4);
        const std::string device = part == std::string::npos ? name : name.substr(0, part);
        std::ifstream flag(sys_block + "/" + device + "/ro");
        char ro = '0';
        if (flag >> ro && ro == '1')
            points.push_back(m.point);
    }
    return points;
}

}  // namespace tl_internal

extern "C" {

void tl_import_listen(void (*saved)(const char* path)) {
    saved_callback.store(saved);
}

void tl_continuity_setup(void) {}

int tl_continuity_available(void) {
    return 0;
}

int32_t tl_front_finder_windows(int32_t*, int32_t) {
    return -1;
}

char* tl_read_only_image_volumes(void) {
    std::string joined;
    for (const auto& point : tl_internal::read_only_image_points(tl_internal::read_mounts(), "/sys/block"))
        joined += (joined.empty() ? "" : "\n") + point;
    char* out = static_cast<char*>(std::malloc(joined.size() + 1));
    if (out)
        std::memcpy(out, joined.c_str(), joined.size() + 1);
    return out;
}

}  // extern "C"
