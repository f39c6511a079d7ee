#pragma once
// The state of one screenshot editor and the operations that change it:
// tools, pointer gestures, text entry, backdrop, crop, undo and redo, and
// the key table. Standard library only; the window turns pointer positions
// into image pixels and shows what `notify` announces.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shots_editor/marks.h"

namespace shots::editor {

using marks::Kind;
using marks::Mark;
using marks::Point;
using marks::Rect;

enum class Tool : std::uint8_t { Select, Arrow, Line, Rectangle, Ellipse, Pen, Highlight, Text, StepNumber, Blur, Crop };
inline constexpr int kToolCount = 11;

struct Backdrop {
    std::uint64_t gradient = 0;  // readers cap it at 9
    float padding = 64;          // points
    float radius = 12;           // points
    bool shadow = true;
    friend bool operator==(const Backdrop&, const Backdrop&) = default;
};

struct Snapshot {
    std::vector<Mark> marks;
    std::optional<Backdrop> background;
    std::optional<Rect> crop;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct Drawing {
    Mark mark;
};
struct Moving {
    Kind kind;  // the mark's shape when the press happened
    std::uint32_t color = 0;
    float width = 0;
    std::size_t index = 0;
    Point press;
    bool moved = false;
};
struct Cropping {
    Point anchor;
};
using Gesture = std::variant<Drawing, Moving, Cropping>;

// The open text field: its anchor and what has been typed so far.
struct TextEntry {
    Point at;
    std::string value;
};

// The fixed tables of the toolbar and the options row.
struct ToolInfo {
    Tool tool;
    const char* name;
    const char* symbol;
    char key;
};
extern const ToolInfo kTools[kToolCount];
extern const std::uint32_t kColors[8];
extern const float kWidths[3];
extern const char* const kWidthNames[3];
extern const std::uint32_t kGradients[10][2];
extern const float kPaddings[3];
extern const char* const kPaddingNames[3];
extern const float kRadii[3];
extern const char* const kRadiusNames[3];

// The gradient entry of a backdrop index (above 9 takes 9).
inline const std::uint32_t* gradient_of(std::uint64_t index) { return kGradients[index > 9 ? 9 : index]; }

// `to` moved onto the nearest multiple of 45° around `from`, same length.
Point snap(Point from, Point to);

enum class ExportMode : std::uint8_t { Copy, Save, Done };

// A key as the window saw it: lower-case name ("a", "enter", "escape",
// "delete", "backspace", …) and modifiers ("cmd" is Ctrl on Linux).
struct Key {
    std::string name;
    bool cmd = false, shift = false, ctrl = false, alt = false;
};

// What a key asks of the window besides the model change.
struct KeyResult {
    bool stop = true;                    // false: pass the key on
    std::optional<ExportMode> export_mode;
    bool close = false;  // the window should close
};

class Editor {
public:
    Editor(float image_width, float image_height, float scale, std::filesystem::path image);

    // Pointer gesture; `p` is already mapped and clamped to the image.
    void mouse_down(Point p, float zoom);
    void mouse_move(Point p, float zoom, bool shift);
    void mouse_up();

    void start_text(Point p);
    void commit_text();
    void cancel_text();

    void set_tool(Tool tool);
    void set_color(std::uint32_t color);
    void set_width(float points);
    void delete_selected();
    void deselect();
    void set_background(std::optional<Backdrop> b);
    void toggle_background();
    void undo();
    void redo();

    KeyResult key_down(const Key& key);

    // The status line: `status_serial` grows with every message, and the
    // window clears the message 2 s later only when no newer one came.
    void show_status(std::string text);
    void clear_status(std::uint64_t serial);

    // The marks as shown: the list plus the mark being drawn.
    std::vector<Mark> shown_marks() const;
    // True when an export has anything to draw.
    bool changed() const { return !marks.empty() || crop || background; }
    Snapshot snapshot() const { return {marks, background, crop}; }

    // Called after every change the view shows.
    std::function<void()> notify;
    // Called when keyboard focus should go to the editor (true) or to the
    // open text field (false).
    std::function<void(bool)> focus;

    std::filesystem::path image;
    float image_width, image_height;
    float density;
    std::vector<Mark> marks;
    std::optional<std::size_t> selected;
    std::optional<Backdrop> background;
    std::optional<Rect> crop;
    std::vector<Snapshot> undo_list, redo_list;
    std::optional<Gesture> gesture;
    Backdrop last_background;
    std::optional<TextEntry> text_entry;
    std::optional<std::string> status;
    std::uint64_t status_serial = 0;
    std::optional<std::filesystem::path> pixel_copy;
    std::uint32_t color = 0xFF3B30;
    float width = 5;
    Tool tool = Tool::Arrow;

private:
    void record();
    void changed_view();
    void restore(Snapshot s);
    bool hits(const Mark& mark, Point p, float zoom) const;
};

}  // namespace shots::editor
