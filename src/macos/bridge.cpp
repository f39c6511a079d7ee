#include "macos/bridge.h"

#include <cstdlib>
#include <cstring>

#include "kestrin/utf8.h"
#include "native/tl_text.h"

namespace macos {

std::optional<std::string> take(char* text) {
    if (!text)
        return std::nullopt;
    std::string out = kestrin::utf8::lossy(std::string_view(text, std::strlen(text)));
    std::free(text);
    return out;
}

std::optional<std::string> take_path(char* text) {
    if (!text)
        return std::nullopt;
    std::string out(text);
    std::free(text);
    return out;
}

std::vector<std::filesystem::path> lines(char* text) {
    std::vector<std::filesystem::path> out;
    auto owned = take_path(text);
    if (!owned)
        return out;
    for (std::string& line : tl_internal::split_lines(*owned))
        out.emplace_back(std::move(line));
    return out;
}

std::optional<CString> CString::of(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    return CString(std::string(text));
}

std::optional<CString> joined(const std::vector<std::filesystem::path>& paths) {
    std::string text;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i)
            text += '\n';
        text += paths[i].native();
    }
    return CString::of(text);
}

}  // namespace macos
