#pragma once
// Writes PNGs row by row with libpng, so that a test can make a large picture
// of any depth without holding it in memory: the picture's left half is one
// colour and its right half another.
#include <png.h>

#include <QColor>
#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

// colour_type: PNG_COLOR_TYPE_RGB or PNG_COLOR_TYPE_RGB_ALPHA; depth 8 or 16.
inline bool write_halves_png(const std::string& path, int width, int height, int depth, int colour_type, QColor left,
                             QColor right) {
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (depth == 16)
        png_set_swap(png);  // the row below is in the machine's byte order
    const int channels = colour_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
    const int scale = depth == 16 ? 257 : 1;
    std::vector<std::uint16_t> wide(static_cast<std::size_t>(width) * channels);
    std::vector<std::uint8_t> narrow(wide.size());
    for (int x = 0; x < width; ++x) {
        const QColor& c = x < width / 2 ? left : right;
        const int values[] = {c.red(), c.green(), c.blue(), c.alpha()};
        for (int k = 0; k < channels; ++k) {
            wide[static_cast<std::size_t>(x * channels + k)] = static_cast<std::uint16_t>(values[k] * scale);
            narrow[static_cast<std::size_t>(x * channels + k)] = static_cast<std::uint8_t>(values[k]);
        }
    }
    auto* row = depth == 16 ? reinterpret_cast<png_bytep>(wide.data()) : narrow.data();
    for (int y = 0; y < height; ++y)
        png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace testing_support
