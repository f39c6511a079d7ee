#pragma once
// Screenshot rendering: pixelation and the drawing of a render spec.

#include <QImage>

namespace media {

// A mosaic of the image: blocks of max(2, block) pixels from the top-left
// corner, each filled with the average colour of the pixels it covers (edge
// blocks cover only what lies inside the image). Premultiplied ARGB out.
QImage pixelate(const QImage& image, double block);

}  // namespace media
