#include "quick_panel/network_rows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "macos/media.h"
#include "quick_panel/hint_rows.h"
#include "text/unicode.h"

namespace quick_panel {
namespace {

constexpr std::uint32_t kBlue = 0x0a84ff;
// A result younger than this reads "just now".
constexpr auto kJustNow = std::chrono::seconds(90);

Item command_row(std::string title, std::string subtitle, std::string_view symbol, commands::Run run,
                 std::string_view kind) {
    return Item::Command{commands::Command{std::move(title), std::move(subtitle),
                                           commands::Icon{commands::Icon::Symbol{kBlue, symbol}}, std::move(run),
                                           std::nullopt, std::nullopt, kind}};
}

std::string normal(std::string_view q) {
    return QString::fromUtf8(q.data(), static_cast<qsizetype>(q.size())).trimmed().toStdString();
}

Item network_row(const std::string& name, std::string_view subtitle,
                 const std::function<std::optional<std::string>(const std::string&)>& known,
                 const std::filesystem::path& qr_folder) {
    const std::optional<std::string> password = known ? known(name) : std::nullopt;
    if (!password)
        return command_row("Show Password for “" + name + "”", std::string(subtitle), "wifi",
                           commands::Run::WifiPassword{name}, "Wi-Fi");
    Card card;
    card.heading = "Wi-Fi · " + name;
    card.title = *password;
    card.under = "Scan it with a phone's camera to join. Return copies the password.";
    card.copy = *password;
    card.copy_label = "Copy Password";
    if (!qr_folder.empty())
        if (auto picture = wifi_qr_picture(net::join_text(name, *password), qr_folder))
            card.image = picture->string();
    card.kind = "Wi-Fi";
    card.symbol = "wifi";
    card.tint = kBlue;
    card.secret = true;
    return Item::Card{std::move(card)};
}

void empty_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        std::filesystem::remove(entry.path(), ec);  // a link goes, never what it points to
}

// The join pictures hold passwords: those a run that crashed left behind go
// when this run first takes a folder, this run's when it ends.
std::mutex taken_mutex;
std::set<std::filesystem::path>& taken() {
    static auto* folders = new std::set<std::filesystem::path>;  // read at exit
    return *folders;
}

void forget_at_exit(const std::filesystem::path& folder) {
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            std::lock_guard lock(taken_mutex);
            for (const auto& kept : taken()) {
                empty_folder(kept);
                std::error_code ec;
                std::filesystem::remove(kept, ec);
            }
        });
    });
    std::lock_guard lock(taken_mutex);
    if (taken().insert(folder).second)
        empty_folder(folder);
}

}  // namespace

Items speed_section(std::string_view query, bool testing,
                    const std::optional<std::pair<net::Speed, std::chrono::steady_clock::duration>>& last) {
    Items out;
    if (!net::speed_asked(query))
        return out;
    if (last) {
        const auto& [speed, age] = *last;
        const std::string ago =
            age < kJustNow ? std::string("just now")
                           : std::to_string(std::chrono::duration_cast<std::chrono::minutes>(age).count()) + " min ago";
        const std::string line = net::said(speed.down_mbps, speed.up_mbps);
        out.push_back(Item::Answer{line, line, net::about(speed.down_mbps, speed.responsiveness) + " · tested " + ago,
                                   "Speed Test", "speedometer", kBlue});
    }
    out.push_back(command_row(testing ? "Testing Your Internet…" : "Test Internet Speed",
                              "About 20 seconds, against a speed-test server", "speedometer",
                              commands::Run::SpeedTest{}, "Speed Test"));
    return out;
}

bool wifi_asked(std::string_view query) {
    std::string t = normal(query);
    while (!t.empty() && t.back() == '?')
        t.pop_back();
    t = unicode::lower(t);
    for (std::size_t at = t.find("wi-fi"); at != std::string::npos; at = t.find("wi-fi", at))
        t.replace(at, 5, "wifi");
    static constexpr std::string_view kPhrases[] = {"wifi qr",
                                                    "wifi key",
                                                    "wifi pass",
                                                    "wifi code",
                                                    "share wifi",
                                                    "wifi qr code",
                                                    "wifi password",
                                                    "share my wifi",
                                                    "wifi passwords",
                                                    "password for wifi",
                                                    "whats the wifi password",
                                                    "what's the wifi password",
                                                    "what is the wifi password"};
    return std::find(std::begin(kPhrases), std::end(kPhrases), t) != std::end(kPhrases);
}

Items wifi_rows(const std::optional<std::string>& current, const std::vector<std::string>& others,
                const std::function<std::optional<std::string>(const std::string&)>& known,
                const std::filesystem::path& qr_folder) {
    // Linux tells every program the joined network's name: no Location row.
    Items out;
    if (current)
        out.push_back(network_row(*current, "Connected now · the system may ask for your password", known, qr_folder));
    for (const auto& name : others)
        out.push_back(network_row(name, "Joined before · the system may ask for your password", known, qr_folder));
    // Nothing saved, or no network service: say so rather than keep the loading row.
    if (out.empty())
        out.push_back(command_row("No Saved Wi-Fi Networks", "The Wi-Fi settings show every network", "wifi",
                                  commands::Run::OpenSettingsPane{"wifi"}, "Wi-Fi"));
    return out;
}

bool join_asked(std::string_view query) {
    std::string t = normal(query);
    while (!t.empty() && t.back() == '?')
        t.pop_back();
    t = unicode::lower(t);
    for (std::size_t at = t.find("wi-fi"); at != std::string::npos; at = t.find("wi-fi", at))
        t.replace(at, 5, "wifi");
    static constexpr std::string_view kPhrases[] = {
        "join wifi",    "join a wifi", "join network", "join a network", "wifi networks",    "connect to wifi",
        "connect wifi", "nearby wifi", "wifi nearby",  "wifi in range",  "join wifi network"};
    return std::find(std::begin(kPhrases), std::end(kPhrases), t) != std::end(kPhrases);
}

Items join_rows(const std::vector<net::Visible>& in_range, const std::optional<std::string>& current) {
    Items out;
    for (const auto& v : in_range) {
        if (current && v.name == *current)
            continue;
        const std::string signal = std::to_string(v.strength) + "% signal";
        const bool ask = v.secured && !v.saved;
        const std::string subtitle = v.saved ? "Saved · " + signal
                                     : ask   ? "Secured: asks for its password · " + signal
                                             : "Open · " + signal;
        out.push_back(
            command_row("Join “" + v.name + "”", subtitle, "wifi", commands::Run::JoinWifi{v.name, ask}, "Wi-Fi"));
    }
    if (out.empty())
        out.push_back(command_row("No Other Wi-Fi Networks in Range", "The Wi-Fi settings show every network", "wifi",
                                  commands::Run::OpenSettingsPane{"wifi"}, "Wi-Fi"));
    return out;
}

std::filesystem::path wifi_qr_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    std::filesystem::path base =
        runtime && *runtime ? std::filesystem::path(runtime) : std::filesystem::temp_directory_path(ec);
    if (base.empty())
        return {};
    const std::filesystem::path folder = base / ("tolvane-wifi-" + std::to_string(::getuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Another user may have made it first, or made it a link elsewhere.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return {};
    forget_at_exit(folder);
    return folder;
}

std::optional<std::filesystem::path> wifi_qr_picture(const std::string& text, const std::filesystem::path& folder) {
    char name[64];
    std::snprintf(name, sizeof name, "Tolvane Wi-Fi %llx.png", static_cast<unsigned long long>(qr_hash(text)));
    const std::filesystem::path png = folder / name;
    struct stat st {};
    if (::lstat(png.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) && st.st_uid == ::getuid() ? std::optional(png) : std::nullopt;
    // Written under a fresh name of our own, then linked in: never through a
    // name someone else prepared, never over an existing file.
    std::string part = (folder / "join-XXXXXX").string();
    const int fd = ::mkostemp(part.data(), O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    ::fchmod(fd, 0600);
    ::close(fd);
    const bool written = macos::qr_png(text, part) && ::chmod(part.c_str(), 0600) == 0;
    const bool linked = written && (::link(part.c_str(), png.c_str()) == 0 || errno == EEXIST);
    ::unlink(part.c_str());
    if (!linked)
        return std::nullopt;
    return png;
}

}  // namespace quick_panel
