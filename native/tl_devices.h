#pragma once
// System and device services (calling rules as in tl_core.h): Wi-Fi through
// NetworkManager, Bluetooth through BlueZ, the battery through UPower (all on
// the system bus), keep-awake and screen locking through logind and the
// session's screen saver, media keys through MPRIS players, display
// brightness through the backlight class and logind. Audio outputs, volume
// and mute are in tl_audio.h.
//
// The bus services are watched on a thread of their own: their state is read
// once and then kept current by their change signals, so a read answers from
// that copy at once. Only the first read waits, at most about 100 ms, for the
// first copy; a switch waits as long for the service to report the new state
// and answers what it reports by then. No function here blocks longer than
// that on a service.
//
// Switches take -1 (any negative value) to only read, 0 for off and 1 for on,
// and answer the state afterwards: 1 on, 0 off, -1 unavailable. Every function
// may be called from any thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Wi-Fi radio (NetworkManager WirelessEnabled). Only exactly 1 means on.
// -1 without NetworkManager or without a Wi-Fi device.
int32_t tl_wifi(int32_t request);
// The network name (SSID) the Wi-Fi device has joined, null when none; the
// device's interface name is written through `interface` (null when none).
char* tl_wifi_network(char** interface);

// 1 when the system has a Bluetooth adapter (there is no per-application
// permission on Linux), -1 otherwise.
int32_t tl_bluetooth_allowed(void);
// The first adapter's power; a request of 0 or more sets it (non-zero: on).
int32_t tl_bluetooth(int32_t request);
// Names of paired, connected peripherals (keyboards, mice, trackpads),
// "A Bluetooth device" for one without a name.
char* tl_bluetooth_inputs(void);
// One line per paired device with an address and a name: address, tab, name
// (tabs replaced by spaces), tab, 1 when connected else 0.
char* tl_bluetooth_devices(void);
// One line per paired device with an address and a name: address, tab, name
// (tabs replaced by spaces), tab, 1 when connected else 0, tab, its kind
// ("Headphones", "Headset", "Speaker", "Keyboard", "Mouse", "Tablet",
// "Gamepad", "Phone", "Computer" or empty), tab, its battery percent or -1.
char* tl_bluetooth_paired(void);
// Connects (1) or disconnects (anything else) the paired device with this
// address; returns at once, the outcome shows in tl_bluetooth_connected.
void tl_bluetooth_connect(const char* address, int32_t connect);
// Whether the device with this address is connected; 0 when unknown.
int tl_bluetooth_connected(const char* address);

// Night light, as the desktop's colour daemon does it (GNOME): a request of
// 0 or more switches it (only exactly 1 means on). The state after the
// request: 1 on, 0 off, -1 when the desktop has none.
int32_t tl_night_shift(int32_t request);
// Whether the desktop keeps a list of recently used files: 0 when GNOME's
// privacy settings say not to (remember-recent-files), else 1.
int32_t tl_desktop_keeps_recent_files(void);
// Whether the desktop draws icons on it (Xfce's desktop): a request of 0 or
// more switches it (any non-zero value is on). 1 drawn (also when never set),
// 0 not, -1 when the desktop has no such switch (any desktop but Xfce's).
int32_t tl_desktop_icons(int32_t request);

// Battery facts from UPower's display device: charge in percent, charging,
// on mains power, minutes to full when charging else to empty (-1 without an
// estimate). 0, out-parameters untouched, when there is no battery.
int tl_battery(int32_t* percent, uint8_t* charging, uint8_t* on_mains, int32_t* minutes);

// Holds (1) or releases (0) the one keep-awake hold "Tolvane: Keep Awake":
// the session screen saver's inhibition when the session has one, and a
// logind idle inhibitor. Whether a hold is kept afterwards.
int tl_keep_awake(int on);

// Locks the screen: logind's LockSession for this login, else the session
// screen saver's Lock. 1 when a locker took the screen: after logind's
// answer that is only known once a locker shows it (the session's locked
// hint, an active screen saver, a keyboard grab), which may take up to 2 s;
// a request logind passes on to no locker answers 0. Blocks: not for the
// main thread.
int tl_lock_screen(void);

// Brightness of the first backlight (0..1); a level of 0 or more sets it
// (clamped to 1) through logind. -1 without a backlight.
float tl_brightness(float level);

// A media key, by the macOS key type: 16 play/pause, 17 next, 18 previous go to
// the MPRIS player that plays (else the first one); 0 volume up, 1 volume
// down, 7 mute go to the default audio output; 2 and 3 step the brightness.
// 1 when a player, the output or the backlight was there to take it; 0 when
// none was (and for other key types, which do nothing).
int tl_media_key(uint32_t key_type);

#ifdef __cplusplus
}
#endif

// Desktop and applications (X11 through EWMH; 0 or empty without X11).
#ifdef __cplusplus
extern "C" {
#endif

// Toggles the window manager's Show Desktop; 0 when it doesn't offer it.
int tl_show_desktop(void);
// Ends the window manager's Show Desktop when it is on, so that a window
// shown next is seen (some keep new windows hidden while it lasts); 1 when
// it was on.
int tl_leave_show_desktop(void);
// One line per running application with a window in the taskbar and a
// desktop entry, this process left out: process id, tab, name, tab, the
// desktop entry's path, newline (every line ends with one).
char* tl_running_apps(void);
// Asks the application with that process id to close its windows, or kills it
// when `force` is non-zero. 0 when it isn't a listed application.
int tl_quit_app(int32_t pid, int32_t force);
// The names an application (its desktop entry's path) is known by: Name,
// then Name[lang] for each requested language ("de,fr,pt-BR"), each once.
char* tl_app_names(const char* app_path, const char* languages);

#ifdef __cplusplus
}
#endif
