#pragma once
// The render spec: the JSON text the screenshot renderer (tl_render_shot)
// draws from, and the names and places of exported pictures.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shots_editor/editor.h"

namespace shots::marks {

// One JSON object per primitive, order kept.
nlohmann::ordered_json spec(const std::vector<Prim>& prims);

// "#RRGGBB", upper-case.
std::string hex_color(std::uint32_t color);

}  // namespace shots::marks

namespace shots::editor {

// The picture's name without its extension; a name whose only dot leads is
// kept whole; empty without a final name. Invalid UTF-8 is replaced.
std::string stem(const std::filesystem::path& image);

// The first "<stem> (edited).png", "<stem> (edited 2).png", … in `folder`
// that doesn't exist yet.
std::filesystem::path free_name(const std::filesystem::path& folder, const std::string& stem);

// Block size of pixelation: density × 10, halves away from zero.
int pixel_block(float density);

// The whole render spec of the editor's picture, written to `out`.
nlohmann::ordered_json render_spec(const Editor& editor, const std::filesystem::path& out);

}  // namespace shots::editor
