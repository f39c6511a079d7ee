#include "macos/app_values.h"

#include <cstdlib>

#include "macos/bridge.h"
#include "native/tl_core.h"

namespace macos {

std::optional<std::string> bundle_value(std::string_view key) {
    auto c = CString::of(key);
    if (!c)
        return std::nullopt;
    return take(tl_bundle_value(c->get()));
}

std::string os_version() {
    return take(tl_os_version()).value_or(std::string());
}

std::optional<std::filesystem::path> resource(std::string_view name) {
    auto c = CString::of(name);
    if (!c)
        return std::nullopt;
    // Paths are bytes: keep the layer's text as it came.
    char* raw = tl_resource(c->get());
    if (!raw)
        return std::nullopt;
    std::filesystem::path path(raw);
    std::free(raw);
    return path;
}

}  // namespace macos
