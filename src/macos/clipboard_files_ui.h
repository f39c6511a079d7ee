#pragma once
// Typed calls for files on the clipboard (native/tl_files.h; Qt Widgets
// build). Main thread preferred; other threads wait for it.

#include <string>
#include <vector>

namespace macos {

// Puts the paths on the clipboard, leaving out any that hold a NUL byte.
void copy_files(const std::vector<std::string>& paths);
// Puts the paths on the clipboard marked as cut: pasting them moves them.
void cut_files(const std::vector<std::string>& paths);
// The local files on the clipboard, bytes as they are.
std::vector<std::string> pasted_files();
// The files on the clipboard were cut, here or in another file manager.
bool pasted_files_cut();

}  // namespace macos
