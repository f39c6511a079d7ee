#include "icons/theme_icons.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "icons/byte_file.h"
#include "native/desktop_entry.h"
#include "native/tl_custom_icon.h"
#include "native/user_dirs.h"

namespace icons {
namespace {

std::string home() {
    const char* h = ::getenv("HOME");
    return h ? h : "";
}

// A px × px premultiplied image with `image` centred in it.
QImage square(const QImage& image, std::uint32_t px) {
    const int edge = static_cast<int>(px);
    QImage out(edge, edge, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // Fit the longer side to the square unless it already is exactly that long.
    const bool fits = std::max(image.width(), image.height()) == edge;
    QImage scaled = fits ? image : image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    p.drawImage((edge - scaled.width()) / 2, (edge - scaled.height()) / 2, scaled);
    p.end();
    return out;
}

// XDG user folders from user-dirs.dirs, with their theme icons.
std::vector<std::pair<std::string, std::string>> user_folders() {
    static constexpr std::pair<const char*, const char*> kKeys[] = {
        {"XDG_DESKTOP_DIR", "user-desktop"},       {"XDG_DOCUMENTS_DIR", "folder-documents"},
        {"XDG_DOWNLOAD_DIR", "folder-download"},   {"XDG_MUSIC_DIR", "folder-music"},
        {"XDG_PICTURES_DIR", "folder-pictures"},   {"XDG_VIDEOS_DIR", "folder-videos"},
        {"XDG_TEMPLATES_DIR", "folder-templates"}, {"XDG_PUBLICSHARE_DIR", "folder-publicshare"},
    };
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, value] : user_dirs::read(home())) {
        if (value == home() || value == home() + "/")
            continue;
        for (const auto& [k, icon] : kKeys)
            if ("XDG_" + key + "_DIR" == k)
                out.emplace_back(value, icon);
    }
    return out;
}

std::optional<OwnIcon> from_icon_value(const std::string& value) {
    if (value.empty())
        return std::nullopt;
    if (value[0] == '/')
        return OwnIcon{value, ""};
    if (value.find('/') != std::string::npos)
        return std::nullopt;  // relative paths are not allowed
    return OwnIcon{"", value};
}

std::optional<std::string> icon_key(const std::string& file) {
    auto entry = desktop_entry::read(file);
    if (!entry.ok())
        return std::nullopt;
    return entry->get("Icon");
}

}  // namespace

void ensure_theme() {
    static bool done = false;  // main thread only
    if (done)
        return;
    done = true;
    // Without a desktop platform theme (offscreen, bare X servers) Qt searches
    // only its resources: add the XDG icon folders.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList wanted;
    if (!home().empty())
        wanted << QString::fromStdString(home() + "/.icons");
    for (const std::string& dir : desktop_entry::data_dirs())
        wanted << QString::fromStdString(dir + "/icons");
    bool changed = false;
    for (const QString& dir : wanted) {
        if (!paths.contains(dir)) {
            paths << dir;
            changed = true;
        }
    }
    if (changed)
        QIcon::setThemeSearchPaths(paths);
    QString name = QIcon::themeName();
    if (name.isEmpty() || name == "hicolor")
        QIcon::setThemeName("Adwaita");
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName("hicolor");
}

QImage theme_icon(const std::string& name, std::uint32_t px) {
    if (px == 0 || name.empty())
        return {};
    ensure_theme();
    QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
    if (icon.isNull())
        return {};
    const int edge = static_cast<int>(px);
    QImage image = icon.pixmap(QSize(edge, edge), 1.0).toImage();
    if (image.isNull())
        return {};
    return square(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), px);
}

QImage type_icon(const std::string& extension, bool folder, std::uint32_t px) {
    if (px == 0)
        return {};
    std::vector<std::string> names;
    if (folder) {
        names = {"folder", "inode-directory"};
    } else {
        QMimeDatabase db;
        QMimeType t = extension.empty()
                          ? db.mimeTypeForName("application/octet-stream")
                          : db.mimeTypeForFile("x." + QString::fromStdString(extension), QMimeDatabase::MatchExtension);
        if (t.isValid()) {
            names.push_back(t.iconName().toStdString());
            names.push_back(t.genericIconName().toStdString());
        }
        names.insert(names.end(), {"text-x-generic", "application-x-generic", "unknown"});
    }
    for (const std::string& name : names) {
        QImage image = theme_icon(name, px);
        if (!image.isNull())
            return image;
    }
    return {};
}

std::optional<OwnIcon> own_icon_source(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // A custom icon set by the user (here or in GNOME Files) wins.
    if (auto custom = tl_internal::custom_icon(path))
        return OwnIcon{*custom, ""};
    if (S_ISREG(st.st_mode)) {
        if (path.size() > 8 && path.compare(path.size() - 8, 8, ".desktop") == 0) {
            if (auto icon = icon_key(path))
                return from_icon_value(*icon);
        }
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode))
        return std::nullopt;
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (auto icon = icon_key(folder + "/.directory")) {
        if (auto own = from_icon_value(*icon))
            return own;
    }
    if (!home().empty() && folder == home())
        return OwnIcon{"", "user-home"};
    for (const auto& [dir, icon] : user_folders())
        if (dir == folder)
            return OwnIcon{"", icon};
    return std::nullopt;
}

QImage image_icon(const std::string& file, std::uint32_t px) {
    if (px == 0)
        return {};
    auto device = open_bytes(file);
    if (!device)
        return {};
    QImageReader reader(device.get());
    QSize size = reader.size();
    if (size.isValid() && (size.width() > static_cast<int>(px) || size.height() > static_cast<int>(px)))
        reader.setScaledSize(size.scaled(static_cast<int>(px), static_cast<int>(px), Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return square(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), px);
}

}  // namespace icons
