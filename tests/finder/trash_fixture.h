#pragma once
// Small helpers of the Trash and undo tests: whether something is at a path
// (a link counts as itself), a file's text, and the .trashinfo of an item in
// a Trash's "files" folder.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "kestrin/fs.h"

namespace trash_fixture {

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline std::string read(const std::string& path) {
    auto text = kestrin::fs::read_file(path);
    return text.ok() ? *text : std::string("<missing>");
}

inline std::string info_of(const std::string& in_trash) {
    std::filesystem::path p(in_trash);
    return (p.parent_path().parent_path() / "info" / (p.filename().string() + ".trashinfo")).string();
}

}  // namespace trash_fixture
