#include "shots_editor/spec.h"

#include <QString>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace shots::marks {

namespace {

nlohmann::ordered_json number(float v) { return std::isfinite(v) ? nlohmann::ordered_json(double(v)) : nlohmann::ordered_json(nullptr); }

nlohmann::ordered_json flat(const std::vector<Point>& points) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const Point& p : points) {
        out.push_back(number(p.x));
        out.push_back(number(p.y));
    }
    return out;
}

}  // namespace

std::string hex_color(std::uint32_t color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", unsigned(color & 0xFFFFFF));
    return text;
}

nlohmann::ordered_json spec(const std::vector<Prim>& prims) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const Prim& p : prims) {
        nlohmann::ordered_json o;
        switch (p.type) {
        case Prim::Stroke:
            o = {{"kind", "stroke"}, {"points", flat(p.points)}, {"width", number(p.width)},
                 {"color", hex_color(p.color)}, {"alpha", number(p.alpha)}, {"closed", p.closed}};
            break;
        case Prim::Fill:
            o = {{"kind", "fill"}, {"points", flat(p.points)}, {"color", hex_color(p.color)}, {"alpha", number(p.alpha)}};
            break;
        case Prim::Disc:
            o = {{"kind", "disc"}, {"x", number(p.x)}, {"y", number(p.y)}, {"r", number(p.r)}, {"color", hex_color(p.color)}};
            break;
        case Prim::Text:
            o = {{"kind", "text"}, {"x", number(p.x)},          {"y", number(p.y)},
                 {"size", number(p.size)}, {"color", hex_color(p.color)}, {"text", p.text},
                 {"center", p.centered},   {"bold", p.centered}};
            break;
        case Prim::Pixelate:
            o = {{"kind", "pixelate"}, {"rect", {number(p.x), number(p.y), number(p.w), number(p.h)}}};
            break;
        }
        out.push_back(std::move(o));
    }
    return out;
}

}  // namespace shots::marks

namespace shots::editor {

std::string stem(const std::filesystem::path& image) {
    const std::string name = image.filename().string();
    std::string s = name;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0)
        s = name.substr(0, dot);
    if (name == "." || name == "..")
        s = name;
    // Replace invalid UTF-8 the way Qt does.
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toStdString();
}

std::filesystem::path free_name(const std::filesystem::path& folder, const std::string& stem) {
    for (unsigned n = 1;; ++n) {
        const std::string name = n == 1 ? stem + " (edited).png" : stem + " (edited " + std::to_string(n) + ").png";
        std::filesystem::path candidate = folder / name;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)))
            return candidate;
    }
}

int pixel_block(float density) { return int(std::lround(double(density) * 10.0)); }

nlohmann::ordered_json render_spec(const Editor& editor, const std::filesystem::path& out) {
    auto utf8 = [](const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())).toStdString(); };
    const auto round = [](float v) { return std::isfinite(v) ? nlohmann::ordered_json(std::int64_t(std::lround(double(v)))) : nlohmann::ordered_json(nullptr); };
    nlohmann::ordered_json spec;
    spec["image"] = utf8(editor.image.string());
    spec["out"] = utf8(out.string());
    spec["scale"] = double(editor.density);
    spec["pixel"] = pixel_block(editor.density);
    spec["marks"] = marks::spec(marks::prims(editor.marks));
    if (editor.crop)
        spec["crop"] = {round(editor.crop->x), round(editor.crop->y), round(editor.crop->w), round(editor.crop->h)};
    else
        spec["crop"] = nullptr;
    if (editor.background) {
        const Backdrop& b = *editor.background;
        const std::uint32_t* g = gradient_of(b.gradient);
        nlohmann::ordered_json bg;
        bg["from"] = marks::hex_color(g[0]);
        bg["to"] = marks::hex_color(g[1]);
        bg["padding"] = round(editor.density * b.padding);
        const float radius = editor.density * b.radius;
        bg["radius"] = std::isfinite(radius) ? nlohmann::ordered_json(double(radius)) : nlohmann::ordered_json(nullptr);
        bg["shadow"] = b.shadow;
        spec["background"] = bg;
    } else {
        spec["background"] = nullptr;
    }
    return spec;
}

}  // namespace shots::editor
