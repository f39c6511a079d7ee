#include "permissions/permissions.h"

#include <QProcess>
#include <QStandardPaths>

#include "native/tl_permissions.h"

namespace permissions {

namespace {

int32_t state(Permission p) {
    switch (p) {
        case Permission::Calendars:
            return tl_calendar_access();
        case Permission::Reminders:
            return tl_reminders_access();
        case Permission::Contacts:
            return tl_contacts_access();
        default:
            return 1;
    }
}

const char* title(Permission p) {
    switch (p) {
        case Permission::FullDiskAccess:
            return "Full Disk Access";
        case Permission::Accessibility:
            return "Accessibility";
        case Permission::ScreenRecording:
            return "Screen Recording";
        case Permission::Pasteboard:
            return "Pasteboard";
        case Permission::Calendars:
            return "Calendars";
        case Permission::Reminders:
            return "Reminders";
        case Permission::Contacts:
            return "Contacts";
    }
    return "";
}

bool default_privacy_settings() {
    if (!QStandardPaths::findExecutable("gnome-control-center").isEmpty())
        return QProcess::startDetached("gnome-control-center", {"privacy"});
    if (!QStandardPaths::findExecutable("systemsettings").isEmpty())
        return QProcess::startDetached("systemsettings", {});
    return false;
}

}  // namespace

bool allowed(Permission p) {
    switch (p) {
        // Linux has no privacy database guarding other users' folders from
        // us: file permissions alone decide, and they need no grant.
        case Permission::FullDiskAccess:
            return true;
        case Permission::Accessibility:
            return tl_accessibility(0) != 0;
        case Permission::ScreenRecording:
            return tl_capture_allowed() != 0;
        case Permission::Pasteboard: {
            const int32_t a = tl_pasteboard_access();
            return a == 2 || a < 0 || a > 3;
        }
        default:
            return state(p) == 1;
    }
}

bool available(Permission p) {
    switch (p) {
        case Permission::Accessibility:
        case Permission::ScreenRecording:
            return allowed(p);
        case Permission::Calendars:
        case Permission::Reminders:
        case Permission::Contacts:
            return state(p) != TL_NOT_AVAILABLE;
        default:
            return true;
    }
}

bool nothing_to_decide(Permission p) {
    switch (p) {
        case Permission::Calendars:
        case Permission::Reminders:
        case Permission::Contacts:
            return !available(p);
        default:
            return true;
    }
}

bool full_disk_access_cached() {
    static const bool granted = allowed(Permission::FullDiskAccess);
    return granted;
}

Asking& asking() {
    static Asking a{default_privacy_settings, nullptr};
    return a;
}

void ask(Permission p) {
    if (allowed(p))
        return;
    auto& a = asking();
    if (!available(p)) {
        if (a.notice)
            a.notice(std::string(title(p)) + " isn't available", "This system doesn't offer it to applications.");
        return;
    }
    if (!a.open_privacy_settings || !a.open_privacy_settings()) {
        if (a.notice)
            a.notice(std::string(title(p)) + " is off", "Turn it on in your desktop's privacy settings.");
    }
}

}  // namespace permissions
