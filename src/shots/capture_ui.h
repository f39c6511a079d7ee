#pragma once
// The capture actions as the application runs them: image captures of an
// area, a clicked window or the screen under the pointer, taken straight from
// the X server into the capture folder, then copied, saved and previewed as
// the settings say; text and QR captures decoded onto the clipboard; the
// colour picker; and starting and stopping screen recordings.
//
// Main thread only; needs a QApplication. Grabbing, encoding, recognition and
// conversion run on background threads and report back on the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "shots/actions.h"

namespace shots {

// Runs one action. An image capture asked for while another runs is dropped.
void capture(Action action);
// Whether an image capture is under way (from the start to the file).
bool capturing();

// Opens the newest capture in the editor, or shows "No Screenshots Yet".
void edit_last();

// Called on the main thread with every capture that landed in the capture
// folder, after copying, saving and the preview (tests, the launcher).
void on_captured(std::function<void(Action, const std::filesystem::path&)> fn);

namespace record {
// Starts recording an area (global coordinates, origin at the primary
// screen's top left), or the screen under the pointer.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};
void start(std::optional<Rect> area);
// Asks the running recording to finish (SIGINT); nothing without one.
void stop();
// Ends a running recording and converts it before returning (the
// application quits): the recording lands in the save folder. Blocks up to
// about 10 s for the recorder to finish its file.
void finish_now();
// Whole seconds of the running recording; none when nothing records.
std::optional<std::uint64_t> elapsed();
// Called on the main thread with each finished recording's video (none when
// nothing was recorded).
void on_finished(std::function<void(const std::optional<std::filesystem::path>&)> fn);
}  // namespace record

// Once at start-up: the capture hot keys (registered now and after each
// settings change), the dispatcher's capture handler, the status menu's
// recording row and the notice hook.
void install();

}  // namespace shots
