#pragma once
// Photos and scans imported from a nearby phone: the platform layer reports
// each saved file through a C callback; the path travels over a channel to
// the main thread, where a notice card says what was saved and where. (On
// Linux the platform layer has no such import, so no file is ever reported;
// the path from callback to card is the same either way.)

#include <functional>
#include <string>

namespace continuity {

struct Notice {
    std::string title;
    std::string detail;
    bool operator==(const Notice&) const = default;
};

// The card for a saved file: "Scan Saved from iPhone" for a ".pdf" (exactly,
// lower case), else "Photo Saved from iPhone"; detail "<file name>, in
// <folder name>". Invalid UTF-8 in the names is replaced.
Notice notice_for(const std::string& path);

// Sets up the import once: the channel, the callback, the platform's set-up,
// and the listener that calls `show` on the main thread for each saved file.
void init(std::function<void(const std::string& title, const std::string& detail)> show);

// The callback handed to the platform layer: hands the path on, nothing else.
void on_saved(const char* path);

}  // namespace continuity
