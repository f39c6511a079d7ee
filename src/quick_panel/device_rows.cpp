#include "quick_panel/device_rows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "commands/web.h"
#include "dev/url_encode.h"
#include "native/tl_audio.h"
#include "text/unicode.h"
#include "timers/timers.h"

namespace quick_panel {
namespace {

constexpr std::uint32_t kMusicTint = 0xff2d55;
constexpr std::uint32_t kScreenTint = 0x0a84ff;
constexpr std::uint32_t kBatteryTint = 0x34c759;
constexpr std::uint32_t kBluetoothTint = 0x0a84ff;
constexpr std::size_t kArtworkLimit = 16 << 20;

std::string trimmed(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed().toStdString();
}

std::size_t chars(std::string_view s) {
    return static_cast<std::size_t>(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUcs4().size());
}

std::size_t words(std::string_view s) {
    return static_cast<std::size_t>(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))
                                        .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)
                                        .size());
}

std::string quote(std::string_view s) {
    return "“" + std::string(s) + "”";
}

Item command(std::string title, std::string subtitle, commands::Icon icon, commands::Run run, std::string_view kind) {
    return Item::Command{commands::Command{std::move(title), std::move(subtitle), std::move(icon), std::move(run),
                                           std::nullopt, std::nullopt, kind}};
}

commands::Icon symbol(std::string_view name, std::uint32_t tint) {
    return commands::Icon{commands::Icon::Symbol{tint, name}};
}

commands::Icon app_icon(const std::optional<std::string>& app, std::string_view fallback) {
    if (app)
        return commands::Icon{commands::Icon::Path{*app}};
    return symbol(fallback, kMusicTint);
}

// The query trimmed, with every trailing "?" removed, lower-cased.
std::string asked(std::string_view query) {
    std::string t = unicode::lower(trimmed(query));
    while (!t.empty() && t.back() == '?')
        t.pop_back();
    return trimmed(t);
}

std::string read_whole(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char buffer[65536];
    while (in && bytes.size() <= limit) {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return bytes.size() > limit ? std::string() : bytes;
}

std::optional<std::string> system_artwork(std::string_view key, std::string_view url) {
    std::string bytes;
    if (url.starts_with("file://")) {
        const QUrl u(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
        if (!u.isLocalFile())
            return std::nullopt;
        bytes = read_whole(u.toLocalFile().toStdString(), kArtworkLimit);
    } else if (url.starts_with("https://")) {
        QProcess curl;
        curl.setStandardErrorFile(QProcess::nullDevice());
        curl.start("curl", {"-fsS", "--max-time", "4", "--max-filesize", QString::number(kArtworkLimit), "--proto",
                            "=https", QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))});
        if (!curl.waitForFinished(6000)) {
            curl.kill();
            curl.waitForFinished(1000);
            return std::nullopt;
        }
        if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
            return std::nullopt;
        bytes = curl.readAllStandardOutput().toStdString();
    } else {
        return std::nullopt;
    }
    if (bytes.empty())
        return std::nullopt;
    return music::artwork_file(music::artwork_folder(), key, bytes);
}

}  // namespace

DeviceReads DeviceReads::system() {
    DeviceReads r;
    r.power = [] { return devices::power(); };
    r.paired = [] { return devices::paired(); };
    r.outputs = [] {
        char* raw = tl_audio_outputs();
        std::string text = raw ? raw : "";
        std::free(raw);
        return text;
    };
    r.levels = media::Levels::system();
    r.players = [] { return music::open_players(); };
    r.app = [](music::Player p) { return music::app(p); };
    r.bus = [](music::Player p) { return music::bus_name(p); };
    r.read = [](const std::string& bus) { return music::read(bus); };
    r.artwork = [](std::string_view key, std::string_view url) { return system_artwork(key, url); };
    return r;
}

std::string clock_text(std::uint32_t s) {
    char text[32];
    if (s < 3600)
        std::snprintf(text, sizeof text, "%u:%02u", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// ---- sound and screen

Items sound_rows(const media::Change& change, const DeviceReads& reads) {
    using How = media::Step::How;
    using Target = media::Change::Target;
    const float volume = reads.levels.volume ? reads.levels.volume(-1) : -1;
    const std::int32_t muted = reads.levels.muted ? reads.levels.muted(-1) : -1;
    auto now_text = [&] {
        if (!(volume >= 0))
            return std::string();
        return "Now " + media::percent(volume) + (muted == 1 ? " (muted)" : "");
    };
    auto change_text = [](float current, media::Step step) {
        if (!(current >= 0))
            return std::string();
        return "Now " + media::percent(current) + ", then " + media::percent(media::stepped(current, step));
    };
    auto set = [](media::Change c) { return commands::Run::SetSound{c}; };
    Items rows;
    const media::Step up{How::Up, 0}, down{How::Down, 0};
    switch (change.target) {
        case Target::Volume: {
            const auto icon = symbol("speaker.wave.2.fill", kMusicTint);
            switch (change.step.how) {
                case How::To:
                    rows.push_back(command("Set the Volume to " + media::percent(change.step.level), now_text(), icon,
                                           set(change), "Sound"));
                    break;
                case How::Up:
                    rows.push_back(command("Turn the Volume Up", change_text(volume, up), icon, set(change), "Sound"));
                    break;
                case How::Down:
                    rows.push_back(
                        command("Turn the Volume Down", change_text(volume, down), icon, set(change), "Sound"));
                    break;
                case How::Current:
                    rows.push_back(command("Turn the Volume Up", change_text(volume, up), icon,
                                           set(media::Change::volume(up)), "Sound"));
                    rows.push_back(command("Turn the Volume Down", change_text(volume, down), icon,
                                           set(media::Change::volume(down)), "Sound"));
                    if (muted == 1)
                        rows.push_back(command("Unmute", now_text(), icon, set(media::Change::muting(false)), "Sound"));
                    else
                        rows.push_back(command("Mute", now_text(), symbol("speaker.slash.fill", kMusicTint),
                                               set(media::Change::muting(true)), "Sound"));
                    break;
            }
            break;
        }
        case Target::Mute:
            rows.push_back(command(change.mute ? "Mute" : "Unmute", now_text(),
                                   symbol("speaker.wave.2.fill", kMusicTint), set(change), "Sound"));
            break;
        case Target::Brightness: {
            const float level = reads.levels.brightness ? reads.levels.brightness(-1) : -1;
            if (!(level >= 0)) {
                rows.push_back(command("Brightness", "A laptop's own screen's: there's none here",
                                       symbol("sun.max.fill", kScreenTint), commands::Run::OpenSettingsPane{"display"},
                                       "Screen"));
                break;
            }
            auto row = [&](std::string title, std::string_view icon, media::Step step) {
                media::Change c = media::Change::brightness(step);
                rows.push_back(
                    command(std::move(title), change_text(level, step), symbol(icon, kScreenTint), set(c), "Screen"));
            };
            switch (change.step.how) {
                case How::To:
                    row("Set the Brightness to " + media::percent(change.step.level), "sun.max.fill", change.step);
                    break;
                case How::Up:
                    row("Turn the Brightness Up", "sun.max.fill", change.step);
                    break;
                case How::Down:
                    row("Turn the Brightness Down", "sun.max.fill", change.step);
                    break;
                case How::Current:
                    row("Turn the Brightness Up", "sun.max.fill", up);
                    row("Turn the Brightness Down", "sun.min.fill", down);
                    break;
            }
            break;
        }
    }
    return rows;
}

Items sound_section(std::string_view query, const DeviceReads& reads) {
    if (auto change = media::parse(query))
        return sound_rows(*change, reads);
    return {};
}

// ---- music

Items play_rows(std::string_view text, std::uint8_t preference, const DeviceReads& reads) {
    const std::string q = dev::url_encode(text);
    const auto music_app = reads.app ? reads.app(music::Player::Music) : std::nullopt;
    Items rows;
    rows.push_back(command(
        "Play " + quote(text), "A playlist of that name, in your music player", app_icon(music_app, "music.note"),
        commands::Run::Music{music::Player::Music, {music::Do::PlayNamed{std::string(text)}}}, "Music"));
    rows.push_back(command("Search Apple Music for " + quote(text), "On the web", app_icon(std::nullopt, "music.note"),
                           commands::Run::OpenUrl{"https://music.apple.com/search?term=" + q}, "Search"));
    const auto spotify = reads.app ? reads.app(music::Player::Spotify) : std::nullopt;
    if (spotify) {
        Item row = command("Search Spotify for " + quote(text), "In Spotify", app_icon(spotify, "music.note"),
                           commands::Run::OpenUrl{"spotify:search:" + q}, "Search");
        bool first = preference == 1;
        if (preference == 2 && reads.players) {
            const auto open = reads.players();
            first = open.size() == 1 && open.front() == music::Player::Spotify;
        }
        if (first)
            rows.insert(rows.begin(), std::move(row));
        else
            rows.push_back(std::move(row));
    }
    return rows;
}

Items now_playing_rows(const DeviceReads& reads) {
    using music::Player;
    const auto players = reads.players ? reads.players() : std::vector<Player>{};
    auto nothing_open = [&] {
        const auto app = reads.app ? reads.app(Player::Music) : std::nullopt;
        Items rows;
        if (app)
            rows.push_back(command("Nothing's Playing", "No music player is open: Return opens one",
                                   symbol("music.note", kMusicTint), commands::Run::Open{*app}, "Music"));
        else
            rows.push_back(command("Nothing's Playing", "No music player is open", symbol("music.note", kMusicTint),
                                   commands::Run::MediaKey{16}, "Music"));
        return rows;
    };
    if (players.empty())
        return nothing_open();

    struct Track {
        Player player;
        music::Reading reading;
    };
    std::optional<Track> held;
    std::optional<Player> stopped;
    for (Player player : players) {
        const auto bus = reads.bus ? reads.bus(player) : std::nullopt;
        const auto reading = bus && reads.read ? reads.read(*bus) : std::nullopt;
        if (!reading) {
            std::fprintf(stderr, "couldn't ask %s what's playing\n", std::string(music::name(player)).c_str());
            continue;
        }
        if (reading->status == "Stopped" || reading->title.empty()) {
            if (!stopped)
                stopped = player;
            continue;
        }
        if (reading->status == "Playing") {
            held = Track{player, *reading};
            break;
        }
        if (!held)
            held = Track{player, *reading};
    }
    if (!held) {
        if (!stopped)
            return nothing_open();
        Items rows;
        rows.push_back(command("Nothing's Playing", std::string(music::name(*stopped)) + " is open: Return plays",
                               symbol("music.note", kMusicTint), commands::Run::Music{*stopped, {music::Do::Play{}}},
                               "Music"));
        return rows;
    }

    const auto& r = held->reading;
    const std::string player(music::name(held->player));
    const bool playing = r.status == "Playing";
    const auto duration = static_cast<std::uint32_t>(std::clamp<std::int64_t>(r.length_us / 1000000, 0, UINT32_MAX));
    const auto position = static_cast<std::uint32_t>(std::clamp<std::int64_t>(r.position_us / 1000000, 0, UINT32_MAX));
    Card card;
    card.heading = std::string(playing ? "Playing" : "Paused") + " · " + player;
    card.title = r.title;
    std::vector<std::string> under;
    for (const auto& part : {r.artist, r.album})
        if (!part.empty())
            under.push_back(part);
    if (duration > 0)
        under.push_back(clock_text(position) + " of " + clock_text(duration));
    for (std::size_t i = 0; i < under.size(); ++i)
        card.under += (i ? "\n" : "") + under[i];
    card.copy = r.title + " — " + r.artist;
    card.copy_label = "Copy Song";
    if (reads.artwork && !r.art_url.empty())
        card.image = reads.artwork(r.title + "\t" + r.artist + "\t" + r.album, r.art_url);
    card.kind = held->player == Player::Spotify ? "Spotify" : "Music";
    card.symbol = "music.note";
    card.tint = kMusicTint;

    Items rows;
    rows.push_back(Item::Card{std::move(card)});
    auto control = [&](std::string title, std::string_view icon, music::Do what) {
        rows.push_back(
            command(std::move(title), {}, symbol(icon, kMusicTint), commands::Run::Music{held->player, what}, "Music"));
    };
    if (playing)
        control("Pause", "pause.fill", {music::Do::PlayPause{}});
    else
        control("Play", "play.fill", {music::Do::PlayPause{}});
    control("Next Track", "forward.fill", {music::Do::Next{}});
    control("Previous Track", "backward.fill", {music::Do::Previous{}});
    rows.push_back(command("Lyrics", "On the web", symbol("quote.bubble.fill", kMusicTint),
                           commands::Run::OpenUrl{std::string(commands::kWebSearch) +
                                                  dev::url_encode(r.title + " " + r.artist + " lyrics")},
                           "Website"));
    return rows;
}

Items now_playing_section(std::string_view query) {
    std::string spoken = trimmed(query);
    while (!spoken.empty() && (spoken.back() == '?' || spoken.back() == '!' || spoken.back() == '.'))
        spoken.pop_back();
    spoken = unicode::lower(spoken);
    for (std::size_t at = spoken.find("’"); at != std::string::npos; at = spoken.find("’"))
        spoken.replace(at, std::string_view("’").size(), "'");
    static constexpr std::string_view kPhrases[] = {
        "this song",
        "song name",
        "now playing",
        "playing now",
        "current song",
        "song playing",
        "whats playing",
        "current track",
        "what's playing",
        "what is playing",
        "what's this song",
        "what's playing now",
        "what song is playing",
        "what am i listening to",
        "what song is this playing",
    };
    Items rows;
    if (std::find(std::begin(kPhrases), std::end(kPhrases), spoken) != std::end(kPhrases))
        rows.push_back(
            Item::Pending{"Asking what's playing", Fetch{Fetch::NowPlaying{}}, "Music", "music.note", kMusicTint});
    return rows;
}

Items music_section(std::string_view query, const DeviceReads& reads) {
    const std::string q = trimmed(query);
    const std::string lowered = unicode::lower(q);
    if (lowered.starts_with("play ") && !music::resume_asked(q)) {
        const std::string rest = trimmed(std::string_view(q).substr(5));
        const std::string rest_lower = unicode::lower(rest);
        struct Suffix {
            std::string_view text;
            std::uint8_t player;
        };
        static constexpr Suffix kSuffixes[] = {
            {" on spotify", 1}, {" in spotify", 1}, {" on apple music", 0}, {" in apple music", 0}, {" in music", 0}};
        std::string name = rest;
        std::uint8_t player = 2;
        for (const auto& s : kSuffixes)
            if (rest_lower.ends_with(s.text)) {
                // The suffix is ASCII, so its byte length is the same in the typed text.
                name = trimmed(std::string_view(rest).substr(0, rest.size() - s.text.size()));
                player = s.player;
                break;
            }
        static constexpr std::string_view kNotPlayed[] = {"pause", "store",  "previous", "next",
                                                          "date",  "/pause", "button"};
        const std::string name_lower = unicode::lower(name);
        if (!name.empty() && chars(name) <= 60 &&
            std::find(std::begin(kNotPlayed), std::end(kNotPlayed), name_lower) == std::end(kNotPlayed))
            return play_rows(name, player, reads);
    }
    Items rows;
    if (music::resume_asked(q)) {
        const auto open = reads.players ? reads.players() : std::vector<music::Player>{};
        const music::Player player = open.empty() ? music::Player::Music : open.front();
        rows.push_back(command("Play in " + std::string(music::name(player)), "What was playing, or what's next",
                               symbol("play.fill", kMusicTint), commands::Run::Music{player, {music::Do::Play{}}},
                               "Music"));
    }
    return rows;
}

Items cleaning_mode_section(std::string_view query) {
    Items rows;
    if (const auto seconds = timers::clean_asked(query))
        rows.push_back(command("Clean Keyboard", "Keys and clicks off for " + timers::spoken(*seconds) + ", to wipe it",
                               symbol("keyboard", 0xFF453A),
                               commands::Run::CleanKeyboard{static_cast<std::uint32_t>(*seconds)}, "Command"));
    return rows;
}

// ---- devices

Items battery_section(std::string_view query, const DeviceReads& reads) {
    const std::string t = asked(query);
    static constexpr std::string_view kWhole[] = {"battery",
                                                  "batteries",
                                                  "battery life",
                                                  "battery level",
                                                  "battery status",
                                                  "how much battery",
                                                  "how much battery do i have"};
    const bool whole = std::find(std::begin(kWhole), std::end(kWhole), t) != std::end(kWhole);
    if (!whole && !(t.ends_with(" battery") && words(t) < 5))
        return {};
    std::optional<std::string> qualifier;
    if (t.ends_with(" battery")) {
        std::string before = trimmed(std::string_view(t).substr(0, t.size() - 8));
        if (before != "how much" && before != "my" && before != "the")
            qualifier = before;
    }
    static constexpr std::string_view kComputerWords[] = {"mac",      "laptop",        "macbook", "this mac",
                                                          "computer", "this computer", "pc"};
    Items rows;
    if (!qualifier ||
        std::find(std::begin(kComputerWords), std::end(kComputerWords), *qualifier) != std::end(kComputerWords)) {
        if (auto power = reads.power ? reads.power() : std::nullopt) {
            const auto row = devices::battery_row(*power);
            rows.push_back(command("This Computer: " + row.title, row.detail, symbol(row.symbol, kBatteryTint),
                                   commands::Run::OpenSettingsPane{"power"}, "Battery"));
        }
    }
    for (const auto& d : reads.paired ? reads.paired() : std::vector<devices::Paired>{}) {
        if (!d.connected || d.batteries.empty())
            continue;
        if (qualifier) {
            const auto s = devices::score(d.name, d.words(), *qualifier);
            if (!s || *s < 60)
                continue;
        }
        rows.push_back(command(d.name, devices::Paired::charge(d.batteries), symbol(d.symbol(), kBluetoothTint),
                               commands::Run::OpenSettingsPane{"bluetooth"}, "Battery"));
    }
    if (rows.empty())
        rows.push_back(command("No Batteries to Show", "Bluetooth devices show theirs once they're connected",
                               symbol("battery.0percent", kBatteryTint), commands::Run::OpenSettingsPane{"bluetooth"},
                               "Battery"));
    return rows;
}

Items sound_output_section(std::string_view query, const DeviceReads& reads) {
    const std::string t = unicode::lower(trimmed(query));
    static constexpr std::string_view kPrefixes[] = {"play sound on ",   "play sound through ", "play through ",
                                                     "switch sound to ", "sound on ",           "output to ",
                                                     "audio to "};
    std::string x = t;
    bool prefix = false;
    for (auto p : kPrefixes)
        if (t.starts_with(p)) {
            x = trimmed(std::string_view(t).substr(p.size()));
            prefix = true;
            break;
        }
    static constexpr std::string_view kAll[] = {"output",        "outputs",       "speaker",      "speakers",
                                                "sound output",  "audio output",  "sound device", "sound outputs",
                                                "audio outputs", "switch output", "change output"};
    static constexpr std::string_view kPhones[] = {"buds",       "airpods",     "earbuds",    "earphones",
                                                   "headphones", "airpods pro", "airpods max"};
    const bool all = !prefix && std::find(std::begin(kAll), std::end(kAll), t) != std::end(kAll);
    const bool phones = std::find(std::begin(kPhones), std::end(kPhones), x) != std::end(kPhones);
    if (!all && !prefix && !phones && chars(x) < 4)
        return {};
    const auto outputs = devices::parse_outputs(reads.outputs ? reads.outputs() : std::string());
    if (outputs.empty())
        return {};
    std::vector<devices::Paired> paired;
    if (phones && reads.paired &&
        std::any_of(outputs.begin(), outputs.end(), [](const auto& o) { return o.kind == "bluetooth"; }))
        paired = reads.paired();
    auto shown = devices::outputs_for(outputs, paired, x, prefix, all, phones);
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.output.is_default && !b.output.is_default; });
    Items rows;
    for (const auto& s : shown)
        rows.push_back(command("Play Sound on " + s.output.name,
                               s.output.is_default ? std::string(s.label) + " · playing now" : std::string(s.label),
                               symbol(s.symbol, kMusicTint), commands::Run::SetSoundOutput{s.output.id, s.output.name},
                               "Sound Output"));
    return rows;
}

Items bluetooth_section(std::string_view query, const DeviceReads& reads) {
    const std::string t = unicode::lower(trimmed(query));
    bool connect = true;
    std::string_view rest;
    if (t.starts_with("disconnect")) {
        connect = false;
        rest = std::string_view(t).substr(10);
    } else if (t.starts_with("connect")) {
        rest = std::string_view(t).substr(7);
    } else {
        return {};
    }
    std::string device = trimmed(rest);
    if (device.starts_with("to "))
        device = trimmed(std::string_view(device).substr(3));
    if (device.starts_with("my "))
        device = trimmed(std::string_view(device).substr(3));
    if (!device.empty() && !t.starts_with("connect ") && !t.starts_with("disconnect "))
        return {};
    Items rows;
    for (auto& d : devices::to_connect(connect, device, reads.paired ? reads.paired() : std::vector<devices::Paired>{}))
        rows.push_back(command(std::string(connect ? "Connect " : "Disconnect ") + d.name,
                               d.batteries.empty() ? d.kind : devices::Paired::charge(d.batteries),
                               symbol(d.symbol(), kBluetoothTint),
                               commands::Run::ConnectDevice{connect, d.address, d.name}, "Bluetooth"));
    return rows;
}

}  // namespace quick_panel
