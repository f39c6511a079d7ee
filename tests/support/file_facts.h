#pragma once
// What a test asks of a file it left behind: whether it is there and its
// permission bits. Header only; each call is one lstat or stat.

#include <sys/stat.h>

#include <string>

namespace testing_support {

// The permission bits (07777) of `path`, following symbolic links; 0 when it
// can't be stat'ed.
inline unsigned mode_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Whether anything is at `path`, a dangling symbolic link included.
inline bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace testing_support
