#pragma once
// Pixel buffers of the platform layer as images (needs QtGui).

#include <QImage>
#include <cstdint>
#include <optional>

namespace macos {

// Takes over a buffer of width × height blue, green, red, alpha pixels,
// premultiplied (freed here at once, also on failure), and gives a straight
// (un-premultiplied) image of it. Null gives none; a zero size an empty image.
std::optional<QImage> into_image(std::uint8_t* buffer, std::uint32_t width, std::uint32_t height);

}  // namespace macos
