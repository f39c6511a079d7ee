#pragma once
// devices: the paired Bluetooth devices, the computer's own battery and the
// audio outputs as the launcher shows them: battery texts, symbols and search
// words of a device, which devices to offer for connecting, and which outputs
// fit a query.
//
// The readers (paired, power) answer from the platform layer's copies kept
// current by the services' signals; the rest is pure. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devices {

// One battery level of a device; the main level has the empty label.
struct Level {
    std::string label;
    std::uint8_t percent = 0;
    bool operator==(const Level&) const = default;
};

struct Paired {
    std::string name;
    std::string address;
    std::string kind;  // "Headphones", "Keyboard", ...; empty when unknown
    std::vector<Level> batteries;
    bool connected = false;

    // "40%", "Left 80% · Right 75%"; empty without levels.
    static std::string charge(const std::vector<Level>& batteries);
    // Search words: the lower-cased kind, "bluetooth", and for headphones
    // "headphones earbuds" (earbuds first "airpods").
    std::string words() const;
    // The symbol that fits the device.
    std::string_view symbol() const;

    bool operator==(const Paired&) const = default;
};

// The devices of tl_bluetooth_paired lines; malformed lines are skipped.
std::vector<Paired> parse_paired(std::string_view lines);
// The paired devices, from the platform layer's copy that BlueZ's signals
// keep current (so a connect shows on the next query without a re-read).
std::vector<Paired> paired();

// The score of a query against a name and its search words: the name's
// score (apps::name_score), or the best word's less 25; none when nothing
// matches. The query is lower-cased.
std::optional<float> score(std::string_view name, std::string_view words, std::string_view query);

// The devices to offer for connecting (connect true: those not connected)
// or disconnecting, with a kind, fitting `rest` (score 60 or more) when it
// isn't empty; headphones and headsets first, then speakers, each group in
// the given order.
std::vector<Paired> to_connect(bool connect, std::string_view rest, std::vector<Paired> list);

// The computer's battery.
struct Power {
    std::int32_t percent = 0;
    bool charging = false;
    bool on_mains = false;
    std::int32_t minutes = -1;  // to full when charging, else to empty; -1 unknown
    bool operator==(const Power&) const = default;
};
// UPower's answer, else the batteries under /sys/class/power_supply.
std::optional<Power> power();
// The batteries and mains supplies under a power_supply-like folder.
std::optional<Power> sysfs_power(const std::string& root);

struct BatteryRow {
    std::string title;   // "87%"
    std::string detail;  // "On battery · 2 h 5 min left"
    std::string_view symbol;
    bool operator==(const BatteryRow&) const = default;
};
BatteryRow battery_row(const Power& power);
// "59 min", "2 h 5 min".
std::string time_text(std::int32_t minutes);

// One audio output of tl_audio_outputs.
struct Output {
    std::uint32_t id = 0;
    std::string name;
    std::string kind;  // "airplay", "bluetooth", "builtin", "display", "usb", "other"
    bool is_default = false;
    bool operator==(const Output&) const = default;
};
// The outputs of tl_audio_outputs lines; a line without four fields or with
// an id that is no 32-bit decimal number is skipped.
std::vector<Output> parse_outputs(std::string_view lines);

struct Shown {
    Output output;
    std::string_view symbol;
    std::string_view label;
    bool operator==(const Shown&) const = default;
};
// The outputs to show for a query (`query` the device named after a lead-in
// when there was one, else the whole query): every one when `all`; for
// `headphones` those whose paired device is headphones or whose name holds
// the query's first word; otherwise those whose name scores 60 (lead-in) or
// 80 (none, and never a built-in one) against the query.
std::vector<Shown> outputs_for(const std::vector<Output>& outputs, const std::vector<Paired>& paired,
                               std::string_view query, bool lead_in, bool all, bool headphones);

}  // namespace devices
