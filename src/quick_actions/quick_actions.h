#pragma once
// Quick actions: one-step conversions of selected files (rotate, convert,
// shrink, make or compress a PDF, convert a video, copy the text in images
// and PDFs), offered in the item menu's "Quick Actions" submenu.
//
// Images are handled in-process (QImage); PDFs (making, merging, compressing
// and their text, recognised when a page is a scan) through the platform
// layer's media functions; HEIC output and videos run heif-enc and ffmpeg as
// child processes with argument vectors, and so do pictures Qt can't read or
// write here (HEIC through heif-convert, TIFF, WebP and GIF through ffmpeg). New files go beside their sources
// under a free name that is taken with a no-replace rename, so a run never
// writes over an existing file, nor over the output of a concurrent run.
//
// ext/is_image/is_video/for_items are pure; run and text_of block (never on
// the main thread); copy_text is called on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/entry.h"

namespace quick_actions {

enum class Action : std::uint8_t {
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
};

// "Rotate Left" … "Copy Text".
std::string_view title(Action action);

// The lower-cased extension of the path's last name: empty without a dot, for
// a name whose only dot is its first character, for "..", and for a name
// ending in a dot.
std::string ext(std::string_view path);
bool is_image(std::string_view path);
bool is_video(std::string_view path);
bool is_pdf(std::string_view path);

// The actions offered for a selection, in menu order. Cutting out a subject
// (Remove Background) has no tool on this system, so it is never offered.
std::vector<Action> for_items(const std::vector<listing::Entry>& entries);

// The first free path beside `source`: stem + suffix + "." + extension, then
// stem + suffix + " 2." + extension and so on. Links count as taken, dangling
// ones too. A stem too long for that is shortened (on a character boundary)
// so that the whole name fits in NAME_MAX bytes.
std::string beside(const std::string& source, std::string_view suffix, std::string_view extension);

// What a run made: the new files in source order, or the error that ended it
// (files made before it stay and are listed).
struct Ran {
    std::vector<std::string> made;
    std::optional<std::string> error;
};

// Runs an action other than Copy Text on the paths. Once `stop` is set it
// ends with "Stopped.": before the next item, and a running tool is killed;
// the file it was writing is removed.
Ran run(Action action, const std::vector<std::string>& paths, const std::atomic<bool>* stop = nullptr);

// The text in the images (recognised) and PDFs (their text layer), joined
// by a blank line; the error "There's no text in it to copy." (one path) or
// "There's no text in them to copy.".
struct Text {
    std::optional<std::string> text;
    std::string error;
};
Text text_of(const std::vector<std::string>& paths);

// The notice after copying `text`: "Copied N Line(s) of Text" and the first
// non-blank line, cut to 80 characters.
std::pair<std::string, std::string> copied_notice(std::string_view text);

// Copy Text from the item menu: extracts on the background executor, then
// on the main thread copies through `copy` and shows `note` ("No Text Found"
// with the error when there is none).
void copy_text(std::vector<std::string> paths, std::function<void(const std::string&)> copy,
               std::function<void(const std::string& title, const std::string& detail)> note);

// The notice port the application installs (the notice card).
std::function<void(const std::string& title, const std::string& detail)>& notice();

}  // namespace quick_actions
