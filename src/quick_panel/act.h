#pragma once
// quick_panel::Act: the actions of the launcher's ⌘K list, and one entry of
// that list. 0 to 11 are the file quick actions with their own numbers.

#include <cstdint>
#include <string>
#include <string_view>

namespace quick_panel {

enum class Act : std::uint8_t {
    RotateLeft = 0,
    RotateRight = 1,
    CreatePdf = 2,
    ConvertToJpeg = 3,
    ConvertToPng = 4,
    ConvertToHeic = 5,
    MakeSmaller = 6,
    CompressPdf = 7,
    CombineIntoPdf = 8,
    ConvertToMp4 = 9,
    RemoveBackground = 10,
    CopyText = 11,
    Open = 12,
    ShowIn = 13,
    OpenInTerminal = 14,
    OpenInEditor = 15,
    QuickLook = 16,
    CopyPath = 17,
    MoveToTrash = 18,
    Quit = 19,
    ForceQuit = 20,
    CopyAnswer = 21,
    Run = 22,
    PasteTo = 23,
    Copy = 24,
    OpenLink = 25,
    Delete = 26,
    CopyBranchName = 27,
    Uninstall = 28,
    Edit = 30,
    PinToScreen = 31,
    SaveTo = 32,
    SetDesktopPicture = 33,
    AirDrop = 34,
    Email = 35,
    Pin = 36,
    Unpin = 37,
};

// One entry of the ⌘K list.
struct Action {
    Act act = Act::Open;
    std::string label;
    std::string_view key;  // static keycap text ("↩", "Ctrl+↩", ...), may be empty
    bool operator==(const Action&) const = default;
};

}  // namespace quick_panel
