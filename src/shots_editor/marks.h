#pragma once
// The marks of the screenshot editor, their bounds, and their drawing
// primitives. Geometry is in pixels of the screenshot file (origin top-left,
// y downwards), 32-bit floats. Standard library only.

#include <cstdint>
#include <string>
#include <vector>

namespace shots::marks {

struct Point {
    float x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangle spanned by two corners (minima, absolute differences).
Rect span(Point a, Point b);

// A mark's shape and geometry. `type` picks which fields count: `from`/`to`
// for the two-point shapes, `points` for Pen, `text`/`at` for Text, `at` and
// `number` for Step.
struct Kind {
    enum Type : std::uint8_t { Arrow, Line, Rectangle, Ellipse, Pen, Highlight, Text, Step, Blur };
    Type type = Arrow;
    Point from, to;
    std::vector<Point> points;
    std::string text;
    Point at;
    std::uint32_t number = 0;

    static Kind two_point(Type type, Point from, Point to);
    static Kind pen(std::vector<Point> points);
    static Kind text_at(std::string text, Point at);
    static Kind step(Point at, std::uint32_t number);

    bool has_corners() const { return type != Pen && type != Text && type != Step; }
    // The same shape moved by (dx, dy); text and number unchanged.
    Kind translated(float dx, float dy) const;
    friend bool operator==(const Kind&, const Kind&) = default;
};

struct Mark {
    Kind kind;
    std::uint32_t color = 0;  // 0xRRGGBB
    float width = 0;          // image pixels

    // The axis-aligned box of the mark (stroke width not included).
    Rect bounds() const;
    friend bool operator==(const Mark&, const Mark&) = default;
};

// One drawing primitive. `type` picks which fields count.
struct Prim {
    enum Type : std::uint8_t { Stroke, Fill, Disc, Text, Pixelate };
    Type type = Stroke;
    std::vector<Point> points;  // Stroke, Fill
    float width = 0;            // Stroke
    std::uint32_t color = 0;    // all but Pixelate
    float alpha = 1;            // Stroke, Fill
    bool closed = false;        // Stroke
    float x = 0, y = 0;         // Disc centre, Text anchor, Pixelate corner
    float r = 0;                // Disc
    float size = 0;             // Text
    std::string text;           // Text
    bool centered = false;      // Text
    float w = 0, h = 0;         // Pixelate
};

// The primitives of one mark in drawing order (zero to two).
std::vector<Prim> prims(const Mark& mark);

// The primitives of a list of marks, mark by mark.
std::vector<Prim> prims(const std::vector<Mark>& marks);

// Font size of a text mark and disc radius of a step marker for a width.
inline float text_size(float width) { return width * 3.2f + 10; }
inline float step_radius(float width) { return width * 1.6f + 10; }

}  // namespace shots::marks
