#pragma once
// Whether a control shows its keyboard focus: two pictures of it, without
// and with the focus, compared along its edge, where a ring is drawn.

#include <QColor>
#include <QImage>
#include <cstdlib>

namespace testing_support {

// The share of the pixels along the edge of a control (its outer 2 pixels)
// that differ clearly between two pictures of it of the same size.
inline double ring_share(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 0;
    int edge = 0, changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (x >= 2 && y >= 2 && x < a.width() - 2 && y < a.height() - 2)
                continue;
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            ++edge;
            changed +=
                std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 96;
        }
    return edge ? double(changed) / edge : 0;
}

}  // namespace testing_support
