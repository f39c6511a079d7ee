#include "icons/thumbnails.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <atomic>
#include <charconv>
#include <string>
#include <vector>

#include "icons/byte_file.h"
#include "icons/png_fit.h"
#include "icons/png_text.h"
#include "kestrin/fs.h"
#include "native/tl_icons.h"
#include "native/tl_text.h"

#ifndef TOLVANE_VERSION
#define TOLVANE_VERSION "0"
#endif

namespace icons {
namespace {

// Edges of the standard buckets, smallest first.
constexpr Bucket kBuckets[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
constexpr const char* kSoftware = "Tolvane " TOLVANE_VERSION;
constexpr const char* kFailFolder = "fail/tolvane-" TOLVANE_VERSION;

std::string md5_hex(std::string_view text) {
    return QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return {};
    std::string out = std::string(cwd) + "/" + path;
    ::free(cwd);
    return out;
}

// The stored image when its URI and modification time still match.
std::optional<QImage> read_valid(const std::string& file, const std::string& uri, std::int64_t mtime) {
    auto bytes = kestrin::fs::read_file(file);
    if (!bytes.ok())
        return std::nullopt;
    auto text = png_text(*bytes);
    auto stored_uri = text.find("Thumb::URI");
    auto stored_mtime = text.find("Thumb::MTime");
    if (stored_uri == text.end() || stored_uri->second != uri || stored_mtime == text.end())
        return std::nullopt;
    std::int64_t stored = 0;
    auto [end, ec] =
        std::from_chars(stored_mtime->second.data(), stored_mtime->second.data() + stored_mtime->second.size(), stored);
    if (ec != std::errc() || stored != mtime)
        return std::nullopt;
    QImage image = QImage::fromData(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())), "PNG");
    if (image.isNull())
        return std::nullopt;
    return image;
}

bool is_palette_format(QImage::Format format) {
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

// Smooth scaling keeps a palette or 1-bit format, which dithers the result;
// such images are scaled in full colour.
QImage smooth_scaled(const QImage& image, QSize size) {
    const QImage source =
        is_palette_format(image.format()) ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied) : image;
    return source.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QSize fit(QSize size, std::uint32_t edge) {
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    if (size.width() <= static_cast<int>(edge) && size.height() <= static_cast<int>(edge))
        return size;
    return size.scaled(static_cast<int>(edge), static_cast<int>(edge), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage make(const std::string& path, const QString& mime, std::uint32_t edge) {
    static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    auto device = open_bytes(path);
    if (!device)
        return {};
    if (readable.contains(mime.toUtf8())) {
        QImageReader reader(device.get());
        reader.setAutoTransform(true);
        QSize target = fit(reader.size(), edge);
        // The reader scales palette and 1-bit images without smoothing; those are scaled after reading.
        if (target.isValid() && target != reader.size() && !is_palette_format(reader.imageFormat()))
            reader.setScaledSize(target);
        const bool png = reader.format() == "png";  // unknown once a read failed
        QImage image = reader.read();
        if (image.isNull() && png)
            image = read_png_fitting(path, QSize(static_cast<int>(edge), static_cast<int>(edge)));
        if (!image.isNull() && (image.width() > static_cast<int>(edge) || image.height() > static_cast<int>(edge)))
            image = smooth_scaled(image, fit(image.size(), edge));
        return image;
    }
    if (mime.startsWith("video/")) {
        static std::atomic<unsigned> counter{0};
        std::string still = thumbnail_root() + "/.tolvane-still-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter++) + ".png";
        if (!kestrin::fs::make_dirs(thumbnail_root(), 0700).ok())
            return {};
        QImage image;
        if (tl_video_thumbnail(path.c_str(), still.c_str(), edge)) {
            if (auto bytes = kestrin::fs::read_file(still); bytes.ok())
                image = QImage::fromData(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())));
        }
        ::unlink(still.c_str());
        return image;
    }
    if (mime == "application/pdf") {
        QPdfDocument pdf;
        pdf.load(device.get());
        if (pdf.error() != QPdfDocument::Error::None || pdf.pageCount() < 1)
            return {};
        QSize target = fit(pdf.pagePointSize(0).toSize() * 4, edge);
        if (!target.isValid())
            return {};
        QImage page = pdf.render(0, target);
        if (page.isNull())
            return {};
        // PDF pages are drawn on white, as viewers show them.
        QImage out(page.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::white);
        QPainter painter(&out);
        painter.drawImage(0, 0, page);
        painter.end();
        return out;
    }
    return {};
}

// Writes a PNG with the standard's keys through a temporary sibling.
bool store(const std::string& file, const QImage& image, const std::string& uri, const struct stat& st,
           const QString& mime) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return false;
    std::vector<std::pair<std::string, std::string>> keys = {
        {"Thumb::URI", uri},
        {"Thumb::MTime", std::to_string(static_cast<long long>(st.st_mtim.tv_sec))},
        {"Thumb::Size", std::to_string(static_cast<long long>(st.st_size))},
        {"Software", kSoftware},
    };
    if (!mime.isEmpty())
        keys.emplace_back("Thumb::Mimetype", mime.toStdString());
    std::string png = with_png_text(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), keys);
    if (!kestrin::fs::make_dirs(kestrin::fs::parent_of(file), 0700).ok())
        return false;
    static std::atomic<unsigned> counter{0};
    kestrin::fs::AtomicWriteOptions opts;
    opts.mode = 0600;
    opts.sync_dir = false;
    opts.tmp_suffix = ".tolvane-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    return kestrin::fs::write_file_atomic(file, png, opts).ok();
}

QImage scaled_to(const QImage& image, std::uint32_t px) {
    if (image.width() <= static_cast<int>(px) && image.height() <= static_cast<int>(px))
        return image;
    return smooth_scaled(image, QSize(static_cast<int>(px), static_cast<int>(px)));
}

}  // namespace

std::string thumbnail_root() {
    const char* cache = ::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/')
        return std::string(cache) + "/thumbnails";
    const char* home = ::getenv("HOME");
    return std::string(home ? home : "") + "/.cache/thumbnails";
}

Bucket bucket_for(std::uint32_t px) {
    for (const Bucket& b : kBuckets)
        if (px <= b.edge)
            return b;
    return kBuckets[3];
}

std::string thumbnail_path(const std::string& root, std::string_view bucket, std::string_view uri) {
    return root + "/" + std::string(bucket) + "/" + md5_hex(uri) + ".png";
}

std::optional<QImage> thumbnail(const std::string& path_in, std::uint32_t px) {
    if (px == 0)
        return std::nullopt;
    std::string path = absolute(path_in);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return std::nullopt;
    const std::string root = thumbnail_root();
    if (path.rfind(root + "/", 0) == 0)
        return std::nullopt;  // never thumbnail the thumbnails
    const std::string uri = tl_internal::file_uri(path);
    const Bucket bucket = bucket_for(px);
    const std::string file = thumbnail_path(root, bucket.name, uri);
    if (auto cached = read_valid(file, uri, st.st_mtim.tv_sec))
        return scaled_to(*cached, px);
    const std::string fail = thumbnail_path(root, kFailFolder, uri);
    if (read_valid(fail, uri, st.st_mtim.tv_sec))
        return std::nullopt;

    QString mime;
    if (auto device = open_bytes(path)) {
        QMimeDatabase db;
        std::string base = path.substr(path.rfind('/') + 1);
        mime = db.mimeTypeForFileNameAndData(QString::fromUtf8(base.data(), static_cast<qsizetype>(base.size())),
                                             device.get())
                   .name();
    }
    QImage image = make(path, mime, bucket.edge);
    if (image.isNull()) {
        QImage marker(1, 1, QImage::Format_ARGB32);
        marker.fill(Qt::transparent);
        store(fail, marker, uri, st, mime);
        return std::nullopt;
    }
    store(file, image, uri, st, mime);
    return scaled_to(image, px);
}

}  // namespace icons
