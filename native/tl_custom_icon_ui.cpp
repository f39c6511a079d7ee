// Setting and removing an item's custom icon from the clipboard's image.

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QThread>
#include <string>

#include "native/tl_custom_icon.h"
#include "native/tl_files.h"
#include "native/tl_text.h"

namespace {

constexpr const char* kNoImage = "There's no image on the clipboard to use as the icon.";
constexpr const char* kNotChanged = "The icon couldn't be changed.";

// The clipboard's image as PNG bytes; empty when it holds none. The clipboard
// is read on the main thread (waiting for it from another thread).
std::string clipboard_png() {
    std::string png;
    auto read = [&png] {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app)
            return;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasImage())
            return;
        QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            return;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, "PNG"))
            png.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        read();
    else
        QMetaObject::invokeMethod(app, read, Qt::BlockingQueuedConnection);
    return png;
}

}  // namespace

extern "C" char* tl_set_icon(const char* path, int clear) {
    if (!path || !*path)
        return tl_internal::dup(kNotChanged);
    if (clear)
        return tl_internal::write_custom_icon(path, std::nullopt) ? nullptr : tl_internal::dup(kNotChanged);
    const std::string png = clipboard_png();
    if (png.empty())
        return tl_internal::dup(kNoImage);
    auto stored = tl_internal::store_custom_icon(png);
    if (!stored || !tl_internal::write_custom_icon(path, stored))
        return tl_internal::dup(kNotChanged);
    return nullptr;
}
