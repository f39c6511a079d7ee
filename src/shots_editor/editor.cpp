#include "shots_editor/editor.h"

#include <algorithm>
#include <cmath>

namespace shots::editor {

const ToolInfo kTools[kToolCount] = {
    {Tool::Select, "Select", "cursorarrow", 'v'},
    {Tool::Arrow, "Arrow", "arrow.up.right", 'a'},
    {Tool::Line, "Line", "line.diagonal", 'l'},
    {Tool::Rectangle, "Rectangle", "rectangle", 'r'},
    {Tool::Ellipse, "Ellipse", "circle", 'o'},
    {Tool::Pen, "Pen", "scribble", 'd'},
    {Tool::Highlight, "Highlight", "highlighter", 'h'},
    {Tool::Text, "Text", "textformat", 't'},
    {Tool::StepNumber, "Step Number", "1.circle", '1'},
    {Tool::Blur, "Blur", "square.grid.3x3.fill", 'b'},
    {Tool::Crop, "Crop", "crop", 'c'},
};
const std::uint32_t kColors[8] = {0xFF3B30, 0xFF9500, 0xFFCC00, 0x34C759, 0x007AFF, 0xAF52DE, 0x000000, 0xFFFFFF};
const float kWidths[3] = {3, 5, 8};
const char* const kWidthNames[3] = {"Thin", "Medium", "Thick"};
const std::uint32_t kGradients[10][2] = {
    {0xA1C4FD, 0xC2E9FB}, {0xFBC2EB, 0xA6C1EE}, {0x84FAB0, 0x8FD3F4}, {0xF6D365, 0xFDA085}, {0xA18CD1, 0xFBC2EB},
    {0xFF9A9E, 0xFECFEF}, {0xFDDB92, 0xD1FDFF}, {0x30CFD0, 0x330867}, {0x0F2027, 0x2C5364}, {0x434343, 0x000000},
};
const float kPaddings[3] = {32, 64, 96};
const char* const kPaddingNames[3] = {"S", "M", "L"};
const float kRadii[3] = {0, 12, 24};
const char* const kRadiusNames[3] = {"None", "Round", "Rounder"};

Point snap(Point from, Point to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float d = std::hypot(dx, dy);
    const float q = 0.7853982f;
    const float theta = std::round(std::atan2(dy, dx) / q) * q;
    return {from.x + d * std::cos(theta), from.y + d * std::sin(theta)};
}

Editor::Editor(float w, float h, float scale, std::filesystem::path path)
    : image(std::move(path)), image_width(w), image_height(h), density(std::max(scale, 1.0f)) {}

void Editor::changed_view() {
    if (notify)
        notify();
}

void Editor::record() {
    undo_list.push_back(snapshot());
    redo_list.clear();
}

namespace {

float segment_distance(Point p, Point a, Point b) {
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float len2 = ex * ex + ey * ey;
    float u = 0;
    if (len2 > 0)
        u = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / len2, 0.0f, 1.0f);
    return std::hypot(p.x - (a.x + u * ex), p.y - (a.y + u * ey));
}

bool inside(Point p, Rect r, float grow) {
    return p.x >= r.x - grow && p.x <= r.x + r.w + grow && p.y >= r.y - grow && p.y <= r.y + r.h + grow;
}

float sign(float v) { return std::signbit(v) ? -1.0f : 1.0f; }

}  // namespace

bool Editor::hits(const Mark& mark, Point p, float zoom) const {
    const float t = 6 / zoom + mark.width / 2;
    const Kind& k = mark.kind;
    switch (k.type) {
    case Kind::Arrow:
    case Kind::Line:
        return segment_distance(p, k.from, k.to) <= t;
    case Kind::Pen:
        for (std::size_t i = 1; i < k.points.size(); ++i)
            if (segment_distance(p, k.points[i - 1], k.points[i]) <= t)
                return true;
        return false;
    case Kind::Rectangle:
    case Kind::Ellipse: {
        const Rect box = marks::span(k.from, k.to);
        if (!inside(p, box, t))
            return false;
        if (box.w >= 4 * t && box.h >= 4 * t)
            return !inside(p, box, -t);
        return true;
    }
    default:
        return inside(p, mark.bounds(), t);
    }
}

void Editor::mouse_down(Point p, float zoom) {
    if (text_entry) {
        commit_text();
        return;
    }
    if (focus)
        focus(true);
    switch (tool) {
    case Tool::Select: {
        selected.reset();
        for (std::size_t i = marks.size(); i-- > 0;)
            if (hits(marks[i], p, zoom)) {
                selected = i;
                color = marks[i].color;
                gesture = Moving{marks[i].kind, marks[i].color, marks[i].width, i, p, false};
                break;
            }
        break;
    }
    case Tool::Arrow:
    case Tool::Line:
    case Tool::Rectangle:
    case Tool::Ellipse:
    case Tool::Highlight:
    case Tool::Blur: {
        static constexpr Kind::Type types[] = {Kind::Arrow, Kind::Arrow, Kind::Line, Kind::Rectangle,
                                               Kind::Ellipse, Kind::Pen, Kind::Highlight, Kind::Text,
                                               Kind::Step, Kind::Blur};
        gesture = Drawing{Mark{Kind::two_point(types[int(tool)], p, p), color, width * density}};
        break;
    }
    case Tool::Pen:
        gesture = Drawing{Mark{Kind::pen({p}), color, width * density}};
        break;
    case Tool::Text:
        start_text(p);
        return;  // start_text notifies
    case Tool::StepNumber: {
        record();
        std::uint32_t top = 0;
        for (const Mark& m : marks)
            if (m.kind.type == Kind::Step)
                top = std::max(top, m.kind.number);
        marks.push_back(Mark{Kind::step(p, top + 1), color, width * density});
        break;
    }
    case Tool::Crop:
        record();
        gesture = Cropping{p};
        break;
    }
    changed_view();
}

void Editor::mouse_move(Point p, float zoom, bool shift) {
    if (!gesture)
        return;
    if (auto* drawing = std::get_if<Drawing>(&*gesture)) {
        Kind& k = drawing->mark.kind;
        switch (k.type) {
        case Kind::Arrow:
        case Kind::Line:
            k.to = shift ? snap(k.from, p) : p;
            break;
        case Kind::Pen:
            if (k.points.empty() ||
                std::hypot(p.x - k.points.back().x, p.y - k.points.back().y) * zoom > 1.5f)
                k.points.push_back(p);
            break;
        default:
            if (shift) {
                const float dx = p.x - k.from.x, dy = p.y - k.from.y;
                const float s = std::max(std::fabs(dx), std::fabs(dy));
                k.to = {k.from.x + sign(dx) * s, k.from.y + sign(dy) * s};
            } else {
                k.to = p;
            }
        }
    } else if (auto* moving = std::get_if<Moving>(&*gesture)) {
        // An undo or redo may have replaced the list under the gesture.
        if (moving->index >= marks.size()) {
            gesture.reset();
            return;
        }
        if (!moving->moved) {
            moving->moved = true;
            record();
        }
        marks[moving->index] = Mark{moving->kind.translated(p.x - moving->press.x, p.y - moving->press.y),
                                    moving->color, moving->width};
    } else if (auto* cropping = std::get_if<Cropping>(&*gesture)) {
        crop = marks::span(cropping->anchor, p);
    }
    changed_view();
}

void Editor::mouse_up() {
    std::optional<Gesture> ended = std::move(gesture);
    gesture.reset();
    if (ended) {
        if (auto* drawing = std::get_if<Drawing>(&*ended)) {
            const Kind& k = drawing->mark.kind;
            bool keep = false;
            if (k.type == Kind::Pen)
                keep = k.points.size() >= 2;
            else if (k.type == Kind::Arrow || k.type == Kind::Line)
                keep = std::hypot(k.to.x - k.from.x, k.to.y - k.from.y) >= 4;
            else
                keep = std::fabs(k.from.x - k.to.x) >= 4 && std::fabs(k.from.y - k.to.y) >= 4;
            if (keep) {
                record();
                marks.push_back(std::move(drawing->mark));
            }
        } else if (std::holds_alternative<Cropping>(*ended)) {
            if (crop && (crop->w < 8 || crop->h < 8))
                crop.reset();
            if (!undo_list.empty() && undo_list.back() == snapshot())
                undo_list.pop_back();
        }
    }
    changed_view();
}

void Editor::start_text(Point p) {
    text_entry = TextEntry{p, {}};
    if (focus)
        focus(false);
    changed_view();
}

void Editor::commit_text() {
    if (!text_entry)
        return;
    TextEntry entry = std::move(*text_entry);
    text_entry.reset();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    if (!std::all_of(entry.value.begin(), entry.value.end(), blank)) {
        record();
        marks.push_back(Mark{Kind::text_at(std::move(entry.value), entry.at), color, width * density});
    }
    if (focus)
        focus(true);
    changed_view();
}

void Editor::cancel_text() {
    if (!text_entry)
        return;
    text_entry.reset();
    if (focus)
        focus(true);
    changed_view();
}

void Editor::set_tool(Tool t) {
    commit_text();
    tool = t;
    if (t != Tool::Select)
        selected.reset();
    changed_view();
}

void Editor::set_color(std::uint32_t c) {
    color = c & 0xFFFFFF;
    if (selected && *selected < marks.size()) {
        record();
        marks[*selected].color = color;
    }
    changed_view();
}

void Editor::set_width(float points) {
    width = points;
    if (selected && *selected < marks.size()) {
        record();
        marks[*selected].width = points * density;
    }
    changed_view();
}

void Editor::delete_selected() {
    std::optional<std::size_t> index = selected;
    selected.reset();
    if (!index || *index >= marks.size())
        return;
    // A move in progress would otherwise go on with a shifted index.
    if (gesture && std::holds_alternative<Moving>(*gesture))
        gesture.reset();
    record();
    marks.erase(marks.begin() + std::ptrdiff_t(*index));
    changed_view();
}

void Editor::deselect() {
    selected.reset();
    changed_view();
}

void Editor::set_background(std::optional<Backdrop> b) {
    record();
    if (b)
        last_background = *b;
    background = b;
    changed_view();
}

void Editor::toggle_background() { set_background(background ? std::nullopt : std::optional(last_background)); }

void Editor::restore(Snapshot s) {
    marks = std::move(s.marks);
    background = s.background;
    crop = s.crop;
    selected.reset();
}

void Editor::undo() {
    if (undo_list.empty())
        return;
    // The gesture in progress refers to the state being replaced.
    gesture.reset();
    Snapshot s = std::move(undo_list.back());
    undo_list.pop_back();
    redo_list.push_back(snapshot());
    restore(std::move(s));
    changed_view();
}

void Editor::redo() {
    if (redo_list.empty())
        return;
    gesture.reset();
    Snapshot s = std::move(redo_list.back());
    redo_list.pop_back();
    undo_list.push_back(snapshot());
    restore(std::move(s));
    changed_view();
}

KeyResult Editor::key_down(const Key& key) {
    const std::string& n = key.name;
    if (text_entry) {
        if (n == "enter") {
            commit_text();
            return {};
        }
        if (n == "escape") {
            cancel_text();
            return {};
        }
        return {false, {}};
    }
    if (key.cmd) {
        if (n == "c")
            return {true, ExportMode::Copy};
        if (n == "s")
            return {true, ExportMode::Save};
        if (n == "enter")
            return {true, ExportMode::Done};
        if (n == "z") {
            key.shift ? redo() : undo();
            return {};
        }
        return {false, {}};
    }
    if (n == "delete" || n == "backspace") {
        delete_selected();
        return {};
    }
    if (n == "escape" && selected) {
        deselect();
        return {};
    }
    if (key.shift || key.ctrl || key.alt)
        return {false, {}};
    // Tab moves the keyboard focus through the window's controls.
    if (n == "tab")
        return {false, {}};
    // Escape steps back: the selection, then the tool, then the window.
    if (n == "escape" && tool == Tool::Select)
        return {true, {}, true};
    if (n == "escape" || n == "v") {
        commit_text();
        tool = Tool::Select;
        if (n == "escape")
            selected.reset();
        changed_view();
        return {};
    }
    if (n.size() == 1) {
        const char c = n[0] == 'n' ? '1' : n[0] == 'p' ? 'b' : n[0];
        for (const ToolInfo& info : kTools)
            if (info.key == c && info.tool != Tool::Select) {
                set_tool(info.tool);
                return {};
            }
    }
    return {};
}

void Editor::show_status(std::string text) {
    status = std::move(text);
    ++status_serial;
    changed_view();
}

void Editor::clear_status(std::uint64_t serial) {
    if (serial != status_serial || !status)
        return;
    status.reset();
    changed_view();
}

std::vector<Mark> Editor::shown_marks() const {
    std::vector<Mark> out = marks;
    if (gesture)
        if (const auto* drawing = std::get_if<Drawing>(&*gesture))
            out.push_back(drawing->mark);
    return out;
}

}  // namespace shots::editor
