#include "icons/tl_images.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPdfDocument>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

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
    if (source.isNull())
        return nullptr;
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const size_t row = static_cast<size_t>(image.width()) * 4;
    auto* out = static_cast<uint8_t*>(::calloc(static_cast<size_t>(image.height()), row));
    if (!out)
        return nullptr;
    for (int y = 0; y < image.height(); ++y)
        ::memcpy(out + row * y, image.constScanLine(y), row);
    if (width)
        *width = static_cast<uint32_t>(image.width());
    if (height)
        *height = static_cast<uint32_t>(image.height());
    return out;
}

// How long ffprobe may look at a file.
constexpr int kProbeTimeoutMs = 10'000;

struct Media {
    double duration = 0;
    std::vector<std::string> codecs;
};

// Duration and codecs from ffprobe; nothing when it is missing or fails. The
// file goes in as a link with an ASCII name so any path survives.
Media probe(const char* path) {
    Media media;
    if (!path || *path != '/')
        return media;
    const char* runtime = ::getenv("XDG_RUNTIME_DIR");
    std::string folder = std::string(runtime && *runtime == '/' ? runtime : "/tmp") + "/tolvane-probe-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return media;
    const std::string link = folder + "/in";
    if (::symlink(path, link.c_str()) == 0) {
        QProcess ffprobe;
        ffprobe.setStandardInputFile(QProcess::nullDevice());
        ffprobe.start("ffprobe", {"-v", "error", "-of", "json", "-show_format", "-show_streams",
                                  QString::fromStdString("file:" + link)});
        if (ffprobe.waitForStarted(kProbeTimeoutMs)) {
            if (!ffprobe.waitForFinished(kProbeTimeoutMs)) {
                ffprobe.kill();
                ffprobe.waitForFinished(1000);
            } else if (ffprobe.exitCode() == 0) {
                QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
                media.duration = root.value("format").toObject().value("duration").toString().toDouble();
                for (const QJsonValue& stream : root.value("streams").toArray()) {
                    QString codec = stream.toObject().value("codec_long_name").toString();
                    if (codec.isEmpty())
                        codec = stream.toObject().value("codec_name").toString();
                    if (!codec.isEmpty() &&
                        std::find(media.codecs.begin(), media.codecs.end(), codec.toStdString()) == media.codecs.end())
                        media.codecs.push_back(codec.toStdString());
                }
            }
        }
        ::unlink(link.c_str());
    }
    ::rmdir(folder.c_str());
    return media;
}

// Extensions worth asking ffprobe about (it is a child process per call).
bool is_media_extension(const char* ext) {
    static const char* const kExtensions[] = {"mp4", "m4v", "mov",  "mkv", "webm", "avi",  "mpg", "mpeg", "ogv", "mp3",
                                              "m4a", "aac", "flac", "ogg", "oga",  "opus", "wav", "wma",  "wmv"};
    QString lower = QString::fromUtf8(ext).toLower();
    for (const char* e : kExtensions)
        if (lower == e)
            return true;
    return false;
}

std::string xattr_text(const char* path, const char* name) {
    char buf[4096];
    ssize_t n = ::getxattr(path, name, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

namespace icons {

std::string duration_text(double seconds) {
    long total = std::lround(seconds);
    char buf[32];
    if (total < 3600)
        std::snprintf(buf, sizeof buf, "%02ld:%02ld", total / 60, total % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
    return buf;
}

}  // namespace icons

extern "C" {

uint8_t* tl_type_icon(const char* extension, int folder, uint32_t size) {
    if (size == 0)
        return nullptr;
    std::string ext = extension ? extension : "";
    QImage image;
    on_main([&] { image = icons::type_icon(ext, folder != 0, size); });
    return to_buffer(image, nullptr, nullptr);
}

uint8_t* tl_file_icon(const char* path, uint32_t size) {
    if (!path || size == 0)
        return nullptr;
    QImage image;
    if (auto own = icons::own_icon_source(path)) {
        if (!own->image_file.empty())
            image = icons::image_icon(own->image_file, size);
        else
            on_main([&] { image = icons::theme_icon(own->theme_name, size); });
    }
    if (image.isNull()) {
        struct stat st;
        bool folder = ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
        std::string name(path);
        std::string base = name.substr(name.rfind('/') + 1);
        size_t dot = base.rfind('.');
        std::string ext =
            dot == std::string::npos || dot == 0 ? "" : QString::fromUtf8(base.substr(dot + 1)).toLower().toStdString();
        bool plain_folder = folder && !tl_is_package(ext.c_str());
        on_main([&] { image = icons::type_icon(ext, plain_folder, size); });
    }
    return to_buffer(image, nullptr, nullptr);
}

uint8_t* tl_thumbnail(const char* path, uint32_t size, uint32_t* width, uint32_t* height) {
    if (!path || size == 0)
        return nullptr;
    auto image = icons::thumbnail(path, size);
    if (!image)
        return nullptr;
    return to_buffer(*image, width, height);
}

char* tl_more_info(const char* path) {
    if (!path)
        return nullptr;
    std::string out;
    std::string more_codecs;
    auto add = [&](const std::string& label, const std::string& value) {
        if (value.empty())
            return;
        if (!out.empty())
            out += '\n';
        out += label + "\t" + value;
    };
    if (auto device = icons::open_bytes(path)) {
        QImageReader reader(device.get());
        QSize s = reader.canRead() ? reader.size() : QSize();
        if (s.isValid())
            add("Dimensions", std::to_string(s.width()) + " \xc3\x97 " + std::to_string(s.height()));
    }
    if (const char* dot = ::strrchr(path, '.'); dot && is_media_extension(dot + 1)) {
        Media media = probe(path);
        if (media.duration > 0)
            add("Duration", icons::duration_text(media.duration));
        std::string codecs;
        for (const std::string& c : media.codecs)
            codecs += (codecs.empty() ? "" : ", ") + c;
        more_codecs = codecs;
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
    add("Codecs", more_codecs);
    std::string origin = xattr_text(path, "user.xdg.origin.url");
    std::string referrer = xattr_text(path, "user.xdg.referrer.url");
    add("Where from", origin.empty() || referrer.empty() ? origin + referrer : origin + ", " + referrer);
    double opened = tl_last_opened(path);
    if (opened >= 0) {
        QDateTime t = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(opened));
        QLocale locale;
        add("Last opened",
            (locale.toString(t.date(), QLocale::ShortFormat) + " " + locale.toString(t.time(), QLocale::ShortFormat))
                .toStdString());
    }
    return out.empty() ? nullptr : tl_internal::dup(out);
}

}  // extern "C"
