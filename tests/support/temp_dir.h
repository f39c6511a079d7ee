#pragma once
// A temporary folder for one test, removed with everything in it at the end.

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class TempDir {
public:
    TempDir();
    // Made in `base` instead of TMPDIR (or /tmp).
    explicit TempDir(const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + rel
    std::string operator/(std::string_view rel) const;

    // Creates a file (and its missing folders) holding `contents`; returns its path.
    std::string write(std::string_view rel, std::string_view contents = {}) const;
    // Creates a folder and its missing parents; returns its path.
    std::string mkdir(std::string_view rel) const;
    // The same, open to this user only (0700), as XDG_RUNTIME_DIR must be:
    // Qt takes any other for unusable and makes TMPDIR/runtime-USER instead.
    std::string runtime_dir(std::string_view rel) const;

private:
    std::string path_;
};

// The test's home (support/test_env.cpp), a base for TempDir on the disk of
// the build: TMPDIR or /tmp may be a tmpfs, which the file index leaves out
// and from which a rename into the home fails.
std::string home_base();

// A whole file's bytes; empty when it can't be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace testing_support
