// Permissions on Linux: what each session grants, what isn't available, and
// what asking does (nothing, a notice, or the desktop's privacy settings).
#include "permissions/permissions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "support/x_server.h"

namespace {

using permissions::Permission;

struct Asked {
    std::vector<std::string> notices;
    int settings_opened = 0;
    bool settings_exist = true;
    Asked() {
        permissions::asking().open_privacy_settings = [this] {
            ++settings_opened;
            return settings_exist;
        };
        permissions::asking().notice = [this](const std::string& t, const std::string&) { notices.push_back(t); };
    }
};

constexpr Permission kAll[] = {Permission::FullDiskAccess, Permission::Accessibility, Permission::ScreenRecording,
                               Permission::Pasteboard,     Permission::Calendars,     Permission::Reminders,
                               Permission::Contacts};

TEST(Permissions, WhatEachSessionGrants) {
    // No session bus: calendars, reminders and contacts aren't available.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    auto& x = testing_support::XServer::shared();
    if (!x.running())
        GTEST_SKIP() << x.why();
    struct Session {
        const char* name;
        bool wayland;
        std::vector<bool> allowed, available;
    };
    //                                      FDA   Acc    Rec    Paste  Cal    Rem    Con
    const Session sessions[] = {
        {"x11", false, {true, true, true, true, false, false, false}, {true, true, true, true, false, false, false}},
        {"wayland",
         true,
         {true, false, false, true, false, false, false},
         {true, false, false, true, false, false, false}},
    };
    for (const auto& s : sessions) {
        if (s.wayland)
            ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
        for (size_t i = 0; i < std::size(kAll); ++i) {
            EXPECT_EQ(permissions::allowed(kAll[i]), s.allowed[i]) << s.name << " " << i;
            EXPECT_EQ(permissions::available(kAll[i]), s.available[i]) << s.name << " " << i;
        }
        ::unsetenv("WAYLAND_DISPLAY");
    }
    EXPECT_TRUE(permissions::full_disk_access_cached());
}

TEST(Permissions, AskingNeverSendsTheUserToSettingsThatCantHelp) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    Asked asked;
    permissions::ask(Permission::FullDiskAccess);  // granted: nothing
    permissions::ask(Permission::Pasteboard);
    permissions::ask(Permission::Calendars);  // not on this system: a notice
    permissions::ask(Permission::Accessibility);
    EXPECT_EQ(asked.settings_opened, 0);
    EXPECT_EQ(asked.notices, (std::vector<std::string>{"Calendars isn't available", "Accessibility isn't available"}));
    ::unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
