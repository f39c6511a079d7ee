#include "macos/icons.h"

#include <stdlib.h>

#include <cmath>

#include "macos/bridge.h"
#include "native/tl_icons.h"

namespace macos {
namespace {

bool sendable(const std::string& s) {
    return s.find('\0') == std::string::npos;
}

}  // namespace

std::optional<std::string> kind(const std::string& extension, bool is_dir) {
    if (!sendable(extension))
        return std::nullopt;
    return take(tl_kind(extension.c_str(), is_dir ? 1 : 0));
}

bool is_package_extension(const std::string& extension) {
    return sendable(extension) && tl_is_package(extension.c_str());
}

std::uint64_t available_bytes(const std::string& path) {
    return sendable(path) ? tl_available_bytes(path.c_str()) : 0;
}

std::int64_t private_size(const std::string& path) {
    return sendable(path) ? tl_private_size(path.c_str()) : -1;
}

std::optional<std::array<std::uint8_t, 32>> sha256_file(const std::string& path,
                                                        const std::atomic<std::uint8_t>* stop) {
    if (!sendable(path))
        return std::nullopt;
    static_assert(sizeof(std::atomic<std::uint8_t>) == 1, "the stop flag is read as one byte");
    std::array<std::uint8_t, 32> digest{};
    const volatile std::uint8_t* flag = stop ? reinterpret_cast<const volatile std::uint8_t*>(stop) : nullptr;
    if (!tl_sha256_file(path.c_str(), digest.data(), flag))
        return std::nullopt;
    return digest;
}

std::optional<std::string> app_path(const std::string& id) {
    if (!sendable(id))
        return std::nullopt;
    return take_path(tl_app_path(id.c_str()));
}

bool prefers_british() {
    return tl_prefers_british() != 0;
}

std::int64_t last_opened(const std::string& path) {
    if (!sendable(path))
        return 0;
    double t = tl_last_opened(path.c_str());
    return t >= 0 ? static_cast<std::int64_t>(std::floor(t)) : 0;
}

}  // namespace macos
