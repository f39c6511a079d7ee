#include "finder/places/virtual_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QMimeDatabase>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "finder/places/metadata_query.h"
#include "finder/places/network.h"
#include "finder/places/saved_search.h"
#include "finder/places/trash_empty.h"
#include "kestrin/engine/engine.h"
#include "kestrin/fs.h"
#include "kestrin/live.h"
#include "macos/files.h"
#include "native/tl_devices.h"

namespace finder::places {

namespace {

std::int64_t seconds_of(QStringView text) {
    if (text.isEmpty())
        return -1;
    QDateTime t = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text.toString(), Qt::ISODate);
    return t.isValid() ? t.toSecsSinceEpoch() : -1;
}

// The local path of a file: URI (bytes), or "" for another scheme.
std::string local_path(QStringView href) {
    if (!href.startsWith(u"file://"))
        return {};
    QByteArray rest = href.mid(7).toUtf8();
    qsizetype slash = rest.indexOf('/');  // an authority such as "localhost" comes first
    if (slash < 0)
        return {};
    QByteArray bytes = QByteArray::fromPercentEncoding(rest.mid(slash));
    return bytes.toStdString();
}

std::string lower_name(const listing::Entry& e) {
    const std::string& s = e.name.str();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toUtf8().toStdString();
}

// The Trash's "files" folder opened without following links, owned by us;
// -1 when it is not such a folder.
int open_files_folder(const std::string& trash) {
    int dir = ::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return -1;
    struct stat st;
    int files = -1;
    if (::fstat(dir, &st) == 0 && st.st_uid == ::geteuid())
        files = ::openat(dir, "files", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    if (files >= 0 && (::fstat(files, &st) != 0 || st.st_uid != ::geteuid())) {
        ::close(files);
        files = -1;
    }
    return files;
}

// The tags of an item in its user.xdg.tags, without following a link.
bool has_tag(const std::string& path, std::string_view name, std::string& buf) {
    buf.resize(256);
    ssize_t n = ::lgetxattr(path.c_str(), "user.xdg.tags", buf.data(), buf.size());
    if (n < 0 && errno == ERANGE) {
        n = ::lgetxattr(path.c_str(), "user.xdg.tags", nullptr, 0);
        if (n <= 0)
            return false;
        buf.resize(static_cast<std::size_t>(n));
        n = ::lgetxattr(path.c_str(), "user.xdg.tags", buf.data(), buf.size());
    }
    if (n <= 0)
        return false;
    std::string_view list(buf.data(), static_cast<std::size_t>(n));
    while (!list.empty()) {
        auto comma = list.find(',');
        std::string_view one = list.substr(0, comma);
        while (!one.empty() && one.front() == ' ')
            one.remove_prefix(1);
        while (!one.empty() && (one.back() == ' ' || one.back() == '\0'))
            one.remove_suffix(1);
        if (one == name)
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// The paths of the index under `root` (index entries, then overlay ones),
// skipping hidden names. Holds the index's read lock while copying.
std::vector<std::string> indexed_under(const kestrin::engine::Engine& engine, const std::string& root) {
    std::vector<std::string> out;
    auto& shared = *engine.shared();
    auto lock = shared.read_live();
    if (!shared.live.live)
        return out;
    const auto& live = *shared.live.live;
    std::string base = root == "/" ? std::string() : root;
    if (auto id = live.index_entry(root); id && !live.is_hidden(*id)) {
        if (auto f = live.index.folder_of(*id)) {
            auto [first, end] = live.index.subtree(*f);
            std::string path;
            for (std::uint32_t e = first; e < end; ++e) {
                if (live.is_hidden(e))
                    continue;
                live.index.path(e, path);
                if (!below_hidden(path, base))
                    out.push_back(path);
            }
        }
    }
    std::string lo = base + "/", hi = base + "0";  // '0' follows '/'
    for (auto it = live.overlay.lower_bound(lo); it != live.overlay.end() && it->first < hi; ++it) {
        if (!below_hidden(it->first, base))
            out.push_back(it->first);
    }
    return out;
}

std::string home_from_env() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
}

}  // namespace

std::vector<RecentFile> read_recently_used(std::string_view xbel) {
    QXmlStreamReader xml(QByteArray(xbel.data(), static_cast<qsizetype>(xbel.size())));
    std::vector<RecentFile> out;
    std::unordered_map<std::string, std::size_t> at;
    std::string current;
    std::int64_t best = -1;
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isStartElement()) {
            auto attrs = xml.attributes();
            if (xml.name() == u"bookmark") {
                current = local_path(attrs.value("href"));
                best = std::max(seconds_of(attrs.value("visited")), seconds_of(attrs.value("modified")));
            } else if (xml.name() == u"application" && !current.empty()) {
                best = std::max({best, seconds_of(attrs.value("modified")), seconds_of(attrs.value("timestamp"))});
            }
        } else if (xml.isEndElement() && xml.name() == u"bookmark") {
            if (!current.empty() && current.find('\0') == std::string::npos && best >= 0) {
                auto [it, fresh] = at.try_emplace(current, out.size());
                if (fresh)
                    out.push_back({current, best});
                else
                    out[it->second].opened = std::max(out[it->second].opened, best);
            }
            current.clear();
        }
    }
    return out;
}

std::string recently_used_file() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::string(data) + "/recently-used.xbel";
    return home_from_env() + "/.local/share/recently-used.xbel";
}

namespace {

constexpr auto kBookmarkNs = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr auto kMimeNs = "http://www.freedesktop.org/standards/shared-mime-info";

// A new list holding no bookmark yet.
constexpr std::string_view kEmptyList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
    ">\n"
    "</xbel>\n";

QString file_uri(const std::string& path) {
    QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

void write_bookmark(QXmlStreamWriter& w, const std::string& path, const QString& mime, const QString& stamp) {
    w.writeCharacters(QStringLiteral("  "));
    w.writeStartElement(QStringLiteral("bookmark"));
    w.writeAttribute(QStringLiteral("href"), file_uri(path));
    w.writeAttribute(QStringLiteral("added"), stamp);
    w.writeAttribute(QStringLiteral("modified"), stamp);
    w.writeAttribute(QStringLiteral("visited"), stamp);
    w.writeStartElement(QStringLiteral("info"));
    w.writeStartElement(QStringLiteral("metadata"));
    w.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
    w.writeEmptyElement(QString::fromLatin1(kMimeNs), QStringLiteral("mime-type"));
    w.writeAttribute(QStringLiteral("type"), mime);
    w.writeStartElement(QString::fromLatin1(kBookmarkNs), QStringLiteral("applications"));
    w.writeEmptyElement(QString::fromLatin1(kBookmarkNs), QStringLiteral("application"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("Tolvane"));
    w.writeAttribute(QStringLiteral("exec"), QStringLiteral("'tolvane %u'"));
    w.writeAttribute(QStringLiteral("modified"), stamp);
    w.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    w.writeEndElement();  // applications
    w.writeEndElement();  // metadata
    w.writeEndElement();  // info
    w.writeEndElement();  // bookmark
    w.writeCharacters(QStringLiteral("\n"));
}

}  // namespace

std::optional<std::string> with_opened(std::string_view xbel, const std::string& path, const std::string& mime,
                                       std::int64_t now) {
    if (xbel.find_first_not_of(" \t\r\n") == std::string_view::npos)
        xbel = kEmptyList;
    const QString stamp = QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toString(Qt::ISODate);
    const QString type = QString::fromStdString(mime.empty() ? std::string("application/octet-stream") : mime);
    QXmlStreamReader r(QByteArray(xbel.data(), static_cast<qsizetype>(xbel.size())));
    QByteArray out;
    QXmlStreamWriter w(&out);
    bool root = false, found = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.hasError())
            return std::nullopt;
        if (r.isStartElement() && !root) {
            if (r.name() != u"xbel" || !r.namespaceUri().isEmpty())
                return std::nullopt;
            root = true;
            // A new bookmark's elements need both namespaces on the root.
            w.writeStartElement(QStringLiteral("xbel"));
            const auto declared = r.namespaceDeclarations();
            for (const auto& ns : declared)
                w.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
            for (const auto& [uri, prefix] : {std::pair{kBookmarkNs, "bookmark"}, std::pair{kMimeNs, "mime"}}) {
                const QString u = QString::fromLatin1(uri), p = QString::fromLatin1(prefix);
                if (std::none_of(declared.begin(), declared.end(),
                                 [&](const auto& ns) { return ns.namespaceUri() == u; }))
                    w.writeNamespace(u, std::none_of(declared.begin(), declared.end(),
                                                     [&](const auto& ns) { return ns.prefix() == p; })
                                            ? p
                                            : QString());
            }
            w.writeAttributes(r.attributes());
            continue;
        } else if (r.isStartElement() && !found && r.name() == u"bookmark" && r.namespaceUri().isEmpty() &&
                   local_path(r.attributes().value("href")) == path) {
            found = true;
            w.writeStartElement(r.namespaceUri().toString(), r.name().toString());
            for (const auto& ns : r.namespaceDeclarations())
                w.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
            for (const auto& a : r.attributes()) {
                if (a.qualifiedName() != u"modified" && a.qualifiedName() != u"visited")
                    w.writeAttribute(a);
            }
            w.writeAttribute(QStringLiteral("modified"), stamp);
            w.writeAttribute(QStringLiteral("visited"), stamp);
            continue;
        } else if (r.isEndElement() && r.name() == u"xbel" && r.namespaceUri().isEmpty() && !found) {
            write_bookmark(w, path, type, stamp);
            found = true;
        }
        w.writeCurrentToken(r);
    }
    if (!root || !found)
        return std::nullopt;
    return out.toStdString();
}

void remember_opened(const std::string& path) {
    if (!tl_desktop_keeps_recent_files())
        return;  // the user asked the desktop to keep no such list
    const std::string file = recently_used_file();
    std::string text;
    if (auto read = kestrin::fs::read_file(file); read.ok())
        text = std::move(*read);
    else if (read.error().sys_errno != ENOENT)
        return;
    const std::string mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path)).name().toStdString();
    auto next = with_opened(text, path, mime, QDateTime::currentSecsSinceEpoch());
    if (!next)
        return;
    if (auto folder = parent_of(file))
        (void)kestrin::fs::make_dirs(*folder, 0700);
    kestrin::fs::AtomicWriteOptions opts;
    opts.tmp_suffix = ".tolvane-new";
    opts.sync_dir = false;  // runs as a file is opened: no wait for the folder
    (void)kestrin::fs::write_file_atomic(file, *next, opts);
}

std::vector<listing::Entry> recents(std::vector<RecentFile> files, const std::string& home, std::int64_t now) {
    const std::int64_t since = local_day_start(now, -kRecentDays);
    std::erase_if(files, [&](const RecentFile& f) { return f.opened < since || !at_or_below(f.path, home); });
    std::stable_sort(files.begin(), files.end(),
                     [](const RecentFile& a, const RecentFile& b) { return a.opened > b.opened; });
    std::vector<listing::Entry> out;
    for (auto& f : files) {
        if (out.size() >= kRecentsLimit)
            break;
        auto e = listing::Entry::from_path(std::move(f.path));
        if (!e || e->hidden || e->is_dir)
            continue;
        e->last_opened = f.opened;
        out.push_back(std::move(*e));
    }
    return out;
}

std::vector<listing::Entry> trash_listing(const std::vector<std::string>& trash_folders) {
    std::vector<std::string> paths;
    for (const auto& trash : trash_folders) {
        int fd = open_files_folder(trash);
        if (fd < 0)
            continue;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        while (dirent* e = ::readdir(dir)) {
            std::string_view name = e->d_name;
            if (name != "." && name != "..")
                paths.push_back(trash + "/files/" + std::string(name));
        }
        ::closedir(dir);
    }
    auto list = entries(std::move(paths));
    std::vector<std::pair<std::string, listing::Entry>> keyed;
    keyed.reserve(list.size());
    for (auto& e : list)
        keyed.emplace_back(lower_name(e), std::move(e));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<listing::Entry> out;
    out.reserve(keyed.size());
    for (auto& [key, e] : keyed)
        out.push_back(std::move(e));
    return out;
}

std::vector<std::string> tagged(const kestrin::engine::Engine& engine, std::string_view name,
                                const std::vector<std::string>& roots, std::size_t limit, const Stopped& stopped) {
    std::vector<std::string> out;
    std::string buf;
    for (const auto& root : roots) {
        std::size_t n = 0;
        for (auto& path : indexed_under(engine, root)) {
            if (out.size() >= limit || (++n % 1024 == 0 && stopped && stopped()))
                return out;
            if (has_tag(path, name, buf) &&
                std::none_of(out.begin(), out.end(), [&](const std::string& p) { return p == path; }))
                out.push_back(std::move(path));
        }
    }
    return out;
}

std::vector<listing::Entry> list_place(const Virtual& place, const ListingSources& sources, const Stopped& stopped) {
    switch (place.kind) {
        case VirtualKind::Recents: {
            auto text = kestrin::fs::read_file(recently_used_file());
            if (!text.ok())
                return {};
            return recents(read_recently_used(*text), sources.home, sources.now);
        }
        case VirtualKind::Tag: {
            if (!sources.engine)
                return {};
            std::vector<std::string> roots{sources.home};
            for (auto& v : volume_names()) {
                if (!at_or_below(v, sources.home))
                    roots.push_back(std::move(v));
            }
            return entries(tagged(*sources.engine, place.arg, roots, kPlaceLimit, stopped));
        }
        case VirtualKind::SavedSearch: {
            auto saved = place.arg.find('\0') == std::string::npos ? read_saved_search(place.arg) : std::nullopt;
            if (!saved)
                return {};
            return entries(mdfind(sources.engine.get(), saved->query, saved->folders, kPlaceLimit));
        }
        case VirtualKind::Trash:
            return trash_listing(trash_folders());
        case VirtualKind::Network:
            return list_network(stopped);
        case VirtualKind::AirDrop:
            return {};
    }
    return {};
}

std::string empty_message(VirtualKind kind) {
    switch (kind) {
        case VirtualKind::Recents:
            return "Nothing opened lately.";
        case VirtualKind::Network:
            return "No computers sharing files were found.";
        case VirtualKind::Trash:
            return "The " + std::string(macos::trash_word()) + " is empty.";
        case VirtualKind::Tag:
        case VirtualKind::SavedSearch:
            return "Nothing here.";
        case VirtualKind::AirDrop:
            return {};
    }
    return {};
}

std::string found_note(double ms) {
    return "found in " + std::to_string(static_cast<long long>(std::llround(std::max(0.0, ms)))) + " ms";
}

}  // namespace finder::places
