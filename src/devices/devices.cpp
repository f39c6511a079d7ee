#include "devices/devices.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "apps/names.h"
#include "native/tl_devices.h"
#include "text/unicode.h"

namespace devices {
namespace {

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

// A decimal number with an optional leading "+", at most `max`.
std::optional<std::uint64_t> unsigned_of(std::string_view s, std::uint64_t max) {
    if (s.starts_with('+'))
        s.remove_prefix(1);
    if (s.empty() || s.size() > 20)
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > max)
            return std::nullopt;
    }
    return v;
}

std::string read_line(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return std::string(trim(line));
}

std::optional<double> read_number(const std::filesystem::path& file) {
    const std::string text = read_line(file);
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

}  // namespace

std::string Paired::charge(const std::vector<Level>& batteries) {
    std::string out;
    for (const auto& level : batteries) {
        if (!out.empty())
            out += " · ";
        if (!level.label.empty())
            out += level.label + " ";
        out += std::to_string(level.percent) + "%";
    }
    return out;
}

std::string_view Paired::symbol() const {
    const std::string n = unicode::lower(name), k = unicode::lower(kind);
    const bool has_case =
        std::any_of(batteries.begin(), batteries.end(), [](const Level& l) { return l.label == "Case"; });
    if (n.find("airpods max") != std::string::npos)
        return "airpodsmax";
    if (n.find("airpods") != std::string::npos)
        return "airpodspro";
    if (k == "headphones" && has_case)
        return "airpodspro";
    if (k.find("headphones") != std::string::npos || k.find("headset") != std::string::npos)
        return "headphones";
    if (k.find("mouse") != std::string::npos)
        return "computermouse.fill";
    if (k.find("trackpad") != std::string::npos)
        return "hand.point.up.left.fill";
    if (k.find("keyboard") != std::string::npos)
        return "keyboard.fill";
    if (k.find("speaker") != std::string::npos)
        return "hifispeaker.fill";
    if (k.find("gamepad") != std::string::npos)
        return "gamecontroller.fill";
    return "dot.radiowaves.left.and.right";
}

std::string Paired::words() const {
    const std::string k = unicode::lower(kind);
    std::string out = k + " bluetooth";
    if (symbol().starts_with("airpods"))
        out += " airpods headphones earbuds";
    else if (k.find("headphones") != std::string::npos)
        out += " headphones earbuds";
    return out;
}

std::vector<Paired> parse_paired(std::string_view lines) {
    std::vector<Paired> out;
    for (std::string_view line : split(lines, '\n')) {
        const auto f = split(line, '\t');
        if (f.size() < 5 || f[0].empty() || f[1].empty())
            continue;
        Paired p;
        p.address = std::string(f[0]);
        p.name = std::string(f[1]);
        p.connected = f[2] == "1";
        p.kind = std::string(f[3]);
        if (auto level = unsigned_of(f[4], 100))
            p.batteries.push_back({{}, static_cast<std::uint8_t>(*level)});
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<Paired> paired() {
    char* raw = tl_bluetooth_paired();
    std::vector<Paired> list = parse_paired(raw ? raw : "");
    std::free(raw);
    return list;
}

std::optional<float> score(std::string_view name, std::string_view words, std::string_view query) {
    std::optional<float> best = apps::name_score(name, query);
    std::optional<float> best_word;
    for (std::string_view word : split(words, ' ')) {
        if (word.empty())
            continue;
        if (auto s = apps::name_score(word, query); s && (!best_word || *s > *best_word))
            best_word = *s;
    }
    if (best_word) {
        const float w = *best_word - 25;
        if (!best || w > *best)
            best = w;
    }
    return best;
}

std::vector<Paired> to_connect(bool connect, std::string_view rest, std::vector<Paired> list) {
    std::vector<Paired> kept;
    const std::string query = unicode::lower(trim(rest));
    for (auto& d : list) {
        if (d.connected == connect || d.kind.empty())
            continue;
        if (!query.empty()) {
            const auto s = score(d.name, d.words(), query);
            if (!s || *s < 60)
                continue;
        }
        kept.push_back(std::move(d));
    }
    auto rank = [](const Paired& d) {
        const std::string k = unicode::lower(d.kind);
        if (k.find("headphones") != std::string::npos || k.find("headset") != std::string::npos)
            return 0;
        return k.find("speaker") != std::string::npos ? 1 : 2;
    };
    std::stable_sort(kept.begin(), kept.end(), [&](const Paired& a, const Paired& b) { return rank(a) < rank(b); });
    return kept;
}

std::optional<Power> power() {
    Power p;
    std::uint8_t charging = 0, on_mains = 0;
    if (tl_battery(&p.percent, &charging, &on_mains, &p.minutes)) {
        p.charging = charging != 0;
        p.on_mains = on_mains != 0;
        return p;
    }
    return sysfs_power("/sys/class/power_supply");
}

std::optional<Power> sysfs_power(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> supplies;
    for (const auto& entry : fs::directory_iterator(root, ec))
        supplies.push_back(entry.path());
    std::sort(supplies.begin(), supplies.end());
    bool any_battery = false, mains = false, charging = false, discharging = false;
    double now_sum = 0, full_sum = 0, rate_sum = 0, capacity_sum = 0;
    int capacities = 0;
    bool energy_known = true;
    for (const auto& dir : supplies) {
        const std::string type = read_line(dir / "type");
        if (type == "Mains" || type == "USB") {
            if (read_line(dir / "online") == "1")
                mains = true;
            continue;
        }
        if (type != "Battery" || read_line(dir / "scope") == "Device")
            continue;
        if (read_line(dir / "present") == "0")
            continue;
        any_battery = true;
        const std::string status = read_line(dir / "status");
        charging |= status == "Charging";
        discharging |= status == "Discharging";
        if (auto c = read_number(dir / "capacity")) {
            capacity_sum += *c;
            ++capacities;
        }
        auto now = read_number(dir / "energy_now"), full = read_number(dir / "energy_full"),
             rate = read_number(dir / "power_now");
        if (!now || !full) {
            now = read_number(dir / "charge_now");
            full = read_number(dir / "charge_full");
            rate = read_number(dir / "current_now");
        }
        if (now && full && *full > 0) {
            now_sum += *now;
            full_sum += *full;
            rate_sum += rate ? std::abs(*rate) : 0;
        } else {
            energy_known = false;
        }
    }
    if (!any_battery)
        return std::nullopt;
    Power p;
    double percent =
        energy_known && full_sum > 0 ? 100.0 * now_sum / full_sum : (capacities ? capacity_sum / capacities : 0.0);
    p.percent = static_cast<std::int32_t>(std::lround(std::clamp(percent, 0.0, 100.0)));
    p.charging = charging;
    p.on_mains = mains || (!discharging && charging);
    if (energy_known && rate_sum > 0) {
        const double hours = charging ? (full_sum - now_sum) / rate_sum : now_sum / rate_sum;
        if (hours > 0 && (charging || !p.on_mains))
            p.minutes = static_cast<std::int32_t>(hours * 60);
    }
    return p;
}

std::string time_text(std::int32_t minutes) {
    if (minutes <= 59)
        return std::to_string(minutes) + " min";
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

BatteryRow battery_row(const Power& p) {
    BatteryRow row;
    row.title = std::to_string(p.percent) + "%";
    if (p.charging) {
        row.detail = p.minutes <= 0 ? "Charging" : "Charging · full in " + time_text(p.minutes);
        row.symbol = "battery.100percent.bolt";
    } else if (p.on_mains) {
        row.detail = p.percent <= 94 ? "On power, not charging" : "Fully charged";
        row.symbol = "battery.100percent.bolt";
    } else {
        row.detail = p.minutes <= 0 ? "On battery" : "On battery · " + time_text(p.minutes) + " left";
        row.symbol = p.percent > 87   ? "battery.100percent"
                     : p.percent > 62 ? "battery.75percent"
                     : p.percent > 37 ? "battery.50percent"
                     : p.percent > 12 ? "battery.25percent"
                                      : "battery.0percent";
    }
    return row;
}

std::vector<Output> parse_outputs(std::string_view lines) {
    std::vector<Output> out;
    if (lines.empty())
        return out;
    for (std::string_view line : split(lines, '\n')) {
        const auto f = split(line, '\t');
        if (f.size() < 4)
            continue;
        const auto id = unsigned_of(f[0], 0xffffffffULL);
        if (!id)
            continue;
        out.push_back({static_cast<std::uint32_t>(*id), std::string(f[1]), std::string(f[2]), f[3] == "1"});
    }
    return out;
}

std::vector<Shown> outputs_for(const std::vector<Output>& outputs, const std::vector<Paired>& paired,
                               std::string_view query, bool lead_in, bool all, bool headphones) {
    std::vector<Shown> shown;
    const std::string q = unicode::lower(query);
    const std::string_view first_word = std::string_view(q).substr(0, q.find(' '));
    for (const auto& output : outputs) {
        const Paired* device = nullptr;
        for (const auto& d : paired)
            if (d.name == output.name) {
                device = &d;
                break;
            }
        std::string_view label = "Output", symbol = "speaker.wave.2.fill";
        if (output.kind == "usb")
            label = "USB", symbol = "cable.connector";
        else if (output.kind == "bluetooth")
            label = "Bluetooth", symbol = device ? device->symbol() : "headphones";
        else if (output.kind == "builtin")
            label = "Built-in";
        else if (output.kind == "airplay")
            label = "AirPlay", symbol = "airplayaudio";
        else if (output.kind == "display")
            label = "Display", symbol = "display";

        bool keep = all;
        const auto s = apps::name_score(output.name, q);
        if (!keep && s && !headphones)
            keep = lead_in ? *s >= 60 : (*s >= 80 && output.kind != "builtin");
        else if (!keep && headphones)
            keep = (device && device->words().find("headphones") != std::string::npos) ||
                   unicode::lower(output.name).find(first_word) != std::string::npos;
        if (keep)
            shown.push_back({output, symbol, label});
    }
    return shown;
}

}  // namespace devices
