#include "macos/media.h"

#include <mutex>

#include "kestrin/utf8.h"
#include "macos/bridge.h"
#include "native/media/tl_media.h"

namespace macos {
namespace {

bool sendable(const std::string& s) {
    return s.find('\0') == std::string::npos;
}

std::mutex slots_mutex;
std::optional<std::promise<std::optional<Area>>> area_slot;
std::optional<std::promise<std::optional<std::string>>> color_slot;

}  // namespace

std::optional<ImageInfo> image_info(const std::string& path) {
    if (!sendable(path))
        return std::nullopt;
    std::int32_t width = 0, height = 0;
    double scale = 1.0;
    if (!tl_image_info(path.c_str(), &width, &height, &scale) || width <= 0 || height < 0)
        return std::nullopt;
    return ImageInfo{std::uint32_t(width), std::uint32_t(height), float(scale)};
}

std::optional<std::string> recognize_text(const std::string& path) {
    if (!sendable(path))
        return std::nullopt;
    return take(tl_recognize_text(path.c_str()));
}

std::optional<std::string> pdf_text(const std::string& path) {
    if (!sendable(path))
        return std::nullopt;
    return take(tl_pdf_text(path.c_str()));
}

std::optional<std::string> images_to_pdf(const std::vector<std::string>& paths, const std::string& out) {
    std::string joined;
    for (const auto& p : paths) {
        if (!sendable(p) || p.find('\n') != std::string::npos)
            continue;  // a name with a line feed can't travel in the list
        joined += (joined.empty() ? "" : "\n") + p;
    }
    if (!sendable(out))
        return std::string("bad path");
    return take(tl_images_to_pdf(joined.c_str(), out.c_str()));
}

std::optional<std::string> compress_pdf(const std::string& in, const std::string& out) {
    if (!sendable(in) || !sendable(out))
        return std::string("bad path");
    return take(tl_compress_pdf(in.c_str(), out.c_str()));
}

bool can_remove_background() {
    return tl_can_remove_background() != 0;
}

std::optional<std::string> remove_background(const std::string& in, const std::string& out) {
    if (!sendable(in) || !sendable(out))
        return std::string("bad path");
    return take(tl_remove_background(in.c_str(), out.c_str()));
}

bool qr_png(const std::string& text, const std::string& path) {
    return sendable(text) && sendable(path) && tl_qr_png(text.c_str(), path.c_str(), 512);
}

std::optional<std::string> language_of(const std::string& text) {
    if (!sendable(text))
        return std::nullopt;
    return take(tl_language_of(text.c_str()));
}

void unpremultiply(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + 4 * i;
        const unsigned alpha = p[3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            p[c] = std::uint8_t(std::min(255u, p[c] * 255u / alpha));
    }
}

std::future<std::optional<Area>> await_area() {
    std::lock_guard lock(slots_mutex);
    area_slot.emplace();
    return area_slot->get_future();
}

void on_area(double x, double y, double width, double height) {
    std::optional<std::promise<std::optional<Area>>> sender;
    {
        std::lock_guard lock(slots_mutex);
        sender.swap(area_slot);
    }
    if (!sender)
        return;
    if (width > 0 && height > 0)
        sender->set_value(Area{x, y, width, height});
    else
        sender->set_value(std::nullopt);
}

std::future<std::optional<std::string>> await_picked() {
    std::lock_guard lock(slots_mutex);
    color_slot.emplace();
    return color_slot->get_future();
}

void on_picked(const char* color) {
    std::optional<std::promise<std::optional<std::string>>> sender;
    {
        std::lock_guard lock(slots_mutex);
        sender.swap(color_slot);
    }
    if (!sender)
        return;
    if (color)
        sender->set_value(kestrin::utf8::lossy(color));
    else
        sender->set_value(std::nullopt);
}

}  // namespace macos
