#pragma once
// Export of an edited screenshot (Copy, Save, Done) in three steps: prepare
// on the main thread (names, spec), produce the file on a worker thread, and
// the message for the status line. Also the temporary pixelated copy that
// the picture area shows under blur marks.
//
// Nothing here replaces a file: Copy and Done write beside the screenshot
// under a free "(edited)" name like Save does in the save folder, and the
// unchanged-picture copy is made exclusively.

#include <filesystem>
#include <optional>
#include <string>

#include "shots_editor/editor.h"

namespace shots::editor {

struct ExportJob {
    ExportMode mode = ExportMode::Copy;
    std::filesystem::path destination;
    std::filesystem::path image;
    std::string spec;  // compact JSON; empty when nothing changed
    bool changed = false;
};

// Commits open text, picks the destination (Save: `save_folder`, created
// when missing; Copy and Done: the screenshot's folder) and builds the render description.
ExportJob prepare_export(Editor& editor, ExportMode mode, const std::filesystem::path& save_folder);

// Writes the destination: the renderer when something changed, else a byte
// copy of the screenshot. The error text, or none. Any thread.
std::optional<std::string> produce(const ExportJob& job);

// The status text after producing (and, for Copy and Done, copying to the
// clipboard: `copied`). None for a Done that succeeded (the window closes).
std::optional<std::string> export_message(const ExportJob& job, const std::optional<std::string>& error,
                                          bool copied);

// The pixelated copy of `image` with blocks of pixel_block(density), in a new
// private (0700) folder of its own. None when it can't be made. Any thread.
std::optional<std::filesystem::path> make_pixel_copy(const std::filesystem::path& image, float density);

// Removes a pixelated copy and its private folder.
void remove_pixel_copy(const std::filesystem::path& copy);

}  // namespace shots::editor
