#include "macos/clipboard_files_ui.h"

#include <stdlib.h>

#include "macos/bridge.h"
#include "native/tl_files.h"

namespace macos {

void copy_files(const std::vector<std::string>& paths) {
    std::vector<const char*> sendable;
    for (const std::string& p : paths)
        if (p.find('\0') == std::string::npos)
            sendable.push_back(p.c_str());
    tl_copy_files(sendable.data(), static_cast<uint32_t>(sendable.size()));
}

std::vector<std::string> pasted_files() {
    std::vector<std::string> out;
    for (std::filesystem::path& path : lines(tl_pasted_files()))  // bytes kept
        out.push_back(std::move(path).native());
    return out;
}

}  // namespace macos
