#include "macos/bridge.h"

#include <cstdlib>
#include <cstring>

#include "kestrin/utf8.h"

namespace macos {

std::optional<std::string> take(char* text) {
    if (!text)
        return std::nullopt;
    std::string out = kestrin::utf8::lossy(std::string_view(text, std::strlen(text)));
    std::free(text);
    return out;
}

std::vector<std::filesystem::path> lines(char* text) {
    std::vector<std::filesystem::path> out;
    auto owned = take(text);
    if (!owned || owned->empty())
        return out;
    std::string_view rest(*owned);
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.emplace_back(std::string(line));
        if (nl == std::string_view::npos)
            break;
        rest.remove_prefix(nl + 1);
    }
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
        text += kestrin::utf8::lossy(paths[i].native());
    }
    return CString::of(text);
}

}  // namespace macos
