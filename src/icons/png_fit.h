#pragma once
// A PNG read one row at a time and scaled down while it is read, for what
// Qt's PNG reader won't decode: it reads 16 bits per channel at full size
// (8 bytes a pixel), so a large picture of that depth passes its allocation
// limit and isn't shown at all. Here every depth and colour type is read at
// 8 bits per channel and only the scaled picture is kept in memory.
//
// Interlaced PNGs (which need the whole picture at once) and pictures of more
// than 2^30 pixels are not read. Any thread; blocks on disk and decoding.

#include <QImage>
#include <QSize>
#include <functional>
#include <string>

namespace icons {

// The PNG at `path` scaled (by averaging) to fit `bound`, never enlarged;
// a null image when the file is no PNG, is damaged, interlaced or too large,
// or `bound` is empty. `stopped`, when given, is asked between rows: once it
// says true the read ends with a null image.
QImage read_png_fitting(const std::string& path, QSize bound, const std::function<bool()>& stopped = {});

}  // namespace icons
