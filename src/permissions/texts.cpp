#include "permissions/texts.h"

#include <algorithm>
#include <array>

namespace permissions {

namespace {

constexpr std::string_view kNeedsX11 = "Not available here: it needs an X11 session.";
constexpr std::string_view kNeedsEds = "Not available on this system: it needs Evolution Data Server.";

constexpr std::array<Text, kPermissionCount> kTexts = {{
    {"Full Disk Access", "See and search every folder your account can read.", "externaldrive.fill", 0x8E8E93,
     "File permissions decide: ask the folder's owner to let your account read it.", "This system doesn't offer it."},
    {"Accessibility", "Move windows, paste from Quick Open, expand snippets as they're typed.",
     "hand.point.up.left.fill", 0x0A84FF, "Log in to an X11 session (the login screen offers it), then reopen Tolvane.",
     kNeedsX11},
    {"Screen Recording", "Take screenshots of areas, windows and screens.", "record.circle", 0xBF5AF2,
     "Let Tolvane share the screen in your desktop's privacy settings, then reopen Tolvane.", kNeedsX11},
    {"Clipboard", "Keep a history of what's copied.", "doc.on.clipboard.fill", 0x30D158,
     "Start Tolvane inside your desktop session, whose apps share one clipboard.", "This system doesn't offer it."},
    {"Calendar", "Add events as you say them in Quick Open, and see what's next.", "calendar", 0xFF3B30,
     "Turn on a calendar in Evolution or your desktop's Online Accounts, then reopen Tolvane.", kNeedsEds},
    {"Reminders", "Add reminders from Quick Open, with an alert at the time.", "checklist", 0xFF9500,
     "Turn on a task list in Evolution or your desktop's Online Accounts, then reopen Tolvane.", kNeedsEds},
    {"Contacts", "Call, message and email people from Quick Open: \u201Ccall mom\u201D.", "person.crop.circle.fill",
     0x8E8E93, "Turn on an address book in Evolution or your desktop's Online Accounts, then reopen Tolvane.",
     kNeedsEds},
}};

}  // namespace

const Text& text(Permission p) {
    return kTexts[std::min<std::size_t>(static_cast<std::size_t>(p), kTexts.size() - 1)];
}

}  // namespace permissions
