#pragma once
// Typed calls over the platform layer's image and document functions
// (native/media/tl_media.h), the pixel-buffer rule of its icon functions,
// and the reply slots of the screen pickers (native/tl_pickers.h).
//
// Texts and paths holding a NUL byte are never sent: the call gives its empty
// value. Any thread.

#include <cstddef>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace macos {

struct ImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float scale = 1.0f;  // pixels per point
};
std::optional<ImageInfo> image_info(const std::string& path);

// Recognised text of an image in reading order.
std::optional<std::string> recognize_text(const std::string& path);

// A PDF's text layer, or the recognised text of its first pages when it has
// none (a scan); none when it can't be read or holds no text.
std::optional<std::string> pdf_text(const std::string& path);

// One PDF of the files in order at `out` (replaced whole): PDFs bring their
// pages, images one page each. None, or the error text.
std::optional<std::string> images_to_pdf(const std::vector<std::string>& paths, const std::string& out);

// A smaller copy of a PDF at `out` (replaced whole). None, or the error text.
std::optional<std::string> compress_pdf(const std::string& in, const std::string& out);

// Whether a photo's background can be taken out here, and doing it (none, or
// the error text).
bool can_remove_background();
std::optional<std::string> remove_background(const std::string& in, const std::string& out);

// A QR code PNG of 512 pixels at most.
bool qr_png(const std::string& text, const std::string& path);

// The dominant language's code.
std::optional<std::string> language_of(const std::string& text);

// Un-premultiplies blue, green, red, alpha pixels in place: a colour byte of
// a pixel whose alpha is 1–254 becomes min(255, byte × 255 ÷ alpha).
void unpremultiply(std::uint8_t* pixels, std::size_t count);

// The area picker's answer: x, y, width, height in global pixels.
struct Area {
    double x = 0, y = 0, width = 0, height = 0;
};
// Puts a fresh one-shot slot in place (dropping an earlier one) and returns
// what the next on_area call answers: the rectangle, or none when cancelled.
std::future<std::optional<Area>> await_area();
// The callback to hand to tl_pick_area.
// Answers width > 0 and height > 0 as a rectangle, anything else as none; with
// no slot in place the answer is dropped.
void on_area(double x, double y, double width, double height);

// The same for the colour picker: "#RRGGBB", or none when cancelled.
std::future<std::optional<std::string>> await_picked();
// The callback to hand to tl_pick_color; invalid UTF-8 is replaced.
void on_picked(const char* color);

}  // namespace macos
