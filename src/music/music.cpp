#include "music/music.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "settings/store.h"

namespace music {
namespace {

const QString kPath = "/org/mpris/MediaPlayer2";
const QString kPlayer = "org.mpris.MediaPlayer2.Player";
const QString kPlaylists = "org.mpris.MediaPlayer2.Playlists";
constexpr std::string_view kPrefix = "org.mpris.MediaPlayer2.";
constexpr int kCallMs = 3000;

bool is_spotify(std::string_view bus) {
    if (!bus.starts_with(kPrefix))
        return false;
    const std::string_view rest = bus.substr(kPrefix.size());
    return rest == "spotify" || rest.starts_with("spotify.");
}

std::string lower_trimmed(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toLower().toStdString();
}

std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
}

QVariant property(const QString& bus, const QString& iface, const QString& name) {
    auto message = QDBusMessage::createMethodCall(bus, kPath, "org.freedesktop.DBus.Properties", "Get");
    message.setArguments({iface, name});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QVariantMap map_of(const QVariant& v) {
    if (v.canConvert<QDBusArgument>()) {
        QVariantMap out;
        v.value<QDBusArgument>() >> out;
        return out;
    }
    return v.toMap();
}

std::string text_of(const QVariant& v) {
    if (v.canConvert<QDBusArgument>()) {
        QStringList list;
        v.value<QDBusArgument>() >> list;
        return list.join(", ").toStdString();
    }
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(", ").toStdString();
    return v.toString().toStdString();
}

// An error text for a failed call.
std::optional<std::string> send(const std::string& bus, const QString& iface, const QString& method,
                                const QVariantList& args = {}) {
    auto message = QDBusMessage::createMethodCall(QString::fromStdString(bus), kPath, iface, method);
    message.setArguments(args);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, kCallMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return std::nullopt;
    std::string text = reply.errorMessage().toStdString();
    if (text.empty())
        text = reply.errorName().toStdString();
    if (text.empty())
        text = "The player didn't answer.";
    return text;
}

std::string in_quotes(std::string_view text) {
    return "“" + std::string(text) + "”";
}

std::optional<Notice> play_named(Player player, const std::string& text) {
    const std::string shown(name(player));
    const auto bus = bus_name(player);
    if (!bus)
        return Notice{"No Player Open", player == Player::Spotify
                                            ? "Spotify isn't open: open it, then ask again."
                                            : "No music player is open: open one, then ask again."};
    const std::string wanted = lower_trimmed(playlist_words(text));
    auto message = QDBusMessage::createMethodCall(QString::fromStdString(*bus), kPath, kPlaylists, "GetPlaylists");
    message.setArguments({0u, 1000u, QString("Alphabetical"), false});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, kCallMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
        std::optional<std::pair<QDBusObjectPath, QString>> found;
        arg.beginArray();
        while (!arg.atEnd() && !found) {
            QDBusObjectPath id;
            QString list_name, icon;
            arg.beginStructure();
            arg >> id >> list_name >> icon;
            arg.endStructure();
            if (lower_trimmed(list_name.toStdString()) == wanted)
                found.emplace(id, list_name);
        }
        arg.endArray();  // also when stopping early: it frees the array's reader
        if (found) {
            if (auto error = send(*bus, kPlaylists, "ActivatePlaylist", {QVariant::fromValue(found->first)}))
                return Notice{"Couldn't Play It", *error};
            return Notice{"Playing " + in_quotes(found->second.toStdString()), "Your playlist, in " + shown};
        }
    }
    return Notice{"Nothing Called " + in_quotes(text), shown + " has no playlist of that name."};
}

}  // namespace

std::string_view name(Player player) {
    return player == Player::Spotify ? "Spotify" : "Music";
}

bool resume_asked(std::string_view text) {
    const std::string t = lower_trimmed(text);
    for (std::string_view phrase :
         {"play music", "resume music", "play my music", "play something", "resume playing", "play some music"})
        if (t == phrase)
            return true;
    return false;
}

std::vector<Player> players_of(std::span<const std::string> bus_names) {
    bool music = false, spotify = false;
    for (const auto& bus : bus_names) {
        if (!std::string_view(bus).starts_with(kPrefix))
            continue;
        (is_spotify(bus) ? spotify : music) = true;
    }
    std::vector<Player> out;
    if (music)
        out.push_back(Player::Music);
    if (spotify)
        out.push_back(Player::Spotify);
    return out;
}

std::vector<std::string> bus_names() {
    static std::mutex mutex;
    static std::optional<std::chrono::steady_clock::time_point> read_at;
    static std::vector<std::string> cached;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex);
        if (read_at && now - *read_at < std::chrono::seconds(2))
            return cached;
    }
    std::vector<std::string> names;
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        const auto reply = bus.interface()->registeredServiceNames();
        if (reply.isValid())
            for (const QString& n : reply.value())
                if (n.startsWith(QString::fromUtf8(kPrefix.data(), kPrefix.size())))
                    names.push_back(n.toStdString());
    }
    std::sort(names.begin(), names.end());
    std::lock_guard lock(mutex);
    read_at = now;
    cached = names;
    return names;
}

std::vector<Player> open_players() {
    const auto names = bus_names();
    return players_of(names);
}

std::optional<std::string> bus_name(Player player) {
    std::vector<std::string> candidates;
    for (auto& bus : bus_names())
        if (is_spotify(bus) == (player == Player::Spotify))
            candidates.push_back(bus);
    if (candidates.empty())
        return std::nullopt;
    if (candidates.size() > 1)
        for (const auto& bus : candidates)
            if (property(QString::fromStdString(bus), kPlayer, "PlaybackStatus").toString() == "Playing")
                return bus;
    return candidates.front();
}

std::optional<std::string> app(Player player) {
    static constexpr std::string_view kSpotify[] = {"spotify.desktop", "com.spotify.Client.desktop",
                                                    "spotify_spotify.desktop"};
    static constexpr std::string_view kMusic[] = {"org.gnome.Rhythmbox3.desktop",
                                                  "rhythmbox.desktop",
                                                  "org.gnome.Music.desktop",
                                                  "org.kde.elisa.desktop",
                                                  "audacious.desktop",
                                                  "clementine.desktop",
                                                  "org.strawberrymusicplayer.strawberry.desktop"};
    std::vector<std::string> dirs;
    const char* home = std::getenv("HOME");
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && *data_home)
        dirs.push_back(std::string(data_home) + "/applications");
    else if (home && *home)
        dirs.push_back(std::string(home) + "/.local/share/applications");
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list = data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string_view dir = list.substr(0, colon);
        if (!dir.empty())
            dirs.push_back(std::string(dir) + "/applications");
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    for (std::string_view id : player == Player::Spotify ? std::span<const std::string_view>(kSpotify)
                                                         : std::span<const std::string_view>(kMusic))
        for (const auto& dir : dirs) {
            std::string path = dir + "/" + std::string(id);
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                return path;
        }
    return std::nullopt;
}

std::string playlist_words(std::string_view text) {
    const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QStringList kept;
    for (const QString& word : t.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
        const QString w = word.toLower();
        if (w == "my" || w == "the" || w == "playlist")
            continue;
        kept << word;
    }
    if (kept.isEmpty())
        return std::string(text);
    return kept.join(' ').toStdString();
}

std::uint64_t siphash13(std::string_view bytes) {
    std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                  v3 = 0x7465646279746573ULL;
    const std::size_t n = bytes.size();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t m = 0;
        for (int k = 0; k < 8; ++k)
            m |= std::uint64_t(p[i + k]) << (8 * k);
        v3 ^= m;
        sip_round(v0, v1, v2, v3);
        v0 ^= m;
    }
    std::uint64_t last = std::uint64_t(n & 0xff) << 56;
    for (std::size_t k = 0; i + k < n; ++k)
        last |= std::uint64_t(p[i + k]) << (8 * k);
    v3 ^= last;
    sip_round(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xff;
    for (int r = 0; r < 3; ++r)
        sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::string artwork_folder() {
    const std::string data = settings::data_dir();
    return (data.empty() ? std::string(".") : data) + "/Now Playing";
}

std::optional<std::string> artwork_file(const std::string& folder, std::string_view key, std::string_view bytes) {
    auto starts = [&](std::initializer_list<unsigned char> sig) {
        if (bytes.size() < sig.size())
            return false;
        std::size_t i = 0;
        for (unsigned char c : sig)
            if (static_cast<unsigned char>(bytes[i++]) != c)
                return false;
        return true;
    };
    std::string_view ext;
    if (bytes.size() >= 4 && starts({0x89, 0x50, 0x4E, 0x47}))
        ext = "png";
    else if (bytes.size() >= 2 && starts({0xFF, 0xD8}))
        ext = "jpg";
    else
        return std::nullopt;

    std::string keyed(key);
    keyed.push_back(static_cast<char>(0xFF));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(siphash13(keyed)));
    const std::string file = std::string(hex) + "." + std::string(ext);

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(dir, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(dir);
        return std::nullopt;
    }
    ::fchmod(dir, 0700);

    // Written beside, then renamed over: a reader never sees half a picture.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = ".incoming-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand());
        fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        ::close(dir);
        return std::nullopt;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(w);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::renameat(dir, temp.c_str(), dir, file.c_str()) != 0) {
        ::unlinkat(dir, temp.c_str(), 0);
        ::close(dir);
        return std::nullopt;
    }
    // Only the picture just stored stays.
    if (DIR* listing = ::fdopendir(::dup(dir))) {
        while (const dirent* e = ::readdir(listing)) {
            const std::string_view entry = e->d_name;
            if (entry == "." || entry == ".." || entry == file)
                continue;
            ::unlinkat(dir, e->d_name, 0);
        }
        ::closedir(listing);
    }
    ::close(dir);
    return folder + "/" + file;
}

std::optional<Reading> read(const std::string& bus) {
    auto message =
        QDBusMessage::createMethodCall(QString::fromStdString(bus), kPath, "org.freedesktop.DBus.Properties", "GetAll");
    message.setArguments({kPlayer});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariantMap all = map_of(reply.arguments().first());
    Reading r;
    r.status = all.value("PlaybackStatus").toString().toStdString();
    r.position_us = all.value("Position").toLongLong();
    const QVariantMap meta = map_of(all.value("Metadata"));
    r.title = text_of(meta.value("xesam:title"));
    r.artist = text_of(meta.value("xesam:artist"));
    r.album = text_of(meta.value("xesam:album"));
    r.length_us = meta.value("mpris:length").toLongLong();
    r.art_url = meta.value("mpris:artUrl").toString().toStdString();
    return r;
}

std::optional<Notice> run(Player player, const Do& what) {
    const std::string shown(name(player));
    if (std::holds_alternative<Do::Love>(what.value))
        return Notice{"Can't Love It", "Media players don't take favorites from other apps."};
    if (const auto* named = std::get_if<Do::PlayNamed>(&what.value))
        return play_named(player, named->text);
    QString method = "PlayPause";
    if (std::holds_alternative<Do::Play>(what.value))
        method = "Play";
    else if (std::holds_alternative<Do::Next>(what.value))
        method = "Next";
    else if (std::holds_alternative<Do::Previous>(what.value))
        method = "Previous";
    const auto bus = bus_name(player);
    if (!bus)
        return Notice{"Couldn't Ask " + shown,
                      player == Player::Spotify ? "Spotify isn't open." : "No music player is open."};
    if (auto error = send(*bus, kPlayer, method))
        return Notice{"Couldn't Ask " + shown, *error};
    return std::nullopt;
}

}  // namespace music
