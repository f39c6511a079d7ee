// QR codes: written with libqrencode, read with zxing-cpp.

#define ZX_USE_UTF8 1
#include "native/media/qr.h"

#include <ZXing/ReadBarcode.h>
#include <qrencode.h>

#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "native/boundary.h"
#include "native/media/media_files.h"
#include "native/media/tl_media.h"

namespace media {

QrGeometry qr_geometry(int modules, int target) {
    target = std::min(target, 8192);
    const int whole = modules + 8;
    QrGeometry g;
    g.scale = whole > 0 && target >= whole ? target / whole : 1;
    g.side = whole * g.scale;
    return g;
}

}  // namespace media

extern "C" int tl_qr_png(const char* text, const char* path, int32_t side) try {
    if (!text || !path)
        return 0;
    QRcode* code = QRcode_encodeString8bit(text, 0, QR_ECLEVEL_M);
    if (!code)
        return 0;
    const int w = code->width;
    if (w <= 0) {
        QRcode_free(code);
        return 0;
    }
    const media::QrGeometry g = media::qr_geometry(w, side);
    QImage image(g.side, g.side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x) {
            if (!(code->data[y * w + x] & 1))
                continue;
            for (int dy = 0; dy < g.scale; ++dy) {
                uchar* row = image.scanLine((y + 4) * g.scale + dy);
                std::fill_n(row + (x + 4) * g.scale, g.scale, uchar(0));
            }
        }
    QRcode_free(code);
    const QByteArray png = media::png_bytes(image);
    return !png.isEmpty() && media::write_atomic(path, png);
} catch (...) {
    return tl_boundary::failed<int>("tl_qr_png", 0);
}

extern "C" char* tl_read_qr(const char* path) try {
    if (!path)
        return nullptr;
    auto image = media::load_image(path);
    if (!image)
        return nullptr;
    // Transparent parts read as white.
    QImage flat(image->size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QImage source = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < flat.height(); ++y) {
            auto* out = reinterpret_cast<QRgb*>(flat.scanLine(y));
            const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            for (int x = 0; x < flat.width(); ++x) {
                const int a = qAlpha(in[x]);
                out[x] = qRgb(qRed(in[x]) + 255 - a, qGreen(in[x]) + 255 - a, qBlue(in[x]) + 255 - a);
            }
        }
    }
    const QImage gray = flat.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    std::vector<std::string> seen;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        std::string payload = result.text();
        if (payload.empty() || std::find(seen.begin(), seen.end(), payload) != seen.end())
            continue;
        seen.push_back(std::move(payload));
    }
    if (seen.empty())
        return nullptr;
    std::string joined;
    for (const std::string& s : seen)
        joined += (joined.empty() ? "" : "\n") + s;
    return media::dup(joined);
} catch (...) {
    return tl_boundary::failed<char*>("tl_read_qr", nullptr);
}
