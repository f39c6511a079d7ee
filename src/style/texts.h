#pragma once
// The one table that turns words naming the other platform in the
// application's texts into this system's words: "This Mac" -> "This
// Computer", "Macintosh HD" -> the root file system's label (or "File
// System"), "in Finder" -> "in Folder", "Spotlight" -> "Index", and the
// system settings pane names -> the Linux desktop's settings.
//
// Pure except root_volume_name (reads /proc/self/mountinfo and
// /dev/disk/by-label once). Any thread.

#include <span>
#include <string>
#include <string_view>

namespace style {

struct TextRule {
    std::string_view from;
    std::string_view to;  // kRootVolume: the root file system's name
};

inline constexpr std::string_view kRootVolume = "\x01root-volume";

// The rules, longest first.
std::span<const TextRule> text_rules();

// Replaces every phrase of the table found in `text` at word boundaries (the
// longest phrase wins; replaced text is not looked at again). `root_name`
// stands for the root file system.
std::string local_text(std::string_view text, std::string_view root_name);
// Same, with root_volume_name().
std::string local_text(std::string_view text);

// The label of the file system mounted at "/" (from /dev/disk/by-label), or
// "File System". Computed once.
const std::string& root_volume_name();

// The label for a root mount from the mountinfo text and a by-label folder;
// "File System" when none matches. Exposed for tests.
std::string root_label(std::string_view mountinfo, const std::string& by_label_dir);

}  // namespace style
