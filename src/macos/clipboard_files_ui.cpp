#include "macos/clipboard_files_ui.h"

#include <stdlib.h>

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
    char* raw = tl_pasted_files();
    if (!raw)
        return out;
    std::string text(raw);
    ::free(raw);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace macos
