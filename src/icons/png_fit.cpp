#include "icons/png_fit.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace icons {

namespace {

constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 30;

[[noreturn]] void fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void quiet(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width = 0, height = 0;
    int interlace = 0;
};

// These two functions hold no objects with destructors: libpng leaves them by
// longjmp on an error.
bool read_header(png_structp png, png_infop info, std::FILE* file, Header* header) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &depth, &colour, &header->interlace, nullptr, nullptr);
    png_set_strip_16(png);
    png_set_packing(png);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == std::size_t{header->width} * 4;
}

// Reads every row into `row` (RGBA, 8 bits each) and adds it into the output
// row it falls in: `column` maps an input column to its output column,
// `column_count` says how many input columns each output column takes.
// `sums` holds four premultiplied sums per output column. `stopped` (may be
// empty) is asked before each row.
bool read_rows(png_structp png, const Header* header, int out_width, int out_height, png_bytep row, std::uint64_t* sums,
               const int* column, const std::uint32_t* column_count, uchar* bits, qsizetype bytes_per_line,
               const std::function<bool()>* stopped) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    std::uint32_t rows_in = 0;
    for (png_uint_32 y = 0; y < header->height; ++y) {
        if (*stopped && (*stopped)())
            return false;
        png_read_row(png, row, nullptr);
        for (png_uint_32 x = 0; x < header->width; ++x) {
            const png_bytep p = row + std::size_t{x} * 4;
            std::uint64_t* s = sums + std::size_t(column[x]) * 4;
            s[0] += std::uint64_t{p[0]} * p[3];
            s[1] += std::uint64_t{p[1]} * p[3];
            s[2] += std::uint64_t{p[2]} * p[3];
            s[3] += p[3];
        }
        ++rows_in;
        const auto out_y = static_cast<int>(std::uint64_t{y} * out_height / header->height);
        const bool last =
            y + 1 == header->height || static_cast<int>(std::uint64_t{y + 1} * out_height / header->height) != out_y;
        if (!last)
            continue;
        uchar* line = bits + out_y * bytes_per_line;
        for (int x = 0; x < out_width; ++x) {
            std::uint64_t* s = sums + std::size_t(x) * 4;
            const std::uint64_t n = std::uint64_t{rows_in} * column_count[x];
            for (int c = 0; c < 3; ++c)
                line[x * 4 + c] = static_cast<uchar>((s[c] / 255 + n / 2) / n);
            line[x * 4 + 3] = static_cast<uchar>((s[3] + n / 2) / n);
            s[0] = s[1] = s[2] = s[3] = 0;
        }
        rows_in = 0;
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

QImage read_png_fitting(const std::string& path, QSize bound, const std::function<bool()>& stopped) {
    if (bound.isEmpty())
        return {};
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file)
        return {};
    png_byte signature[8] = {};
    const bool is_png = std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
                        png_sig_cmp(signature, 0, sizeof signature) == 0;
    png_structp png = is_png ? png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet) : nullptr;
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    QImage out;
    Header header;
    if (info) {
        png_set_sig_bytes(png, sizeof signature);
        if (read_header(png, info, file, &header) && header.interlace == PNG_INTERLACE_NONE && header.width > 0 &&
            header.height > 0 && std::uint64_t{header.width} * header.height <= kMaxPixels) {
            const QSize full(static_cast<int>(header.width), static_cast<int>(header.height));
            const QSize size = full.width() <= bound.width() && full.height() <= bound.height()
                                   ? full
                                   : full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            std::vector<png_byte> row(std::size_t{header.width} * 4);
            std::vector<std::uint64_t> sums(std::size_t(size.width()) * 4);
            std::vector<int> column(header.width);
            std::vector<std::uint32_t> column_count(static_cast<std::size_t>(size.width()));
            for (png_uint_32 x = 0; x < header.width; ++x) {
                column[x] = static_cast<int>(std::uint64_t{x} * size.width() / header.width);
                ++column_count[static_cast<std::size_t>(column[x])];
            }
            out = QImage(size, QImage::Format_RGBA8888_Premultiplied);
            if (out.isNull() ||
                !read_rows(png, &header, size.width(), size.height(), row.data(), sums.data(), column.data(),
                           column_count.data(), out.bits(), out.bytesPerLine(), &stopped))
                out = QImage();
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(file);
    return out;
}

}  // namespace icons
