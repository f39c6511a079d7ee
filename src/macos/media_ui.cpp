#include "macos/media_ui.h"

#include <cstdlib>
#include <cstring>

#include "macos/media.h"

namespace macos {

std::optional<QImage> into_image(std::uint8_t* buffer, std::uint32_t width, std::uint32_t height) {
    if (!buffer)
        return std::nullopt;
    if (width == 0 || height == 0 || width > 1u << 15 || height > 1u << 15) {
        std::free(buffer);
        return QImage();
    }
    // Format_ARGB32 keeps its bytes blue, green, red, alpha on little-endian
    // machines, straight alpha: the un-premultiplied buffer as it is.
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    const std::size_t row = std::size_t(width) * 4;
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(image.scanLine(int(y)), buffer + y * row, row);
    std::free(buffer);
    for (std::uint32_t y = 0; y < height; ++y)
        unpremultiply(image.scanLine(int(y)), width);
    return image;
}

}  // namespace macos
