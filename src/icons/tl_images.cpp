#include "icons/tl_images.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QImageReader>
#include <QLocale>
#include <QPdfDocument>
#include <QThread>
#include <functional>
#include <string>

#include "icons/byte_file.h"
#include "icons/theme_icons.h"
#include "icons/thumbnails.h"
#include "native/tl_icons.h"
#include "native/tl_text.h"

namespace {

// Runs fn on the main thread, waiting for it when called from another thread.
void on_main(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

uint8_t* to_buffer(const QImage& source, uint32_t* width, uint32_t* height) {
    if (source.isNull()) return nullptr;
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const size_t row = static_cast<size_t>(image.width()) * 4;
    auto* out = static_cast<uint8_t*>(::calloc(static_cast<size_t>(image.height()), row));
    if (!out) return nullptr;
    for (int y = 0; y < image.height(); ++y) ::memcpy(out + row * y, image.constScanLine(y), row);
    if (width) *width = static_cast<uint32_t>(image.width());
    if (height) *height = static_cast<uint32_t>(image.height());
    return out;
}

std::string xattr_text(const char* path, const char* name) {
    char buf[4096];
    ssize_t n = ::getxattr(path, name, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

extern "C" {

uint8_t* tl_type_icon(const char* extension, int folder, uint32_t size) {
    if (size == 0) return nullptr;
    std::string ext = extension ? extension : "";
    QImage image;
    on_main([&] { image = icons::type_icon(ext, folder != 0, size); });
    return to_buffer(image, nullptr, nullptr);
}

uint8_t* tl_file_icon(const char* path, uint32_t size) {
    if (!path || size == 0) return nullptr;
    QImage image;
    if (auto own = icons::own_icon_source(path)) {
        if (!own->image_file.empty()) image = icons::image_icon(own->image_file, size);
        else on_main([&] { image = icons::theme_icon(own->theme_name, size); });
    }
    if (image.isNull()) {
        struct stat st;
        bool folder = ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
        std::string name(path);
        std::string base = name.substr(name.rfind('/') + 1);
        size_t dot = base.rfind('.');
        std::string ext = dot == std::string::npos || dot == 0 ? "" : QString::fromUtf8(base.substr(dot + 1)).toLower().toStdString();
        bool plain_folder = folder && !tl_is_package(ext.c_str());
        on_main([&] { image = icons::type_icon(ext, plain_folder, size); });
    }
    return to_buffer(image, nullptr, nullptr);
}

uint8_t* tl_thumbnail(const char* path, uint32_t size, uint32_t* width, uint32_t* height) {
    if (!path || size == 0) return nullptr;
    auto image = icons::thumbnail(path, size);
    if (!image) return nullptr;
    return to_buffer(*image, width, height);
}

char* tl_more_info(const char* path) {
    if (!path) return nullptr;
    std::string out;
    auto add = [&](const std::string& label, const std::string& value) {
        if (value.empty()) return;
        if (!out.empty()) out += '\n';
        out += label + "\t" + value;
    };
    if (auto device = icons::open_bytes(path)) {
        QImageReader reader(device.get());
        QSize s = reader.canRead() ? reader.size() : QSize();
        if (s.isValid()) add("Dimensions", std::to_string(s.width()) + " \xc3\x97 " + std::to_string(s.height()));
    }
    std::string name(path);
    if (name.size() > 4 && QString::fromUtf8(name.substr(name.size() - 4)).toLower() == ".pdf") {
        if (auto device = icons::open_bytes(path)) {
            QPdfDocument pdf;
            pdf.load(device.get());
            if (pdf.error() == QPdfDocument::Error::None && pdf.pageCount() > 0)
                add("Pages", std::to_string(pdf.pageCount()));
        }
    }
    std::string origin = xattr_text(path, "user.xdg.origin.url");
    std::string referrer = xattr_text(path, "user.xdg.referrer.url");
    add("Where from", origin.empty() || referrer.empty() ? origin + referrer : origin + ", " + referrer);
    double opened = tl_last_opened(path);
    if (opened >= 0) {
        QDateTime t = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(opened));
        QLocale locale;
        add("Last opened", (locale.toString(t.date(), QLocale::ShortFormat) + " " +
                            locale.toString(t.time(), QLocale::ShortFormat)).toStdString());
    }
    return out.empty() ? nullptr : tl_internal::dup(out);
}

}  // extern "C"
