#pragma once
// Shared by the platform-layer file tests: a temporary folder under the
// test's HOME (inside the build tree when CTest runs us, where user xattrs
// work) and a probe for user xattr support.

#include <errno.h>
#include <stdlib.h>
#include <sys/xattr.h>

#include <memory>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace files_test {

inline std::unique_ptr<testing_support::TempDir> make_dir() {
    ::setenv("TMPDIR", std::getenv("HOME"), 1);
    return std::make_unique<testing_support::TempDir>();
}

// True when `file` can carry user xattrs.
inline bool has_user_xattrs(const std::string& file) {
    if (::setxattr(file.c_str(), "user.tolvane.probe", "1", 1, 0) != 0)
        return errno != ENOTSUP;
    ::removexattr(file.c_str(), "user.tolvane.probe");
    return true;
}

}  // namespace files_test
