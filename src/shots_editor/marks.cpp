#include "shots_editor/marks.h"

#include <algorithm>
#include <cmath>

namespace shots::marks {

Rect span(Point a, Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y)};
}

Kind Kind::two_point(Type type, Point from, Point to) {
    Kind k;
    k.type = type;
    k.from = from;
    k.to = to;
    return k;
}

Kind Kind::pen(std::vector<Point> points) {
    Kind k;
    k.type = Pen;
    k.points = std::move(points);
    return k;
}

Kind Kind::text_at(std::string text, Point at) {
    Kind k;
    k.type = Text;
    k.text = std::move(text);
    k.at = at;
    return k;
}

Kind Kind::step(Point at, std::uint32_t number) {
    Kind k;
    k.type = Step;
    k.at = at;
    k.number = number;
    return k;
}

Kind Kind::translated(float dx, float dy) const {
    Kind k = *this;
    auto move = [&](Point& p) { p = {p.x + dx, p.y + dy}; };
    switch (type) {
    case Pen:
        for (Point& p : k.points)
            move(p);
        break;
    case Text:
    case Step:
        move(k.at);
        break;
    default:
        move(k.from);
        move(k.to);
    }
    return k;
}

namespace {

// Lines of a text (a CR before each LF dropped, no empty line after a final
// LF) and the longest line in Unicode scalar values.
std::pair<std::size_t, std::size_t> text_extent(const std::string& text) {
    std::size_t lines = 0, longest = 0, current = 0;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++lines;
            longest = std::max(longest, current);
            current = 0;
            open = false;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        open = true;
        if ((c & 0xC0) != 0x80)  // count lead bytes only
            ++current;
    }
    if (open) {
        ++lines;
        longest = std::max(longest, current);
    }
    return {lines, longest};
}

}  // namespace

Rect Mark::bounds() const {
    switch (kind.type) {
    case Kind::Pen: {
        if (kind.points.empty())
            return {};
        float x0 = kind.points[0].x, x1 = x0, y0 = kind.points[0].y, y1 = y0;
        for (const Point& p : kind.points) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    case Kind::Text: {
        const float fs = text_size(width);
        const auto [lines, longest] = text_extent(kind.text);
        const float w = lines == 0 ? 0.58f * fs : 0.58f * fs * float(longest);
        return {kind.at.x, kind.at.y, w, 1.25f * fs * float(std::max<std::size_t>(lines, 1))};
    }
    case Kind::Step: {
        const float r = step_radius(width);
        return {kind.at.x - r, kind.at.y - r, 2 * r, 2 * r};
    }
    default:
        return span(kind.from, kind.to);
    }
}

namespace {

Prim stroke(std::vector<Point> points, float width, std::uint32_t color, bool closed) {
    Prim p;
    p.type = Prim::Stroke;
    p.points = std::move(points);
    p.width = width;
    p.color = color;
    p.closed = closed;
    return p;
}

Prim fill(std::vector<Point> points, std::uint32_t color, float alpha) {
    Prim p;
    p.type = Prim::Fill;
    p.points = std::move(points);
    p.color = color;
    p.alpha = alpha;
    return p;
}

std::vector<Point> corners(const Kind& k) {
    const Rect r = span(k.from, k.to);
    return {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
}

}  // namespace

std::vector<Prim> prims(const Mark& mark) {
    const Kind& k = mark.kind;
    const float w = mark.width;
    const std::uint32_t c = mark.color;
    std::vector<Prim> out;
    switch (k.type) {
    case Kind::Arrow: {
        const float dx = k.to.x - k.from.x, dy = k.to.y - k.from.y;
        const float length = std::hypot(dx, dy);
        if (!(length >= 1.0f))
            break;
        const float ux = dx / length, uy = dy / length, nx = -uy, ny = ux;
        const float head = std::min(w * 3.6f + 8, length * 0.6f);
        const Point base{k.to.x - ux * head, k.to.y - uy * head};
        out.push_back(stroke({k.from, {base.x + ux * head * 0.25f, base.y + uy * head * 0.25f}}, w, c, false));
        const float half = head * 0.55f;
        out.push_back(fill({k.to, {base.x + nx * half, base.y + ny * half}, {base.x - nx * half, base.y - ny * half}},
                           c, 1));
        break;
    }
    case Kind::Line:
        out.push_back(stroke({k.from, k.to}, w, c, false));
        break;
    case Kind::Rectangle:
        out.push_back(stroke(corners(k), w, c, true));
        break;
    case Kind::Ellipse: {
        const Rect r = span(k.from, k.to);
        const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f, rx = r.w * 0.5f, ry = r.h * 0.5f;
        std::vector<Point> points;
        points.reserve(72);
        for (int i = 0; i < 72; ++i) {
            const float a = (float(i) / 72.0f) * 6.2831855f;
            points.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
        }
        out.push_back(stroke(std::move(points), w, c, true));
        break;
    }
    case Kind::Pen:
        out.push_back(stroke(k.points, w, c, false));
        break;
    case Kind::Highlight:
        out.push_back(fill(corners(k), c, 0.35f));
        break;
    case Kind::Text: {
        Prim p;
        p.type = Prim::Text;
        p.text = k.text;
        p.x = k.at.x, p.y = k.at.y;
        p.size = text_size(w);
        p.color = c;
        out.push_back(std::move(p));
        break;
    }
    case Kind::Step: {
        const float r = step_radius(w);
        Prim disc;
        disc.type = Prim::Disc;
        disc.x = k.at.x, disc.y = k.at.y, disc.r = r, disc.color = c;
        out.push_back(disc);
        Prim number;
        number.type = Prim::Text;
        number.text = std::to_string(k.number);
        number.x = k.at.x, number.y = k.at.y;
        number.size = r * 1.15f;
        number.color = (c == 0xFFCC00 || c == 0xFFFFFF) ? 0x000000 : 0xFFFFFF;
        number.centered = true;
        out.push_back(std::move(number));
        break;
    }
    case Kind::Blur: {
        const Rect r = span(k.from, k.to);
        Prim p;
        p.type = Prim::Pixelate;
        p.x = r.x, p.y = r.y, p.w = r.w, p.h = r.h;
        out.push_back(p);
        break;
    }
    }
    return out;
}

std::vector<Prim> prims(const std::vector<Mark>& marks) {
    std::vector<Prim> out;
    for (const Mark& mark : marks)
        for (Prim& p : prims(mark))
            out.push_back(std::move(p));
    return out;
}

}  // namespace shots::marks
