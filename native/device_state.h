#pragma once
// Internal to the platform layer: the copy of the device services' state that
// tl_devices keeps, and the pure steps that turn it into answers.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tl_internal {

struct BluetoothDevice {
    QString path;
    QString address;
    QString name;
    QString alias;
    QString icon;
    uint32_t device_class = 0;
    bool paired = false;
    bool connected = false;
    int battery = -1;  // org.bluez.Battery1 Percentage, -1 without one
};

// UPower's display device.
struct Battery {
    bool present = false;
    double percentage = 0;
    uint32_t state = 0;
    int64_t time_to_empty = 0;  // seconds, 0 without an estimate
    int64_t time_to_full = 0;
    bool on_battery = false;
};

struct DeviceState {
    uint64_t generation = 0;
    // NetworkManager (read once it answered or was found missing).
    bool nm_read = false;
    int wifi = -1;  // -1 without NetworkManager or a Wi-Fi device
    QString wifi_device;
    QString wifi_interface;
    QString ssid;
    // BlueZ: the first adapter.
    bool bluez_read = false;
    QString adapter;
    int bluetooth_powered = -1;
    std::vector<BluetoothDevice> bluetooth_devices;
    // UPower.
    bool upower_read = false;
    Battery battery;
};

// Names of paired, connected peripherals (major class 5 or an "input-" icon);
// "A Bluetooth device" for one without a name.
std::vector<std::string> bluetooth_input_names(const std::vector<BluetoothDevice>& devices);
// "address\tname\tconnected" for each paired device with an address and a
// name (the alias when set); tabs in names become spaces.
std::vector<std::string> bluetooth_device_lines(const std::vector<BluetoothDevice>& devices);
// The kind word of a device from its BlueZ icon ("Headphones", "Headset",
// "Speaker", "Keyboard", "Mouse", "Tablet", "Gamepad", "Phone", "Computer");
// empty for any other icon.
std::string bluetooth_kind(const QString& icon);
// "address\tname\tconnected\tkind\tbattery" for each paired device with an
// address and a name; battery is the percent or -1.
std::vector<std::string> bluetooth_paired_lines(const std::vector<BluetoothDevice>& devices);
// Fills the battery facts; false (nothing written) without a battery.
bool battery_facts(const Battery& battery, int32_t* percent, uint8_t* charging, uint8_t* on_mains, int32_t* minutes);

struct Backlight {
    std::string name;
    long level = 0;
    long max = 0;
};
// The backlight to use under a /sys/class/backlight-like folder: firmware
// before platform before raw, by name within a kind.
std::optional<Backlight> first_backlight(const std::string& root);

}  // namespace tl_internal

namespace tl_internal {

// The kind of an audio output from its device facts: "airplay" (a RAOP
// sink), "bluetooth", "display" (an HDMI or DisplayPort port is active),
// "usb", "builtin" (PCI, platform, ISA) or "other".
std::string audio_kind(const std::string& bus, const std::string& api, const std::string& driver,
                       const std::string& active_port);

}  // namespace tl_internal
