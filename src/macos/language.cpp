#include "macos/language.h"

#include "macos/bridge.h"
#include "native/tl_language.h"

namespace macos {

namespace {

// The codes of a comma-joined list, empty pieces dropped; null gives none.
std::vector<std::string> codes(char* joined) {
    std::vector<std::string> out;
    const std::string text = take(joined).value_or(std::string());
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

std::vector<std::string> preferred_languages() {
    return codes(tl_preferred_languages());
}

std::vector<std::string> mac_languages() {
    return codes(tl_mac_languages());
}

}  // namespace macos
