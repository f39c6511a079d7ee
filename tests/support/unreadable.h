#pragma once
// A saved file a store finds there but can't read, for the tests that check
// it is never written over. Each way is tried in a forked child (EXPECT_EXIT).

#include <sys/stat.h>
#include <sys/syscall.h>

#include <cerrno>
#include <string>

#include "support/as_nobody.h"
#include "support/refuse_syscalls.h"

namespace testing_support {

struct Unreadable {
    const char* name;
    bool as_nobody;  // chmod 000 stops only a reader without root's rights
    int read_error;  // what every read fails with
};

inline constexpr Unreadable kUnreadable[] = {
    {"no permission to read", true, 0},
    {"the disk fails to read", false, EIO},
};

// Before the child: `file`, in `folder` below `root`, can't be read by the
// child that reads as `how` says.
inline bool make_unreadable(const Unreadable& how, const std::string& root, const std::string& folder,
                            const std::string& file) {
    return !how.as_nobody ||
           (::chmod(root.c_str(), 0755) == 0 && give_to_nobody(folder.c_str()) && ::chmod(file.c_str(), 0) == 0);
}

// In the child: from now on reads fail as `how` says.
inline bool read_as(const Unreadable& how) {
    return (!how.as_nobody || drop_root_to_nobody()) &&
           (how.read_error == 0 || refuse_syscalls({{SYS_read, how.read_error}}));
}

}  // namespace testing_support
