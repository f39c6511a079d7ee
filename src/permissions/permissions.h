#pragma once
// The privacy permissions the features depend on, how each is tested without
// bothering the user, and how it is asked for. On Linux most are either
// granted by the system's design or not available at all (see
// native/tl_permissions.h); rows for the latter say so instead of sending the
// user to a settings page that can't help.
//
// allowed and available: any thread. ask: main thread.

#include <cstdint>
#include <functional>
#include <string>

namespace permissions {

enum class Permission : uint8_t {
    FullDiskAccess = 0,
    Accessibility = 1,
    ScreenRecording = 2,
    Pasteboard = 3,
    Calendars = 4,
    Reminders = 5,
    Contacts = 6,
};

// Granted now.
bool allowed(Permission p);
// Whether this system has the permission at all (false: show "not available").
bool available(Permission p);
// Nothing the user can decide here: Linux grants it outright (files, the
// clipboard), the session settles it (input and capture: X11 or not), or
// this system lacks it.
bool nothing_to_decide(Permission p);
// Full Disk Access as the file-manager windows read it: computed once.
bool full_disk_access_cached();

// What asking does where the system has no prompt: open the desktop's privacy
// settings, or tell the user why nothing can be done.
struct Asking {
    // Opens the desktop's privacy settings; false when it has none.
    std::function<bool()> open_privacy_settings;
    std::function<void(const std::string& title, const std::string& detail)> notice;
};
Asking& asking();

// Asks for the permission: nothing when granted; a notice when this system
// doesn't have it; otherwise the desktop's privacy settings.
void ask(Permission p);

}  // namespace permissions
