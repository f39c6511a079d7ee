#pragma once
// settings::Shots: the screenshot and screen-recording choices, stored under
// the key "shots" of settings.json. A plain value; a copy is a deep copy.
//
// A shortcut is a global hot-key text ("shift-cmd-4"); nothing means the
// action has no shortcut. An absent key in the file restores the default,
// null clears it, so a shortcut the user cleared stays cleared.

#include <optional>
#include <string>

namespace settings {

struct Shots {
    // One shortcut per screenshot action, in the actions' order.
    std::optional<std::string> area = "shift-cmd-4";
    std::optional<std::string> window;
    std::optional<std::string> screen = "shift-cmd-3";
    std::optional<std::string> text = "shift-cmd-o";
    std::optional<std::string> color;
    std::optional<std::string> qr;
    std::optional<std::string> record_screen;
    std::optional<std::string> record_area;
    bool record_audio = false;
    bool record_clicks = false;
    bool copy = true;
    bool preview = true;
    bool save = false;
    // Where captures are saved; nothing means the Desktop of the home folder,
    // chosen when a capture is saved. Bytes, not necessarily UTF-8.
    std::optional<std::string> folder;
    bool sound = false;
    bool shadow = true;
    bool tidy_desktop = false;

    bool operator==(const Shots&) const = default;
};

}  // namespace settings
