#pragma once
// Gives up root for the nobody account, for good: for a test's child process
// that must meet a file mode as an ordinary user does (root reads past chmod 000).

#include <pwd.h>
#include <unistd.h>

namespace testing_support {

// True when the process now runs as nobody, or never ran as root.
inline bool drop_root_to_nobody() {
    if (::geteuid() != 0)
        return true;
    const struct passwd* nobody = ::getpwnam("nobody");
    return nobody && ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) == 0 &&
           ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) == 0;
}

// As root, gives `folder` to nobody, so that a child run as nobody can write
// there; an ordinary user's folder is theirs already.
inline bool give_to_nobody(const char* folder) {
    if (::geteuid() != 0)
        return true;
    const struct passwd* nobody = ::getpwnam("nobody");
    return nobody && ::chown(folder, nobody->pw_uid, nobody->pw_gid) == 0;
}

}  // namespace testing_support
