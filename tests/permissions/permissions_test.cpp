// Permissions on Linux: what each session grants, what isn't available, and
// what asking does (nothing, a notice, or the desktop's privacy settings).
#include "permissions/permissions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "permissions/texts.h"
#include "style/texts.h"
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
    // Without a calendar server nothing is left for the user to decide.
    for (Permission p : kAll)
        EXPECT_TRUE(permissions::nothing_to_decide(p)) << static_cast<int>(p);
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

// The one table both the settings page and the guide draw: every row is whole,
// rows are told apart, and its advice is written for this system (no text the
// platform words table would still have to translate, no macOS privacy list).
TEST(PermissionTexts, EveryRowIsWholeAndSpeaksLinux) {
    std::set<std::string_view> titles;
    for (size_t i = 0; i < std::size(kAll); ++i) {
        const auto& t = permissions::text(kAll[i]);
        SCOPED_TRACE(std::string(t.title));
        for (std::string_view part : {t.title, t.description, t.symbol, t.hint, t.unavailable}) {
            EXPECT_FALSE(part.empty());
            EXPECT_EQ(style::local_text(part, "File System"), part);
            for (std::string_view mac : {"in the list", "macOS", "Paste from Other Apps", "(or add it with +)"})
                EXPECT_EQ(part.find(mac), std::string_view::npos) << mac;
        }
        EXPECT_NE(t.hint, t.unavailable) << "what to do differs from why it can't be had";
        EXPECT_TRUE(titles.insert(t.title).second);
        EXPECT_NE(t.tint, 0u);
    }
    // Out-of-range values read as the last row instead of past the table.
    EXPECT_EQ(&permissions::text(static_cast<Permission>(200)), &permissions::text(Permission::Contacts));
}

}  // namespace
