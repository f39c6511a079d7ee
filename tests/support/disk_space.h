#pragma once
// The space files take on the disk, as a test measures it: one lstat, or du
// run on a folder (its own device, a hard-linked file once).

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/run.h"

namespace testing_support {

// The allocated blocks of `path` x 512, not following a final link; 0 when
// it can't be examined.
inline std::uint64_t allocated(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

// The bytes `du -sxB1` counts for `path`; none when du fails.
inline std::optional<std::uint64_t> du_bytes(const std::string& path) {
    auto out = run_output({"du", "-s", "-x", "-B1", path});
    if (!out || out->empty() || (*out)[0] < '0' || (*out)[0] > '9')
        return std::nullopt;
    return std::stoull(*out);
}

}  // namespace testing_support
