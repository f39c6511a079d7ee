#include "macos/clipboard_files_ui.h"

#include <stdlib.h>

#include "macos/bridge.h"
#include "native/tl_files.h"
#include "native/tl_text.h"

namespace macos {

namespace {

std::vector<const char*> sendable(const std::vector<std::string>& paths) {
    std::vector<const char*> out;
    for (const std::string& p : paths)
        if (p.find('\0') == std::string::npos)
            out.push_back(p.c_str());
    return out;
}

}  // namespace

void copy_files(const std::vector<std::string>& paths) {
    const auto list = sendable(paths);
    tl_copy_files(list.data(), static_cast<uint32_t>(list.size()));
}

void cut_files(const std::vector<std::string>& paths) {
    const auto list = sendable(paths);
    tl_cut_files(list.data(), static_cast<uint32_t>(list.size()));
}

bool pasted_files_cut() {
    return tl_pasted_files_cut() != 0;
}

std::vector<std::string> pasted_files() {
    std::vector<std::string> out;
    static constexpr std::string_view kScheme = "file://";
    for (const std::filesystem::path& uri : lines(tl_pasted_files()))
        if (uri.native().starts_with(kScheme))
            out.push_back(tl_internal::percent_decode(std::string_view(uri.native()).substr(kScheme.size())));
    return out;
}

}  // namespace macos
