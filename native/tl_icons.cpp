#include "native/tl_icons.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrin/fs.h"
#include "native/tl_text.h"

using tl_internal::dup;

namespace {

// Folder extensions shown and handled as one item (application and document
// bundles carried over from other systems). One table for the whole program.
constexpr std::array<std::string_view, 22> kPackageExtensions = {
    "app",          "appex",     "bundle",        "framework", "plugin",    "kext",       "xpc",      "photoslibrary",
    "musiclibrary", "tvlibrary", "imovielibrary", "dsym",      "xcarchive", "sdk",        "platform", "pkg",
    "mpkg",         "rtfd",      "pages",         "numbers",   "key",       "playground",
};

// Hashing reads through one buffer of this size, so memory stays flat.
constexpr size_t kHashChunk = 1 << 20;

// Each ffmpeg try may take this long before it is killed.
constexpr int kVideoStillTimeoutMs = 10'000;

// Extents per FIEMAP call.
constexpr unsigned kExtentsPerCall = 256;

std::string capitalised(const QString& text) {
    if (text.isEmpty())
        return {};
    QString t = text;
    t[0] = t[0].toUpper();
    return t.toStdString();
}

// When each file was last opened, from recently-used.xbel, reloaded when the
// file changes.
class RecentlyUsed {
public:
    double lookup(const std::string& path) {
        std::lock_guard lock(mutex_);
        refresh();
        auto it = times_.find(path);
        return it == times_.end() ? -1.0 : it->second;
    }

private:
    static std::string file() {
        const char* data = ::getenv("XDG_DATA_HOME");
        if (data && *data == '/')
            return std::string(data) + "/recently-used.xbel";
        const char* home = ::getenv("HOME");
        return std::string(home ? home : "") + "/.local/share/recently-used.xbel";
    }

    static double seconds(const QStringView text) {
        if (text.isEmpty())
            return -1.0;
        QDateTime t = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
        if (!t.isValid())
            t = QDateTime::fromString(text.toString(), Qt::ISODate);
        return t.isValid() ? static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0 : -1.0;
    }

    void refresh() {
        std::string name = file();
        struct stat st;
        if (::stat(name.c_str(), &st) != 0) {
            times_.clear();
            loaded_name_.clear();
            return;
        }
        if (name == loaded_name_ && st.st_mtim.tv_sec == mtime_.tv_sec && st.st_mtim.tv_nsec == mtime_.tv_nsec &&
            st.st_size == size_)
            return;
        loaded_name_ = name;
        mtime_ = st.st_mtim;
        size_ = st.st_size;
        times_.clear();
        QFile f(QString::fromLocal8Bit(name.c_str()));
        if (!f.open(QIODevice::ReadOnly))
            return;
        QXmlStreamReader xml(&f);
        std::string current;
        double best = -1.0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                auto attrs = xml.attributes();
                if (xml.name() == u"bookmark") {
                    current.clear();
                    best = -1.0;
                    QString href = attrs.value("href").toString();
                    if (href.startsWith("file://")) {
                        std::string uri = href.toUtf8().toStdString().substr(7);
                        size_t slash = uri.find('/');  // drop an authority such as "localhost"
                        if (slash != std::string::npos)
                            current = tl_internal::percent_decode(uri.substr(slash));
                    }
                    best = std::max({seconds(attrs.value("visited")), seconds(attrs.value("modified"))});
                } else if (xml.name() == u"application" && !current.empty()) {
                    best = std::max({best, seconds(attrs.value("modified")), seconds(attrs.value("timestamp"))});
                }
            } else if (xml.isEndElement() && xml.name() == u"bookmark") {
                if (!current.empty() && best >= 0) {
                    double& slot = times_[current];
                    slot = std::max(slot, best);
                }
                current.clear();
            }
        }
    }

    std::mutex mutex_;
    std::string loaded_name_;
    struct timespec mtime_ = {};
    off_t size_ = 0;
    std::unordered_map<std::string, double> times_;
};

std::string locale_of_user() {
    if (const char* language = ::getenv("LANGUAGE"); language && *language) {
        std::string first(language);
        return first.substr(0, first.find(':'));
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = ::getenv(name); v && *v)
            return v;
    }
    return {};
}

}  // namespace

extern "C" {

char* tl_kind(const char* extension, int is_dir) {
    std::string ext = extension ? extension : "";
    QMimeDatabase db;
    if (is_dir) {
        if (!ext.empty() && tl_is_package(ext.c_str())) {
            if (ext == "app")
                return dup("Application");
            QMimeType t = db.mimeTypeForFile("x." + QString::fromUtf8(ext.c_str()), QMimeDatabase::MatchExtension);
            return dup(t.isDefault() ? std::string("Package") : capitalised(t.comment()));
        }
        QMimeType folder = db.mimeTypeForName("inode/directory");
        std::string text = folder.isValid() ? capitalised(folder.comment()) : std::string();
        return dup(text.empty() ? std::string("Folder") : text);
    }
    if (ext.empty())
        return nullptr;
    QMimeType t = db.mimeTypeForFile("x." + QString::fromUtf8(ext.c_str()), QMimeDatabase::MatchExtension);
    if (!t.isValid() || t.isDefault())
        return nullptr;
    std::string text = capitalised(t.comment());
    return text.empty() ? nullptr : dup(text);
}

int tl_is_package(const char* extension) {
    if (!extension)
        return 0;
    std::string_view ext(extension);
    return std::find(kPackageExtensions.begin(), kPackageExtensions.end(), ext) != kPackageExtensions.end();
}

uint64_t tl_available_bytes(const char* path) {
    struct statvfs vfs;
    if (!path || ::statvfs(path, &vfs) != 0)
        return 0;
    return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

int64_t tl_private_size(const char* path) {
    if (!path)
        return -1;
    struct stat st;
    if (::lstat(path, &st) != 0)
        return -1;
    const int64_t allocated = static_cast<int64_t>(st.st_blocks) * 512;
    if (!S_ISREG(st.st_mode))
        return allocated;
    kestrin::fs::Fd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return allocated;
    std::vector<char> buf(sizeof(struct fiemap) + kExtentsPerCall * sizeof(struct fiemap_extent));
    auto* map = reinterpret_cast<struct fiemap*>(buf.data());
    uint64_t start = 0;
    int64_t shared = 0;
    for (;;) {
        std::fill(buf.begin(), buf.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kExtentsPerCall;
        if (::ioctl(fd.get(), FS_IOC_FIEMAP, map) != 0)
            return allocated;  // no FIEMAP: nothing is shared
        if (map->fm_mapped_extents == 0)
            break;
        bool last = false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& e = map->fm_extents[i];
            if (e.fe_flags & FIEMAP_EXTENT_SHARED)
                shared += static_cast<int64_t>(e.fe_length);
            if (e.fe_flags & FIEMAP_EXTENT_LAST)
                last = true;
            start = e.fe_logical + e.fe_length;
        }
        if (last)
            break;
    }
    return std::max<int64_t>(0, allocated - shared);
}

int tl_sha256_file(const char* path, uint8_t* digest, const volatile uint8_t* stop) {
    if (!path || !digest)
        return 0;
    kestrin::fs::Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return 0;
    std::vector<char> buf;
    try {
        buf.resize(kHashChunk);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        if (stop && (*stop & 1))
            return 0;
        ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buf.data(), n));
    }
    QByteArray result = hash.result();
    std::copy(result.begin(), result.end(), digest);
    return 1;
}

int tl_prefers_british(void) {
    std::string locale = locale_of_user();
    std::replace(locale.begin(), locale.end(), '_', '-');
    return locale.rfind("en-GB", 0) == 0 ? 1 : 0;
}

int tl_video_thumbnail(const char* video, const char* out_png, uint32_t side) {
    if (!video || !out_png || side == 0 || *video != '/')
        return 0;
    // ffmpeg gets ASCII names in a private folder: a link to the video and the
    // still it writes, so names that are not UTF-8 survive the argument list.
    const char* runtime = ::getenv("XDG_RUNTIME_DIR");
    std::string folder = std::string(runtime && *runtime == '/' ? runtime : "/tmp") + "/tolvane-still-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return 0;
    const std::string link = folder + "/in";
    const std::string tmp = folder + "/out.png";
    int written = 0;
    if (::symlink(video, link.c_str()) == 0) {
        const QString scale = QString("scale=w=%1:h=%1:force_original_aspect_ratio=decrease").arg(side);
        for (const char* at : {"0.5", "0"}) {
            QProcess ffmpeg;
            ffmpeg.setStandardInputFile(QProcess::nullDevice());
            ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
            ffmpeg.start("ffmpeg",
                         {"-nostdin", "-v", "error", "-y", "-ss", at, "-i", QString::fromStdString("file:" + link),
                          "-frames:v", "1", "-vf", scale, QString::fromStdString("file:" + tmp)});
            if (!ffmpeg.waitForStarted(kVideoStillTimeoutMs))
                break;  // no ffmpeg here
            if (!ffmpeg.waitForFinished(kVideoStillTimeoutMs)) {
                ffmpeg.kill();
                ffmpeg.waitForFinished(1000);
            }
            struct stat st;
            if (ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0 &&
                ::stat(tmp.c_str(), &st) == 0 && st.st_size > 0) {
                auto png = kestrin::fs::read_file(tmp);
                written = png.ok() && kestrin::fs::write_file_atomic(out_png, *png).ok() ? 1 : 0;
                break;
            }
            ::unlink(tmp.c_str());
        }
    }
    ::unlink(link.c_str());
    ::unlink(tmp.c_str());
    ::rmdir(folder.c_str());
    return written;
}

double tl_last_opened(const char* path) {
    if (!path || *path != '/')
        return -1.0;
    static RecentlyUsed recent;
    return recent.lookup(path);
}

}  // extern "C"
